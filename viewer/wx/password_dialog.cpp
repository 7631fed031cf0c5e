/*
 * Builds the modal password question and reads its answer. The prompt's wording depends on again,
 * the box hides what is typed, and Enter in it ends the dialog as OK does. askPassword shows the
 * dialog and writes the typed text out as UTF-8 only on OK; otherwise *password is left untouched.
 */
#include "viewer/wx/password_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace viewer {

PasswordDialog::PasswordDialog(wxWindow* parent, const std::string& fileName, bool again)
    : wxDialog(parent, wxID_ANY, "Password"), again_(again) {
    const wxString name = wxString::FromUTF8(fileName);
    const wxString prompt = again ? "The password is not correct. Enter the password of \"" + name + "\":"
                                  : "\"" + name + "\" is protected by a password. Enter it to open the file:";
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, prompt), 0, wxALL, 10);
    // The box carries kTextName as its window name, so it can be looked up by that name.
    text_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(280, -1), wxTE_PASSWORD | wxTE_PROCESS_ENTER,
                           wxDefaultValidator, kTextName);
    sizer->Add(text_, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    sizer->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 10);
    SetSizerAndFit(sizer);
    // Enter in the box is OK.
    text_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { EndModal(wxID_OK); });
    text_->SetFocus();
    CentreOnParent();
}

std::string PasswordDialog::password() const { return text_->GetValue().ToStdString(wxConvUTF8); }

bool DialogPasswordPrompt::askPassword(const std::string& fileName, bool again, std::string* password) {
    PasswordDialog dialog(parent_, fileName, again);
    if (dialog.ShowModal() != wxID_OK) return false;
    *password = dialog.password();
    return true;
}

}  // namespace viewer
