// Plain text as PostScript: Courier 10 pt on A4 pages, long lines wrapped, tabs to every eighth
// column, a form feed starting a new page, and the title in the document information.
#pragma once

#include <string>
#include <vector>

namespace editor {

// The text's characters: UTF-8 when the bytes are valid UTF-8 (a byte-order mark is dropped),
// otherwise the Windows Latin-1 code page (CP1252).
std::u32string DecodeText(const std::string& bytes);

// Lines of at most columns characters each, a form feed ending a page: {"", "\f"} marks a page
// break as its own entry. Tabs are expanded; other control characters are dropped.
std::vector<std::u32string> WrapText(const std::u32string& text, int columns);

// The whole PostScript program. Characters outside Latin-1 print as "?". The title goes into a
// /DOCINFO pdfmark as a UTF-16BE string.
std::string TextToPostScript(const std::string& bytes, const std::string& title);

constexpr int kTextColumns = 80;
constexpr int kTextLinesPerPage = 64;

}  // namespace editor
