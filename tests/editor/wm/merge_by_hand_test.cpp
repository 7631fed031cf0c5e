// The merge window used by hand under a window manager: the real pointer clicks into its
// controls and the real keyboard types into them, and the merge runs on generated files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../../viewer/sample_pdf.h"
#include "core/merge_dialog.h"
#include "core/prompts.h"
#include "gui_support.h"
#include "paths.h"
#include "ui/merge_window.h"
#include "wm_fixture.h"
#include "wm_support.h"

using namespace editor;

namespace {

namespace fs = std::filesystem;
using wmtest::UnderWindowManager;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new wxtest::Environment("editor_wm_tests"));

// A generated file of text pages in the test's folder.
std::string textFile(const std::string& dir, const std::string& label, int pages) {
    const std::string path = dir + "/" + label + ".pdf";
    testpaths::writeFile(path, viewertest::textPdf(label, pages));
    return path;
}

TEST_F(UnderWindowManager, TheMergeWindowTakesTheOutputPathFromTheKeyboard) {
    ASSERT_TRUE(start({textFile(dir, "shown", 1)}));
    const std::string typed = dir + "/typed.pdf";
    whenShown<ui::MergeDialog>([&](ui::MergeDialog* dialog) {
        wmtest::clickCentre(dialog->outputEdit());
        EXPECT_TRUE(wxtest::pumpUntil([&] { return wxWindow::FindFocus() == dialog->outputEdit(); }, 10000));
        wmtest::key("ctrl+a");
        wmtest::type(typed);
        EXPECT_EQ(dialog->outputEdit()->GetValue().utf8_string(), typed);
        wxtest::screenshot(dialog, "wm-merge-output-typed.png");
        dialog->EndModal(wxID_CANCEL);
    });
    command(ID_MERGE_PDF);
    EXPECT_TRUE(ran);
}

// The middle of a list cell, in the list's client coordinates.
wxPoint cellCentre(wxListCtrl* list, int row, int column) {
    wxRect cell;
    list->GetSubItemRect(row, column, cell);
    return cell.GetPosition() + wxPoint(cell.width / 2, cell.height / 2);
}

std::string run(const std::string& command) { return editortest::run(command); }

TEST_F(UnderWindowManager, APageRangeTypedIntoTheListByMouseAndKeys) {
    ASSERT_TRUE(start({textFile(dir, "shown", 1)}));
    const std::vector<std::string> sources = {textFile(dir, "one", 5), textFile(dir, "two", 6), textFile(dir, "three", 4)};
    const std::string out = wxtest::outputDir() + "/merge-mouse-range.pdf";
    const std::string expected = wxtest::outputDir() + "/merge-mouse-range.expected";
    fs::remove(out);
    fs::remove(expected);
    whenShown<ui::MergeDialog>([&](ui::MergeDialog* dialog) {
        for (const std::string& source : sources) {
            hook.filePaths = {source};
            wmtest::clickCentre(dialog->button(ui::MergeDialog::Add));
        }
        ui::CMyListCtrl* list = dialog->list();
        ASSERT_EQ(list->GetItemCount(), 3);
        // The middle row chosen by a click on its name, then its page cell clicked: the editor
        // opens over that cell, and no other row is selected on the way.
        wmtest::clickAt(list, cellCentre(list, 1, 0));
        EXPECT_TRUE(list->GetItemState(1, wxLIST_STATE_FOCUSED));
        wmtest::clickAt(list, cellCentre(list, 1, 1));
        ASSERT_NE(list->editor(), nullptr) << "a click on the focused row's page cell opens no editor";
        EXPECT_EQ(list->editor()->row(), 1);
        EXPECT_EQ(list->editor()->column(), 1);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(list->GetItemState(row, wxLIST_STATE_SELECTED) != 0, row == 1) << "row " << row;
        wmtest::type("2-4");
        wxtest::screenshot(dialog, "wm-merge-range-typed.png");
        wmtest::key("Return");
        EXPECT_EQ(list->editor(), nullptr);
        EXPECT_EQ(list->GetItemText(1, 1), "2-4");
        EXPECT_TRUE(dialog->IsModal()) << "Enter in the editor ends the edit, not the dialog";

        wmtest::clickCentre(dialog->outputEdit());
        wmtest::key("ctrl+a");
        wmtest::type(out);
        wmtest::clickCentre(dialog->button(ui::MergeDialog::Run));
        EXPECT_EQ(hook.boxTexts(), std::vector<std::string>{kStrSucceedMerge});
        dialog->EndModal(wxID_CANCEL);
    });
    command(ID_MERGE_PDF);
    ASSERT_TRUE(ran);
    // All of the first and last file, pages 2 to 4 of the middle one.
    const int pages = 5 + 3 + 4;
    testpaths::writeFile(expected, std::to_string(pages) + "\n");
    EXPECT_EQ(run("qpdf --check '" + out + "' >/dev/null && echo ok"), "ok\n");
    EXPECT_EQ(run("pdfinfo '" + out + "' | awk '/^Pages:/ { print $2 }'"), std::to_string(pages) + "\n");
    EXPECT_EQ(run("pdftotext -q -f 6 -l 8 '" + out + "' - | tr -d '\\f' | grep page"), "two page 2\ntwo page 3\ntwo page 4\n");
}

// Page ranges typed by hand over the kid-shape fixtures: page 4 of a file whose pages lack their
// Type is its PAGE 4; page 4 of a file whose lost node holds pages 3 and 4 fails, naming the file,
// the page and the node, where PAGE 5 used to be written in its place; page 5 of it is PAGE 5. A
// whole file whose Count claims more than its tree holds is said after the success.
TEST_F(UnderWindowManager, PageRangesOfLostNodesAndUntypedPagesTypedByHand) {
    ASSERT_TRUE(start({textFile(dir, "shown", 1)}));
    const std::string untyped = dir + "/four-all-untyped.pdf", lostNode = dir + "/five-lost-node.pdf",
                      short5 = dir + "/three-of-five.pdf";
    for (const std::string& path : {untyped, lostNode, short5})
        testpaths::writeFile(path,
                             testpaths::readFile(testpaths::fixture("viewer/" + fs::path(path).filename().string())));
    const std::string out = dir + "/kids.pdf";
    whenShown<ui::MergeDialog>([&](ui::MergeDialog* dialog) {
        for (const std::string& source : {untyped, lostNode, short5}) {
            hook.filePaths = {source};
            wmtest::clickCentre(dialog->button(ui::MergeDialog::Add));
        }
        ui::CMyListCtrl* list = dialog->list();
        ASSERT_EQ(list->GetItemCount(), 3);
        const auto typeRange = [&](int row, const std::string& range) {
            wmtest::clickAt(list, cellCentre(list, row, 0));
            wmtest::clickAt(list, cellCentre(list, row, 1));
            ASSERT_NE(list->editor(), nullptr) << "row " << row;
            wmtest::key("ctrl+a");
            wmtest::type(range);
            wmtest::key("Return");
            ASSERT_EQ(list->GetItemText(row, 1), range);
        };
        typeRange(0, "4-4");
        typeRange(1, "4-4");
        wmtest::clickCentre(dialog->outputEdit());
        wmtest::key("ctrl+a");
        wmtest::type(out);
        const auto runOnce = [&] {
            hook.boxes.clear();
            wmtest::clickCentre(dialog->button(ui::MergeDialog::Run));
            EXPECT_TRUE(wxtest::pumpUntil([&] { return !hook.boxes.empty(); }, 30000));
        };
        runOnce();
        ASSERT_EQ(hook.boxTexts().size(), 1u);
        const std::string failed = hook.boxTexts()[0];
        EXPECT_EQ(failed.rfind(std::string(kStrFailedMerge) + "\n", 0), 0u) << failed;
        EXPECT_NE(failed.find("\n\n" + lostNode + ": page 4: object 14 0"), std::string::npos) << failed;
        EXPECT_FALSE(fs::exists(out));
        wxtest::screenshot(dialog, "wm-merge-lost-node-page-4.png");

        typeRange(1, "5-5");
        runOnce();
        ASSERT_EQ(hook.boxTexts().size(), 1u);
        EXPECT_EQ(hook.boxTexts()[0], std::string(kStrSucceedMerge) + "\n\n" + kStrMergeLeftOut + "\n" + short5 +
                                          ": the page tree holds 3 of the 5 pages its Count claims");
        wxtest::screenshot(dialog, "wm-merge-kid-shapes.png");
        dialog->EndModal(wxID_CANCEL);
    });
    command(ID_MERGE_PDF);
    ASSERT_TRUE(ran);
    EXPECT_EQ(run("qpdf --check '" + out + "' >/dev/null && echo ok"), "ok\n");
    EXPECT_EQ(run("pdftotext -q '" + out + "' - | tr -d '\\f' | grep PAGE"),
              "PAGE 4\nPAGE 5\nPAGE 1\nPAGE 2\nPAGE 3\n");
}

// The output path typed by hand: a file that exists is replaced only after a question, and one
// of the sources (a 19-page file, of which page 19 is merged with another file) is named as such
// in the question; No keeps every page of it.
TEST_F(UnderWindowManager, AMergeIntoAnExistingFileOrASourceAsksFirst) {
    ASSERT_TRUE(start({textFile(dir, "shown", 1)}));
    const std::string nineteen = textFile(dir, "nineteen", 19), six = textFile(dir, "six", 6);
    const std::string existing = dir + "/existing.pdf";
    testpaths::writeFile(existing, "the user's own file");
    const std::string sourceBytes = testpaths::readFile(nineteen);
    whenShown<ui::MergeDialog>([&](ui::MergeDialog* dialog) {
        for (const std::string& source : {nineteen, six}) {
            hook.filePaths = {source};
            wmtest::clickCentre(dialog->button(ui::MergeDialog::Add));
        }
        ui::CMyListCtrl* list = dialog->list();
        ASSERT_EQ(list->GetItemCount(), 2);
        wmtest::clickAt(list, cellCentre(list, 0, 0));
        wmtest::clickAt(list, cellCentre(list, 0, 1));
        ASSERT_NE(list->editor(), nullptr);
        wmtest::type("19");
        wmtest::key("Return");
        ASSERT_EQ(list->GetItemText(0, 1), "19");

        const auto runInto = [&](const std::string& typed, int answer) {
            wmtest::clickCentre(dialog->outputEdit());
            wmtest::key("ctrl+a");
            wmtest::type(typed);
            hook.boxes.clear();
            hook.boxAnswers = {answer};
            wmtest::clickCentre(dialog->button(ui::MergeDialog::Run));
            EXPECT_TRUE(wxtest::pumpUntil([&] { return !hook.boxes.empty(); }, 30000));
        };
        // An existing file, typed without its extension: asked, No, nothing written.
        runInto(dir + "/existing", wxID_NO);
        EXPECT_EQ(hook.boxTexts(), std::vector<std::string>{ReplaceFileQuestion("existing.pdf")});
        EXPECT_EQ(testpaths::readFile(existing), "the user's own file");
        // One of the sources: the question says so; No keeps its 19 pages.
        runInto(nineteen, wxID_NO);
        ASSERT_EQ(hook.boxTexts().size(), 1u);
        EXPECT_EQ(hook.boxTexts()[0].rfind("The file \"nineteen.pdf\" is one of the files being merged", 0), 0u)
            << hook.boxTexts()[0];
        EXPECT_EQ(testpaths::readFile(nineteen), sourceBytes);
        wxtest::screenshot(dialog, "wm-merge-asked-about-a-source.png");
        // The existing file again, Yes: replaced by the merge.
        runInto(existing, wxID_YES);
        EXPECT_EQ(hook.boxTexts(), (std::vector<std::string>{ReplaceFileQuestion("existing.pdf"), kStrSucceedMerge}));
        dialog->EndModal(wxID_CANCEL);
    });
    command(ID_MERGE_PDF);
    ASSERT_TRUE(ran);
    EXPECT_EQ(run("pdfinfo '" + nineteen + "' | awk '/^Pages:/ { print $2 }'"), "19\n");
    EXPECT_EQ(run("pdfinfo '" + existing + "' | awk '/^Pages:/ { print $2 }'"), "7\n");
}

}  // namespace

namespace {

// View, the output's magnifier and a double-click on a row hand the file to the desktop's
// opener; when it cannot be opened, now or when the opener has given up, the user is told why.
TEST_F(UnderWindowManager, TheMergeWindowsViewButtonsSayWhyAFileDidNotOpen) {
    ASSERT_TRUE(start({textFile(dir, "shown", 1)}));
    const std::string kept = textFile(dir, "kept", 2), gone = textFile(dir, "gone", 3);
    const std::string missingOutput = dir + "/not-made-yet.pdf";
    // A desktop whose opener finds no application for the file.
    const std::string bin = dir + "/bin";
    fs::create_directories(bin);
    testpaths::writeFile(bin + "/xdg-open", "#!/bin/sh\nexit 3\n");
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin + ":" + path).c_str(), 1);
    whenShown<ui::MergeDialog>([&](ui::MergeDialog* dialog) {
        hook.filePaths = {kept};
        wmtest::clickCentre(dialog->button(ui::MergeDialog::Add));
        hook.filePaths = {gone};
        wmtest::clickCentre(dialog->button(ui::MergeDialog::Add));
        ui::CMyListCtrl* list = dialog->list();
        ASSERT_EQ(list->GetItemCount(), 2);
        fs::remove(gone);

        // The row of a file removed since: View says so at once.
        wmtest::clickAt(list, cellCentre(list, 1, 0));
        wmtest::clickCentre(dialog->button(ui::MergeDialog::ViewSource));
        EXPECT_TRUE(wxtest::pumpUntil([&] { return hook.boxes.size() >= 1; }, 10000));
        // A double-click on the row of a file the opener cannot show: said when it has ended.
        wmtest::clickAt(list, cellCentre(list, 0, 0), 2);
        EXPECT_TRUE(wxtest::pumpUntil([&] { return hook.boxes.size() >= 2; }, 30000));
        // The magnifier beside an output that is not made yet.
        wmtest::clickCentre(dialog->outputEdit());
        wmtest::key("ctrl+a");
        wmtest::type(missingOutput);
        wmtest::clickCentre(dialog->button(ui::MergeDialog::ViewOutput));
        EXPECT_TRUE(wxtest::pumpUntil([&] { return hook.boxes.size() >= 3; }, 10000));
        wxtest::screenshot(dialog, "wm-merge-view-told.png");
        EXPECT_TRUE(dialog->IsModal());
        dialog->EndModal(wxID_CANCEL);
    });
    command(ID_MERGE_PDF);
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(ran);
    EXPECT_EQ(hook.boxTexts(), (std::vector<std::string>{
                                   gone + " could not be opened.\nIt does not exist.",
                                   kept + " could not be opened.\nNo application to open it is installed.",
                                   missingOutput + " could not be opened.\nIt does not exist.",
                               }));
}

}  // namespace
