/*
 * Builds the merge dialog's controls and turns each button, key, drop and list event into a call
 * on the merge logic held in core_. Before most calls, the handlers copy the list's selection and
 * the typed output path into the logic through takeSelection and takeOutputPath. After calls that
 * change rows, refreshList rebuilds the list from the logic's rows, so those rows are the one
 * source the list is drawn from. The dialog also acts as the logic's MergePrompts: messages and
 * questions go to the program's prompts, and an owner password is asked for in its own dialog.
 */
#include "ui/merge_window.h"

#include <wx/artprov.h>
#include <wx/dnd.h>
#include <wx/settings.h>
#include <wx/statbox.h>

#include "ui/small_dialogs.h"

namespace editor::ui {

namespace {

// Accepts files dropped on the dialog, turns their names into UTF-8 paths and hands them all to
// the dialog at once; every drop is reported as taken.
class MergeDrop : public wxFileDropTarget {
public:
    explicit MergeDrop(MergeDialog& dialog) : dialog_(dialog) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        std::vector<std::string> paths;
        for (const wxString& name : names) paths.push_back(name.utf8_string());
        dialog_.OnDropFiles(paths);
        return true;
    }

private:
    // Only a reference is held, so the drop target must not outlive the dialog that owns it after
    // SetDropTarget.
    MergeDialog& dialog_;
};

}  // namespace

// core_ receives the dialog itself as its prompts; prompts_ and opener_ are declared before core_,
// so they are already bound when core_ is built.
MergeDialog::MergeDialog(wxWindow* parent, const platform::Registry& registry, Prompts& prompts, ShellOpener& opener)
    : wxDialog(parent, wxID_ANY, kTitle, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      prompts_(prompts),
      opener_(opener),
      core_(registry, *this) {
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    // The controls must exist before the logic's start-up runs, and the output box is filled only
    // afterwards, from whatever path the logic then holds; ChangeValue sets the text without
    // sending a text event.
    build();
    core_.OnInitDialog();
    output_->ChangeValue(wxString::FromUTF8(core_.outputPath()));
    SetDropTarget(new MergeDrop(*this));
    Bind(wxEVT_CHAR_HOOK, &MergeDialog::onCharHook, this);
    // Closing the window takes the same path as Escape, ending the modal loop or hiding; since the
    // close event is not skipped, the window is not destroyed.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    CentreOnParent();
}

void MergeDialog::build() {
    // Positions in dialog units of the default GUI font.
    auto at = [this](int x, int y) { return wxDLG_UNIT(this, wxPoint(x, y)); };
    auto size = [this](int w, int h) { return wxDLG_UNIT(this, wxSize(w, h)); };
    // All placement is in dialog units, so the layout follows the font set just before; the client
    // area is 510 by 330 units.
    SetClientSize(size(510, 330));

    new wxStaticBox(this, wxID_ANY, "Original PDF file", at(7, 7), size(494, 255));
    list_ = new CMyListCtrl(this, at(14, 17), size(429, 236));
    // Column widths are given in pixels, not dialog units.
    list_->AppendColumn(kStrFileName, wxLIST_FORMAT_LEFT, 600);
    list_->AppendColumn(kStrSelectPage, wxLIST_FORMAT_LEFT, 130);
    images_.Add(wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_LIST, wxSize(16, 16)));
    // SetImageList does not take ownership, so the image list is a member that lives as long as
    // the dialog; refreshList gives every row image 0, the one bitmap added here.
    list_->SetImageList(&images_, wxIMAGE_LIST_SMALL);
    // When an in-place edit of a cell ends with text, its row, column and text are passed to the
    // logic.
    list_->onEndLabelEdit = [this](int row, int column, const std::string& text) {
        core_.OnEndLabelEdit(row, column, text.c_str());
    };
    list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnDblClkList(); });

    const struct {
        Button which;
        const char* label;
        wxArtID art;
        int x, y, w, h;
        bool imageOnTop;
    } specs[] = {
        {Add, "Add", wxART_PLUS, 450, 19, 43, 35, true},
        {Delete, "Delete", wxART_MINUS, 450, 57, 43, 35, true},
        {Up, "Up", wxART_GO_UP, 450, 95, 43, 35, true},
        {Down, "Down", wxART_GO_DOWN, 450, 133, 43, 35, true},
        {ViewSource, "View", wxART_FIND, 450, 171, 43, 35, true},
        {Run, "Run", wxART_EXECUTABLE_FILE, 450, 209, 43, 43, true},
        {Browse, "...", wxART_FOLDER_OPEN, 435, 281, 30, 15, false},
        {ViewOutput, "View", wxART_FIND, 467, 281, 30, 15, false},
    };
    // The eight specs cover each Button value below ButtonCount once, so buttons_ has no null
    // entry when the handlers are bound below.
    for (const auto& s : specs) {
        // The two small buttons beside the output path have room for their image only; their
        // caption becomes the tip.
        auto* b = new wxButton(this, wxID_ANY, s.imageOnTop ? s.label : "", at(s.x, s.y), size(s.w, s.h),
                               s.imageOnTop ? 0 : wxBU_EXACTFIT);
        b->SetBitmap(wxArtProvider::GetBitmapBundle(s.art, wxART_BUTTON, wxSize(16, 16)), wxTOP);
        b->SetToolTip(s.label);
        buttons_[s.which] = b;
    }
    buttons_[Add]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
    buttons_[Delete]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
    buttons_[Up]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnUp(); });
    buttons_[Down]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDown(); });
    buttons_[ViewSource]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnViewSource(); });
    buttons_[Run]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRun(); });
    buttons_[Browse]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseOutput(); });
    buttons_[ViewOutput]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnViewOutput(); });

    new wxStaticBox(this, wxID_ANY, "Create PDF file", at(7, 272), size(494, 32));
    output_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, at(14, 283), size(418, 12));
    // OK lies below the window's edge in the layout and is never seen.
    ok_ = new wxButton(this, wxID_OK, wxString::FromUTF8("닫기"), at(243, 506), size(58, 16));
    ok_->Hide();
    ok_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
}

void MergeDialog::refreshList() {
    // The list is rebuilt from scratch: row i shows the path, its page option in column 1, and the
    // selected and focused state when the logic marks the row selected.
    list_->DeleteAllItems();
    const auto& rows = core_.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const long row = list_->InsertItem(static_cast<long>(i), wxString::FromUTF8(rows[i].path), 0);
        list_->SetItem(row, 1, wxString::FromUTF8(rows[i].option));
        if (rows[i].selected) list_->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                                  wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
}

void MergeDialog::takeSelection() {
    auto& rows = core_.rows();
    // Copies the list's selection into the logic's rows; the loop stops at the shorter of the two
    // counts, so rows the list does not show keep their flag.
    for (std::size_t i = 0; i < rows.size() && static_cast<int>(i) < list_->GetItemCount(); ++i)
        rows[i].selected = list_->GetItemState(static_cast<long>(i), wxLIST_STATE_SELECTED) != 0;
}

void MergeDialog::takeOutputPath() { core_.outputPath() = output_->GetValue().utf8_string(); }

void MergeDialog::OnAdd() {
    FileDialogSpec spec;
    spec.title = "Add PDF Files";
    spec.filter = "PDF File(*.PDF)|*.PDF||";
    spec.initialDir = core_.initialDir();
    std::vector<std::string> paths;
    // A cancelled file dialog changes nothing; otherwise the selection is saved first, so the
    // logic adds the files against the rows as the user left them.
    if (!prompts_.chooseOpenPaths(spec, &paths)) return;
    takeSelection();
    core_.AddSourceFiles(paths);
    refreshList();
}

void MergeDialog::OnDelete() {
    takeSelection();
    core_.OnDelete();
    refreshList();
}

void MergeDialog::OnUp() {
    takeSelection();
    core_.OnUp();
    refreshList();
}

void MergeDialog::OnDown() {
    takeSelection();
    core_.OnDown();
    refreshList();
}

void MergeDialog::OnViewSource() {
    takeSelection();
    // Each selected row's path goes to OpenDocumentOrTell with the opener and the prompts; with no
    // row selected nothing is opened.
    for (const MergeRow& row : core_.rows())
        if (row.selected) OpenDocumentOrTell(opener_, prompts_, row.path);
}

void MergeDialog::OnDblClkList() { OnViewSource(); }

void MergeDialog::OnBrowseOutput() {
    // The typed path is saved first, so the save dialog proposes what is in the box rather than an
    // older value.
    takeOutputPath();
    FileDialogSpec spec;
    spec.title = "Select PDF File";
    spec.filter = "PDF Files (*.PDF)|*.PDF||";
    spec.overwritePrompt = true;
    spec.proposedName = core_.outputPath();
    std::string path;
    if (!prompts_.chooseSavePath(spec, &path)) return;
    // The logic learns the chosen path before the box shows it.
    core_.OnOutputChosen(path);
    output_->ChangeValue(wxString::FromUTF8(path));
}

void MergeDialog::OnViewOutput() {
    takeOutputPath();
    // An empty path opens nothing.
    if (!core_.outputPath().empty()) OpenDocumentOrTell(opener_, prompts_, core_.outputPath());
}

void MergeDialog::OnRun() {
    // An edit still open is ended with its text stored, so a page option typed but not yet
    // confirmed reaches the logic before the run; afterwards the box shows the output path as the
    // logic left it.
    if (list_->editor()) list_->editor()->finish(true);
    takeSelection();
    takeOutputPath();
    core_.OnRun();
    output_->ChangeValue(wxString::FromUTF8(core_.outputPath()));
}

void MergeDialog::OnDropFiles(const std::vector<std::string>& paths) {
    takeSelection();
    core_.OnDropFiles(paths);
    refreshList();
}

void MergeDialog::OnOK() {
    takeOutputPath();
    core_.OnOK();
    // EndModal applies only when the dialog is shown modally; shown modelessly, the dialog stays
    // open after OK.
    if (IsModal()) EndModal(wxID_OK);
}

void MergeDialog::OnCancel() {
    if (IsModal()) EndModal(wxID_CANCEL);
    else Hide();
}

void MergeDialog::onCharHook(wxKeyEvent& event) {
    // Escape cancels, Enter runs OK unless a button has the focus, and every other key is passed
    // on.
    switch (event.GetKeyCode()) {
    case WXK_ESCAPE: OnCancel(); return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        // A focused button takes Enter as its own click.
        if (dynamic_cast<wxButton*>(FindFocus())) break;
        OnOK();
        return;
    default: break;
    }
    // Skipped keys, including Enter on a focused button, reach their normal handling.
    event.Skip();
}

void MergeDialog::message(const std::string& text) { prompts_.message(text); }

bool MergeDialog::askYesNo(const std::string& question) { return prompts_.askYesNo(question); }

std::string MergeDialog::ownerPassword(const std::string& fileName) {
    COwnerPassDlg dialog(this);
    dialog.SetFileName(fileName);
    // A cancelled password dialog gives the logic an empty password.
    if (dialog.ShowModal() != wxID_OK) return std::string();
    return dialog.GetPassword();
}

}  // namespace editor::ui
