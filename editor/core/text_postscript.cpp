#include "core/text_postscript.h"

namespace editor {

namespace {

// The characters of code page 1252 at 0x80 to 0x9F; 0 where the code page has none.
const char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

constexpr char32_t kReplacement = 0xFFFD;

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

// One logical line (no line ends) cut into pieces of at most columns characters, at the last
// space where there is one.
void wrapLine(const std::u32string& line, int columns, std::vector<std::u32string>* out) {
    std::u32string rest = line;
    const std::size_t width = static_cast<std::size_t>(columns);
    while (rest.size() > width) {
        std::size_t cut = rest.rfind(U' ', width);
        std::size_t next = cut + 1;
        if (cut == std::u32string::npos || cut == 0) cut = next = width;
        std::u32string piece = rest.substr(0, cut);
        while (!piece.empty() && piece.back() == U' ') piece.pop_back();
        out->push_back(piece);
        rest.erase(0, next);
    }
    out->push_back(rest);
}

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
constexpr int kFirstBaseline = 800;
constexpr int kLineHeight = 12;

}  // namespace

std::u32string DecodeText(const std::string& bytes) {
    std::string body = bytes;
    if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) body.erase(0, 3);
    std::u32string out;
    if (decodeUtf8(body, &out)) return out;
    out.clear();
    for (const char ch : body) {
        const unsigned char b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b < 0xA0) out.push_back(kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : kReplacement);
        else out.push_back(b);
    }
    return out;
}

std::vector<std::u32string> WrapText(const std::u32string& text, int columns) {
    std::vector<std::u32string> out;
    std::u32string line;
    bool pending = false;  // a line has begun (also an empty one ended by a line end)
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (isBreakingControl(c)) {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            wrapLine(line, columns, &out);
            line.clear();
            pending = false;
            if (c == '\f') out.push_back(U"\f");
            continue;
        }
        pending = true;
        if (c == '\t') {
            // Tab stops every eighth column of the printed line, counted after wrapping.
            const std::size_t column = line.size() % static_cast<std::size_t>(columns);
            line.append(8 - column % 8, U' ');
        } else if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
            line.push_back(c);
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
    ps += std::string("/L { ") + kLeftMargin + " exch moveto show } bind def\n%%EndProlog\n";
    ps += "%%BeginSetup\n<< /PageSize [" + std::to_string(kPageWidth) + " " + std::to_string(kPageHeight) +
          "] >> setpagedevice\n[ /Title ";
    appendUtf16Hex(ps, DecodeText(title));
    ps += " /DOCINFO pdfmark\n%%EndSetup\n";
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const std::string number = std::to_string(p + 1);
        ps += "%%Page: " + number + " " + number + "\n/Courier-FolivantLatin1 10 selectfont\n";
        int y = kFirstBaseline;
        for (const std::u32string* line : pages[p]) {
            if (!line->empty()) {
                appendPsString(ps, *line);
                ps += " " + std::to_string(y) + " L\n";
            }
            y -= kLineHeight;
        }
        ps += "showpage\n";
    }
    ps += "%%Trailer\n%%EOF\n";
    return ps;
}

}  // namespace editor
