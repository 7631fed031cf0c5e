#include "objects/lexer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>
#include <charconv>

// Both tables are constant-initialised (no constructor runs), so a unit test, a static
// initialiser or any later caller finds them filled whatever the order of start-up.
// clang-format off
unsigned char pdf_WhiteTable[256] = {
    1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0,  // NUL, tab, LF, FF, CR
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1,                                               // space
};
unsigned char pdf_NumberTable[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0,  // + - .
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,                    // 0-9
};
// clang-format on

void pdf_InitWhiteTable() {
    std::memset(pdf_WhiteTable, 0, sizeof pdf_WhiteTable);
    for (int c : {0, 9, 10, 12, 13, 32}) pdf_WhiteTable[c] = 1;
}

void pdf_InitNumberTable() {
    std::memset(pdf_NumberTable, 0, sizeof pdf_NumberTable);
    for (const char* p = "+-.0123456789"; *p; ++p) pdf_NumberTable[static_cast<unsigned char>(*p)] = 1;
}

void pdf_InitLexTables() {
    pdf_InitWhiteTable();
    pdf_InitNumberTable();
}

int gf_Atoi(const char* text) {
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Accumulate as a negative number so that INT_MIN itself is reachable; stop at the clamp.
    const int64_t lowest = static_cast<int64_t>(std::numeric_limits<int>::min());
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 - (*p - '0');
        if (v < lowest) {
            v = lowest;
            while (p[1] >= '0' && p[1] <= '9') ++p;
        }
    }
    if (negative) return static_cast<int>(v);
    return v < -static_cast<int64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                      : static_cast<int>(-v);
}

double gf_Atof(const char* text) {
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // The leading part that strtod would take: digits, at most one point, more digits. Token
    // texts never hold an exponent.
    const char* start = p;
    while (*p >= '0' && *p <= '9') ++p;
    bool intDigits = p > start;
    if (*p == '.') ++p;
    const char* frac = p;
    while (*p >= '0' && *p <= '9') ++p;
    if (!intDigits && p == frac) return negative ? -0.0 : 0.0;
    double v = 0;
    auto res = std::from_chars(start, p, v, std::chars_format::fixed);
    if (res.ec == std::errc::result_out_of_range) {
        // Overlong digit runs: a huge integer part overflows to infinity as atof's does; a
        // value that only underflows becomes 0.
        const char* q = start;
        while (*q == '0') ++q;
        v = (q < p && *q != '.') ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -v : v;
}

namespace {

// Stores bytes while they are number characters. The text holds at most size - 3 characters:
// a run that reaches the limit leaves its next character unread, so the rest of an overlong
// number comes back as further tokens.
int lexNumber(Gf_Stream* s, char* buf, int size, bool* real) {
    int n = 0;
    *real = false;
    while (n < size - 3) {
        int c = s->peekByte();
        if (!pdf_IsNumberChar(c)) break;
        s->readByte();
        if (c == '.') *real = true;
        buf[n++] = static_cast<char>(c);
    }
    buf[n] = 0;
    return n;
}

// Reads a name (after "/") or a keyword: bytes up to white space, a delimiter or the end, none
// of them consumed, at most size - 1 of them; "#" and two hex digits store the byte they give.
int lexName(Gf_Stream* s, char* buf, int size) {
    int n = 0;
    while (n < size - 1) {
        int c = s->peekByte();
        if (!pdf_IsRegular(c)) break;
        s->readByte();
        if (c == '#') {
            int h1 = s->peekByte();
            if (!pdf_IsHexDigit(h1)) break;  // "#" dropped, reading ends
            s->readByte();
            int h2 = s->peekByte();
            if (!pdf_IsHexDigit(h2)) break;  // "#" and the first digit dropped
            s->readByte();
            c = pdf_HexValue(h1) * 16 + pdf_HexValue(h2);
        }
        buf[n++] = static_cast<char>(c);
    }
    buf[n] = 0;
    // An escaped NUL cuts the text there.
    return static_cast<int>(std::strlen(buf));
}

int lexLiteralString(Gf_Stream* s, char* buf, int size) {
    int n = 0;
    int depth = 1;
    while (n < size) {
        int c = s->readByte();
        if (c < 0) break;
        if (c == '(') {
            depth++;
        } else if (c == ')') {
            if (depth == 1) break;
            depth--;
        } else if (c == '\\') {
            c = s->readByte();
            if (c < 0) break;
            switch (c) {
            case '\n':
                continue;  // line continuation
            case '\r':
                if (s->peekByte() == '\n') s->readByte();
                continue;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'b': c = 8; break;
            case 'f': c = 12; break;
            default:
                if (c >= '0' && c <= '9') {
                    // Up to three digits; 8 and 9 are taken at face value as octal digits.
                    int v = c - '0';
                    for (int i = 1; i < 3; ++i) {
                        int d = s->peekByte();
                        if (d < '0' || d > '9') break;
                        s->readByte();
                        v = v * 8 + (d - '0');
                    }
                    c = v & 0xFF;
                }
                break;
            }
        }
        buf[n++] = static_cast<char>(c);
    }
    return n;
}

int lexHexString(Gf_Stream* s, char* buf, int size) {
    int n = 0;
    int high = -1;
    while (n < size) {
        int c = s->readByte();
        if (c < 0 || c == '>') break;
        if (pdf_IsWhite(c)) continue;
        if (!pdf_IsHexDigit(c)) break;
        if (high < 0) {
            high = pdf_HexValue(c);
        } else {
            buf[n++] = static_cast<char>(high * 16 + pdf_HexValue(c));
            high = -1;
        }
    }
    return n;  // a final unpaired digit is dropped
}

struct Keyword {
    const char* text;
    int kind;
};

const Keyword kKeywords[] = {
    {"R", PDF_TOK_R},           {"true", PDF_TOK_TRUE},           {"false", PDF_TOK_FALSE},
    {"null", PDF_TOK_NULL},     {"obj", PDF_TOK_OBJ},             {"endobj", PDF_TOK_ENDOBJ},
    {"stream", PDF_TOK_STREAM}, {"endstream", PDF_TOK_ENDSTREAM}, {"xref", PDF_TOK_XREF},
    {"trailer", PDF_TOK_TRAILER}, {"startxref", PDF_TOK_STARTXREF},
};

}  // namespace

int pdf_Lex(Gf_Stream* s, char* buf, int size, int* len) {
    *len = 0;
    if (size < 4) return PDF_TOK_ERROR;
    buf[0] = 0;
    for (;;) {
        int c = s->peekByte();
        if (c < 0) return PDF_TOK_EOF;
        if (pdf_IsWhite(c)) {
            do {
                s->readByte();
                c = s->peekByte();
            } while (pdf_IsWhite(c));
            continue;
        }
        if (c == '%') {
            do {
                c = s->readByte();
            } while (c >= 0 && c != '\n' && c != '\r');
            continue;
        }
        switch (c) {
        case '(':
            s->readByte();
            *len = lexLiteralString(s, buf, size);
            return PDF_TOK_STRING;
        case '/':
            s->readByte();
            *len = lexName(s, buf, size);
            return PDF_TOK_NAME;
        case '<':
            s->readByte();
            if (s->peekByte() == '<') {
                s->readByte();
                return PDF_TOK_OPEN_DICT;
            }
            *len = lexHexString(s, buf, size);
            return PDF_TOK_STRING;
        case '>':
            s->readByte();
            return s->readByte() == '>' ? PDF_TOK_CLOSE_DICT : PDF_TOK_ERROR;
        case '[': s->readByte(); return PDF_TOK_OPEN_ARRAY;
        case ']': s->readByte(); return PDF_TOK_CLOSE_ARRAY;
        case '{': s->readByte(); return PDF_TOK_OPEN_BRACE;
        case '}': s->readByte(); return PDF_TOK_CLOSE_BRACE;
        default: break;
        }
        if (pdf_IsNumberChar(c)) {
            bool real = false;
            *len = lexNumber(s, buf, size, &real);
            return real ? PDF_TOK_REAL : PDF_TOK_INT;
        }
        if (pdf_IsDelimiter(c)) return PDF_TOK_ERROR;  // ")" is left unread
        *len = lexName(s, buf, size);
        for (const Keyword& k : kKeywords)
            if (!std::strcmp(buf, k.text)) return k.kind;
        return PDF_TOK_KEYWORD;
    }
}
