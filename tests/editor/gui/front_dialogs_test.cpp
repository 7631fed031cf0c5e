// The front end's own dialogs under a real (virtual) display, each run through its real modal
// loop: the steps are posted into that loop when the dialog hook sees the dialog, message boxes
// and file dialogs are answered by the hook. Merging through the window (command 33353) with a
// page option typed into the list's editor, its failures and edge cases, the notice and start
// dialogs after an empty start, and the About box. Written files go to <build>/gui-output, the
// windows' pictures to <build>/screenshots.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <wx/checkbox.h>

#include "core/app_strings.h"
#include "core/commands.h"
#include "core/merge_dialog.h"
#include "gui_support.h"
#include "main_window_fixture.h"
#include "paths.h"
#include "platform/paths.h"
#include "../../viewer/sample_pdf.h"
#include "ui/merge_window.h"
#include "ui/notice_dialog.h"
#include "ui/small_dialogs.h"
#include "ui/start_dialog.h"

using namespace editor;

namespace {

namespace fs = std::filesystem;
using editortest::lockedFile;
using editortest::nineteenPages;
using editortest::sixPages;
using MainWindow = editortest::MainWindow;
using wxtest::pump;

using editortest::run;

// Returns the value after "key:" in pdfinfo's report on the file. For example, with the line
// "Pages:          9" and key "Pages" it gives "9". It gives "" when the key is absent, which
// includes a failed run whose text starts with "exit".
std::string infoLine(const std::string& path, const std::string& key) {
    const std::string info = run("pdfinfo '" + path + "'");
    const std::size_t at = info.find(key + ":");
    if (at == std::string::npos) return "";
    // The value starts at the first non-space after the colon; at + key.size() + 1 is the position
    // just past that colon.
    const std::size_t start = info.find_first_not_of(' ', at + key.size() + 1);
    // The length runs to the line's end; on a last line with no newline, npos - start exceeds what
    // is left, so substr takes the rest.
    return info.substr(start, info.find('\n', start) - start);
}

// Gives the text of pages first to last (both included) as pdftotext writes it to standard output.
// Tests compare two such texts to show that pages are the same pages.
std::string pageText(const std::string& path, int first, int last) {
    return run("pdftotext -q -f " + std::to_string(first) + " -l " + std::to_string(last) + " '" + path + "' -");
}

// Sends the button's event straight to its handler, as a click would, then pumps the loop twice so
// that work queued by the handler runs before the caller checks anything.
void click(wxWindow* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
    pump(2);
}

// Delivers the key as wxEVT_CHAR_HOOK, the event wx raises before a key reaches the focused
// control. The tests use it for Enter and Escape in the editor and in the output box.
void key(wxWindow* target, int code) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = code;
    event.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(event);
    pump(2);
}

// A left click at a point of a window's client area, as the mouse gives it.
void mouseClick(wxWindow* window, const wxPoint& at) {
    // Down comes before up, and each is pumped, so a handler acting on release has already seen
    // the press; m_leftDown is set only on the press, as the real mouse state would be.
    for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.m_leftDown = type == wxEVT_LEFT_DOWN;
        event.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(event);
        pump(2);
    }
}

// Opens the page-option editor the way a user does: the row focused, a click in the middle
// of its page cell.
ui::CInPlaceEdit* openEditor(ui::MergeDialog* dialog, int row) {
    // Selecting and focusing the row first makes the click land on a focused row, as in the user's
    // sequence.
    ui::CMyListCtrl* list = dialog->list();
    list->SetFocus();
    list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    pump(2);
    wxRect cell;
    // Without a rectangle for column 1 of that row there is nothing to click, and the caller gets
    // nullptr.
    if (!list->GetSubItemRect(row, 1, cell)) return nullptr;
    wxWindow* rows = list->rowsWindow();
    // The cell rectangle is in the list's client coordinates, but the click goes to the rows
    // window, so the point passes through screen coordinates into that window's own.
    const wxPoint centre = rows->ScreenToClient(list->ClientToScreen(cell.GetPosition() + wxPoint(cell.width / 2, cell.height / 2)));
    mouseClick(rows, centre);
    // The editor may appear only after the click is handled, so the loop is pumped until it exists
    // or the limit of 3000 passes.
    wxtest::pumpUntil([&] { return list->editor() != nullptr; }, 3000);
    ui::CInPlaceEdit* editor = list->editor();
    if (editor) {
        // The editor that opened must belong to the clicked row and to the page column, 1.
        EXPECT_EQ(editor->row(), row);
        EXPECT_EQ(editor->column(), 1);
    }
    return editor;
}

// Types the text into the editor and stores it with Enter.
void typeOption(ui::MergeDialog* dialog, int row, const char* text) {
    // An ASSERT failure here returns from this helper only; the test body that called it goes on.
    ui::CInPlaceEdit* editor = openEditor(dialog, row);
    ASSERT_NE(editor, nullptr) << "no editor";
    editor->SetValue(text);
    // Enter is what stores the text; SetValue alone leaves the cell unchanged.
    key(editor, WXK_RETURN);
    pump(3);
    // After Enter the editor is gone and the cell holds exactly the typed text.
    EXPECT_EQ(dialog->list()->editor(), nullptr);
    EXPECT_EQ(dialog->list()->GetItemText(row, 1).utf8_string(), text);
}

class FrontDialogs : public MainWindow {
protected:
    // Runs body inside the modal loop of the first dialog of type D that comes up, and answers
    // the owner-password dialog with the queued passwords.
    template <class D>
    void whenShown(std::function<void(D*)> body) {
        // This replaces the fixture's handler, which cancels every dialog. From here on, only the
        // owner-password dialog and dialogs of type D are acted on.
        hook.onDialog = [this, body](wxDialog* dialog) {
            if (auto* password = dynamic_cast<ui::COwnerPassDlg*>(dialog)) {
                // CallAfter runs the answer inside the dialog's own modal loop, once it is
                // showing.
                password->CallAfter([this, password] {
                    pump(5);
                    // Only the first password dialog is photographed; passwordShot records whether
                    // that picture was taken.
                    if (!passwordShot) passwordShot = wxtest::screenshot(password, "owner-password-dialog.png").IsOk();
                    // Answers are taken from the front of the queue, one per dialog; an empty
                    // queue answers with "".
                    const std::string answer = passwords.empty() ? "" : passwords.front();
                    if (!passwords.empty()) passwords.erase(passwords.begin());
                    password->passwordEdit()->SetValue(wxString::FromUTF8(answer));
                    // OK is pressed by sending its button event to the OK button, as a click
                    // would.
                    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                    ok.SetEventObject(password->FindWindow(wxID_OK));
                    password->FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(ok);
                });
                return;
            }
            if (auto* wanted = dynamic_cast<D*>(dialog)) {
                // body is captured by value because this lambda runs after whenShown has returned.
                wanted->CallAfter([this, wanted, body] {
                    pump(5);
                    body(wanted);
                    // ran is set after body, so a test that checks ran knows body was reached
                    // inside the modal loop.
                    ran = true;
                });
            }
        };
    }
    // Answers for successive owner-password dialogs, consumed front first.
    std::vector<std::string> passwords;
    bool passwordShot = false;
    bool ran = false;
};

// Row 0 takes pages 2-4 of the nineteen-page file and row 1 takes the whole six-page file. The
// output should therefore hold 3 + 6 = 9 pages.
TEST_F(FrontDialogs, MergeCommandJoinsAPageRangeAndAWholeFile) {
    ASSERT_TRUE(start({sixPages()}));
    const std::string out = wxtest::outputDir() + "/merge.pdf";
    fs::remove(out);
    // The success path must clear this flag; the check after the command shows it did.
    app->SetCancelled(true);  // as an earlier cancelled command leaves it
    whenShown<ui::MergeDialog>([&](ui::MergeDialog* dialog) {
        EXPECT_EQ(dialog->GetTitle(), "Merge PDF file");
        // The dialog has no visible OK button, so it can only be ended with Enter or Escape in the
        // output box.
        EXPECT_FALSE(dialog->okButton()->IsShown());
        // The hook answers the next file dialog with this path, so Add puts one row in the list.
        hook.filePaths = {nineteenPages()};
        click(dialog->button(ui::MergeDialog::Add));
        ASSERT_EQ(dialog->list()->GetItemCount(), 1);
        // Escape ends the edit alone: the cell and the dialog stay.
        ui::CInPlaceEdit* editor = openEditor(dialog, 0);
        ASSERT_NE(editor, nullptr);
        // The editor widens with a long text, up to the list's width.
        const int narrow = editor->GetSize().x;
        editor->SetValue(wxString('7', 200));
        pump(2);
        EXPECT_GT(editor->GetSize().x, narrow);
        EXPECT_LE(editor->GetPosition().x + editor->GetSize().x, dialog->list()->GetClientSize().x);
        editor->SetValue("9");
        key(editor, WXK_ESCAPE);
        EXPECT_EQ(dialog->list()->editor(), nullptr);
        // The "9" typed before Escape was dropped, so the cell is still empty.
        EXPECT_EQ(dialog->list()->GetItemText(0, 1), "");
        EXPECT_TRUE(dialog->IsModal());
        typeOption(dialog, 0, "2-4");
        hook.filePaths = {sixPages()};
        click(dialog->button(ui::MergeDialog::Add));
        ASSERT_EQ(dialog->list()->GetItemCount(), 2);
        // An empty page option on a row means the whole file.
        EXPECT_EQ(dialog->list()->GetItemText(1, 1), "");
        dialog->outputEdit()->SetValue(wxString::FromUTF8(out));
        click(dialog->button(ui::MergeDialog::Run));
        // The run reports success in exactly one message box, with nothing before it.
        EXPECT_EQ(hook.boxTexts(), std::vector<std::string>{kStrSucceedMerge});
        const wxImage shot = wxtest::screenshot(dialog, "merge-dialog.png");
        // Two or more colours show that the picture is not blank.
        EXPECT_GE(wxtest::colourCount(shot, wxRect(shot.GetSize())), 2u);
        // Enter in the output path ends the dialog with OK.
        dialog->outputEdit()->SetFocus();
        key(dialog->outputEdit(), WXK_RETURN);
    });
    // command returns only after the dialog's modal loop ends, so every check below sees the
    // finished merge.
    command(ID_MERGE_PDF);
    ASSERT_TRUE(ran);
    EXPECT_FALSE(app->IsCancelled());
    const auto& dialogs = hook.fileDialogs;
    // One file dialog was opened by each of the two Adds.
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].title, "Add PDF Files");
    // The filter matches the extension in any case of its letters.
    EXPECT_NE(dialogs[0].wildcard.find("*.[pP][dD][fF]"), std::string::npos) << dialogs[0].wildcard;
    // The second one starts in the folder of the first one's file.
    EXPECT_TRUE(fs::equivalent(dialogs[1].directory, fs::path(sixPages()).parent_path())) << dialogs[1].directory;

    EXPECT_EQ(run("qpdf --check '" + out + "' >/dev/null && echo ok"), "ok\n");
    // 3 pages from the range plus 6 from the whole file.
    EXPECT_EQ(infoLine(out, "Pages"), "9");
    // The output's first three pages are pages 2 to 4 of the first source.
    EXPECT_EQ(pageText(out, 1, 3), pageText(nineteenPages(), 2, 4));
    // The merged file's Creator and Producer both carry kMergedCreator, and its Title carries the
    // default.
    EXPECT_EQ(infoLine(out, "Creator"), kMergedCreator);
    EXPECT_EQ(infoLine(out, "Producer"), kMergedCreator);
    EXPECT_EQ(infoLine(out, "Title"), kMergedDefaultTitle);
}

TEST_F(FrontDialogs, MergeFailuresLeaveTheOutputAsItWas) {
    ASSERT_TRUE(start({sixPages()}));
    const std::string dir = wxtest::outputDir();
    // kept and orig start as identical copies; after each failed run, kept is compared byte for
    // byte with orig to show it was not touched.
    const std::string kept = dir + "/merge-kept.pdf", orig = dir + "/merge-kept.orig.pdf";
    fs::copy_file(sixPages(), kept, fs::copy_options::overwrite_existing);
    fs::copy_file(sixPages(), orig, fs::copy_options::overwrite_existing);
    // The folder is removed so it is surely absent, and the later check that no merge made it
    // means something.
    const std::string missing = dir + "/no-such-folder";
    fs::remove_all(missing);
    whenShown<ui::MergeDialog>([&](ui::MergeDialog* dialog) {
        // Replaces the list with the given rows: it selects every row, deletes them, adds the
        // paths by drop in order, and types each non-empty page option into its row.
        auto setRows = [&](const std::vector<std::pair<std::string, const char*>>& rows) {
            for (int i = 0; i < dialog->list()->GetItemCount(); ++i)
                dialog->list()->SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            click(dialog->button(ui::MergeDialog::Delete));
            EXPECT_EQ(dialog->list()->GetItemCount(), 0);
            std::vector<std::string> paths;
            for (const auto& r : rows) paths.push_back(r.first);
            dialog->OnDropFiles(paths);
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (*rows[i].second) typeOption(dialog, static_cast<int>(i), rows[i].second);
        };
        // Each case gives the source, its page option, the answer to the password dialog, and the
        // reason text expected in the failure box ("" where none).
        const struct {
            const char* name;
            std::string source;
            const char* option;
            const char* password;
            std::string text;
        } failures[] = {
            {"wrong password", lockedFile(), "", "nope", kStrWrongPassword},
            {"user password", lockedFile(), "", "user", kStrNotAuthorized},
            {"reversed range", sixPages(), "5-2", "", ""},
            {"missing source", dir + "/no-such-file.pdf", "", "", ""},
        };
        dialog->outputEdit()->SetValue(wxString::FromUTF8(kept));
        // The output exists: the first run asks before it would replace it, and Yes holds for the
        // runs after it.
        hook.boxAnswers = {wxID_YES};
        // The first failing run asks about replacing kept; asked makes sure only that run is
        // checked for the question.
        bool asked = false;
        for (const auto& f : failures) {
            setRows({{f.source, f.option}});
            if (*f.password) passwords = {f.password};
            hook.boxes.clear();
            // Exactly one box is expected per run after the first, and the first also carries the
            // replace question.
            click(dialog->button(ui::MergeDialog::Run));
            std::vector<std::string> texts = hook.boxTexts();
            if (!asked) {
                ASSERT_FALSE(texts.empty()) << f.name;
                EXPECT_EQ(texts[0], ReplaceFileQuestion("merge-kept.pdf"));
                texts.erase(texts.begin());
                asked = true;
            }
            ASSERT_EQ(texts.size(), 1u) << f.name;
            // The failure text, then the source that failed and why.
            EXPECT_EQ(texts[0].rfind(std::string(kStrFailedMerge) + "\nCode: 0\n" + f.text + "\n\n" + f.source + ": ", 0),
                      0u)
                << f.name << ": " << texts[0];
            EXPECT_EQ(testpaths::readFile(kept), testpaths::readFile(orig)) << f.name;
        }
        // Proves that the password dialog came up during the runs above.
        EXPECT_TRUE(passwordShot);

        // An output in a missing folder: text 103, nothing made.
        setRows({{sixPages(), ""}});
        dialog->outputEdit()->SetValue(wxString::FromUTF8(missing + "/out.pdf"));
        hook.boxes.clear();
        click(dialog->button(ui::MergeDialog::Run));
        EXPECT_EQ(hook.boxTexts(), std::vector<std::string>{std::string(kStrFailedMerge) + "\nCode: 0\n" + kStrNoPdfFile});
        // The failed merge did not create the missing folder.
        EXPECT_FALSE(fs::exists(missing));

        // No rows: string 103 on its own.
        setRows({});
        dialog->outputEdit()->SetValue(wxString::FromUTF8(kept));
        hook.boxes.clear();
        click(dialog->button(ui::MergeDialog::Run));
        EXPECT_EQ(hook.boxTexts(), std::vector<std::string>{kStrNoPdfFile});
        EXPECT_EQ(testpaths::readFile(kept), testpaths::readFile(orig));

        // At the edges: the owner password lifts the restriction; 99 is the last page.
        const std::string owner = dir + "/merge-owner.pdf", last = dir + "/merge-last.pdf";
        fs::remove(owner);
        fs::remove(last);
        setRows({{lockedFile(), ""}});
        passwords = {"owner"};
        dialog->outputEdit()->SetValue(wxString::FromUTF8(owner));
        hook.boxes.clear();
        click(dialog->button(ui::MergeDialog::Run));
        EXPECT_EQ(hook.boxTexts(), std::vector<std::string>{kStrSucceedMerge});
        // With the owner password, the output is neither encrypted nor restricted, and its one
        // page has the text readable with the user password.
        EXPECT_EQ(infoLine(owner, "Encrypted"), "no");
        EXPECT_EQ(infoLine(owner, "Pages"), "1");
        EXPECT_EQ(pageText(owner, 1, 1), run("pdftotext -q -upw user '" + lockedFile() + "' -"));

        setRows({{sixPages(), "99"}});
        dialog->outputEdit()->SetValue(wxString::FromUTF8(last));
        hook.boxes.clear();
        click(dialog->button(ui::MergeDialog::Run));
        EXPECT_EQ(hook.boxTexts(), std::vector<std::string>{kStrSucceedMerge});
        // With option 99 on a six-page source, the output has one page, the same as page 6.
        EXPECT_EQ(infoLine(last, "Pages"), "1");
        EXPECT_EQ(pageText(last, 1, 1), pageText(sixPages(), 6, 6));

        // Escape is Cancel.
        dialog->outputEdit()->SetFocus();
        key(dialog->outputEdit(), WXK_ESCAPE);
    });
    command(ID_MERGE_PDF);
    ASSERT_TRUE(ran);
    // Escape ends the dialog as Cancel, which sets the flag that the first merge test showed OK
    // clears.
    EXPECT_TRUE(app->IsCancelled());
}

TEST_F(FrontDialogs, AnEmptyStartShowsTheNoticeOnceThenTheStartDialog) {
    {
        // The key is written and closed inside this block, before start, so the program reads
        // ActiveNotice as 1.
        platform::RegKey key;
        ASSERT_EQ(registry->createKey(platform::RegRoot::CurrentUser, kProductKey, &key), platform::RegStatus::Ok);
        key.setDword("ActiveNotice", 1);
    }
    std::vector<std::string> seen;
    bool startClosed = false;
    // This handler replaces the fixture's, so neither the notice nor the start dialog is cancelled
    // for the test.
    hook.onDialog = [&](wxDialog* dialog) {
        if (auto* notice = dynamic_cast<ui::CTessalyNoticeDlg*>(dialog)) {
            seen.push_back("notice");
            notice->CallAfter([&, notice] {
                pump(10);
                EXPECT_EQ(notice->GetTitle(), "Folivant Tessaly Introduction");
                EXPECT_EQ(notice->GetSize(), wxSize(806, 632));
                const wxImage shot = wxtest::screenshot(notice, "notice-dialog.png");
                EXPECT_GE(wxtest::colourCount(shot, wxRect(0, 0, 806, 400)), 3u);
                // The wheel turned towards the user scrolls the text down by a step.
                wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
                // One notch: a rotation of -120 with a delta of 120 should move the offset to -10.
                wheel.m_wheelRotation = -120;
                wheel.m_wheelDelta = 120;
                notice->content()->GetEventHandler()->ProcessEvent(wheel);
                EXPECT_EQ(notice->content()->scroll().offset(), -10);
                wxCheckBox* box = notice->bottom()->checkBox();
                // SetValue does not raise the checkbox event in wx, so the tick is also sent by
                // hand with its int set to 1.
                box->SetValue(true);
                wxCommandEvent ticked(wxEVT_CHECKBOX, box->GetId());
                ticked.SetEventObject(box);
                ticked.SetInt(1);
                box->GetEventHandler()->ProcessEvent(ticked);
            });
        } else if (auto* startDialog = dynamic_cast<ui::CStartDialog*>(dialog)) {
            seen.push_back("start");
            startDialog->CallAfter([&, startDialog] {
                pump(10);
                EXPECT_EQ(startDialog->GetSize(), wxSize(554, 464));
                const wxImage shot = wxtest::screenshot(startDialog, "start-dialog.png");
                EXPECT_GE(wxtest::colourCount(shot, wxRect(9, 9, 530, 250)), 3u);
                EXPECT_GE(wxtest::colourCount(shot, wxRect(83, 282, 160, 20)), 2u) << "painted title";
                // Open, cancelled: the dialog stays.
                ui::CBitmapButtonTrans* open = startDialog->button(0);
                // An empty path answers the open dialog as cancelled.
                hook.filePaths = {""};
                // The point (31, 31) is in the button's client area, and the click comes through
                // the mouse events.
                mouseClick(open, wxPoint(31, 31));
                EXPECT_TRUE(startDialog->IsModal());
                EXPECT_TRUE(app->IsCancelled());
                // Open with a file: the dialog closes.
                hook.filePaths = {sixPages()};
                mouseClick(open, wxPoint(31, 31));
                // This is read right after the second click, inside the same callback, while the
                // dialog object still exists.
                startClosed = !startDialog->IsModal();
            });
        }
    };
    ASSERT_TRUE(start({}));
    // Waits until both dialogs have come up and the start dialog has closed after the file was
    // opened.
    ASSERT_TRUE(wxtest::pumpUntil([&] { return seen.size() == 2 && startClosed; }, 10000));
    EXPECT_EQ(seen, (std::vector<std::string>{"notice", "start"}));
    // Two open dialogs were shown: the cancelled one and the one that chose the file.
    EXPECT_EQ(hook.fileDialogs.size(), 2u);
    // The six-page file chosen in the start dialog is the one open.
    EXPECT_EQ(frame->control().GetPageCount(), 6);
    EXPECT_FALSE(app->IsCancelled());
    platform::RegKey key;
    ASSERT_EQ(registry->openKey(platform::RegRoot::CurrentUser, kProductKey, platform::RegAccess::Read, &key),
              platform::RegStatus::Ok);
    // The value starts at 9 so that a read which writes nothing cannot pass as 0.
    std::uint32_t active = 9;
    ASSERT_EQ(key.queryDword("ActiveNotice", &active), platform::RegStatus::Ok);
    // The ticked box stored 0, so the notice is not shown on the next empty start.
    EXPECT_EQ(active, 0u);
}

TEST_F(FrontDialogs, AboutShowsTheThreeVersions) {
    ASSERT_TRUE(start({sixPages()}));
    whenShown<ui::CAboutDlg>([&](ui::CAboutDlg* about) {
        EXPECT_EQ(about->GetTitle(), "Folivant Tessaly Info");
        EXPECT_EQ(about->versionText(0), "4.5.5.1577");
        // The second and third lines must equal what the view reports, and both must be non-empty.
        EXPECT_EQ(about->versionText(1).utf8_string(), frame->view().controlVersion());
        EXPECT_EQ(about->versionText(2).utf8_string(), frame->view().libraryVersion());
        EXPECT_FALSE(about->versionText(1).empty());
        EXPECT_FALSE(about->versionText(2).empty());
        const wxImage shot = wxtest::screenshot(about, "about-dialog.png");
        EXPECT_GE(wxtest::colourCount(shot, wxRect(shot.GetSize())), 2u);
        // OK ends the dialog's modal loop, so command returns.
        click(about->FindWindow(wxID_OK));
    });
    command(ID_APP_ABOUT);
    EXPECT_TRUE(ran);
}

TEST_F(FrontDialogs, FileDialogsAreTitledAndStartWhereTheLastOneEnded) {
    // dir is the fixture's temporary folder; second.pdf sits in a subfolder, so the folder after
    // Open differs from the first file's folder.
    const std::string first = dir + "/first.pdf", otherDir = dir + "/other", second = otherDir + "/second.pdf";
    fs::create_directories(otherDir);
    testpaths::writeFile(first, viewertest::samplePdf({{612, 792}}));
    testpaths::writeFile(second, viewertest::samplePdf({{612, 792}, {612, 792}}));
    ASSERT_TRUE(start({first}));
    // Open starts at home before any dialog of this run chose a file.
    hook.filePaths = {second};
    command(ID_FILE_OPEN);
    ASSERT_EQ(frame->control().GetPageCount(), 2);
    // Save As, and the merge window's output dialog, start where the open dialog ended.
    hook.filePaths = {""};
    command(ID_FILE_SAVE_AS);
    whenShown<ui::MergeDialog>([&](ui::MergeDialog* dialog) {
        hook.filePaths = {""};
        click(dialog->button(ui::MergeDialog::Browse));
        // Cancelling the Browse dialog leaves the merge dialog open, so it is ended here.
        dialog->EndModal(wxID_CANCEL);
    });
    command(ID_MERGE_PDF);
    ASSERT_EQ(hook.fileDialogs.size(), 3u);
    const struct {
        const char* title;
        std::string folder;
    } expected[] = {{"Open", platform::homeDir()}, {"Save As", otherDir}, {"Select PDF File", otherDir}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(hook.fileDialogs[i].title, expected[i].title) << i;
        EXPECT_EQ(hook.fileDialogs[i].directory, expected[i].folder) << i;
    }
}

}  // namespace
