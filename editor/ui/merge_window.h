// The merge dialog's window: the source list with its buttons, the output path, and the run,
// all carried out by the dialog's logic (CPDFMerge); its messages and the owner password go
// through the merge's prompts, its file dialogs through the program's prompts.
#pragma once

#include <memory>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/imaglist.h>
#include <wx/textctrl.h>

#include "core/launchers.h"
#include "core/merge_dialog.h"
#include "core/prompts.h"
#include "platform/registry.h"
#include "ui/merge_list.h"

namespace editor::ui {

class MergeDialog : public wxDialog, private MergePrompts {
public:
    static constexpr const char* kTitle = "Merge PDF file";

    MergeDialog(wxWindow* parent, const platform::Registry& registry, Prompts& prompts, ShellOpener& opener);

    CPDFMerge& core() { return core_; }
    CMyListCtrl* list() const { return list_; }
    wxTextCtrl* outputEdit() const { return output_; }
    enum Button { Add, Delete, Up, Down, ViewSource, Run, Browse, ViewOutput, ButtonCount };
    wxButton* button(Button which) const { return buttons_[which]; }
    wxButton* okButton() const { return ok_; }

    // The rows as the list shows them again after the logic changed them.
    void refreshList();

    void OnAdd();
    void OnDelete();
    void OnUp();
    void OnDown();
    void OnViewSource();
    void OnBrowseOutput();
    void OnViewOutput();
    void OnRun();
    void OnDblClkList();
    void OnDropFiles(const std::vector<std::string>& paths);
    void OnOK();
    void OnCancel();

private:
    // MergePrompts
    void message(const std::string& text) override;
    bool askYesNo(const std::string& question) override;
    std::string ownerPassword(const std::string& fileName) override;

    void build();
    void takeSelection();
    void takeOutputPath();
    void onCharHook(wxKeyEvent& event);

    Prompts& prompts_;
    ShellOpener& opener_;
    CPDFMerge core_;
    CMyListCtrl* list_ = nullptr;
    wxTextCtrl* output_ = nullptr;
    wxButton* buttons_[ButtonCount] = {};
    wxButton* ok_ = nullptr;
    wxImageList images_{16, 16, true};
};

}  // namespace editor::ui
