// Code pages: the text of the Windows code pages 1252 (Western) and 949 (Korean) to and from
// UTF-8, which is what the programs use inside; and the user-interface language.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class CodePage { Cp1252 = 1252, Cp949 = 949 };

enum class Conversion {
    Strict,   // any byte or character that has no counterpart fails the conversion
    Replace,  // such bytes become U+FFFD (to UTF-8) or "?" (to the code page)
};

// Both return false (and leave *out empty) on failure.
bool codePageToUtf8(CodePage page, std::string_view text, std::string* out, Conversion mode = Conversion::Replace);
bool utf8ToCodePage(CodePage page, std::string_view text, std::string* out, Conversion mode = Conversion::Replace);

// Language ids as Windows numbers them; the ones the programs carry resources for.
enum class UiLanguage { English = 1033, ChineseTraditional = 1028, Japanese = 1041, Korean = 1042 };

// From LC_ALL, then LC_MESSAGES, then LANG (the first one set and not empty); English when
// none names a language the programs know.
UiLanguage uiLanguage();
// The code page that goes with the user-interface language: 949 for Korean, else 1252.
CodePage ansiCodePage();
// UTF-8 text (a password the user typed) in the ANSI code page, the form the engine compares
// passwords in; characters without a counterpart become "?".
std::string toAnsiCodePage(std::string_view utf8);

}  // namespace platform
