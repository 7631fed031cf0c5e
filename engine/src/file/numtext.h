// Locale-independent readers for the numbers of cross-reference text (offsets, counts,
// versions). Like the C library's atoi and atof they read a leading number and ignore the
// rest, but they never overflow and never depend on the process locale.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>

namespace numtext {

inline bool isWhite(int c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
inline bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Leading white space, an optional sign and decimal digits. The value saturates far beyond
// any int, so callers compare it with their own limits. No digits gives 0.
inline int64_t leadingInt(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')) ++p;
    bool neg = false;
    if (p < end && (*p == '+' || *p == '-')) neg = *p++ == '-';
    int64_t v = 0;
    for (; p < end && isDigit(*p); ++p) {
        if (v < (int64_t(1) << 40)) v = v * 10 + (*p - '0');
    }
    return neg ? -v : v;
}
inline int64_t leadingInt(const char* text) { return leadingInt(text, text + std::strlen(text)); }

// An int64 value as an int, saturated at the int range.
inline int clampInt(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int>(v);
}

// Leading white space, then a decimal number as atof reads it ("1.4", "+2", ".5"); 0 when
// there is none.
inline double leadingDouble(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    if (*p == '+') ++p;
    const char* end = p + std::strlen(p);
    double v = 0;
    auto r = std::from_chars(p, end, v, std::chars_format::fixed);
    return r.ec == std::errc() ? v : 0.0;
}

}  // namespace numtext
