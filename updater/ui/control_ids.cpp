#include "ui/control_ids.h"

namespace updater::ui {

namespace {

struct Mapping {
    int control;
    wxWindowID wx;
};

// Numbers below wx's own range are used as they are; OK and Cancel are wx's stock ids, and the
// window-menu command gets an id of its own so that it cannot meet a stock one.
const Mapping kIds[] = {
    {IDC_OK, wxID_OK},
    {IDC_CANCEL, wxID_CANCEL},
    {IDM_ABOUTBOX, 16016},
    {IDC_PRODUCT_LIST, 1000},
    {IDC_SET_PREFERENCES, 1002},
    {IDC_UPDATE, 1003},
    {IDC_HISTORY, 1007},
    {IDC_PICTURE, 1008},
    {IDC_PROGRESS, 1011},
};

}  // namespace

wxWindowID WxId(int controlId) {
    for (const Mapping& m : kIds)
        if (m.control == controlId) return m.wx;
    return wxID_ANY;
}

}  // namespace updater::ui
