// The two toolbar boxes: the page box sends the page typed into it, the zoom box the percent.
#pragma once

#include <string>

namespace editor {

class CMainFrame;

// The number the text starts with (after blanks): decimal digits, saturating at the largest
// 32-bit value. 0 when the text has no leading digits.
long ParseLeadingNumber(const std::string& text);

// Enter in a box: a nonzero number goes to the main window as "go to page" (0x484) or "set
// zoom percent" (0x485); in the page box anything else shows the current page again. Other
// keys do nothing here.
constexpr int kKeyEnter = 13;
struct PageNavEdit {
    static void OnEditKey(int key, const std::string& text, CMainFrame& frame);
};
struct ZoomEdit {
    static void OnEditKey(int key, const std::string& text, CMainFrame& frame);
};

}  // namespace editor
