// The headless viewer control: opening, counting and measuring pages through the engine, the
// view state and its events (fired only on real changes), history, and saving.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator keeps its own books: malloc's statistics do not see its blocks.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "document/document.h"
#include "document/left_out.h"
#include "paths.h"
#include "sample_pdf.h"
#include "viewer/viewer_model.h"
#include "warnings.h"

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

// Save As names every page it left out, as the driver does: both pages of a lost node, in one
// range, and the pages a Count claims beyond what its tree holds, in the words of the warning the
// driver prints for them. The view goes over to the file as written either way.
TEST_F(ModelTest, SaveAsNamesEveryPageLeftOutInTheDriversWords) {
    const struct {
        const char* fixture;
        std::string line;  // the report's line after the file's name
        int written;       // pages
    } cases[] = {
        {"five-lost-node", "pages 3\u20134: object 14 0", 3},
        {"three-of-five", "the page tree holds 3 of the 5 pages its Count claims", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string source = dir + "/" + c.fixture + ".pdf";
        fs::copy_file(testpaths::fixture(std::string("viewer/") + c.fixture + ".pdf"), source);
        model.OpenFile(source);
        ASSERT_TRUE(model.LastOpenSucceeded()) << model.lastError();
        ASSERT_EQ(model.GetPageCount(), 5);
        testwarn::Captured warned;
        model.SaveFileAs(dir + "/" + c.fixture + "-saved.pdf");
        EXPECT_EQ(model.lastError(), "");
        const std::string head = std::string(kPdfLeftOutPagesHead) + "\n" + source + ": " + c.line;
        const std::string said = model.LastSaveLeftOut();
        EXPECT_EQ(said.rfind(head, 0), 0u) << said;
        EXPECT_EQ(said.find('\n', head.size()), std::string::npos) << "one line: " << said;
        if (c.line.rfind("the page tree", 0) == 0) {
            EXPECT_TRUE(warned.has(c.line + "; the pages it holds are written")) << warned.joined();
        }
        EXPECT_EQ(model.GetPageCount(), c.written);
    }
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

// The page drawer is told each page by its object, the one the engine means by that number,
// whatever the kids around it look like; a page that cannot be had is never handed to it, and
// every page of a range that cannot be had names the reason. Pages "PAGE 1" to "PAGE 4" of the
// four-page fixtures are objects 4, 6, 8 and 10.
// A page the drawer's own reading leaves out is written alone by the engine, for the drawer to
// draw from there: the new file holds that page and no other. An encrypted file's page is not
// written out in the clear.
TEST_F(ModelTest, APageIsWrittenAloneForTheDrawerButNeverInTheClear) {
    model.OpenFile(testpaths::fixture("viewer/four-empty-node.pdf"));
    ASSERT_TRUE(model.LastOpenSucceeded()) << model.lastError();
    const std::string alone = dir + "/alone.pdf";
    ViewerModel::DrawerPage where;
    std::string why;
    ASSERT_TRUE(model.writePageAlone(3, alone, &where, &why)) << why;
    EXPECT_GT(where.num, 0);
    EXPECT_EQ(std::system(("qpdf --check '" + alone + "' >/dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(std::system(("pdfinfo '" + alone + "' | grep -q '^Pages: *1$'").c_str()), 0);
    ASSERT_EQ(std::system(("pdftotext '" + alone + "' '" + dir + "/alone.txt'").c_str()), 0);
    const std::string text = testpaths::readFile(dir + "/alone.txt");
    EXPECT_NE(text.find("PAGE 4"), std::string::npos) << text;
    EXPECT_EQ(text.find("PAGE 3"), std::string::npos) << text;
    EXPECT_FALSE(model.writePageAlone(4, dir + "/none.pdf", &where, &why));

    const std::string aes128 = dir + "/locked.pdf", clear = dir + "/clear.pdf";
    ASSERT_TRUE(viewertest::encryptedCopy(threePages, aes128, "user", "owner"));
    model.openFile(aes128, "user");
    ASSERT_TRUE(model.LastOpenSucceeded()) << model.lastError();
    EXPECT_FALSE(model.writePageAlone(0, clear, &where, &why));
    EXPECT_EQ(why, "the file is encrypted");
    EXPECT_FALSE(std::filesystem::exists(clear));
}

TEST_F(ModelTest, TheDrawerIsToldEachPageByItsObject) {
    const struct {
        const char* file;
        // Per page: the object the drawer is told, or 0 and a part of why it is not.
        std::vector<std::pair<int, std::string>> pages;
    } cases[] = {
        {"viewer/page2-damaged.pdf", {{4, ""}, {0, "object 6 0"}, {8, ""}}},
        {"viewer/four-untyped.pdf", {{4, ""}, {6, ""}, {8, ""}, {10, ""}}},
        {"viewer/four-mistyped.pdf", {{4, ""}, {6, ""}, {8, ""}, {10, ""}}},
        {"viewer/four-all-untyped.pdf", {{4, ""}, {6, ""}, {8, ""}, {10, ""}}},
        {"viewer/four-empty-node.pdf", {{4, ""}, {6, ""}, {8, ""}, {10, ""}}},
        {"viewer/four-lost-node.pdf", {{4, ""}, {6, ""}, {0, "object 11 0"}, {0, "object 11 0"}}},
        {"viewer/five-lost-node.pdf", {{4, ""}, {6, ""}, {0, "object 14 0"}, {0, "object 14 0"}, {12, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        model.OpenFile(testpaths::fixture(c.file));
        ASSERT_TRUE(model.LastOpenSucceeded()) << model.lastError();
        ASSERT_EQ(model.GetPageCount(), static_cast<int>(c.pages.size()));
        for (int page = 0; page < model.GetPageCount(); ++page) {
            SCOPED_TRACE(page + 1);
            ViewerModel::DrawerPage where;
            std::string why;
            const auto& [num, reason] = c.pages[static_cast<std::size_t>(page)];
            ASSERT_EQ(model.drawerPage(page, &where, &why), num > 0) << why;
            if (num > 0) {
                EXPECT_EQ(where.num, num);
                EXPECT_EQ(where.gen, 0);
            } else {
                EXPECT_NE(why.find(reason), std::string::npos) << why;
            }
        }
        ViewerModel::DrawerPage where;
        std::string why;
        EXPECT_FALSE(model.drawerPage(model.GetPageCount(), &where, &why));
    }

    // A Count that claims more than the tree holds: the pages past it say so.
    minipdf::Builder b;
    b.obj(1, minipdf::catalog(2)).obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 3 >>");
    b.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>").trailer("/Root 1 0 R");
    testpaths::writeFile(dir + "/claims.pdf", b.build());
    model.OpenFile(dir + "/claims.pdf");
    ASSERT_TRUE(model.LastOpenSucceeded()) << model.lastError();
    ASSERT_EQ(model.GetPageCount(), 3);
    ViewerModel::DrawerPage where;
    std::string why;
    EXPECT_TRUE(model.drawerPage(0, &where, &why)) << why;
    EXPECT_EQ(where.num, 3);
    EXPECT_FALSE(model.drawerPage(2, &where, &why));
    EXPECT_EQ(why, "the page tree holds no page 3");
}

// The bytes the process holds allocated now.
std::size_t allocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// A file of nodes x per pages: a root over the nodes, each over its pages, all pages sharing one
// content stream; objects 1 catalog, 2 root, 3 content, then each node followed by its pages.
std::string manyPages(int nodes, int per) {
    minipdf::Builder b;
    std::string kids;
    for (int i = 0; i < nodes; ++i) kids += std::to_string(4 + i * (per + 1)) + " 0 R ";
    b.obj(1, minipdf::catalog(2));
    b.obj(2, "<< /Type /Pages /Count " + std::to_string(nodes * per) + " /Kids [" + kids + "] /MediaBox [0 0 612 792] >>");
    b.stream(3, "0 0 1 rg 72 72 100 100 re f");
    for (int i = 0; i < nodes; ++i) {
        const int node = 4 + i * (per + 1);
        std::string pages;
        for (int j = 1; j <= per; ++j) {
            pages += std::to_string(node + j) + " 0 R ";
            b.obj(node + j, "<< /Type /Page /Parent " + std::to_string(node) + " 0 R /Contents 3 0 R >>");
        }
        b.obj(node, "<< /Type /Pages /Parent 2 0 R /Count " + std::to_string(per) + " /Kids [" + pages + "] >>");
    }
    return b.trailer("/Root 1 0 R").build();
}

// A large file opens reading little more of it than counting its pages does (as the engine's
// info does it): every page is looked up when it is shown. The memory the open document holds is
// measured against a document opened only to be counted.
TEST_F(ModelTest, ALargeFileOpensReadingLittleMoreThanItsCount) {
    const std::string large = dir + "/large.pdf";
    testpaths::writeFile(large, manyPages(100, 200));
    std::size_t counted = 0;
    {
        const std::size_t before = allocatedBytes();
        Pdf_Document doc;
        ASSERT_EQ(doc.load(large.c_str(), -1, ""), nullptr);
        ASSERT_EQ(doc.getPageCount(), 20000);
        counted = allocatedBytes() - before;
        doc.close();
    }
    const std::size_t before = allocatedBytes();
    model.OpenFile(large);
    ASSERT_TRUE(model.LastOpenSucceeded()) << model.lastError();
    const std::size_t opened = allocatedBytes() - before;
    EXPECT_EQ(model.GetPageCount(), 20000);
    EXPECT_LT(opened, counted + counted / 2) << "counting holds " << counted << " bytes, the open document " << opened;

    // Every page is there when it is shown: the last one as well as the first.
    ViewerModel::DrawerPage where;
    std::string why;
    model.GoLastPage();
    ASSERT_TRUE(model.drawerPage(model.GetCurrentPage(), &where, &why)) << why;
    EXPECT_EQ(where.num, 4 + 99 * 201 + 200);
    double w = 0, h = 0;
    EXPECT_TRUE(model.pageSize(model.GetCurrentPage(), &w, &h));
    EXPECT_EQ(w, 612);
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
