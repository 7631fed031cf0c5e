// Message boxes of the extension. It has no windows of its own inside a file manager, so by
// default the message goes to standard error; hosts and tests can take it instead.
#pragma once

#include <functional>
#include <string>

namespace ctxmenu {

constexpr unsigned MB_ICONINFORMATION = 0x40;

using MessageBoxSink = std::function<void(const std::string& text, const std::string& caption, unsigned style)>;

// An empty sink restores the default.
void SetMessageBoxSink(MessageBoxSink sink);
void ShowMessageBox(const std::string& text, const std::string& caption, unsigned style);

}  // namespace ctxmenu
