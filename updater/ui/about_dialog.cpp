/*
 * Lays out the About box as one horizontal row: the 32-pixel program bitmap, a column of three
 * texts in the chosen language, and the OK button. It then fits the dialog to that row and centres
 * it on its parent.
 */
#include "ui/about_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "core/strings.h"
#include "ui/control_ids.h"
#include "ui/program_icon.h"

namespace updater::ui {

AboutDialog::AboutDialog(wxWindow* parent, platform::UiLanguage language)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(DialogString(DialogText::AboutCaption, language))) {
    auto text = [language](DialogText t) { return wxString::FromUTF8(DialogString(t, language)); };
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticBitmap(this, wxID_ANY, ProgramBitmap(32)), 0, wxALL, 10);
    auto* lines = new wxBoxSizer(wxVERTICAL);
    lines->Add(new wxStaticText(this, wxID_ANY, text(DialogText::AboutVersion)), 0, wxBOTTOM, 6);
    lines->Add(new wxStaticText(this, wxID_ANY, text(DialogText::AboutLegal)), 0, wxBOTTOM, 6);
    lines->Add(new wxStaticText(this, wxID_ANY, text(DialogText::AboutSupport)), 0);
    top->Add(lines, 1, wxTOP | wxBOTTOM | wxRIGHT, 10);
    // The OK id maps to wxID_OK, so wx's default handling ends the modal box with no handler of
    // its own; SetDefault makes Enter press it.
    auto* ok = new wxButton(this, WxId(IDC_OK), text(DialogText::Ok));
    ok->SetDefault();
    top->Add(ok, 0, wxALL, 10);
    SetSizerAndFit(top);
    CentreOnParent();
}

}  // namespace updater::ui
