// The viewer's own question for a document's password. The panel asks through PasswordPrompt,
// so that a program can put another question in its place; by default it is PasswordDialog.
#pragma once

#include <string>
#include <wx/dialog.h>

class wxTextCtrl;

namespace viewer {

class PasswordPrompt {
public:
    virtual ~PasswordPrompt() = default;
    // fileName: the file's name as the user knows it; again: the last password was wrong.
    // False when the user gives up.
    virtual bool askPassword(const std::string& fileName, bool again, std::string* password) = 0;
};

class PasswordDialog : public wxDialog {
public:
    static constexpr const char* kTextName = "password";  // the name of its text box

    PasswordDialog(wxWindow* parent, const std::string& fileName, bool again);
    std::string password() const;
    // Asked again after a wrong password.
    bool again() const { return again_; }

private:
    wxTextCtrl* text_;
    bool again_;
};

// Runs PasswordDialog modally over parent.
class DialogPasswordPrompt : public PasswordPrompt {
public:
    explicit DialogPasswordPrompt(wxWindow* parent) : parent_(parent) {}
    bool askPassword(const std::string& fileName, bool again, std::string* password) override;

private:
    wxWindow* parent_;
};

}  // namespace viewer
