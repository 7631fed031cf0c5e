/*
 * Converts text between UTF-8 and wide strings one code point at a time. gf_WideToUtf8 passes each
 * wide character to gf_AppendUtf8, and gf_Utf8ToWide reads a lead byte and its continuation bytes,
 * putting U+FFFD in place of each malformed sequence.
 */
#include "base/wide.h"

void gf_AppendUtf8(std::string& out, uint32_t c) {
    // Surrogates and values past U+10FFFF have no UTF-8 form, so they are written as U+FFFD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string gf_WideToUtf8(const wchar_t* text) {
    std::string out;
    if (!text) return out;
    for (; *text; ++text) gf_AppendUtf8(out, static_cast<uint32_t>(*text));
    return out;
}

std::wstring gf_Utf8ToWide(const char* text) {
    std::wstring out;
    if (!text) return out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned long c = *p;
        // The lead byte's top bits give the number of continuation bytes: 110xxxxx one, 1110xxxx
        // two, 11110xxx three; a stray continuation byte or an 11111xxx byte gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            out += static_cast<wchar_t>(0xFFFD);
            ++p;
            continue;
        }
        c &= extra == 0 ? 0x7F : (0x3F >> extra);
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (p[i] & 0x3F);
        }
        // On a bad continuation byte, p has moved past the lead byte only, so the offending byte
        // is read again as a new lead.
        if (!ok) {
            out += static_cast<wchar_t>(0xFFFD);
            continue;
        }
        p += extra;
        out += static_cast<wchar_t>(c);
    }
    return out;
}
