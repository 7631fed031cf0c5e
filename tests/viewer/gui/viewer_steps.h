// What the panel's and the main window's tests do to the viewer: tell which page of the four-
// and five-page fixtures it shows, turn the mouse wheel over it, and answer its password dialog
// from inside the dialog's modal loop.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <cstdlib>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/textctrl.h>

#include "gui_support.h"
#include "viewer/wx/password_dialog.h"
#include "viewer/wx/viewer_panel.h"

namespace viewertest {

// The page "PAGE N" of the four- and five-page fixtures draws, at the given zoom, a blue bar
// across points 100 N to 100 N + 60: the number of the page whose bar is at its place in the
// picture, 0 when none is. The page starts at origin in the picture.
inline int pageShown(const wxImage& picture, double zoom, wxPoint origin = wxPoint(0, 0)) {
    int shown = 0;
    for (int n = 1; n <= 5; ++n) {
        const int x = origin.x + static_cast<int>((100 * n + 30) * zoom);
        const int y = origin.y + static_cast<int>((792 - 200) * zoom);
        if (x >= picture.GetWidth() || y >= picture.GetHeight()) continue;
        if (std::abs(picture.GetRed(x, y) - 51) < 10 && std::abs(picture.GetGreen(x, y) - 102) < 10 &&
            std::abs(picture.GetBlue(x, y) - 204) < 10)
            shown = shown ? -1 : n;
    }
    return shown;
}

// The page of the four- and five-page fixtures that the panel shows, as pageShown tells it.
inline int pageShownBy(viewer::ViewerPanel* panel) {
    // A page smaller than the panel sits in its middle; a larger one starts at the view's origin.
    const wxSize client = panel->GetClientSize(), extent = panel->pageExtent();
    const wxPoint origin(extent.x < client.x ? (client.x - extent.x) / 2 : -panel->viewOrigin().x,
                         extent.y < client.y ? (client.y - extent.y) / 2 : -panel->viewOrigin().y);
    return pageShown(panel->snapshot().ConvertToImage(), panel->GetZoom(), origin);
}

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
