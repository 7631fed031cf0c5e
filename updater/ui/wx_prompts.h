// Message boxes for the logic: on the user-interface thread they open at once; asked from a
// worker thread they are handed to the user-interface thread, and the worker waits for the
// answer. Worker threads never touch a window themselves.
#pragma once

#include <functional>
#include <wx/string.h>
#include <wx/window.h>

#include "core/services.h"

namespace updater::ui {

class WxPrompts : public Prompts {
public:
    // The box itself (wxMessageBox by default); always called on the user-interface thread.
    using BoxFunction = std::function<int(const wxString& text, const wxString& caption, long style, wxWindow* parent)>;

    explicit WxPrompts(wxWindow* parent = nullptr, BoxFunction box = {});
    void setParent(wxWindow* parent) { parent_ = parent; }

    void info(const std::string& text, const std::string& caption) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;

private:
    int ask(const std::string& text, const std::string& caption, long style);

    wxWindow* parent_;
    BoxFunction box_;
};

}  // namespace updater::ui
