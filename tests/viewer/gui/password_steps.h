// Answers the viewer's password dialog from inside its modal loop: the next answer is typed and
// OK pressed, or "<cancel>" cancels. Shared by the panel's and the main window's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <wx/textctrl.h>

#include "viewer/wx/password_dialog.h"

namespace viewertest {

inline void answerPassword(viewer::PasswordDialog* dialog, std::vector<std::string>* answers) {
    auto* text = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(viewer::PasswordDialog::kTextName));
    if (!text || answers->empty()) {
        ADD_FAILURE() << "no text box or no answer left";
        dialog->EndModal(wxID_CANCEL);
        return;
    }
    const std::string next = answers->front();
    answers->erase(answers->begin());
    if (next == "<cancel>") {
        dialog->EndModal(wxID_CANCEL);
        return;
    }
    text->SetValue(wxString::FromUTF8(next));
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(dialog);
    dialog->GetEventHandler()->ProcessEvent(ok);
}

}  // namespace viewertest
