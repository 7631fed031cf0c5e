// What the panel's and the main window's tests do to the viewer: turn the mouse wheel over it,
// and answer its password dialog from inside the dialog's modal loop.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/textctrl.h>

#include "gui_support.h"
#include "viewer/wx/password_dialog.h"
#include "viewer/wx/viewer_panel.h"

namespace viewertest {

// One turn of the wheel over the panel (120 a notch; positive away from the user).
inline void wheel(viewer::ViewerPanel* panel, int rotation, bool control) {
    wxMouseEvent e(wxEVT_MOUSEWHEEL);
    e.m_wheelRotation = rotation;
    e.m_wheelDelta = 120;
    e.m_linesPerAction = 3;
    e.m_controlDown = control;
    e.SetEventObject(panel);
    panel->GetEventHandler()->ProcessEvent(e);
}

// The next answer is typed and OK pressed, or "<cancel>" cancels.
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

// Answers the password dialogs that the hook sees, one answer each, and records for each
// whether it asked again after a wrong password.
struct PasswordAnswers {
    std::vector<std::string> answers;
    std::vector<bool> again;

    void attach(wxtest::DialogHook& hook) {
        hook.onDialog = [this](wxDialog* dialog) {
            auto* password = dynamic_cast<viewer::PasswordDialog*>(dialog);
            ASSERT_NE(password, nullptr) << dialog->GetTitle();
            again.push_back(password->again());
            // Posted: it runs inside the dialog's modal loop.
            wxTheApp->CallAfter([this, password] { answerPassword(password, &answers); });
        };
    }
};

}  // namespace viewertest
