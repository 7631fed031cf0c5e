/*
 * Defines the well-known interface identifiers and converts GUIDs to and from text. guidToString
 * writes each field at a fixed width in upper case, in the order data1, data2, data3 and then the
 * eight data4 bytes, split two and six by a dash. guidFromString checks the dash positions and
 * reads the same fields back. It fills a local GUID, so out is written only when every digit has
 * parsed.
 */
#include "platform/minicom.h"

namespace minicom {

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IContextMenu = {0x000214E4, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellExtInit = {0x000214E8, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// Writes the low digits*4 bits of value, most significant digit first and zero-padded, and drops
// any higher bits; for example, value 0x1E with digits 4 gives "001E".
void putHex(std::string* out, std::uint64_t value, int digits) {
    static const char hex[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out->push_back(hex[(value >> shift) & 15]);
}

// Reads exactly digits characters from pos, in either letter case, without bounds checks, so the
// caller must have checked the length. On a non-hex character it returns false and leaves value
// untouched.
bool readHex(std::string_view text, std::size_t pos, int digits, std::uint64_t* value) {
    std::uint64_t v = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = text[pos + static_cast<std::size_t>(i)];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = (v << 4) | static_cast<std::uint64_t>(d);
    }
    *value = v;
    return true;
}

}  // namespace

std::string guidToString(const GUID& g) {
    std::string out = "{";
    putHex(&out, g.data1, 8);
    out.push_back('-');
    putHex(&out, g.data2, 4);
    out.push_back('-');
    putHex(&out, g.data3, 4);
    out.push_back('-');
    putHex(&out, g.data4[0], 2);
    putHex(&out, g.data4[1], 2);
    out.push_back('-');
    for (int i = 2; i < 8; ++i) putHex(&out, g.data4[i], 2);
    out.push_back('}');
    return out;
}

bool guidFromString(std::string_view text, GUID* out) {
    // Braces are stripped only at 38 characters, and only when both are present.
    if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}') return false;
        text = text.substr(1, 36);
    }
    // The 8-4-4-4-12 layout puts the dashes at 8, 13, 18 and 23.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
    GUID g;
    std::uint64_t v;
    if (!readHex(text, 0, 8, &v)) return false;
    g.data1 = static_cast<std::uint32_t>(v);
    if (!readHex(text, 9, 4, &v)) return false;
    g.data2 = static_cast<std::uint16_t>(v);
    if (!readHex(text, 14, 4, &v)) return false;
    g.data3 = static_cast<std::uint16_t>(v);
    // The first two data4 bytes sit before the last dash, at 19 to 22; the other six run from 24
    // to 35.
    for (int i = 0; i < 2; ++i) {
        if (!readHex(text, 19 + 2 * static_cast<std::size_t>(i), 2, &v)) return false;
        g.data4[i] = static_cast<std::uint8_t>(v);
    }
    for (int i = 0; i < 6; ++i) {
        if (!readHex(text, 24 + 2 * static_cast<std::size_t>(i), 2, &v)) return false;
        g.data4[2 + i] = static_cast<std::uint8_t>(v);
    }
    *out = g;
    return true;
}

}  // namespace minicom
