#pragma once

#include <cstdint>
#include <string>

// Wide paths (UTF-32 wchar_t on Linux) become UTF-8 at the file boundary.
std::string gf_WideToUtf8(const wchar_t* text);
std::wstring gf_Utf8ToWide(const char* text);

// Appends one code point as UTF-8 (values beyond Unicode or surrogates become U+FFFD).
void gf_AppendUtf8(std::string& out, uint32_t c);
