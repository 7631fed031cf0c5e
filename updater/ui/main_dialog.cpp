/*
 * Builds the main window and puts a CFolivantUpdateDlg behind it. The window holds a preview
 * picture and read-only history text, a checkable single-selection product list, a heading line
 * and the buttons. The logic changes the window only through the UpdateDlgView overrides, and list
 * checks, Update and the About menu go back to the logic only while exiting_ is false. InitLogic
 * must run after construction and before ShowModal. exitProgram records the exit code and ends the
 * modal loop, and the caller reads the result through exiting() and exitCode().
 */
#include "ui/main_dialog.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "core/strings.h"
#include "ui/about_dialog.h"
#include "ui/control_ids.h"
#include "ui/download_dialog.h"
#include "ui/program_icon.h"

namespace updater::ui {

UpdateMainDialog::UpdateMainDialog(wxWindow* parent, Services services, bool automaticMode)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(DialogString(DialogText::MainCaption, services.language)),
               wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX),
      ownPrompts_(this),
      workerPrompts_(nullptr),
      language_(services.language) {
    // Prompts given by the caller are kept. Both prompt members outlive the logic, because logic_
    // is declared after them and so is destroyed first.
    if (!services.prompts) services.prompts = &ownPrompts_;
    if (!services.workerPrompts) services.workerPrompts = &workerPrompts_;
    // language_ is already set from the initialiser list when this lambda runs, so every label
    // uses the services' language.
    auto text = [this](DialogText t) { return wxString::FromUTF8(DialogString(t, language_)); };

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* preview = new wxBoxSizer(wxHORIZONTAL);
    preview->Add(new wxStaticBitmap(this, WxId(IDC_PICTURE), ProgramBitmap(48)), 0, wxRIGHT, 10);
    auto* previewText = new wxBoxSizer(wxVERTICAL);
    previewText->Add(new wxStaticText(this, wxID_ANY, text(DialogText::PreviewLabel)), 0, wxBOTTOM, 4);
    history_ = new wxTextCtrl(this, WxId(IDC_HISTORY), wxEmptyString, wxDefaultPosition, wxSize(380, 130),
                              wxTE_MULTILINE | wxTE_READONLY);
    previewText->Add(history_, 1, wxEXPAND);
    preview->Add(previewText, 1, wxEXPAND);
    top->Add(preview, 1, wxEXPAND | wxALL, 10);

    top->Add(new wxStaticText(this, wxID_ANY, text(DialogText::ProductLabel)), 0, wxLEFT | wxRIGHT, 10);
    list_ = new wxListCtrl(this, WxId(IDC_PRODUCT_LIST), wxDefaultPosition, wxSize(-1, 140),
                           wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxLC_SINGLE_SEL);
    // With check boxes on, ticking a row raises wxEVT_LIST_ITEM_CHECKED, which is bound below to
    // onItemChecked.
    list_->EnableCheckBoxes(true);
    top->Add(list_, 1, wxEXPAND | wxALL, 10);
    heading_ = new wxStaticText(this, wxID_ANY, text(DialogText::ProductsCanBeUpdated));
    top->Add(heading_, 0, wxLEFT | wxRIGHT, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, WxId(IDC_SET_PREFERENCES), text(DialogText::SetPreferences)), 0, wxRIGHT, 6);
    update_ = new wxButton(this, WxId(IDC_UPDATE), text(DialogText::Update));
    buttons->Add(update_, 0);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, WxId(IDC_OK), text(DialogText::Close)), 0);
    top->Add(buttons, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    // Escape acts like the Close button, whose id maps to wxID_OK, instead of wx's default Cancel.
    SetEscapeId(wxID_OK);

    // The logic is made only after every control pointer is set, so any view call from it reaches
    // real controls.
    logic_ = std::make_unique<CFolivantUpdateDlg>(std::move(services), *this, automaticMode);

    // Handlers are bound after logic_ exists, so none of them can meet an empty logic_.
    Bind(wxEVT_LIST_ITEM_CHECKED, &UpdateMainDialog::onItemChecked, this, WxId(IDC_PRODUCT_LIST));
    Bind(wxEVT_BUTTON, &UpdateMainDialog::onUpdate, this, WxId(IDC_UPDATE));
    Bind(wxEVT_BUTTON, &UpdateMainDialog::onSetPreferences, this, WxId(IDC_SET_PREFERENCES));
    Bind(wxEVT_CONTEXT_MENU, &UpdateMainDialog::onContextMenu, this);
    Bind(wxEVT_MENU, &UpdateMainDialog::onMenu, this, WxId(IDM_ABOUTBOX));
}

bool UpdateMainDialog::InitLogic() {
    SetIcons(ProgramIcons());
    const std::string columns[3] = {LoadString(IDS_COLUMN_PRODUCT, language_), LoadString(IDS_COLUMN_VERSION, language_),
                                    LoadString(IDS_COLUMN_TYPE, language_)};
    const int widths[3] = {180, 75, 110};
    // The single-instance rule runs before the list is set up, as part of the logic's start.
    if (!logic_->CheckSingleInstance()) return false;
    // Columns are added only when the list has none, so a second call does not duplicate them.
    if (list_->GetColumnCount() == 0) {
        for (int i = 0; i < 3; ++i) list_->InsertColumn(i, wxString::FromUTF8(columns[i]), wxLIST_FORMAT_LEFT, widths[i]);
    }
    logic_->FetchUpdateList();
    // If the fetch called exitProgram, exiting_ is now set and the dialog is not shown; before
    // ShowModal that call only sets the flags.
    return !exiting_;
}

void UpdateMainDialog::deleteAllRows() { list_->DeleteAllItems(); }

int UpdateMainDialog::insertRow(const std::string& name, const std::string& version, const std::string& type) {
    // Rows are always appended at the end, and the index wx returns is handed back to the logic.
    const long row = list_->InsertItem(list_->GetItemCount(), wxString::FromUTF8(name));
    list_->SetItem(row, 1, wxString::FromUTF8(version));
    list_->SetItem(row, 2, wxString::FromUTF8(type));
    return static_cast<int>(row);
}

int UpdateMainDialog::rowCount() const { return list_->GetItemCount(); }

std::string UpdateMainDialog::rowName(int row) const { return list_->GetItemText(row, 0).ToStdString(wxConvUTF8); }

bool UpdateMainDialog::isRowChecked(int row) const { return list_->IsItemChecked(row); }

void UpdateMainDialog::setRowChecked(int row, bool checked) {
    if (list_->IsItemChecked(row) != checked) list_->CheckItem(row, checked);
}

void UpdateMainDialog::enableList(bool enable) { list_->Enable(enable); }

void UpdateMainDialog::setBlockedReason(const std::string& reason) {
    // An empty reason restores the default heading and enables Update. Any other reason replaces
    // the heading and disables Update.
    const std::string line = reason.empty() ? DialogString(DialogText::ProductsCanBeUpdated, language_) : reason;
    heading_->SetLabel(wxString::FromUTF8(line));
    update_->Enable(reason.empty());
    // The heading's label length changes, so the sizers are laid out again.
    Layout();
}

void UpdateMainDialog::setHistoryText(const std::string& text) {
    // ChangeValue, unlike SetValue, raises no text-change event.
    history_->ChangeValue(wxString::FromUTF8(DisplayedHistory(text)));
}

int UpdateMainDialog::runDownloadDialog(CDownloadFiles& run) {
    DownloadDialog dialog(this, run, language_);
    // Anything but wxID_OK, such as closing through Cancel, reports kIdCancel to the logic.
    return dialog.ShowModal() == wxID_OK ? kIdOk : kIdCancel;
}

void UpdateMainDialog::showAbout() {
    AboutDialog about(this, language_);
    about.ShowModal();
}

void UpdateMainDialog::exitProgram(int code) {
    exiting_ = true;
    exitCode_ = code;
    if (IsModal()) EndModal(wxID_CANCEL);
}

void UpdateMainDialog::onItemChecked(wxListEvent& event) {
    if (!exiting_) logic_->OnItemChangedList(static_cast<int>(event.GetIndex()));
}

void UpdateMainDialog::onUpdate(wxCommandEvent&) {
    if (!exiting_) logic_->OnUpdate();
}

void UpdateMainDialog::onSetPreferences(wxCommandEvent&) {}

// GTK leaves the window menu to the window manager: the About entry that the window menu
// carries elsewhere is offered on the dialog's context menu.
void UpdateMainDialog::onContextMenu(wxContextMenuEvent&) {
    const std::string label = LoadString(IDS_ABOUTBOX, language_);
    // An empty label means no menu is shown at all.
    if (label.empty()) return;
    wxMenu menu;
    menu.Append(WxId(IDM_ABOUTBOX), wxString::FromUTF8(label));
    PopupMenu(&menu);
}

void UpdateMainDialog::onMenu(wxCommandEvent&) { logic_->OnSysCommand(CFolivantUpdateDlg::kIdmAboutBox); }

}  // namespace updater::ui
