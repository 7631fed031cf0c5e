#include "core/toolbar_edits.h"

#include <cstdint>

#include "core/main_frame.h"

namespace editor {

long ParseLeadingNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<long>(value);
}

void PageNavEdit::OnEditKey(int key, const std::string& text, CMainFrame& frame) {
    if (key != kKeyEnter) return;
    // Text that names no page (0, letters) does not stay in the box as if it had been taken.
    if (const long page = ParseLeadingNumber(text)) frame.OnGoToPage(page);
    else frame.RefreshPageBox();
}

void ZoomEdit::OnEditKey(int key, const std::string& text, CMainFrame& frame) {
    if (key != kKeyEnter) return;
    if (const long percent = ParseLeadingNumber(text)) frame.OnSetZoomPercent(percent);
}

}  // namespace editor
