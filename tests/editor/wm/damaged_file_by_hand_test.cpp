// A damaged file used by hand under a window manager: its page 2 cannot be loaded. The page box
// counts the pages as the engine does, page 2 says why it is not shown, page 3 is shown as itself,
// and Save As says what it left out and then shows the file as written. A file of which no page
// can be loaded is refused in plain words.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../viewer/gui/viewer_steps.h"
#include "core/app_strings.h"
#include "core/commands.h"
#include "document/left_out.h"
#include "gui_support.h"
#include "minipdf.h"
#include "paths.h"
#include "wm_fixture.h"
#include "wm_support.h"

using namespace editor;

namespace {

using wmtest::UnderWindowManager;

class DamagedFileByHand : public UnderWindowManager {
protected:
    viewer::ViewerPanel* panel() { return frame->viewerPanel(); }
    wxTextCtrl* pageBox() { return frame->pageEdit(); }
    // The page bar's button for id, pressed with the real pointer.
    void press(int id) {
        wxAuiToolBar* bar = frame->bar(ui::MainFrame::kBarCount - 1);
        const wxRect rect = bar->GetToolRect(frame->wxId(id));
        wmtest::clickAt(bar, rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
    }
    bool settled() {
        return wxtest::pumpUntil([&] { return panel()->pageState() != viewer::ViewerPanel::PageState::Rendering; },
                                 60000);
    }
};

TEST_F(DamagedFileByHand, NoPageIsShownUnderAnotherPagesNumberAndSaveAsSaysWhatItLeftOut) {
    const std::string source = dir + "/page2-damaged.pdf";
    testpaths::writeFile(source, testpaths::readFile(testpaths::fixture("viewer/page2-damaged.pdf")));
    ASSERT_TRUE(start({source}));
    waitUntilActive(frame);
    ASSERT_TRUE(wxtest::pumpUntil([&] { return pageBox()->GetValue() == "1 of 3"; }, 10000)) << pageBox()->GetValue();
    ASSERT_TRUE(settled());
    EXPECT_EQ(panel()->pageState(), viewer::ViewerPanel::PageState::Drawn) << panel()->pageMessage();

    // Page 2 names itself and why, in the engine's words.
    press(ID_NEXT_PAGE);
    ASSERT_TRUE(wxtest::pumpUntil([&] { return pageBox()->GetValue() == "2 of 3"; }, 10000)) << pageBox()->GetValue();
    ASSERT_TRUE(settled());
    EXPECT_EQ(panel()->pageState(), viewer::ViewerPanel::PageState::Abandoned);
    EXPECT_EQ(panel()->pageMessage().rfind("Page 2 cannot be loaded: object 6 0", 0), 0u) << panel()->pageMessage();
    wxtest::screenshot(frame, "wm-damaged-page-2.png");

    // Page 3 is drawn as page 3: the drawer is asked for it by its object, not by its number.
    press(ID_NEXT_PAGE);
    ASSERT_TRUE(wxtest::pumpUntil([&] { return pageBox()->GetValue() == "3 of 3"; }, 10000)) << pageBox()->GetValue();
    ASSERT_TRUE(settled());
    EXPECT_EQ(panel()->pageState(), viewer::ViewerPanel::PageState::Drawn) << panel()->pageMessage();
    wxtest::screenshot(frame, "wm-damaged-page-3.png");
    EXPECT_TRUE(hook.boxes.empty());

    // Save As under a new name: two pages are written, the box says which page was left out and
    // why, and the window shows the file as written, still at the page that was shown.
    const std::string saved = dir + "/saved.pdf";
    hook.filePaths = {saved};
    wmtest::key("ctrl+shift+s");
    ASSERT_TRUE(wxtest::pumpUntil([&] { return !hook.boxes.empty(); }, 30000));
    const std::string head = "The document was saved as \"saved.pdf\".\n\n" + std::string(kPdfLeftOutPagesHead) +
                             "\n" + source + ": page 2: object 6 0";
    EXPECT_EQ(hook.boxes[0].text.rfind(head, 0), 0u) << hook.boxes[0].text;
    ASSERT_TRUE(wxtest::pumpUntil([&] { return pageBox()->GetValue() == "2 of 2"; }, 10000)) << pageBox()->GetValue();
    EXPECT_EQ(frame->control().GetPageCount(), 2);
    EXPECT_EQ(frame->GetTitle().utf8_string().rfind("saved.pdf", 0), 0u) << frame->GetTitle();
    ASSERT_TRUE(settled());
    EXPECT_EQ(panel()->pageState(), viewer::ViewerPanel::PageState::Drawn) << panel()->pageMessage();
    EXPECT_EQ(editortest::run("pdfinfo '" + saved + "' | sed -n 's/^Pages: *//p'"), "2\n");
    wxtest::screenshot(frame, "wm-damaged-saved-as.png");
}

// Files whose kids other readers number otherwise (pages without their Type or with a damaged
// one, an empty node before page 2, a lost node over pages 3 and 4, before page 5 or after every
// page), each opened with Ctrl+O and leafed through with the page bar: every page shows itself
// ("PAGE N" over a bar at its own place) or says why it cannot, never another page.
TEST_F(DamagedFileByHand, EveryPageShowsItselfOrSaysWhyWhateverItsKidsLookLike) {
    const struct {
        const char* name;
        std::vector<std::pair<int, std::string>> pages;  // the page drawn, or 0 and the message
    } files[] = {
        {"four-untyped", {{1, ""}, {2, ""}, {3, ""}, {4, ""}}},
        {"four-mistyped", {{1, ""}, {2, ""}, {3, ""}, {4, ""}}},
        {"four-all-untyped", {{1, ""}, {2, ""}, {3, ""}, {4, ""}}},
        {"four-empty-node", {{1, ""}, {2, ""}, {3, ""}, {4, ""}}},
        {"four-lost-node",
         {{1, ""}, {2, ""}, {0, "Page 3 cannot be loaded: object 11 0"}, {0, "Page 4 cannot be loaded: object 11 0"}}},
        {"five-lost-node",
         {{1, ""}, {2, ""}, {0, "Page 3 cannot be loaded: object 14 0"}, {0, "Page 4 cannot be loaded: object 14 0"},
          {5, ""}}},
    };
    ASSERT_TRUE(start({editortest::sixPages()}));
    waitUntilActive(frame);
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path = dir + "/" + file.name + ".pdf";
        testpaths::writeFile(path, testpaths::readFile(testpaths::fixture(std::string("viewer/") + file.name + ".pdf")));
        hook.filePaths = {path};
        wmtest::key("ctrl+o");
        const std::string count = std::to_string(file.pages.size());
        ASSERT_TRUE(wxtest::pumpUntil([&] { return pageBox()->GetValue() == "1 of " + count; }, 30000))
            << pageBox()->GetValue();
        // Small enough that the bar that tells the page is in view.
        panel()->SetZoom(0.5f);
        for (int page = 0; page < static_cast<int>(file.pages.size()); ++page) {
            SCOPED_TRACE(page + 1);
            if (page > 0) press(ID_NEXT_PAGE);
            const std::string box = std::to_string(page + 1) + " of " + count;
            ASSERT_TRUE(wxtest::pumpUntil([&] { return pageBox()->GetValue() == box; }, 10000)) << pageBox()->GetValue();
            ASSERT_TRUE(settled());
            const auto& [shown, message] = file.pages[static_cast<std::size_t>(page)];
            if (shown > 0) {
                EXPECT_EQ(panel()->pageState(), viewer::ViewerPanel::PageState::Drawn) << panel()->pageMessage();
                EXPECT_EQ(viewertest::pageShownBy(panel()), shown);
            } else {
                EXPECT_EQ(panel()->pageState(), viewer::ViewerPanel::PageState::Abandoned);
                EXPECT_EQ(panel()->pageMessage().rfind(message, 0), 0u) << panel()->pageMessage();
            }
            if (page >= 2)
                wxtest::screenshot(frame, std::string("wm-") + file.name + "-page-" + std::to_string(page + 1) + ".png");
        }
    }
    EXPECT_TRUE(hook.boxes.empty()) << hook.boxes[0].text;
}

// Save As by hand makes the file written the document: the title names it, the view shows it,
// Ctrl+S after it writes nothing, says nothing and keeps the title, and Ctrl+N opens the copy
// again. What the save left out is said in full: both pages of a lost node, and the pages a
// Count claims beyond its tree, in the driver's words; pages without a Type are written as pages.
TEST_F(DamagedFileByHand, SaveAsMakesTheCopyTheDocumentAndNamesEveryPageLeftOut) {
    const struct {
        const char* name;
        int pages;         // as the source opens
        std::string said;  // the report's line after the source's name, "" for none
        int written;       // pages
    } files[] = {
        {"five-lost-node", 5, "pages 3\u20134: object 14 0", 3},
        {"three-of-five", 5, "the page tree holds 3 of the 5 pages its Count claims", 3},
        {"four-all-untyped", 4, "", 4},
    };
    ASSERT_TRUE(start({editortest::sixPages()}));
    waitUntilActive(frame);
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string source = dir + "/" + file.name + ".pdf";
        const std::string fixture = testpaths::fixture(std::string("viewer/") + file.name + ".pdf");
        testpaths::writeFile(source, testpaths::readFile(fixture));
        hook.filePaths = {source};
        wmtest::key("ctrl+o");
        const std::string opened = "1 of " + std::to_string(file.pages);
        ASSERT_TRUE(wxtest::pumpUntil([&] { return pageBox()->GetValue() == opened; }, 30000)) << pageBox()->GetValue();
        const std::string title = frame->GetTitle().utf8_string();
        EXPECT_EQ(title.rfind(std::string(file.name) + ".pdf", 0), 0u) << title;

        const std::string saved = dir + "/" + file.name + "-copy.pdf";
        hook.boxes.clear();
        hook.filePaths = {saved};
        wmtest::key("ctrl+shift+s");
        ASSERT_TRUE(wxtest::pumpUntil([&] { return std::filesystem::exists(saved); }, 30000));
        const std::string whole = "1 of " + std::to_string(file.written);
        ASSERT_TRUE(wxtest::pumpUntil([&] { return pageBox()->GetValue() == whole; }, 30000)) << pageBox()->GetValue();
        if (file.said.empty()) {
            EXPECT_TRUE(hook.boxes.empty()) << hook.boxes[0].text;
        } else {
            ASSERT_TRUE(wxtest::pumpUntil([&] { return !hook.boxes.empty(); }, 30000));
            const std::string head = "The document was saved as \"" + std::string(file.name) + "-copy.pdf\".\n\n" +
                                     kPdfLeftOutPagesHead + "\n" + source + ": " + file.said;
            EXPECT_EQ(hook.boxes[0].text.rfind(head, 0), 0u) << hook.boxes[0].text;
            EXPECT_EQ(hook.boxes[0].text.find('\n', head.size()), std::string::npos) << hook.boxes[0].text;
        }
        const std::string copyTitle = std::string(file.name) + "-copy.pdf";
        ASSERT_TRUE(wxtest::pumpUntil([&] { return frame->GetTitle().utf8_string().rfind(copyTitle, 0) == 0; }, 10000))
            << frame->GetTitle();
        EXPECT_EQ(editortest::run("qpdf --check '" + saved + "' >/dev/null 2>&1 && echo ok"), "ok\n");
        EXPECT_EQ(editortest::run("pdfinfo '" + saved + "' | sed -n 's/^Pages: *//p'"),
                  std::to_string(file.written) + "\n");
        wxtest::screenshot(frame, std::string("wm-save-as-") + file.name + ".png");

        // Ctrl+S on the copy: nothing is written, nothing said, the title stays the copy's. A page
        // turn after it shows that the keys were taken in their order.
        hook.boxes.clear();
        const auto written = std::filesystem::last_write_time(saved);
        wmtest::key("ctrl+s");
        press(ID_NEXT_PAGE);
        const std::string second = "2 of " + std::to_string(file.written);
        EXPECT_TRUE(wxtest::pumpUntil([&] { return pageBox()->GetValue() == second; }, 10000)) << pageBox()->GetValue();
        wxtest::pump(5);
        EXPECT_TRUE(hook.boxes.empty()) << hook.boxes[0].text;
        EXPECT_EQ(std::filesystem::last_write_time(saved), written);
        EXPECT_EQ(frame->GetTitle().utf8_string().rfind(copyTitle, 0), 0u) << frame->GetTitle();
        EXPECT_EQ(panel()->model().path(), saved);

        // Ctrl+N opens the document again: the copy, at its first page.
        wmtest::key("ctrl+n");
        EXPECT_TRUE(wxtest::pumpUntil([&] { return pageBox()->GetValue() == whole; }, 30000)) << pageBox()->GetValue();
        EXPECT_EQ(panel()->model().path(), saved);
        EXPECT_EQ(frame->GetTitle().utf8_string().rfind(copyTitle, 0), 0u) << frame->GetTitle();
    }
}

// Ctrl+S says only what it did: after a Save As that left a page out, and another file opened
// since, Ctrl+S on the unchanged file writes nothing and says nothing; nor does Ctrl+S on the
// file as written.
TEST_F(DamagedFileByHand, CtrlSAfterASaveThatLeftPagesOutSaysNothingOfIt) {
    const std::string source = dir + "/page2-damaged.pdf";
    testpaths::writeFile(source, testpaths::readFile(testpaths::fixture("viewer/page2-damaged.pdf")));
    ASSERT_TRUE(start({source}));
    waitUntilActive(frame);
    ASSERT_TRUE(wxtest::pumpUntil([&] { return pageBox()->GetValue() == "1 of 3"; }, 10000)) << pageBox()->GetValue();
    const std::string saved = dir + "/saved.pdf";
    hook.filePaths = {saved};
    wmtest::key("ctrl+shift+s");
    ASSERT_TRUE(wxtest::pumpUntil([&] { return !hook.boxes.empty(); }, 30000));
    ASSERT_TRUE(wxtest::pumpUntil([&] { return pageBox()->GetValue() == "1 of 2"; }, 10000)) << pageBox()->GetValue();
    ASSERT_NE(hook.boxes[0].text.find(kPdfLeftOutPagesHead), std::string::npos) << hook.boxes[0].text;
    hook.boxes.clear();

    // Ctrl+S on the file as written, then, once a page turn shows that the keys were taken in
    // their order, nothing was said.
    const auto ctrlSSaysNothing = [&](const std::string& next) {
        const auto written = std::filesystem::last_write_time(panel()->model().path());
        wmtest::key("ctrl+s");
        press(ID_NEXT_PAGE);
        EXPECT_TRUE(wxtest::pumpUntil([&] { return pageBox()->GetValue() == next; }, 10000)) << pageBox()->GetValue();
        wxtest::pump(5);
        EXPECT_TRUE(hook.boxes.empty()) << hook.boxes[0].text;
        EXPECT_EQ(std::filesystem::last_write_time(panel()->model().path()), written);
    };
    ctrlSSaysNothing("2 of 2");
    wxtest::screenshot(frame, "wm-ctrl-s-after-left-out.png");

    // Another file opened with Ctrl+O, unchanged, saved with Ctrl+S.
    const std::string other = dir + "/six.pdf";
    testpaths::writeFile(other, testpaths::readFile(editortest::sixPages()));
    hook.filePaths = {other};
    wmtest::key("ctrl+o");
    ASSERT_TRUE(wxtest::pumpUntil([&] { return pageBox()->GetValue() == "1 of 6"; }, 30000)) << pageBox()->GetValue();
    ctrlSSaysNothing("2 of 6");
    wxtest::screenshot(frame, "wm-ctrl-s-other-file.png");
}

// A Pages root that claims 213804087 pages over one kid the file lacks: refused with a plain first
// line and the engine's line after it, and the document open before stays.
TEST_F(DamagedFileByHand, AFileOfWhichNoPageLoadsIsRefusedInPlainWords) {
    minipdf::Builder b;
    b.obj(1, minipdf::catalog(2));
    b.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 213804087 >>");
    b.trailer("/Root 1 0 R");
    const std::string noPage = dir + "/no-page.pdf";
    testpaths::writeFile(noPage, b.build());
    ASSERT_TRUE(start({editortest::sixPages()}));
    waitUntilActive(frame);
    hook.filePaths = {noPage};
    wmtest::key("ctrl+o");
    ASSERT_TRUE(wxtest::pumpUntil([&] { return !hook.boxes.empty(); }, 30000));
    const std::string head =
        "The file \"no-page.pdf\" cannot be opened.\nThe file is damaged: none of its pages can be read.\n"
        "page 1 cannot be loaded: object 3 0";
    EXPECT_EQ(hook.boxes[0].text.rfind(head, 0), 0u) << hook.boxes[0].text;
    EXPECT_EQ(frame->control().GetPageCount(), 6);
    EXPECT_EQ(pageBox()->GetValue(), "1 of 6");
    wxtest::screenshot(frame, "wm-no-page-loads-refused.png");
}

}  // namespace
