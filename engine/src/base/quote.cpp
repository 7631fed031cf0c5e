/*
 * Escapes bytes for printing: printable ASCII passes through, a backslash is doubled, and any
 * other byte becomes \x with two lowercase hex digits, so 0x1c prints as \x1c.
 */
#include "base/quote.h"

#include <cstring>

std::string gf_Quoted(const unsigned char* data, size_t length) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    // Reserves the unescaped length; escapes grow the string past it.
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = data[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// text must be NUL-terminated; the NUL itself is not quoted.
std::string gf_Quoted(const char* text) {
    return gf_Quoted(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}

std::string gf_QuotedByte(int c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return gf_Quoted(&byte, 1);
}
