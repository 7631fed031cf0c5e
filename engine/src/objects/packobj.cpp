/*
 * Builds object trees from a text template by recursive descent over a char pointer. parseValue
 * looks at the first non-white byte and either calls a leaf reader or enters parseDict or
 * parseArray, which call parseValue back with the depth raised by one. When an argument cursor is
 * given, each % specifier takes its arguments from the one shared va_list in the order the
 * specifiers are met, so the template must match the argument types exactly. On an error inside a
 * container the container is dropped and out is left empty; the end of the text closes any open
 * container without error.
 */
#include "objects/packobj.h"

#include <cstring>

#include "objects/lexer.h"
#include "objects/parser.h"

namespace {

// The terminating NUL counts as white space in the lexer's table; here it ends the text.
bool isWhite(char c) { return c != 0 && pdf_IsWhite(static_cast<unsigned char>(c)); }
bool isRegular(char c) { return c != 0 && pdf_IsRegular(static_cast<unsigned char>(c)); }
// Narrower than the lexer's table: '+' is absent, so "+5" is regular text, read as a keyword, and
// fails as undefined.
bool isNumberChar(char c) { return c == '-' || c == '.' || (c >= '0' && c <= '9'); }

void skipWhite(const char*& p) {
    while (isWhite(*p)) ++p;
}

Gf_Error* parseValue(Gf_ObjectR& out, const char*& p, va_list* args, int depth);

// The leaf readers keep their fixed buffers out of the recursive frames.
__attribute__((noinline)) void readNumber(Gf_ObjectR& out, const char*& p) {
    char buf[32];
    int n = 0;
    bool real = false;
    while (n < 31 && isNumberChar(*p)) {
        if (*p == '.') real = true;
        buf[n++] = *p++;
    }
    buf[n] = 0;
    out = real ? Gf_ObjectR::newReal(gf_Atof(buf)) : Gf_ObjectR::newInt(gf_Atoi(buf));
}

// At most 63 bytes, with no escapes decoded; "/" followed directly by a delimiter or white space
// gives an empty name.
__attribute__((noinline)) void readName(Gf_ObjectR& out, const char*& p) {
    char buf[64];
    int n = 0;
    while (n < 63 && isRegular(*p)) buf[n++] = *p++;
    buf[n] = 0;
    out = Gf_ObjectR::newName(buf);
}

__attribute__((noinline)) void readLiteralString(Gf_ObjectR& out, const char*& p) {
    const int kMax = 32767;
    char buf[kMax];
    int n = 0;
    int depth = 1;
    bool closed = false;
    // Ends at the ')' that closes depth 1, at the end of the text, or once 32767 bytes are stored;
    // only the first sets closed. "(a(b)c)" stores a(b)c, and "(abc" reaches the NUL with 3 bytes
    // and is stored as "ab".
    while (n < kMax) {
        char c = *p;
        if (!c) break;
        ++p;
        if (c == '(') {
            depth++;
        } else if (c == ')') {
            if (depth == 1) {
                closed = true;
                break;
            }
            depth--;
        } else if (c == '\\') {
            c = *p;
            if (!c) break;  // a backslash cannot escape the end of the text
            ++p;
            switch (c) {
            case 'b': c = 8; break;
            case 'f': c = 12; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            default:
                // Up to three digits are read in base 8 and masked to a byte: \101 gives 65. Any
                // other escaped byte, such as \( or \\, is stored as itself.
                if (c >= '0' && c <= '9') {
                    int v = c - '0';
                    for (int i = 1; i < 3 && *p >= '0' && *p <= '9'; ++i) v = v * 8 + (*p++ - '0');
                    c = static_cast<char>(v & 0xFF);
                }
                break;
            }
        }
        buf[n++] = c;
    }
    if (!closed && n > 0) n--;  // a cut string loses its last stored byte
    out = Gf_ObjectR::newString(buf, n);
}

// White space is skipped, a non-hex byte counts as 0, and bytes are formed from pairs: "<414>"
// stores the single byte 0x41 and the unpaired last digit is dropped. At 512 bytes the loop stops
// before reading '>'.
__attribute__((noinline)) void readHexString(Gf_ObjectR& out, const char*& p) {
    const int kMax = 512;
    char buf[kMax];
    int n = 0;
    int high = -1;
    while (n < kMax) {
        char c = *p;
        if (!c) break;
        ++p;
        if (c == '>') break;
        if (isWhite(c)) continue;
        int d = pdf_IsHexDigit(static_cast<unsigned char>(c)) ? pdf_HexValue(static_cast<unsigned char>(c)) : 0;
        if (high < 0) {
            high = d;
        } else {
            buf[n++] = static_cast<char>(high * 16 + d);
            high = -1;
        }
    }
    out = Gf_ObjectR::newString(buf, n);
}

// Only true, false and null are known; any other word, compared on at most its first 32 bytes, is
// an error naming it.
__attribute__((noinline)) Gf_Error* readKeyword(Gf_ObjectR& out, const char*& p) {
    char buf[33];
    int n = 0;
    while (n < 32 && isRegular(*p)) buf[n++] = *p++;
    buf[n] = 0;
    if (!std::strcmp(buf, "true")) out = Gf_ObjectR::newBool(true);
    else if (!std::strcmp(buf, "false")) out = Gf_ObjectR::newBool(false);
    else if (!std::strcmp(buf, "null")) out = Gf_ObjectR::newNull();
    else return gf_SetError("parseobj", __FILE__, __LINE__, "Syntax Error: in parseobj: undefined keyword %s", buf);
    return nullptr;
}

Gf_Error* tooDeep() {
    return gf_SetError("parseobj", __FILE__, __LINE__, "Syntax Error: in parseobj: nesting too deep");
}

// p points at '%'. %b reads an int and %f a double because varargs promote bool and float. The
// va_list is shared through the pointer, so nested containers use up arguments in template order.
// p moves past the two bytes only on success.
Gf_Error* readSpecifier(Gf_ObjectR& out, const char*& p, va_list* args) {
    char spec = p[1];
    if (!spec)
        return gf_SetError("parseobj", __FILE__, __LINE__, "unknown format specifier in packobj: '%%'");
    switch (spec) {
    case '#': {
        const void* data = va_arg(*args, const void*);
        int length = va_arg(*args, int);
        out = Gf_ObjectR::newString(data, length);
        break;
    }
    case 'b': out = Gf_ObjectR::newBool(va_arg(*args, int) != 0); break;
    case 'f': out = Gf_ObjectR::newReal(va_arg(*args, double)); break;
    case 'i': out = Gf_ObjectR::newInt(va_arg(*args, int)); break;
    case 'n': {
        const char* text = va_arg(*args, const char*);
        out = Gf_ObjectR::newName(text ? text : "");
        break;
    }
    case 'p': out = Gf_ObjectR::newPointer(va_arg(*args, void*)); break;
    case 'r': {
        int num = va_arg(*args, int);
        int gen = va_arg(*args, int);
        out = Gf_ObjectR::newIndirect(num, gen);
        break;
    }
    case 's': {
        const char* text = va_arg(*args, const char*);
        out = Gf_ObjectR::newString(text, text ? static_cast<int>(std::strlen(text)) : 0);
        break;
    }
    default:
        return gf_SetError("parseobj", __FILE__, __LINE__, "unknown format specifier in packobj: '%c'", spec);
    }
    p += 2;
    return nullptr;
}

// Each key goes through parseValue, so %n can supply it, but anything other than a name fails. A
// repeated key replaces the earlier value through putItem. "<</A 1" ends at the NUL and yields a
// dictionary holding A=1; a lone '>' is a syntax error.
Gf_Error* parseDict(Gf_ObjectR& out, const char*& p, va_list* args, int depth) {
    out = Gf_ObjectR::newDict(8);
    if (depth > PDF_MAX_NESTING) {
        out = Gf_ObjectR();
        return tooDeep();
    }
    for (;;) {
        skipWhite(p);
        if (!*p) return nullptr;  // the end of the text ends the dictionary quietly
        if (*p == '>') {
            if (p[1] == '>') {
                p += 2;
                return nullptr;
            }
            out = Gf_ObjectR();
            return gf_SetError("parsedict", __FILE__, __LINE__, "Syntax Error: in parsedict");
        }
        Gf_ObjectR key, value;
        Gf_Error* e = parseValue(key, p, args, depth);
        if (!e && !key.isType(GF_NAME))
            e = gf_SetError("parsedict", __FILE__, __LINE__, "Syntax Error: in parsedict");
        if (!e) e = parseValue(value, p, args, depth);
        if (!e) e = out.putItem(key, value);
        if (e) {
            out = Gf_ObjectR();
            return e;
        }
    }
}

// "[1 2" ends at the end of the text with both items kept; the outermost container of a template
// is at depth 1.
Gf_Error* parseArray(Gf_ObjectR& out, const char*& p, va_list* args, int depth) {
    out = Gf_ObjectR::newArray(8);
    if (depth > PDF_MAX_NESTING) {
        out = Gf_ObjectR();
        return tooDeep();
    }
    for (;;) {
        skipWhite(p);
        if (!*p) return nullptr;
        if (*p == ']') {
            ++p;
            return nullptr;
        }
        Gf_ObjectR item;
        Gf_Error* e = parseValue(item, p, args, depth);
        if (!e) e = out.pushItem(item);
        if (e) {
            out = Gf_ObjectR();
            return e;
        }
    }
}

// out is emptied first, so every error return leaves it empty. The order of tests matters: '!' and
// digits are regular bytes and must be taken before the keyword case, and "<<" before '<'. Without
// args '%' is a delimiter, so it falls through to the syntax error.
Gf_Error* parseValue(Gf_ObjectR& out, const char*& p, va_list* args, int depth) {
    out = Gf_ObjectR();
    skipWhite(p);
    char c = *p;
    if (!c) return gf_SetError("parseobj", __FILE__, __LINE__, "Syntax Error: in parseobj: end-of-string");
    if (args && c == '%') return readSpecifier(out, p, args);
    // "!12 0" gives the reference 12 0; missing digits read as 0, so "!" alone gives 0 0.
    if (c == '!') {
        ++p;
        Gf_ObjectR num, gen;
        skipWhite(p);
        readNumber(num, p);
        skipWhite(p);
        readNumber(gen, p);
        out = Gf_ObjectR::newIndirect(gf_ToInt(num), gf_ToInt(gen));
        return nullptr;
    }
    if (c == '(') {
        ++p;
        readLiteralString(out, p);
        return nullptr;
    }
    if (isNumberChar(c)) {
        readNumber(out, p);
        return nullptr;
    }
    if (c == '/') {
        ++p;
        readName(out, p);
        return nullptr;
    }
    if (c == '<' && p[1] == '<') {
        p += 2;
        return parseDict(out, p, args, depth + 1);
    }
    if (c == '<') {
        ++p;
        readHexString(out, p);
        return nullptr;
    }
    if (c == '[') {
        ++p;
        return parseArray(out, p, args, depth + 1);
    }
    if (isRegular(c)) return readKeyword(out, p);
    return gf_SetError("parseobj", __FILE__, __LINE__, "Syntax Error: in parseobj");
}

}  // namespace

// *text is updated even on an error, pointing where parsing stopped.
Gf_Error* parseobj(Gf_ObjectR& out, const char** text, va_list* args) {
    const char* p = *text;
    Gf_Error* e = parseValue(out, p, args, 0);
    *text = p;
    return e;
}

Gf_Error* packobj(Gf_ObjectR& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* p = format;
    Gf_Error* e = parseobj(out, &p, &args);
    va_end(args);
    return e;
}
