/*
 * Builds two small modal dialogs: an About box of three name and version rows, and a dialog that
 * shows a file name and asks for a password. The About box keeps its version text controls so
 * versionText can read them back later. The password dialog copies the typed text into password_
 * only in onOk, which both its OK button and Enter in the password field reach, so GetPassword
 * stays empty unless the dialog ended that way.
 */
#include "ui/small_dialogs.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "core/app_strings.h"

namespace editor::ui {

namespace {
wxString utf8(const char* text) { return wxString::FromUTF8(text); }
}  // namespace

CAboutDlg::CAboutDlg(wxWindow* parent, const std::string& controlVersion, const std::string& libraryVersion)
    : wxDialog(parent, wxID_ANY, kTitle) {
    // Two columns, 16 pixels apart across and 8 down; each pass of the loop adds a name cell and
    // then its version cell, so the sizer pairs them into rows.
    auto* grid = new wxFlexGridSizer(2, wxSize(16, 8));
    const struct {
        const char* label;
        std::string version;
    } rows[] = {
        {kAppTitle, kProgramVersion},
        {"Folivant Tessaly Viewer Control", controlVersion},
        {"Libcorran library", libraryVersion},
    };
    for (int i = 0; i < 3; ++i) {
        grid->Add(new wxStaticText(this, wxID_ANY, utf8(rows[i].label)), 0, wxALIGN_CENTER_VERTICAL);
        versions_[i] = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(rows[i].version));
        grid->Add(versions_[i], 0, wxALIGN_CENTER_VERTICAL);
    }
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(grid, 0, wxALL, 16);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    column->Add(ok, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 16);
    SetSizerAndFit(column);
    CentreOnParent();
}

wxString CAboutDlg::versionText(int index) const {
    // Only indexes 0 to 2 are read; any other index, or a slot never filled, gives an empty
    // string.
    return index >= 0 && index < 3 && versions_[index] ? versions_[index]->GetLabel() : wxString();
}

COwnerPassDlg::COwnerPassDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, utf8("암호 입력")) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    file_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(320, 48),
                           wxTE_MULTILINE | wxTE_READONLY);
    column->Add(file_, 0, wxEXPAND | wxALL, 10);
    column->Add(new wxStaticText(this, wxID_ANY, utf8("이미 암호화된 파일입니다.")), 0, wxLEFT | wxRIGHT, 10);
    column->Add(new wxStaticText(this, wxID_ANY, utf8("수정하기 암호를 입력하세요.")), 0, wxALL, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, utf8("암호:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    password_edit_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(200, -1),
                                    wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    row->Add(password_edit_, 1, wxALIGN_CENTER_VERTICAL);
    column->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto* ok = new wxButton(this, wxID_OK, utf8("확인"));
    ok->SetDefault();
    column->Add(ok, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(column);
    // onOk does not skip the event, so it takes the place of the dialog's own wxID_OK handling:
    // the password is copied before EndModal closes the dialog.
    ok->Bind(wxEVT_BUTTON, &COwnerPassDlg::onOk, this);
    password_edit_->Bind(wxEVT_TEXT_ENTER, &COwnerPassDlg::onOk, this);
    password_edit_->SetFocus();
    CentreOnParent();
}

// ChangeValue sets the text without sending a text-changed event.
void COwnerPassDlg::SetFileName(const std::string& name) { file_->ChangeValue(wxString::FromUTF8(name)); }

void COwnerPassDlg::onOk(wxCommandEvent&) {
    password_ = password_edit_->GetValue().utf8_string();
    EndModal(wxID_OK);
}

}  // namespace editor::ui
