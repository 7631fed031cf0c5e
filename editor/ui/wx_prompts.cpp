#include "ui/wx_prompts.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "core/app_strings.h"

namespace editor::ui {

void WxPrompts::message(const std::string& text) {
    wxMessageBox(wxString::FromUTF8(text), kAppTitle, wxOK | wxICON_INFORMATION, parent_);
}

Prompts::Answer WxPrompts::askYesNoCancel(const std::string& text) {
    const int answer = wxMessageBox(wxString::FromUTF8(text), kAppTitle, wxYES_NO | wxCANCEL | wxICON_QUESTION, parent_);
    if (answer == wxYES) return Answer::Yes;
    if (answer == wxNO) return Answer::No;
    return Answer::Cancel;
}

bool WxPrompts::chooseSavePath(std::string* path) {
    wxFileDialog dialog(parent_, wxEmptyString, wxEmptyString, wxEmptyString, "PDF Files (*.pdf)|*.pdf",
                        wxFD_SAVE);
    if (dialog.ShowModal() != wxID_OK) return false;
    wxString chosen = dialog.GetPath();
    if (!chosen.Lower().EndsWith(".pdf") && wxFileName(chosen).GetExt().empty()) chosen += ".pdf";
    *path = chosen.ToStdString(wxConvUTF8);
    return true;
}

}  // namespace editor::ui
