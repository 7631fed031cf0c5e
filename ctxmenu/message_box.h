// Message boxes of the extension. It has no windows of its own inside a file manager: the
// message goes to the sink set here (tests), else to the host's own message box function when
// the host defines one (minicom::kHostMessageBoxSymbol), else to standard error.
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
