// The headless viewer control: opening, counting and measuring pages through the engine, the
// view state and its events (fired only on real changes), history, and saving.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <filesystem>

#include "document/document.h"
#include "document/left_out.h"
#include "paths.h"
#include "sample_pdf.h"
#include "viewer/viewer_model.h"

using namespace viewer;

namespace {

namespace fs = std::filesystem;

struct EventLog : OstrelEvents {
    int page = 0;
    int zoom = 0;
    void OnPageChanged() override { ++page; }
    void OnZoomChanged() override { ++zoom; }
};

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testpaths::tempDir();
        threePages = dir + "/three.pdf";
        testpaths::writeFile(threePages, viewertest::samplePdf({{612, 792}, {792, 612}, {300, 300}}));
        model.setEventSink(&events);
    }
    std::string dir;
    std::string threePages;
    ViewerModel model;
    EventLog events;
};

TEST_F(ModelTest, OpenCountsThePagesAndSaysSoOnce) {
    EXPECT_EQ(model.IsDocumentOpen(), 0);
    EXPECT_EQ(model.GetPageCount(), 0);
    model.OpenFile(threePages);
    EXPECT_EQ(model.IsDocumentOpen(), 1);
    EXPECT_EQ(model.GetPageCount(), 3);
    EXPECT_EQ(model.GetCurrentPage(), 0);
    EXPECT_EQ(model.path(), threePages);
    EXPECT_EQ(model.GetModified(), 0);
    EXPECT_EQ(events.page, 1);
    EXPECT_EQ(events.zoom, 0);

    double w = 0, h = 0;
    ASSERT_TRUE(model.pageSize(1, &w, &h));
    EXPECT_EQ(w, 792);
    EXPECT_EQ(h, 612);
    EXPECT_FALSE(model.pageSize(3, &w, &h));
    EXPECT_FALSE(model.pageSize(-1, &w, &h));
}

// A file refused for what it is, or because it is damaged, is said so in a user's words first;
// the engine's message follows on the next line.
TEST_F(ModelTest, AFileRefusedForWhatItIsIsSaidSoPlainly) {
    const std::string aes256 = dir + "/aes256.pdf", aes128 = dir + "/aes128.pdf", damaged = dir + "/damaged.pdf";
    ASSERT_EQ(std::system(("qpdf --encrypt user owner 256 -- '" + threePages + "' '" + aes256 + "' 2>/dev/null").c_str()), 0);
    ASSERT_TRUE(viewertest::encryptedCopy(threePages, aes128, "user", "owner"));
    testpaths::writeFile(dir + "/empty.pdf", "");
    testpaths::writeFile(dir + "/words.pdf", "Just a few words, not a PDF file.\n");
    testpaths::writeFile(damaged, "%PDF-1.4\nnothing but words after the header\n");
    {
        minipdf::Builder noCatalog;
        noCatalog.obj(1, "<< /Producer (a trailer without Root) >>");
        noCatalog.trailer("/Info 1 0 R");
        testpaths::writeFile(dir + "/no-catalog.pdf", noCatalog.build());
    }
    std::vector<std::pair<std::string, std::string>> cases = {
        {dir + "/empty.pdf", "The file is empty."},
        {dir + "/words.pdf", "The file is not a PDF file."},
        {aes256, "The file is encrypted with AES-256, which this version cannot open."},
        {damaged, "The file is damaged and cannot be read."},
        {dir + "/no-catalog.pdf", "The file is damaged and cannot be read."},
    };
    // Real files whose catalog cannot be found, when the corpus is there.
    for (const char* name : {"036-broken-1531897-0.pdf", "051-broken-t02-01-001-document-catalog-no-doc.pdf"}) {
        const std::string path = testpaths::corpusDir() + "/" + name;
        if (fs::exists(path)) cases.emplace_back(path, "The file is damaged and cannot be read.");
    }
    for (const auto& [path, plain] : cases) {
        SCOPED_TRACE(path);
        model.OpenFile(path);
        EXPECT_FALSE(model.LastOpenSucceeded());
        EXPECT_FALSE(model.needsPassword());
        const std::string& error = model.lastError();
        const std::size_t lineEnd = error.find('\n');
        ASSERT_NE(lineEnd, std::string::npos) << error;
        EXPECT_EQ(error.substr(0, lineEnd), plain);
        EXPECT_GT(error.size(), lineEnd + 1) << "the engine's message follows";
        EXPECT_EQ(error.find('\n', lineEnd + 1), std::string::npos) << "one line of the engine's: " << error;
    }
    // AES-128 is read: the file asks for its password, and opens with it.
    model.OpenFile(aes128);
    EXPECT_TRUE(model.needsPassword());
    EXPECT_EQ(model.lastError(), "Wrong password.");
    model.openFile(aes128, "user");
    EXPECT_TRUE(model.LastOpenSucceeded());
}

TEST_F(ModelTest, AFailedOpenKeepsTheDocumentThatWasOpen) {
    const std::string garbage = dir + "/garbage.pdf";
    testpaths::writeFile(garbage, "this is not a PDF file at all");
    const std::string missing = dir + "/missing.pdf";

    // Nothing open before: nothing opens, nothing changed, nothing fired.
    for (const std::string& bad : {garbage, missing, std::string()}) {
        SCOPED_TRACE(bad);
        model.OpenFile(bad);
        EXPECT_EQ(model.IsDocumentOpen(), 0);
        EXPECT_FALSE(model.LastOpenSucceeded());
        EXPECT_FALSE(model.lastError().empty());
        EXPECT_EQ(events.page, 0);
    }
    // Saving with nothing open fails cleanly.
    model.SaveFileAs(dir + "/out.pdf");
    EXPECT_FALSE(model.lastError().empty());
    EXPECT_FALSE(fs::exists(dir + "/out.pdf"));

    model.OpenFile(threePages);
    EXPECT_TRUE(model.LastOpenSucceeded());
    model.GoNextPage();
    model.SetRotation(90);
    model.setModified(true);
    const auto serial = model.documentSerial();
    for (const std::string& bad : {garbage, missing, std::string()}) {
        SCOPED_TRACE(bad);
        events = EventLog();
        model.OpenFile(bad);
        EXPECT_FALSE(model.LastOpenSucceeded());
        EXPECT_FALSE(model.lastError().empty());
        // The document shown before is still open and shown as it was, and can still be saved.
        EXPECT_EQ(model.IsDocumentOpen(), 1);
        EXPECT_EQ(model.path(), threePages);
        EXPECT_EQ(model.GetPageCount(), 3);
        EXPECT_EQ(model.GetCurrentPage(), 1);
        EXPECT_EQ(model.GetRotation(), 90);
        EXPECT_EQ(model.GetModified(), 1);
        EXPECT_EQ(model.documentSerial(), serial);
        EXPECT_EQ(events.page, 0);
    }
    model.SaveFileAs(dir + "/kept.pdf");
    EXPECT_EQ(model.lastError(), "");
    Pdf_Document check;
    ASSERT_EQ(check.load((dir + "/kept.pdf").c_str(), -1, ""), nullptr);
    EXPECT_EQ(check.getPageCount(), 3);
    check.close();
}

TEST_F(ModelTest, EachFileOpensAtItsOwnRotation) {
    const std::string turned = dir + "/turned.pdf";
    testpaths::writeFile(turned, viewertest::samplePdf({{200, 100}}, 90));
    model.OpenFile(threePages);
    model.SetRotation(270);
    model.OpenFile(turned);
    EXPECT_EQ(model.GetRotation(), 0);
    double w = 0, h = 0;
    ASSERT_TRUE(model.pageSize(0, &w, &h));
    EXPECT_EQ(w, 100) << "the page's own /Rotate, and nothing more";
    EXPECT_EQ(h, 200);
    // The same file opened again starts afresh too.
    model.SetRotation(180);
    model.OpenFile(turned);
    EXPECT_EQ(model.GetRotation(), 0);
}

TEST_F(ModelTest, OnlyCallsTheModelCarriesOutAreCounted) {
    model.OpenFile(threePages);
    struct Case {
        const char* what;
        void (*act)(ViewerModel&);
        bool counted;
    } cases[] = {
        {"next page", [](ViewerModel& m) { m.GoNextPage(); }, true},
        {"previous page at the first: taken, though nothing moves", [](ViewerModel& m) { m.GoFirstPage(); m.GoPreviousPage(); }, true},
        {"hand", [](ViewerModel& m) { m.SetTool(kToolHand); }, true},
        {"zoom-in tool", [](ViewerModel& m) { m.SetTool(kToolZoomIn); }, true},
        {"highlighter", [](ViewerModel& m) { m.SetTool(kToolHighlight); }, false},
        {"form field", [](ViewerModel& m) { m.SetTool(kToolFormText); }, false},
        {"single page", [](ViewerModel& m) { m.SetLayout(kLayoutSinglePage); }, true},
        {"continuous", [](ViewerModel& m) { m.SetLayout(kLayoutContinuous); }, false},
        {"search", [](ViewerModel& m) { m.Find(); }, false},
        {"properties", [](ViewerModel& m) { m.ShowProperties(); }, false},
        {"security", [](ViewerModel& m) { m.SetSecurity(1); }, false},
        {"annotations", [](ViewerModel& m) { m.ShowAnnotations(0); }, false},
        {"left panel", [](ViewerModel& m) { m.ShowLeftPane(0); }, false},
        {"rotation", [](ViewerModel& m) { m.SetRotation(90); }, true},
        {"fit width", [](ViewerModel& m) { m.SetZoomMode(kZoomFitWidth); }, true},
        {"reading the state", [](ViewerModel& m) { m.GetZoom(); m.GetTool(); m.IsDocumentOpen(); }, false},
    };
    for (const Case& c : cases) {
        const auto before = model.callsCarriedOut();
        c.act(model);
        EXPECT_EQ(model.callsCarriedOut() > before, c.counted) << c.what;
    }
    // What is counted is what the model says it carries out.
    EXPECT_TRUE(model.CarriesOut(dispid::GoBack, 0));
    EXPECT_TRUE(model.CarriesOut(dispid::Tool, kToolZoomOut));
    EXPECT_FALSE(model.CarriesOut(dispid::Tool, kToolCopyText));
    EXPECT_FALSE(model.CarriesOut(dispid::Layout, kLayoutDoublePage));
    EXPECT_FALSE(model.CarriesOut(dispid::Proofread, 0));
    EXPECT_FALSE(model.CarriesOut(0x7777, 0)) << "an identifier the control does not know";
}

TEST_F(ModelTest, AFileThatNeedsAPasswordOpensOnlyWithIt) {
    const std::string locked = testpaths::fixture("document/rc4-128.pdf");  // user "user", owner "owner"
    struct Case {
        const char* password;
        bool opens;
    } cases[] = {{"", false}, {"wrong", false}, {"user", true}, {"owner", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        model.openFile(locked, c.password);
        EXPECT_EQ(model.LastOpenSucceeded(), c.opens);
        EXPECT_EQ(model.needsPassword(), !c.opens);
        EXPECT_EQ(model.GetPageCount(), c.opens ? 3 : 0);
    }
    // An empty user password opens without asking; a damaged file is no password matter.
    model.OpenFile(testpaths::fixture("document/aes-128.pdf"));
    EXPECT_EQ(model.IsDocumentOpen(), 1);
    EXPECT_FALSE(model.needsPassword());
    const std::string garbage = dir + "/garbage.pdf";
    testpaths::writeFile(garbage, "%PDF-1.4 nothing else");
    model.openFile(garbage, "user");
    EXPECT_FALSE(model.LastOpenSucceeded());
    EXPECT_FALSE(model.needsPassword());
    // A file that wants a password not given keeps the one open.
    model.openFile(locked, "wrong");
    EXPECT_TRUE(model.needsPassword());
    EXPECT_EQ(model.IsDocumentOpen(), 1);
    EXPECT_EQ(model.path(), testpaths::fixture("document/aes-128.pdf"));
}

TEST(ZoomLadder, StepsUpAndDownFromAnyFactor) {
    struct Case {
        R4 from;
        int direction;
        R4 to;
    } cases[] = {
        {1.0f, 1, 1.25f},   {1.0f, -1, 0.75f},  {1.1f, 1, 1.25f},     {1.1f, -1, 1.0f},
        {0.99999f, 1, 1.25f}, {64.0f, 1, 64.0f}, {0.0625f, -1, 0.0625f}, {0.01f, 1, 0.0625f},
        {100.0f, -1, 64.0f}, {1.0f, 0, 1.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(NextZoomLevel(c.from, c.direction), c.to) << c.from << " " << c.direction;
}

TEST_F(ModelTest, PagesMoveWithinTheDocumentAndFireOnlyOnChange) {
    model.OpenFile(threePages);
    struct Step {
        const char* what;
        void (*act)(ViewerModel&);
        int page;
        int events;  // page events so far
    };
    const Step steps[] = {
        {"previous at the first page", [](ViewerModel& m) { m.GoPreviousPage(); }, 0, 0},
        {"first at the first page", [](ViewerModel& m) { m.GoFirstPage(); }, 0, 0},
        {"next", [](ViewerModel& m) { m.GoNextPage(); }, 1, 1},
        {"last", [](ViewerModel& m) { m.GoLastPage(); }, 2, 2},
        {"next at the last page", [](ViewerModel& m) { m.GoNextPage(); }, 2, 2},
        {"set past the end", [](ViewerModel& m) { m.SetCurrentPage(3); }, 2, 2},
        {"set negative", [](ViewerModel& m) { m.SetCurrentPage(-1); }, 2, 2},
        {"set the same page", [](ViewerModel& m) { m.SetCurrentPage(2); }, 2, 2},
        {"set page 0", [](ViewerModel& m) { m.SetCurrentPage(0); }, 0, 3},
        {"previous at 0", [](ViewerModel& m) { m.GoPreviousPage(); }, 0, 3},
    };
    events = EventLog();
    for (const Step& step : steps) {
        step.act(model);
        EXPECT_EQ(model.GetCurrentPage(), step.page) << step.what;
        EXPECT_EQ(events.page, step.events) << step.what;
    }
}

TEST_F(ModelTest, HistoryGoesBackAndForward) {
    model.OpenFile(threePages);
    model.GoBack();  // nothing to go back to
    EXPECT_EQ(model.GetCurrentPage(), 0);
    model.GoLastPage();
    model.SetCurrentPage(1);
    model.GoBack();
    EXPECT_EQ(model.GetCurrentPage(), 2);
    model.GoBack();
    EXPECT_EQ(model.GetCurrentPage(), 0);
    model.GoForward();
    EXPECT_EQ(model.GetCurrentPage(), 2);
    // A new move drops the forward steps.
    model.GoFirstPage();
    model.GoForward();
    EXPECT_EQ(model.GetCurrentPage(), 0);
    // Opening another document starts a new history.
    model.OpenFile(threePages);
    model.GoBack();
    EXPECT_EQ(model.GetCurrentPage(), 0);
}

TEST_F(ModelTest, ZoomChangesOnlyToSensibleNewValues) {
    model.OpenFile(threePages);
    model.SetZoom(1.0f);
    EXPECT_EQ(events.zoom, 0) << "same value";
    model.SetZoom(2.5f);
    EXPECT_EQ(model.GetZoom(), 2.5f);
    EXPECT_EQ(events.zoom, 1);
    for (float bad : {0.0f, -1.0f, NAN, INFINITY}) {
        model.SetZoom(bad);
        EXPECT_EQ(model.GetZoom(), 2.5f) << bad;
    }
    EXPECT_EQ(events.zoom, 1);
    model.SetZoom(1e6f);
    EXPECT_EQ(model.GetZoom(), ViewerModel::kMaxZoom);
}

TEST_F(ModelTest, FitModesFollowThePageTheViewAndTheRotation) {
    model.setViewportSize(612, 396);
    model.OpenFile(threePages);
    model.SetZoomMode(kZoomFitWidth);  // page 0 is 612 x 792
    EXPECT_FLOAT_EQ(model.GetZoom(), 1.0f);
    EXPECT_EQ(events.zoom, 0) << "the factor did not change";
    model.SetZoomMode(kZoomFitPage);
    EXPECT_FLOAT_EQ(model.GetZoom(), 0.5f);
    EXPECT_EQ(events.zoom, 1);
    model.SetRotation(90);  // now 792 x 612 on a 612 x 396 view
    EXPECT_EQ(model.GetRotation(), 90);
    EXPECT_FLOAT_EQ(model.GetZoom(), 396.0f / 612.0f);
    model.SetRotation(45);
    EXPECT_EQ(model.GetRotation(), 90);
    model.SetRotation(0);
    model.GoLastPage();  // 300 x 300
    EXPECT_FLOAT_EQ(model.GetZoom(), 396.0f / 300.0f);
    model.setViewportSize(150, 600);
    EXPECT_FLOAT_EQ(model.GetZoom(), 0.5f);
    model.SetZoomMode(7);  // no such mode: unchanged
    EXPECT_EQ(model.zoomMode(), kZoomFitPage);
    // An explicit factor ends fitting.
    model.SetZoom(2.0f);
    model.setViewportSize(1000, 1000);
    EXPECT_EQ(model.GetZoom(), 2.0f);
}

TEST_F(ModelTest, PageRotationCountsWithTheViewRotation) {
    const std::string turned = dir + "/turned.pdf";
    testpaths::writeFile(turned, viewertest::samplePdf({{200, 100}}, 90));
    model.OpenFile(turned);
    double w = 0, h = 0;
    ASSERT_TRUE(model.pageSize(0, &w, &h));
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 200);
    model.SetRotation(270);
    ASSERT_TRUE(model.pageSize(0, &w, &h));
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);

    // A /Rotate at the end of the number range is reduced, not overflowed.
    const std::string odd = dir + "/odd.pdf";
    testpaths::writeFile(odd, viewertest::samplePdf({{200, 100}}, 2147483647));
    model.OpenFile(odd);
    ASSERT_TRUE(model.pageSize(0, &w, &h));
    EXPECT_EQ(w, 200);
}

TEST_F(ModelTest, ToolsAndLayoutsKeepKnownValues) {
    model.SetLayout(kLayoutCompare);
    EXPECT_EQ(model.GetLayout(), kLayoutCompare);
    model.SetLayout(7);
    model.SetLayout(-1);
    EXPECT_EQ(model.GetLayout(), kLayoutCompare);
    model.SetTool(kToolCopyShield);
    EXPECT_EQ(model.GetTool(), kToolCopyShield);
    model.SetTool(-3);
    EXPECT_EQ(model.GetTool(), kToolCopyShield);
    std::string control, library;
    model.GetVersions(&control, &library);
    EXPECT_EQ(control, ViewerModel::kControlVersion);
    EXPECT_FALSE(library.empty());
}

TEST_F(ModelTest, SaveAsWritesAGoodFileAndClearsTheModifiedState) {
    model.OpenFile(threePages);
    model.setModified(true);
    EXPECT_EQ(model.GetModified(), 1);
    const std::string out = dir + "/saved.pdf";
    model.SaveFileAs(out);
    EXPECT_EQ(model.lastError(), "");
    EXPECT_EQ(model.GetModified(), 0);
    EXPECT_EQ(model.path(), out);
    EXPECT_EQ(std::system(("qpdf --check '" + out + "' >/dev/null 2>&1").c_str()), 0);
    Pdf_Document check;
    ASSERT_EQ(check.load(out.c_str(), -1, ""), nullptr);
    EXPECT_EQ(check.getPageCount(), 3);
    check.close();

    // Saving again goes to the new path, over the file the document came from.
    model.setModified(true);
    model.SaveFile();
    EXPECT_EQ(model.lastError(), "");
    EXPECT_EQ(model.GetModified(), 0);
    EXPECT_EQ(std::system(("qpdf --check '" + out + "' >/dev/null 2>&1").c_str()), 0);
}

// An unchanged document is not written again: its bytes, and a signature over them, stay.
TEST_F(ModelTest, SaveLeavesAnUnchangedFileAlone) {
    const std::string original = testpaths::readFile(threePages);
    model.OpenFile(threePages);
    const auto stamp = fs::last_write_time(threePages);
    model.SaveFile();
    EXPECT_EQ(model.lastError(), "");
    EXPECT_EQ(testpaths::readFile(threePages), original);
    EXPECT_EQ(fs::last_write_time(threePages), stamp);
    // Nothing beside it either (no temporary of a save).
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // A changed one is saved over its file.
    model.setModified(true);
    model.SaveFile();
    EXPECT_EQ(model.lastError(), "");
    EXPECT_EQ(model.GetModified(), 0);
    EXPECT_NE(testpaths::readFile(threePages), original);

    // Without a document there is nothing to save, and it says so.
    ViewerModel empty;
    empty.SaveFile();
    EXPECT_FALSE(empty.lastError().empty());
}

TEST_F(ModelTest, AFailedSaveKeepsTheChangesAndThePath) {
    model.OpenFile(threePages);
    model.setModified(true);
    model.SaveFileAs(dir + "/no/such/folder/out.pdf");
    EXPECT_FALSE(model.lastError().empty());
    EXPECT_EQ(model.GetModified(), 1);
    EXPECT_EQ(model.path(), threePages);
    model.SaveFileAs("");
    EXPECT_EQ(model.GetModified(), 1);
    EXPECT_FALSE(fs::exists(dir + "/no"));
}

// A save that writes a page the tree lists but that cannot be loaded says which page it left
// out, in the merge window's words, and the view goes over to the file as written: the page box
// counts the pages it holds, and the page shown stays shown.
TEST_F(ModelTest, ASaveThatLeavesAPageOutNamesItAndShowsTheFileAsWritten) {
    const std::string source = dir + "/page2-damaged.pdf";
    fs::copy_file(testpaths::fixture("viewer/page2-damaged.pdf"), source);
    model.OpenFile(source);
    ASSERT_TRUE(model.LastOpenSucceeded()) << model.lastError();
    ASSERT_EQ(model.GetPageCount(), 3);
    model.GoLastPage();
    const int pageEvents = events.page;
    const std::uint64_t serial = model.documentSerial();

    const std::string out = dir + "/saved.pdf";
    model.SaveFileAs(out);
    EXPECT_EQ(model.lastError(), "");
    const std::string head = std::string(kPdfLeftOutPagesHead) + "\n" + source + ": page 2: ";
    const std::string said = model.LastSaveLeftOut();
    EXPECT_EQ(said.rfind(head, 0), 0u) << said;
    EXPECT_NE(said.find("6 0"), std::string::npos) << "the engine's reason: " << said;
    EXPECT_EQ(said.find('\n', head.size()), std::string::npos) << "one page, one line: " << said;
    EXPECT_EQ(model.path(), out);
    EXPECT_EQ(model.GetPageCount(), 2);
    EXPECT_EQ(model.GetCurrentPage(), 1) << "page 3 of the source is page 2 of the file";
    EXPECT_GT(events.page, pageEvents);
    EXPECT_NE(model.documentSerial(), serial) << "what was drawn for the source is not shown for the file";
    EXPECT_EQ(model.GetModified(), 0);
    Pdf_Document check;
    ASSERT_EQ(check.load(out.c_str(), -1, ""), nullptr);
    EXPECT_EQ(check.getPageCount(), 2);
    check.close();

    // The file as written holds everything: saving it again says nothing.
    model.setModified(true);
    model.SaveFile();
    EXPECT_EQ(model.lastError(), "");
    EXPECT_EQ(model.LastSaveLeftOut(), "");
    EXPECT_EQ(model.GetPageCount(), 2);

    // A sound document saved whole stays the document it was.
    model.OpenFile(threePages);
    model.GoNextPage();
    const std::uint64_t sound = model.documentSerial();
    model.SaveFileAs(dir + "/whole.pdf");
    EXPECT_EQ(model.LastSaveLeftOut(), "");
    EXPECT_EQ(model.documentSerial(), sound);
    EXPECT_EQ(model.GetCurrentPage(), 1);
}

// The report of a save that left pages out belongs to that save alone: a save that writes
// nothing (an unchanged document) and another file opened since say nothing of it.
TEST_F(ModelTest, ASavesReportIsNotRepeatedByLaterSavesOrFiles) {
    const std::string source = dir + "/page2-damaged.pdf";
    fs::copy_file(testpaths::fixture("viewer/page2-damaged.pdf"), source);
    const auto saveLeavingPageOut = [&](const std::string& out) {
        model.OpenFile(source);
        ASSERT_TRUE(model.LastOpenSucceeded()) << model.lastError();
        model.SaveFileAs(out);
        ASSERT_NE(model.LastSaveLeftOut(), "");
    };
    // The file as written, unchanged, saved again: nothing is written and nothing said.
    saveLeavingPageOut(dir + "/first.pdf");
    const auto written = fs::last_write_time(dir + "/first.pdf");
    model.SaveFile();
    EXPECT_EQ(model.LastSaveLeftOut(), "");
    EXPECT_EQ(fs::last_write_time(dir + "/first.pdf"), written);

    // Another file opened, then saved unchanged.
    saveLeavingPageOut(dir + "/second.pdf");
    model.OpenFile(threePages);
    ASSERT_TRUE(model.LastOpenSucceeded());
    EXPECT_EQ(model.LastSaveLeftOut(), "");
    model.SaveFile();
    EXPECT_EQ(model.lastError(), "");
    EXPECT_EQ(model.LastSaveLeftOut(), "");
}

// The page drawer numbers only the pages the page tree holds: each page of ours is found there by
// its place among them, a page that cannot be loaded is never handed to the drawer (the engine
// says why), and where the two numberings part the drawer is told the size to check.
TEST_F(ModelTest, TheDrawerFindsEachPageByItsPlaceAmongThePagesTheTreeHolds) {
    const struct {
        int page;
        bool found;
        int index;
        bool renumbered;
    } damaged[] = {{0, true, 0, false}, {1, false, 0, false}, {2, true, 1, true}, {3, false, 0, false}};
    model.OpenFile(testpaths::fixture("viewer/page2-damaged.pdf"));
    ASSERT_TRUE(model.LastOpenSucceeded()) << model.lastError();
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.page);
        ViewerModel::DrawerPage where;
        std::string why;
        ASSERT_EQ(model.drawerPage(c.page, &where, &why), c.found) << why;
        if (!c.found) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(where.index, c.index);
        EXPECT_EQ(where.renumbered, c.renumbered);
        EXPECT_EQ(where.width, 612);
        EXPECT_EQ(where.height, 792);
    }
    ViewerModel::DrawerPage where;
    std::string why;
    ASSERT_FALSE(model.drawerPage(1, &where, &why));
    EXPECT_NE(why.find("object 6 0"), std::string::npos) << why;

    // A sound file: every page at its own number, sized with its own rotation.
    testpaths::writeFile(dir + "/turned.pdf", viewertest::samplePdf({{612, 792}, {300, 200}}, 90));
    model.OpenFile(dir + "/turned.pdf");
    for (int page = 0; page < 2; ++page) {
        ASSERT_TRUE(model.drawerPage(page, &where, &why)) << why;
        EXPECT_EQ(where.index, page);
        EXPECT_FALSE(where.renumbered);
    }
    EXPECT_EQ(where.width, 200);
    EXPECT_EQ(where.height, 300);
}

// A file of which no page that its tree lists can be loaded is refused in plain words, however
// many pages its Count claims, and the document open before stays.
TEST_F(ModelTest, AFileWithNoPageThatLoadsIsRefused) {
    minipdf::Builder b;
    b.obj(1, minipdf::catalog(2));
    b.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 213804087 >>");  // object 3 is not in the file
    b.trailer("/Root 1 0 R");
    std::vector<std::string> files = {dir + "/no-page.pdf"};
    testpaths::writeFile(files[0], b.build());
    const std::string corpusFile = testpaths::corpusDir() + "/042-broken-85140-0.pdf";
    if (fs::exists(corpusFile)) files.push_back(corpusFile);
    model.OpenFile(threePages);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        model.OpenFile(file);
        EXPECT_FALSE(model.LastOpenSucceeded());
        const std::string head = "The file is damaged: none of its pages can be read.\npage 1 cannot be loaded: ";
        EXPECT_EQ(model.lastError().rfind(head, 0), 0u) << model.lastError();
        EXPECT_NE(model.lastError().find("3 0"), std::string::npos) << model.lastError();
        EXPECT_EQ(model.path(), threePages);
        EXPECT_EQ(model.GetPageCount(), 3);
    }
}

TEST_F(ModelTest, CorpusFilesOpenWithThePageCountPdfinfoGives) {
    // A handful of real files: the model agrees with an independent reader or fails cleanly.
    const std::string corpus = testpaths::corpusDir();
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(corpus))
        if (entry.path().extension() == ".pdf") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    if (files.size() > 6) files.resize(6);
    int checked = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string info = dir + "/info.txt";
        const std::string command = "pdfinfo '" + file + "' 2>/dev/null | sed -n 's/^Pages: *//p' > '" + info + "'";
        if (std::system(command.c_str()) != 0) continue;
        const std::string pages = testpaths::readFile(info);
        model.OpenFile(file);
        if (pages.empty() || !model.LastOpenSucceeded()) continue;
        EXPECT_EQ(model.GetPageCount(), std::atoi(pages.c_str()));
        ++checked;
    }
    // A corpus whose files all fail to open, or that pdfinfo cannot read, proves nothing.
    EXPECT_GT(checked, 0) << "no file of " << corpus << " was compared";
}

}  // namespace
