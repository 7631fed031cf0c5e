// The program's boxes and dialogs as wx windows.
#pragma once

#include <wx/window.h>

#include "core/prompts.h"

namespace editor::ui {

class WxPrompts : public Prompts {
public:
    explicit WxPrompts(wxWindow* parent = nullptr) : parent_(parent) {}
    void setParent(wxWindow* parent) { parent_ = parent; }
    void message(const std::string& text) override;
    Answer askYesNoCancel(const std::string& text) override;
    bool chooseSavePath(std::string* path) override;

private:
    wxWindow* parent_;
};

}  // namespace editor::ui
