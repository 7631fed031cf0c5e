// Plain text as PostScript: Courier 10 pt on A4 pages, long lines wrapped, tabs to every eighth
// column, a form feed starting a new page, and the title in the document information.
// Characters beyond Latin-1 print in installed fonts that have them, on the same grid: wide
// characters (Hangul, kana, ideographs) take two columns.
#pragma once

#include <string>
#include <vector>

#include "platform/codepage.h"

namespace editor {

// The text's characters: UTF-8 when the bytes are valid UTF-8 (a byte-order mark is dropped),
// otherwise the given code page; the first form takes the code page of the user's locale.
std::u32string DecodeText(const std::string& bytes);
std::u32string DecodeText(const std::string& bytes, platform::CodePage page);

// The columns a character takes on the page: 2 for East Asian wide characters, else 1.
int ColumnsOf(char32_t c);

// Lines of at most columns columns each, a form feed ending a page: {"", "\f"} marks a page
// break as its own entry. Tabs are expanded; other control characters are dropped.
std::vector<std::u32string> WrapText(const std::u32string& text, int columns);

// The whole PostScript program. Characters that no installed font has print as "?". The title
// goes into a /DOCINFO pdfmark as a UTF-16BE string.
std::string TextToPostScript(const std::string& bytes, const std::string& title);

constexpr int kTextColumns = 80;
constexpr int kTextLinesPerPage = 64;

}  // namespace editor
