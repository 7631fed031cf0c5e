// The main dialog (dialog 102): the product list, the update history and the buttons, around
// the update manager's logic.
#pragma once

#include <memory>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/update_dialog.h"
#include "ui/wx_prompts.h"

namespace updater::ui {

class UpdateMainDialog : public wxDialog, public UpdateDlgView {
public:
    // Prompts left empty in services are message boxes: owned by this dialog on the
    // user-interface thread, without owner for the download worker.
    UpdateMainDialog(wxWindow* parent, Services services, bool automaticMode);

    // What happens before the dialog is first shown: window menu, icons, the single-instance
    // rule, the list's columns and the first fetch. False when the program is to end.
    bool InitLogic();
    bool exiting() const { return exiting_; }
    int exitCode() const { return exitCode_; }

    CFolivantUpdateDlg& logic() { return *logic_; }
    wxListCtrl* productList() const { return list_; }
    wxTextCtrl* history() const { return history_; }
    wxStaticText* heading() const { return heading_; }
    wxButton* updateButton() const { return update_; }

    // UpdateDlgView
    void deleteAllRows() override;
    int insertRow(const std::string& name, const std::string& version, const std::string& type) override;
    int rowCount() const override;
    std::string rowName(int row) const override;
    bool isRowChecked(int row) const override;
    void setRowChecked(int row, bool checked) override;
    void enableList(bool enable) override;
    void setBlockedReason(const std::string& reason) override;
    void setHistoryText(const std::string& text) override;
    int runDownloadDialog(CDownloadFiles& run) override;
    void showAbout() override;
    void exitProgram(int code) override;

private:
    void onItemChecked(wxListEvent& event);
    void onUpdate(wxCommandEvent& event);
    void onSetPreferences(wxCommandEvent& event);
    void onContextMenu(wxContextMenuEvent& event);
    void onMenu(wxCommandEvent& event);

    WxPrompts ownPrompts_;
    WxPrompts workerPrompts_;
    platform::UiLanguage language_;
    std::unique_ptr<CFolivantUpdateDlg> logic_;
    wxListCtrl* list_ = nullptr;
    wxTextCtrl* history_ = nullptr;
    wxStaticText* heading_ = nullptr;
    wxButton* update_ = nullptr;
    bool exiting_ = false;
    int exitCode_ = 0;
};

}  // namespace updater::ui
