// The program's boxes and dialogs as wx windows.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

#include "core/prompts.h"

namespace editor::ui {

// The framework's filter text in the toolkit's form, every pattern matching any letter case.
wxString ToolkitWildcard(const std::string& filter);

class WxPrompts : public Prompts {
public:
    explicit WxPrompts(wxWindow* parent = nullptr) : parent_(parent) {}
    void setParent(wxWindow* parent) { parent_ = parent; }
    void message(const std::string& text) override;
    Answer askYesNoCancel(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    bool chooseOpenPath(const FileDialogSpec& spec, std::string* path) override;
    bool chooseOpenPaths(const FileDialogSpec& spec, std::vector<std::string>* paths) override;
    bool chooseSavePath(const FileDialogSpec& spec, std::string* path) override;

    const FileDialogDefaults& fileDialogDefaults() const { return defaults_; }

private:
    wxWindow* parent_;
    FileDialogDefaults defaults_;
};

}  // namespace editor::ui
