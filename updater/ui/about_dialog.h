// The About box (dialog 100): the icon, the version line, the legal notice, OK and the support
// address.
#pragma once

#include <wx/dialog.h>

#include "platform/codepage.h"

namespace updater::ui {

class AboutDialog : public wxDialog {
public:
    AboutDialog(wxWindow* parent, platform::UiLanguage language);
};

}  // namespace updater::ui
