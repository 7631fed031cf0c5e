/*
 * Turns update.txt lines into UpdateEntry values and reads files in fgets-sized pieces.
 * TextLineReader yields the pieces, and SplitFields cuts a line at ';' and drops empty fields.
 * ParseUpdateLine maps the first seven fields and rejects module lines whose file or folder could
 * leave their folder; ParseInt reads the kind the way atoi does. Line ends stay on the last field,
 * and only WithoutLineEnd trims them, for display.
 */
#include "core/update_list.h"

#include <climits>
#include <cstring>

namespace updater {

bool IsModuleKind(int kind) { return kind == 1 || (kind >= 7 && kind <= 11); }

// Example: "1;A;;b;" gives "1", "A" and "b". Because start may equal the size, the text after the
// last ';' is still checked, and an empty line gives no fields.
std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t semi = line.find(';', start);
        const std::size_t end = semi == std::string_view::npos ? line.size() : semi;
        if (end > start) fields.emplace_back(line.substr(start, end - start));
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
    return fields;
}

// Bytes from 0x80 up are allowed, so names in multibyte code pages pass.
bool IsSafeFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || b < 0x20 || b == 0x7F) return false;
    }
    return true;
}

// Example: "a/b" passes. "a//b", "/a" and "a/" fail on an empty part, and any ".." part fails.
bool IsSafeFolderName(std::string_view name) {
    if (name.empty()) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        const std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!IsSafeFileName(part)) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

// Fields after the seventh are ignored. A non-numeric kind field such as "x" reads as kind 0.
bool ParseUpdateLine(std::string_view line, UpdateEntry* out) {
    const std::vector<std::string> fields = SplitFields(line);
    if (fields.size() < 7) return false;
    UpdateEntry e;
    e.kind = ParseInt(fields[0]);
    e.name = fields[1];
    e.file = fields[2];
    e.folder = fields[3];
    e.placement = fields[4];
    e.type = fields[5];
    e.version = fields[6];
    // A module's file and folder become local paths (below the work folder, the installation
    // folder and the system folder): a list line must not be able to point them elsewhere.
    if (IsModuleKind(e.kind) && (!IsSafeFileName(e.file) || !IsSafeFolderName(e.folder))) return false;
    *out = std::move(e);
    return true;
}

// Example: " -12ab" gives -12, and "99999999999" clamps to INT_MAX. "-2147483648" gives INT_MIN
// because the accumulator stops at INT_MAX+1.
int ParseInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap keeps long digit strings from overflowing long long, while still leaving room to
        // represent INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return value > INT_MAX ? INT_MIN : static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// The file is opened in binary mode, and next converts line ends itself. If the open fails, the
// pointer stays null and next returns false.
TextLineReader::TextLineReader(const std::string& path) { file_ = std::fopen(path.c_str(), "rb"); }

TextLineReader::~TextLineReader() {
    if (file_) std::fclose(file_);
}

bool TextLineReader::next(std::string* piece, bool* complete) {
    if (!file_) return false;
    char buffer[kBufferSize];
    if (!std::fgets(buffer, sizeof buffer, file_)) return false;
    // strlen stops at a NUL byte, so the rest of that piece is lost.
    std::size_t n = std::strlen(buffer);
    const bool endsLine = n > 0 && buffer[n - 1] == '\n';
    // Turns "\r\n" into "\n" as text mode would. A lone "\r", or one whose "\n" falls into the
    // next piece, is kept.
    if (endsLine && n >= 2 && buffer[n - 2] == '\r') {
        buffer[n - 2] = '\n';
        --n;
    }
    piece->assign(buffer, n);
    if (complete) {
        if (endsLine) {
            *complete = true;
        } else {
            // Without "\n" the piece ends a line only when the file ends here.
            const int c = std::fgetc(file_);
            *complete = c == EOF;
            if (c != EOF) std::ungetc(c, file_);
        }
    }
    return true;
}

std::string WithoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace updater
