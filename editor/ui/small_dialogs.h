// The About box and the owner-password dialog of the merge.
#pragma once

#include <string>
#include <wx/dialog.h>
#include <wx/textctrl.h>

namespace editor::ui {

class CAboutDlg : public wxDialog {
public:
    static constexpr const char* kTitle = "Folivant Tessaly Info";
    CAboutDlg(wxWindow* parent, const std::string& controlVersion, const std::string& libraryVersion);
    // The three version texts: the program's, the viewer control's, the engine library's.
    wxString versionText(int index) const;

private:
    wxWindow* versions_[3] = {};
};

class COwnerPassDlg : public wxDialog {
public:
    explicit COwnerPassDlg(wxWindow* parent);
    void SetFileName(const std::string& name);
    // The password typed before OK; "" when the dialog was closed any other way.
    std::string GetPassword() const { return password_; }
    wxTextCtrl* passwordEdit() const { return password_edit_; }

private:
    void onOk(wxCommandEvent&);

    wxTextCtrl* file_ = nullptr;
    wxTextCtrl* password_edit_ = nullptr;
    std::string password_;
};

}  // namespace editor::ui
