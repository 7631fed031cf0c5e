#pragma once

#include <string>

// Wide paths (UTF-32 wchar_t on Linux) become UTF-8 at the file boundary.
std::string gf_WideToUtf8(const wchar_t* text);
std::wstring gf_Utf8ToWide(const char* text);
