/*
 * Shows message boxes through a replaceable box function that defaults to wxMessageBox, and builds
 * info and yes-or-no prompts on one ask routine.
 */
#include "ui/wx_prompts.h"

#include <future>
#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

namespace updater::ui {

WxPrompts::WxPrompts(wxWindow* parent, BoxFunction box) : parent_(parent), box_(std::move(box)) {
    if (!box_) {
        box_ = [](const wxString& text, const wxString& caption, long style, wxWindow* parent) {
            return wxMessageBox(text, caption, style, parent);
        };
    }
}

int WxPrompts::ask(const std::string& text, const std::string& caption, long style) {
    const wxString t = wxString::FromUTF8(text);
    const wxString c = wxString::FromUTF8(caption);
    if (wxIsMainThread()) return box_(t, c, style, parent_);
    // A worker's box has no owner window.
    std::promise<int> answer;
    std::future<int> result = answer.get_future();
    // Capturing answer by reference holds because the worker stays blocked in get() until
    // set_value has run on the user-interface thread.
    wxTheApp->CallAfter([this, &answer, t, c, style] { answer.set_value(box_(t, c, style, nullptr)); });
    return result.get();
}

void WxPrompts::info(const std::string& text, const std::string& caption) {
    ask(text, caption, wxOK | wxICON_INFORMATION);
}

bool WxPrompts::askYesNo(const std::string& text, const std::string& caption) {
    // Only a wxYES answer counts as yes; any other return from the box gives false.
    return ask(text, caption, wxYES_NO | wxICON_INFORMATION) == wxYES;
}

}  // namespace updater::ui
