/*
 * Turns object trees into PDF text through one output record, Gf_SprintOut, which every writer
 * feeds byte by byte through gf_SprintChar. gf_SprintValue picks a writer by object type, and the
 * array and dictionary writers call back into it for each element. The record carries the
 * indentation depth, the column, the last byte and a pending-separator flag from one writer to the
 * next. sprintObject runs the same pass with or without a buffer, so callers first measure with a
 * null buffer and then write into a buffer of that size.
 */
#include "objects/serialize.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "base/stream.h"

// Only the PDF delimiter bytes count here; white space does not, so the separator rule in
// gf_SprintChar treats a space like a regular byte.
bool gf_IsDelimiter(int c) {
    switch (c) {
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
        return true;
    default:
        return false;
    }
}

namespace {

// Every byte passes through here. It is stored only while a buffer has room, but length, column
// and last always advance, so a capacity of 0 still yields the full length without storing
// anything.
void put(Gf_SprintOut* out, int c) {
    if (out->buffer && out->length < out->capacity) out->buffer[out->length] = static_cast<char>(c);
    out->length++;
    out->column = c == '\n' ? 0 : out->column + 1;
    out->last = c;
}

// Goes through gf_SprintChar rather than put, so a pending separator is honoured before the first
// byte.
void putBytes(Gf_SprintOut* out, const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) gf_SprintChar(out, static_cast<unsigned char>(text[i]));
}

void indent(Gf_SprintOut* out) {
    for (int i = 0; i < out->depth; ++i) gf_SprintString(out, "  ");
}

// 16 bytes hold any int, which needs at most 11 characters with its sign.
void sprintInt(Gf_SprintOut* out, int v) {
    char tmp[16];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
    putBytes(out, tmp, static_cast<size_t>(r.ptr - tmp));
}

// Six significant digits as "%g" writes them; a text with an exponent is written again in
// fixed notation, since PDF numbers have no exponent. Formatted with to_chars, which ignores
// the process locale (a decimal comma would corrupt the file).
void sprintReal(Gf_SprintOut* out, double v) {
    if (!std::isfinite(v)) {
        // A singular matrix or a bad division gives these; no PDF reader accepts inf or nan.
        gf_SprintChar(out, '0');
        return;
    }
    // 400 bytes fit the fixed form of the largest finite double, which runs to 309 integer digits.
    char tmp[400];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::general, 6);
    // For example, 1234567.0 gives "1.23457e+06" and is rewritten with one place as "1234567.0",
    // while 1e-7 gives "1e-07" and becomes "0.00000010" with eight places.
    if (std::memchr(tmp, 'e', static_cast<size_t>(r.ptr - tmp)))
        r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed, std::fabs(v) > 1 ? 1 : 8);
    // A zero, whatever its sign and however many places it was given ("-0", "0.00000000"), is
    // written "0": the other spellings read back as a different number (an integer, or a real
    // that is then written otherwise), so a saved object would not read back as written.
    if (std::find_if(tmp, r.ptr, [](char c) { return c >= '1' && c <= '9'; }) == r.ptr) {
        gf_SprintChar(out, '0');
        return;
    }
    putBytes(out, tmp, static_cast<size_t>(r.ptr - tmp));
}

// Bytes outside 33..126, the escape byte '#' and the delimiters are written as #xx: a space
// becomes #20 and '/' becomes #2f.
bool nameNeedsEscape(unsigned char c) {
    if (c < 33 || c > 126) return true;
    return c == '#' || gf_IsDelimiter(c);
}

void sprintName(Gf_SprintOut* out, const char* name) {
    static const char hex[] = "0123456789abcdef";
    gf_SprintChar(out, '/');
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    if (!*p) {
        // An empty name directly followed by a regular character would read back as one longer
        // name ("/" then "3" is the name 3): let the separator rule put a space after it.
        out->last = ' ';
        return;
    }
    for (; *p; ++p) {
        if (nameNeedsEscape(*p)) {
            gf_SprintChar(out, '#');
            gf_SprintChar(out, hex[*p >> 4]);
            gf_SprintChar(out, hex[*p & 15]);
        } else {
            gf_SprintChar(out, *p);
        }
    }
}

// What the literal form costs over the plain bytes, compared with the length to choose between
// the literal and the hexadecimal form.
int64_t escapeCost(const unsigned char* data, int length) {
    int64_t cost = 0;
    for (int i = 0; i < length; ++i) {
        unsigned char c = data[i];
        if (c == '(' || c == ')' || c == '\\' || c == '$' || c <= 10 || c == 12 || c == 13) cost += 1;
        else if (c < 32) cost += 2;
        else if (c >= 127) cost += 3;
    }
    return cost;
}

}  // namespace

// A space goes in only when a separator is pending and neither the previous byte nor this one is a
// delimiter, so "1" then "2" gives "1 2" but "1" then "/A" gives "1/A". The first byte after the
// flag consumes it.
void gf_SprintChar(Gf_SprintOut* out, int c) {
    if (out->separator && !gf_IsDelimiter(out->last) && !gf_IsDelimiter(c)) put(out, ' ');
    out->separator = false;
    put(out, c);
}

void gf_SprintString(Gf_SprintOut* out, const char* text) {
    for (; *text; ++text) gf_SprintChar(out, static_cast<unsigned char>(*text));
}

// Bytes with a short escape are written as that escape. Every other byte goes out unchanged,
// including the other control bytes and bytes from 127 up.
void gf_SprintLiteralString(Gf_SprintOut* out, const unsigned char* data, int length) {
    gf_SprintChar(out, '(');
    for (int i = 0; i < length; ++i) {
        unsigned char c = data[i];
        const char* esc = nullptr;
        switch (c) {
        case 8: esc = "\\b"; break;
        case '\t': esc = "\\t"; break;
        case '\n': esc = "\\n"; break;
        case 12: esc = "\\f"; break;
        case '\r': esc = "\\r"; break;
        case '$': esc = "\\$"; break;
        case '(': esc = "\\("; break;
        case ')': esc = "\\)"; break;
        case '\\': esc = "\\\\"; break;
        default: break;
        }
        if (esc) gf_SprintString(out, esc);
        else gf_SprintChar(out, c);
    }
    gf_SprintChar(out, ')');
}

// Two uppercase digits per byte, high nibble first: byte 0x1F becomes 1F.
void gf_SprintHexString(Gf_SprintOut* out, const unsigned char* data, int length) {
    static const char hex[] = "0123456789ABCDEF";
    gf_SprintChar(out, '<');
    for (int i = 0; i < length; ++i) {
        gf_SprintChar(out, hex[data[i] >> 4]);
        gf_SprintChar(out, hex[data[i] & 15]);
    }
    gf_SprintChar(out, '>');
}

void gf_SprintArray(Gf_SprintOut* out, const Gf_ObjectR& obj) {
    const Gf_Array& array = obj.array();
    // The tight form adds no padding. The separator left pending after each element lets
    // gf_SprintChar put a space only where two tokens would otherwise run together, as in [1 2/A].
    if (out->tight) {
        gf_SprintChar(out, '[');
        for (const Gf_ObjectR& item : array.items) {
            gf_SprintValue(out, item);
            out->separator = true;
        }
        gf_SprintChar(out, ']');
        return;
    }
    gf_SprintString(out, "[ ");
    for (const Gf_ObjectR& item : array.items) {
        // The loose form starts a new line before an element once the line is past column 60,
        // indenting it to the current depth.
        if (out->column > 60) {
            gf_SprintChar(out, '\n');
            indent(out);
        }
        gf_SprintValue(out, item);
        gf_SprintChar(out, ' ');
    }
    gf_SprintChar(out, ']');
    out->separator = true;
}

void gf_SprintDict(Gf_SprintOut* out, const Gf_ObjectR& obj) {
    const Gf_Dict& dict = obj.dict();
    if (out->tight) {
        gf_SprintString(out, "<<");
        for (const auto& entry : dict.items) {
            sprintName(out, entry.first.c_str());
            // The separators after the key and after the value give "<</Size 5/Root 1 0 R>>": a
            // space between "Size" and "5", none before "/Root".
            out->separator = true;
            gf_SprintValue(out, entry.second);
            out->separator = true;
        }
        gf_SprintString(out, ">>");
        return;
    }
    gf_SprintString(out, "<<\n");
    out->depth++;
    for (const auto& entry : dict.items) {
        indent(out);
        sprintName(out, entry.first.c_str());
        gf_SprintChar(out, ' ');
        // An array value gets one more level, so its wrapped lines are indented past the key.
        bool isArray = entry.second.isType(GF_ARRAY);
        if (isArray) out->depth++;
        gf_SprintValue(out, entry.second);
        if (isArray) out->depth--;
        gf_SprintChar(out, '\n');
    }
    out->depth--;
    indent(out);
    gf_SprintString(out, ">>\n");
}

void gf_SprintValue(Gf_SprintOut* out, const Gf_ObjectR& obj) {
    char tmp[64];
    if (obj.isNull()) {
        // A saved file must never hold the debug marker (an unresolved reference, say).
        gf_SprintString(out, out->tight ? "null" : "<NULL>");
        return;
    }
    switch (obj->type) {
    case GF_NULL:
        gf_SprintString(out, "null");
        break;
    case GF_BOOL:
        gf_SprintString(out, static_cast<Gf_Bool*>(obj.get())->value ? "true" : "false");
        break;
    case GF_NUMERIC: {
        const Gf_Numeric* n = static_cast<Gf_Numeric*>(obj.get());
        if (n->isReal) sprintReal(out, n->r);
        else sprintInt(out, n->i);
        break;
    }
    case GF_STRING: {
        const Gf_String* s = static_cast<Gf_String*>(obj.get());
        const unsigned char* data = reinterpret_cast<const unsigned char*>(s->data);
        // The hex form takes 2 * length + 2 bytes and the literal form length + cost + 2, so the
        // literal is chosen when the cost is below the length. "a(b" costs 1 < 3 and is written
        // literally, and three bytes of 200 cost 9 and go hex. An empty string fails 0 < 0 and is
        // written "<>".
        if (escapeCost(data, s->length) < s->length) gf_SprintLiteralString(out, data, s->length);
        else gf_SprintHexString(out, data, s->length);
        break;
    }
    case GF_NAME:
        sprintName(out, static_cast<Gf_Name*>(obj.get())->name);
        break;
    case GF_ARRAY:
        gf_SprintArray(out, obj);
        break;
    case GF_DICT:
        gf_SprintDict(out, obj);
        break;
    case GF_INDIRECT: {
        const Gf_Indirect* r = static_cast<Gf_Indirect*>(obj.get());
        sprintInt(out, r->objNum);
        gf_SprintChar(out, ' ');
        sprintInt(out, r->genNum);
        gf_SprintString(out, " R");
        break;
    }
    case GF_POINTER:
        std::snprintf(tmp, sizeof tmp, "$%p", static_cast<Gf_Pointer*>(obj.get())->value);
        gf_SprintString(out, tmp);
        break;
    default:
        std::snprintf(tmp, sizeof tmp, "<unknown object type %d>", obj->type);
        gf_SprintString(out, tmp);
        break;
    }
}

namespace {

// One pass both measures and stores. Without a buffer the capacity is forced to 0, and the NUL
// goes in only when the text left a byte free, so a text that exactly fills the buffer is not
// terminated.
int64_t sprintObject(char* buf, int64_t capacity, const Gf_ObjectR& obj, bool tight) {
    Gf_SprintOut out;
    out.buffer = buf;
    out.capacity = buf && capacity > 0 ? capacity : 0;
    out.tight = tight;
    gf_SprintValue(&out, obj);
    if (out.length < out.capacity) buf[out.length] = 0;
    return out.length;
}

}  // namespace

int gf_SprintObject(char* buf, int capacity, Gf_ObjectR obj, bool tight) {
    int64_t n = sprintObject(buf, capacity, obj, tight);
    // The length is counted in 64 bits and clamped to the int maximum for this interface.
    return n > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(n);
}

int Gf_OutputStream::writeObject(const Gf_ObjectR& obj, bool tight) {
    // Measures first and returns -1 when the text is longer than an int can count. Texts of up to
    // 1023 bytes go through a 1024-byte stack buffer, which leaves room for the NUL.
    int64_t n = sprintObject(nullptr, 0, obj, tight);
    if (n > std::numeric_limits<int>::max()) return -1;
    if (n <= 1023) {
        char local[1024];
        sprintObject(local, sizeof local, obj, tight);
        return write(local, static_cast<int>(n));
    }
    // The heap buffer holds exactly n bytes, so sprintObject stores no NUL there, and only n bytes
    // are passed to write.
    std::unique_ptr<char[]> heap(new (std::nothrow) char[static_cast<size_t>(n)]);
    if (!heap) return -1;
    sprintObject(heap.get(), n, obj, tight);
    return write(heap.get(), static_cast<int>(n));
}

void gf_PrintObject(Gf_ObjectR obj) {
    int64_t n = sprintObject(nullptr, 0, obj, false);
    if (n <= 1023) {
        char local[1024];
        sprintObject(local, sizeof local, obj, false);
        std::fwrite(local, 1, static_cast<size_t>(n), stdout);
        return;
    }
    // One byte more than the text, so the NUL fits; fwrite still writes only n bytes.
    std::unique_ptr<char[]> heap(new (std::nothrow) char[static_cast<size_t>(n) + 1]);
    if (!heap) return;
    sprintObject(heap.get(), n + 1, obj, false);
    std::fwrite(heap.get(), 1, static_cast<size_t>(n), stdout);
}
