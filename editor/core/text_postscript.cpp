#include "core/text_postscript.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/text_fonts.h"

namespace editor {

namespace {


// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool decodeUtf8(const std::string& bytes, std::u32string* out) {
    out->clear();
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        int extra = 0;
        char32_t cp = 0, minimum = 0;
        if (b < 0x80) {
            out->push_back(b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, cp = b & 0x1F, minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, cp = b & 0x0F, minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, cp = b & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        if (i + extra >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out->push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

bool isBreakingControl(char32_t c) { return c == '\n' || c == '\r' || c == '\f'; }

// One logical line (no line ends) cut into pieces of at most columns columns, at the last
// space where there is one.
void wrapLine(const std::u32string& line, int columns, std::vector<std::u32string>* out) {
    std::size_t pos = 0;
    while (true) {
        std::size_t end = pos;
        for (int used = 0; end < line.size() && used + ColumnsOf(line[end]) <= columns; ++end) used += ColumnsOf(line[end]);
        if (end == line.size()) break;
        if (end == pos) ++end;
        std::size_t cut = line.rfind(U' ', end);
        std::size_t next = cut + 1;
        if (cut == std::u32string::npos || cut <= pos) cut = next = end;
        std::u32string piece = line.substr(pos, cut - pos);
        while (!piece.empty() && piece.back() == U' ') piece.pop_back();
        out->push_back(piece);
        pos = next;
    }
    out->push_back(line.substr(pos));
}

bool inLatin1Font(char32_t c) { return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF); }

// The Latin-1 byte of a character, "?" for everything the font's encoding does not hold.
unsigned char latin1(char32_t c) {
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    return '?';
}

void appendPsString(std::string& out, const std::u32string& line) {
    static const char* digits = "01234567";
    out += '(';
    for (const char32_t c : line) {
        const unsigned char b = latin1(c);
        if (b == '(' || b == ')' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b >= 0x80) {
            out += '\\';
            out += digits[b >> 6];
            out += digits[(b >> 3) & 7];
            out += digits[b & 7];
        } else {
            out += static_cast<char>(b);
        }
    }
    out += ')';
}

void appendUtf16Hex(std::string& out, const std::u32string& text) {
    static const char* hex = "0123456789ABCDEF";
    auto unit = [&](unsigned u) {
        for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 0xF];
    };
    out += "<FEFF";
    for (char32_t c : text) {
        if (c >= 0x10000) {
            c -= 0x10000;
            unit(0xD800 + static_cast<unsigned>(c >> 10));
            unit(0xDC00 + static_cast<unsigned>(c & 0x3FF));
        } else {
            unit(static_cast<unsigned>(c));
        }
    }
    out += '>';
}

// Page layout: A4, the 80 columns of 6-point Courier characters centred, 12-point lines.
constexpr int kPageWidth = 595;
constexpr int kPageHeight = 842;
constexpr const char* kLeftMargin = "57.5";
constexpr double kLeftMarginValue = 57.5;
constexpr double kColumnWidth = 6;
constexpr double kFontSize = 10;
constexpr int kFirstBaseline = 800;
constexpr int kLineHeight = 12;

// A number for the PostScript program, whatever the process's locale.
std::string psNumber(double value) {
    char text[32];
    const auto done = std::to_chars(text, text + sizeof text, std::round(value * 1000) / 1000, std::chars_format::fixed);
    return std::string(text, done.ptr);
}

void appendHexCodes(std::string& out, const std::string& codes) {
    static const char* hex = "0123456789ABCDEF";
    out += '<';
    for (const char ch : codes) {
        const unsigned char b = static_cast<unsigned char>(ch);
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    out += '>';
}

// One printed line. A line of Latin-1 characters is one string in the Courier font, as it
// always was; a line with others is cut into runs of one font each, every run placed at its
// column and its font widened or narrowed to fill the columns its characters take, so that
// the text stays on the grid and reads back without gaps.
void appendLine(std::string& ps, const std::u32string& line, int y, TextFonts& fonts) {
    bool plain = true;
    for (const char32_t c : line) plain = plain && inLatin1Font(c);
    if (plain) {
        appendPsString(ps, line);
        ps += " " + std::to_string(y) + " L\n";
        return;
    }
    const std::string courier = "Courier-FolivantLatin1";
    std::string current = courier;
    int column = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        const int startColumn = column;
        std::string name;
        std::string codes;
        std::u32string latin;
        double ems = 0;
        int runColumns = 0;
        for (; i < line.size(); ++i) {
            const char32_t c = line[i];
            const int font = inLatin1Font(c) ? -1 : fonts.fontFor(c);
            unsigned char code = 0;
            const std::string charFont = font < 0 ? courier : fonts.fontName(font, c, &code);
            if (name.empty()) name = charFont;
            if (charFont != name) break;
            if (font < 0) {
                latin += c;  // "?" where no font has the character
            } else {
                codes += static_cast<char>(code);
                ems += fonts.advance(font, c);
            }
            runColumns += font < 0 ? 1 : ColumnsOf(c);
        }
        column += runColumns;
        const std::string x = psNumber(kLeftMarginValue + kColumnWidth * startColumn);
        if (name == courier) {
            if (current != courier) ps += "/" + courier + " 10 selectfont\n";
            appendPsString(ps, latin);
        } else {
            double width = ems > 0 ? kColumnWidth * runColumns / ems : kFontSize;
            width = std::min(std::max(width, kFontSize / 2), kFontSize * 2);
            ps += "/" + name + " [" + psNumber(width) + " 0 0 " + psNumber(kFontSize) + " 0 0] selectfont\n";
            appendHexCodes(ps, codes);
        }
        current = name;
        ps += " " + x + " " + std::to_string(y) + " M\n";
    }
    if (current != courier) ps += "/" + courier + " 10 selectfont\n";
}

}  // namespace

std::u32string DecodeText(const std::string& bytes) { return DecodeText(bytes, platform::ansiCodePage()); }

std::u32string DecodeText(const std::string& bytes, platform::CodePage page) {
    std::string body = bytes;
    if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) body.erase(0, 3);
    std::u32string out;
    if (decodeUtf8(body, &out)) return out;
    std::string utf8;
    if (platform::codePageToUtf8(page, body, &utf8, platform::Conversion::Replace) && decodeUtf8(utf8, &out))
        return out;
    out.clear();
    for (const char ch : body) out.push_back(static_cast<unsigned char>(ch));
    return out;
}

int ColumnsOf(char32_t c) {
    // East Asian wide and fullwidth characters: Hangul, kana, CJK ideographs and their symbols.
    static const char32_t kWide[][2] = {
        {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
        {0xA000, 0xA4CF}, {0xA960, 0xA97F}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F},
        {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    };
    for (const auto& range : kWide)
        if (c >= range[0] && c <= range[1]) return 2;
    return 1;
}

std::vector<std::u32string> WrapText(const std::u32string& text, int columns) {
    std::vector<std::u32string> out;
    std::u32string line;
    int width = 0;         // of line, in columns
    bool pending = false;  // a line has begun (also an empty one ended by a line end)
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (isBreakingControl(c)) {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            wrapLine(line, columns, &out);
            line.clear();
            width = 0;
            pending = false;
            if (c == '\f') out.push_back(U"\f");
            continue;
        }
        pending = true;
        if (c == '\t') {
            // Tab stops every eighth column of the printed line, counted after wrapping.
            const int spaces = 8 - width % columns % 8;
            line.append(static_cast<std::size_t>(spaces), U' ');
            width += spaces;
        } else if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
            line.push_back(c);
            width += ColumnsOf(c);
        }
    }
    if (pending) wrapLine(line, columns, &out);
    return out;
}

std::string TextToPostScript(const std::string& bytes, const std::string& title) {
    const std::vector<std::u32string> lines = WrapText(DecodeText(bytes), kTextColumns);

    // Pages: a form feed ends the page it is on; a full page ends by itself.
    std::vector<std::vector<const std::u32string*>> pages(1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == U"\f") {
            if (i + 1 < lines.size()) pages.emplace_back();
            continue;
        }
        if (static_cast<int>(pages.back().size()) == kTextLinesPerPage) pages.emplace_back();
        pages.back().push_back(&lines[i]);
    }

    // Characters beyond Latin-1 print in the installed fonts that have them; "?" where none has.
    TextFonts fonts;
    bool beyondLatin1 = false;
    for (const std::u32string& line : lines)
        for (const char32_t c : line)
            if (!inLatin1Font(c) && c != U'\f') {
                beyondLatin1 = true;
                fonts.fontFor(c);
            }

    std::string ps;
    ps += "%!PS-Adobe-3.0\n%%Creator: Folivant Tessaly\n%%Pages: " + std::to_string(pages.size()) + "\n";
    ps += "%%BoundingBox: 0 0 " + std::to_string(kPageWidth) + " " + std::to_string(kPageHeight) + "\n";
    ps += "%%DocumentNeededResources: font Courier\n%%EndComments\n%%BeginProlog\n";
    ps += "/pdfmark where { pop } { userdict /pdfmark /cleartomark load put } ifelse\n";
    // ISOLatin1Encoding gives the quote, the hyphen and the backquote as typographic quotes and
    // a minus sign; the text's own ASCII characters are wanted there.
    ps += "/FolivantLatin1 ISOLatin1Encoding 256 array copy\n"
          "  dup 39 /quotesingle put dup 45 /hyphen put dup 96 /grave put def\n";
    ps += "/Courier findfont dup length dict begin\n"
          "  { 1 index /FID ne { def } { pop pop } ifelse } forall\n"
          "  /Encoding FolivantLatin1 def currentdict end\n"
          "/Courier-FolivantLatin1 exch definefont pop\n";
    ps += std::string("/L { ") + kLeftMargin + " exch moveto show } bind def\n";
    if (beyondLatin1) ps += "/M { moveto show } bind def\n" + fonts.definitions();
    ps += "%%EndProlog\n";
    ps += "%%BeginSetup\n<< /PageSize [" + std::to_string(kPageWidth) + " " + std::to_string(kPageHeight) +
          "] >> setpagedevice\n[ /Title ";
    appendUtf16Hex(ps, DecodeText(title));
    ps += " /DOCINFO pdfmark\n%%EndSetup\n";
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const std::string number = std::to_string(p + 1);
        ps += "%%Page: " + number + " " + number + "\n/Courier-FolivantLatin1 10 selectfont\n";
        int y = kFirstBaseline;
        for (const std::u32string* line : pages[p]) {
            if (!line->empty()) appendLine(ps, *line, y, fonts);
            y -= kLineHeight;
        }
        ps += "showpage\n";
    }
    ps += "%%Trailer\n%%EOF\n";
    return ps;
}

}  // namespace editor
