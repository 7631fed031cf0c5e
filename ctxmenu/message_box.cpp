#include "ctxmenu/message_box.h"

#include <cstdio>
#include <dlfcn.h>

#include "platform/minishell.h"

namespace ctxmenu {

namespace {
MessageBoxSink& sink() {
    static MessageBoxSink current;
    return current;
}
}  // namespace

void SetMessageBoxSink(MessageBoxSink next) { sink() = std::move(next); }

void ShowMessageBox(const std::string& text, const std::string& caption, unsigned style) {
    if (sink()) {
        sink()(text, caption, style);
        return;
    }
    // Looked up on every message: the host may load the extension before it has its windows.
    if (void* symbol = ::dlsym(RTLD_DEFAULT, minicom::kHostMessageBoxSymbol)) {
        reinterpret_cast<minicom::HostMessageBoxFn>(symbol)(text.c_str(), caption.c_str(), style);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

}  // namespace ctxmenu
