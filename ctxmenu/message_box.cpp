#include "ctxmenu/message_box.h"

#include <cstdio>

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
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

}  // namespace ctxmenu
