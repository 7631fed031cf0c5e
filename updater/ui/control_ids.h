// The update manager's command and control numbers, kept as the program has always numbered
// them, and the wx ids they map to (wx gives 1 and 2 their own meaning as OK and Cancel).
#pragma once

#include <wx/defs.h>

namespace updater::ui {

enum ControlId : int {
    IDC_OK = 1,
    IDC_CANCEL = 2,
    IDM_ABOUTBOX = 0x0010,
    IDC_PRODUCT_LIST = 1000,
    IDC_SET_PREFERENCES = 1002,
    IDC_UPDATE = 1003,
    IDC_HISTORY = 1007,
    IDC_PICTURE = 1008,
    IDC_PROGRESS = 1011,
};

wxWindowID WxId(int controlId);

}  // namespace updater::ui
