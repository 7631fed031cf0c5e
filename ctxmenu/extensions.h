// Which selected files the menu is offered for, by their extension.
#pragma once

#include <string>
#include <string_view>

namespace ctxmenu {

constexpr int kUnsupported = 255;

// The category of a lower-case extension with its dot (".docx"), or kUnsupported.
int ClassifyExtension(std::string_view extension);

// The path's extension with its dot, taken from its last component: the text from the last dot
// on, "" when the name has none. ASCII letters are lower-cased.
std::string LowerCaseExtension(std::string_view path);

}  // namespace ctxmenu
