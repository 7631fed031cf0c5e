// Shapes met in files written by other programs (tests/fixtures/xref/make_fixtures.py): damaged
// files that only the scan opens, page trees whose Count claims more than they hold, and XFA
// documents with their pages. Through the document, and through the corran driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli.h"
#include "document/document.h"
#include "document/page.h"
#include "document/pagetree.h"
#include "file/file.h"
#include "minipdf.h"
#include "paths.h"
#include "save_support.h"

namespace {

std::string xref(const std::string& name) { return testpaths::fixture("xref/" + name); }

const char kRebuilt[] = "cross-reference damaged; table rebuilt by scanning";

std::vector<std::string>* seenWarnings = nullptr;
void collectWarning(const char* text) { seenWarnings->push_back(text); }

// Warnings given while the scope lives.
struct WarningLog {
    std::vector<std::string> texts;
    Gf_WarnSink old;
    WarningLog() : old(gf_SetWarnSink(collectWarning)) { seenWarnings = &texts; }
    ~WarningLog() {
        gf_SetWarnSink(old);
        seenWarnings = nullptr;
    }
};

std::string title(Pdf_Document& doc) {
    char buf[256];
    return doc.getInfo("Title", buf, sizeof buf) ? std::string("(none)") : std::string(buf);
}

}  // namespace

// Files whose table cannot be read open through the scan, say so once, and keep what opens
// them: the encryption of a file with cross-reference streams only, the identifier that only
// the first trailer carries, the objects after a malformed dictionary.
TEST(RealFiles, DamagedFilesOpenThroughTheScanAndSaySo) {
    struct Case {
        const char* file;
        bool rebuilt;
        const char* title;
    };
    const Case cases[] = {
        {"crypt-xrefstm-rc4.pdf", true, "Classic"},
        {"crypt-xrefstm-aes.pdf", true, "Classic"},
        {"crypt-linear-last-id.pdf", true, "Classic"},
        {"bad-dict-repair.pdf", true, "BadDict"},
        {"prev-loop.pdf", true, "Classic"},
        {"classic.pdf", false, "Classic"},
        {"hybrid-prev-twice.pdf", false, "Twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WarningLog log;
        Pdf_Document doc;
        Gf_Error* e = doc.load(xref(c.file).c_str(), -1, "");
        ASSERT_EQ(e, nullptr) << e->message;
        EXPECT_EQ(doc.file->rebuiltByScan, c.rebuilt);
        EXPECT_EQ(log.texts, c.rebuilt ? std::vector<std::string>{kRebuilt} : std::vector<std::string>{});
        EXPECT_EQ(doc.getPageCount(), 1);
        EXPECT_EQ(title(doc), c.title);
    }
    // The passwords still mean what they meant: the owner's opens as owner, others fail.
    for (const char* file : {"crypt-xrefstm-aes.pdf", "crypt-linear-last-id.pdf"}) {
        SCOPED_TRACE(file);
        Pdf_Document doc;
        ASSERT_EQ(doc.load(xref(file).c_str(), -1, "owner"), nullptr);
        EXPECT_TRUE(doc.isOwnerAuthenticated());
        Gf_Error* e = doc.load(xref(file).c_str(), -1, "nope");
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->message, "Wrong password.");
    }
}

// One damaged byte in the /ID of a linearized file's last trailer, where the first-page trailer
// keeps a sound one: 0xD9 makes the /ID read as more than two objects, another digit makes it a
// sound identifier that derives a wrong key. Either way the scan's other identifier opens the
// file, with each password meaning what it meant, and a save carries the identifier the key
// derives from, so that the saved file opens elsewhere too.
TEST(RealFiles, DamagedIdentifierGivesWayToAnotherTrailers) {
    for (const char* file : {"crypt-linear-damaged-id.pdf", "crypt-linear-wrong-id.pdf"}) {
        SCOPED_TRACE(file);
        for (const char* pw : {"", "owner"}) {
            SCOPED_TRACE(pw);
            WarningLog log;
            Pdf_Document doc;
            Gf_Error* e = doc.load(xref(file).c_str(), -1, pw);
            ASSERT_EQ(e, nullptr) << e->message;
            EXPECT_TRUE(doc.file->rebuiltByScan);
            EXPECT_EQ(doc.isOwnerAuthenticated(), *pw != 0);
            EXPECT_EQ(doc.getPageCount(), 1);
            EXPECT_EQ(title(doc), "Classic");
            EXPECT_EQ(log.texts.front(), kRebuilt);
            const std::string out = testpaths::tempDir() + "/damaged-id.pdf";
            ASSERT_EQ(doc.save(out.c_str(), 0), nullptr);
            Pdf_Document back;
            ASSERT_EQ(back.load(out.c_str(), -1, ""), nullptr);
            EXPECT_FALSE(back.file->rebuiltByScan);
            EXPECT_EQ(title(back), "Classic");
            std::string report;
            if (savetest::haveTool("qpdf")) {
                EXPECT_EQ(savetest::run("qpdf --check '" + out + "' 2>&1", &report), 0) << report;
            }
        }
        Pdf_Document doc;
        Gf_Error* e = doc.load(xref(file).c_str(), -1, "nope");
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->message, "Wrong password.");
    }
}

// Count is what the file claims: it is reported as it stands and sizes nothing. The pages it
// only claims are null pages, each with its own error; an import that names them fails, and an
// import to the end of the file takes the pages the tree holds and says so.
TEST(RealFiles, PageCountIsTheRootsCount) {
    struct Case {
        const char* file;
        int count;
    };
    for (const Case& c : {Case{"count-9.pdf", 9}, Case{"count-9-damaged.pdf", 9}, Case{"count-huge.pdf", 2147483647}}) {
        SCOPED_TRACE(c.file);
        Pdf_Document doc;
        ASSERT_EQ(doc.load(xref(c.file).c_str(), -1, ""), nullptr);
        EXPECT_EQ(doc.getPageCount(), c.count);
        ASSERT_EQ(doc.collectPageRefs(), nullptr);
        EXPECT_EQ(doc.pageRefs.arraySize(), 1);
        EXPECT_EQ(doc.pageTree->pageRefs.size(), 1u);
        ASSERT_NE(doc.getPage(0), nullptr);
        for (int missing : {1, c.count - 1}) {
            gf_SetError("test", __FILE__, __LINE__, "an older error");
            EXPECT_EQ(doc.getPage(missing), nullptr);
            EXPECT_EQ(std::string(gf_GetError()->message), "page " + std::to_string(missing + 1) + " cannot be found");
        }
        EXPECT_LE(doc.pages.size(), 1u);

        Pdf_Document out;
        ASSERT_EQ(out.create(), nullptr);
        EXPECT_EQ(out.importPages(&doc, 0, 0), nullptr);
        for (const std::pair<int, int>& range : {std::make_pair(0, c.count - 1), std::make_pair(1, -1)}) {
            Gf_Error* e = out.importPages(&doc, range.first, range.second);
            ASSERT_NE(e, nullptr);
            EXPECT_STREQ(e->message, "Syntax Error: page 2 cannot be found");
        }
        EXPECT_EQ(out.pageRefs.arraySize(), 1);
        WarningLog log;
        ASSERT_EQ(out.importPages(&doc, 0, -1), nullptr);
        EXPECT_EQ(out.pageRefs.arraySize(), 2);
        EXPECT_EQ(log.texts, std::vector<std::string>{"the page tree holds 1 of the " + std::to_string(c.count) +
                                                      " pages its Count claims; importing the pages it holds"});
    }
}

// A save writes the pages the tree holds under a Count that says so: its root takes them as its
// Kids, each with what it inherited from the nodes it leaves. The document goes on with the
// tree as written.
TEST(RealFiles, SaveWritesThePagesTheTreeHolds) {
    // Count 5 over a node that claims 4 pages but holds one (which inherits the node's box) and
    // a page that the Counts number 5.
    const std::string nested = minipdf::Builder()
                                   .obj(1, minipdf::catalog(2))
                                   .obj(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 5 /Rotate 90 >>")
                                   .obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 4 /MediaBox [0 0 300 400] >>")
                                   .obj(4, "<< /Type /Page /Parent 3 0 R /Resources << >> >>")
                                   .obj(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 500 600] /Resources << >> >>")
                                   .trailer("/Root 1 0 R")
                                   .build();
    const std::string nestedPath = testpaths::tempDir() + "/nested.pdf";
    testpaths::writeFile(nestedPath, nested);
    struct Case {
        std::string file;
        int claimed;
        std::vector<double> widths;
    };
    const Case cases[] = {{xref("count-9.pdf"), 9, {200}},
                          {xref("count-9-damaged.pdf"), 9, {200}},
                          {nestedPath, 5, {300, 500}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Pdf_Document doc;
        ASSERT_EQ(doc.load(c.file.c_str(), -1, ""), nullptr);
        ASSERT_EQ(doc.getPageCount(), c.claimed);
        Pdf_Page* made = doc.getPage(0);
        ASSERT_NE(made, nullptr);
        const std::string out = testpaths::tempDir() + "/held.pdf";
        {
            WarningLog log;
            ASSERT_EQ(doc.save(out.c_str(), 0), nullptr);
            EXPECT_EQ(log.texts, std::vector<std::string>{"the page tree holds " + std::to_string(c.widths.size()) +
                                                          " of the " + std::to_string(c.claimed) +
                                                          " pages its Count claims; the pages it holds are written"});
        }
        EXPECT_EQ(doc.getPageCount(), static_cast<int>(c.widths.size()));
        EXPECT_EQ(doc.getPage(0), made);

        Pdf_Document back;
        ASSERT_EQ(back.load(out.c_str(), -1, ""), nullptr);
        ASSERT_EQ(back.getPageCount(), static_cast<int>(c.widths.size()));
        for (size_t i = 0; i < c.widths.size(); ++i) {
            Pdf_Page* page = back.getPage(static_cast<int>(i));
            ASSERT_NE(page, nullptr);
            double w = 0, h = 0;
            ASSERT_EQ(page->getPageSize(&w, &h), nullptr);
            EXPECT_EQ(w, c.widths[i]);
            EXPECT_EQ(page->getRotate(), c.file == nestedPath ? 90 : 0);
        }
        // A sound tree is left as it is, with no word said.
        WarningLog log;
        ASSERT_EQ(back.save((out + "2").c_str(), 0), nullptr);
        EXPECT_TRUE(log.texts.empty());
        std::string report;
        if (savetest::haveTool("pdfinfo")) {
            EXPECT_EQ(savetest::run("pdfinfo '" + out + "' 2>&1", &report), 0);
            EXPECT_NE(report.find("Pages:           " + std::to_string(c.widths.size()) + "\n"), std::string::npos)
                << report;
            EXPECT_EQ(report.find("Error"), std::string::npos) << report;
        }
    }
}

// A file whose Pages root does not load is not saved: the catalog would point at nothing. An
// empty Pages root is a tree all the same, and is saved as it is.
TEST(RealFiles, SaveNeedsAPageTree) {
    Pdf_Document doc;
    ASSERT_EQ(doc.load(xref("pages-header-broken.pdf").c_str(), -1, ""), nullptr);
    const std::string dir = testpaths::tempDir();
    Gf_Error* e = doc.save((dir + "/out.pdf").c_str(), 0);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "Syntax Error: the Pages root 2 0 R is missing");
    EXPECT_TRUE(savetest::listDir(dir).empty());

    const std::string empty = minipdf::Builder()
                                  .obj(1, minipdf::catalog(2))
                                  .obj(2, "<< /Type /Pages /Kids [] /Count 0 >>")
                                  .trailer("/Root 1 0 R")
                                  .build();
    ASSERT_EQ(doc.load(empty.data(), static_cast<int>(empty.size()), ""), nullptr);
    ASSERT_EQ(doc.save((dir + "/empty.pdf").c_str(), 0), nullptr);
    Pdf_Document back;
    ASSERT_EQ(back.load((dir + "/empty.pdf").c_str(), -1, ""), nullptr);
    Gf_ObjectR pages = back.file->resolve(back.root.getItem("Pages"));
    EXPECT_EQ(gf_ToInt(pages.getItem("Count")), 0);
}

// An XFA document's form is its one page; its page tree keeps every page for the callers that
// copy, stamp or count what the file holds.
TEST(RealFiles, XfaDocumentKeepsItsTreePages) {
    Pdf_Document doc;
    ASSERT_EQ(doc.load(xref("xfa-3pages.pdf").c_str(), -1, ""), nullptr);
    ASSERT_TRUE(doc.isXfa);
    EXPECT_EQ(doc.getPageCount(), 1);
    EXPECT_EQ(doc.getTreePageCount(), 3);
    double w = 0, h = 0;
    ASSERT_NE(doc.getPage(0), nullptr);
    doc.getPage(0)->getPageSize(&w, &h);
    EXPECT_EQ(w, 612);  // the form's page
    EXPECT_EQ(doc.getPage(1), nullptr);
    for (int i = 0; i < 3; ++i) {
        Pdf_Page* page = doc.getTreePage(i);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->pageRef.toObjNum(), 3 + i);
        page->getPageSize(&w, &h);
        EXPECT_EQ(w, 300);  // inherited from the tree
    }
    EXPECT_EQ(doc.getTreePage(3), nullptr);

    Pdf_Document out;
    ASSERT_EQ(out.create(), nullptr);
    ASSERT_EQ(out.importPages(&doc, 0, doc.getTreePageCount() - 1), nullptr);
    EXPECT_EQ(out.pageRefs.arraySize(), 3);

    // Closed and loaded again with a plain file, the same object counts that file's pages.
    ASSERT_EQ(doc.load(testpaths::fixture("document/plain.pdf").c_str(), -1, ""), nullptr);
    EXPECT_EQ(doc.getPageCount(), 3);
    EXPECT_EQ(doc.getTreePageCount(), 3);
}

// Every subcommand that opens a file says on stderr that its table was rebuilt; what it prints
// on stdout and its exit status are those of the intact file.
TEST(RealFiles, DriverWarnsOfARebuiltTable) {
    const std::string damaged = xref("prev-loop.pdf"), intact = xref("classic.pdf");
    const std::string warning = std::string("corran: warning: ") + kRebuilt + "\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"objects"}, {"show", "", "1"}, {"stream", "", "4"}, {"info"}}) {
        SCOPED_TRACE(args[0]);
        auto with = [&](const std::string& file) {
            std::vector<std::string> a = args;
            if (a.size() == 1) a.push_back(file);
            else a[1] = file;
            return testcli::run("corran", a);
        };
        testcli::Result good = with(intact), bad = with(damaged);
        EXPECT_EQ(good.status, 0);
        EXPECT_EQ(good.err, "");
        EXPECT_EQ(bad.status, 0);
        EXPECT_EQ(bad.err, warning);
        EXPECT_EQ(bad.out, good.out);
    }
    const std::string dir = testpaths::tempDir();
    const std::string jpeg = testpaths::fixture("watermark/stamp.jpg");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"resave", damaged, dir + "/r.pdf"}, {"merge", dir + "/m.pdf", damaged},
          {"stamp", damaged, dir + "/s.pdf", jpeg}}) {
        SCOPED_TRACE(args[0]);
        testcli::Result r = testcli::run("corran", args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, warning);
        EXPECT_EQ(r.out, "");
    }
    // Asked for, the scan is no news.
    testcli::Result asked = testcli::run("corran", {"repair", intact});
    EXPECT_EQ(asked.status, 0);
    EXPECT_EQ(asked.err, "");
}

// The driver over the page tree: info reports the tree's count (and XFA), stamp and merge copy
// every page of it; stamp opens encrypted input with its password.
TEST(RealFiles, DriverCountsAndCopiesTreePages) {
    struct InfoCase {
        const char* file;
        const char* lines;
    };
    for (const InfoCase& c : {InfoCase{"xfa-3pages.pdf", "pages: 3\nxfa: yes\nencrypted: no\n"},
                              InfoCase{"count-9.pdf", "pages: 9\nencrypted: no\n"},
                              InfoCase{"count-huge.pdf", "pages: 2147483647\nencrypted: no\n"}}) {
        SCOPED_TRACE(c.file);
        testcli::Result r = testcli::run("corran", {"info", xref(c.file)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.lines), std::string::npos) << r.out;
    }

    const std::string dir = testpaths::tempDir();
    const std::string jpeg = testpaths::fixture("watermark/stamp.jpg");
    const std::string xfa = xref("xfa-3pages.pdf");
    ASSERT_EQ(testcli::run("corran", {"stamp", xfa, dir + "/s.pdf", jpeg}).status, 0);
    ASSERT_EQ(testcli::run("corran", {"merge", dir + "/m.pdf", xfa, xfa + "#2-3"}).status, 0);
    EXPECT_NE(testcli::run("corran", {"info", dir + "/s.pdf"}).out.find("pages: 3\nxfa: yes\n"), std::string::npos);
    EXPECT_NE(testcli::run("corran", {"info", dir + "/m.pdf"}).out.find("pages: 5\n"), std::string::npos);

    const std::string locked = testpaths::fixture("document/rc4-128.pdf");
    testcli::Result refused = testcli::run("corran", {"stamp", locked, dir + "/l.pdf", jpeg});
    EXPECT_NE(refused.status, 0);
    EXPECT_EQ(refused.err, "corran: " + locked + ": Wrong password.\n");
    testcli::Result opened = testcli::run("corran", {"stamp", locked, dir + "/l.pdf", jpeg, "--password", "user"});
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_NE(testcli::run("corran", {"info", dir + "/l.pdf", "--password", "user"}).out.find("pages: 3\n"),
              std::string::npos);

    testcli::Result help = testcli::run("corran", {"--help"});
    EXPECT_NE(help.err.find("corran repair FILE [--password PW]\n"), std::string::npos);
    EXPECT_NE(help.err.find("corran stamp IN OUT IMAGE.jpg [--password PW]\n"), std::string::npos);
}

// The driver over trees that claim more pages than they hold, or that do not load: each page
// that is not there has its own message, whole files are copied and saved with the pages they
// hold (with a warning), and nothing is written without a tree.
TEST(RealFiles, DriverOverClaimedAndMissingPageTrees) {
    const std::string dir = testpaths::tempDir();
    const std::string claimed = xref("count-9.pdf"), damaged = xref("count-9-damaged.pdf");
    const std::string rebuilt = std::string("corran: warning: ") + kRebuilt + "\n";
    const std::string importing =
        "corran: warning: the page tree holds 1 of the 9 pages its Count claims; importing the pages it holds\n";
    const std::string writing =
        "corran: warning: the page tree holds 1 of the 9 pages its Count claims; the pages it holds are written\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {{"merge", dir + "/m.pdf", damaged}, 0, "", rebuilt + importing},
        {{"merge", dir + "/r.pdf", damaged + "#1-9"}, 1, "",
         rebuilt + "corran: " + damaged + ": Syntax Error: page 2 cannot be found\n"},
        {{"resave", damaged, dir + "/s.pdf"}, 0, "", rebuilt + writing},
        // The fixture's page names a font it does not have: the font and its text are passed over
        // with warnings, and the page keeps its content as it is. The numbers the Count only
        // claims are not gone through.
        {{"rewrite", claimed, dir + "/w.pdf"}, 0, "page 1: kept: Syntax Error: Missing font resource\n",
         "corran: warning: Syntax Error: Missing font resource\ncorran: warning: Syntax Error: text shown without a "
         "font\n" + writing},
        {{"content", claimed, "2"}, 1, "", "corran: page 2 cannot be found\n"},
        {{"render", claimed, "9", dir + "/p.ppm"}, 1, "", "corran: page 9 cannot be found\n"},
        {{"resave", xref("pages-header-broken.pdf"), dir + "/n.pdf"}, 1, "",
         rebuilt + "corran: " + xref("pages-header-broken.pdf") + ": Syntax Error: the Pages root 2 0 R is missing\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        testcli::Result r = testcli::run("corran", c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    for (const char* written : {"/m.pdf", "/s.pdf", "/w.pdf"}) {
        SCOPED_TRACE(written);
        testcli::Result r = testcli::run("corran", {"info", dir + written});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("pages: 1\n"), std::string::npos) << r.out;
    }
    EXPECT_EQ(savetest::listDir(dir), (std::vector<std::string>{"m.pdf", "s.pdf", "w.pdf"}));
}

// The pages of an XFA document are drawn and listed from its page tree, as every other
// document's: the form itself has no content of its own.
TEST(RealFiles, DriverDrawsTheTreePagesOfAnXfaDocument) {
    const std::string xfa = xref("xfa-3pages.pdf");
    const std::string dir = testpaths::tempDir();
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        testcli::Result listed = testcli::run("corran", {"content", xfa, std::to_string(page)});
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_NE(listed.out.find("string Tr=0 font=F1 size=18"), std::string::npos) << listed.out;

        const std::string image = dir + "/p" + std::to_string(page) + ".ppm";
        testcli::Result drawn = testcli::run("corran", {"render", xfa, std::to_string(page), image, "--dpi", "72"});
        ASSERT_EQ(drawn.status, 0) << drawn.err;
        const std::string ppm = testpaths::readFile(image);
        ASSERT_EQ(ppm.compare(0, 15, "P6\n300 200\n255\n"), 0);
        size_t ink = 0;
        for (size_t i = 15; i < ppm.size(); ++i) ink += static_cast<unsigned char>(ppm[i]) < 128;
        EXPECT_GT(ink, 50u);
    }
    testcli::Result beyond = testcli::run("corran", {"content", xfa, "4"});
    EXPECT_EQ(beyond.status, 1);
    EXPECT_EQ(beyond.err, "corran: page 4 out of range (3 pages)\n");
}

namespace {

// Pages 3, 5, 7, ... over content streams 4, 6, 8, ..., all under the Pages root 2 with the
// given Count (its text as written; empty for none).
std::string pagesFile(int pages, const std::string& count) {
    minipdf::Builder b;
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        const int num = 3 + 2 * i;
        kids += std::to_string(num) + " 0 R ";
        b.obj(num, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents " +
                       std::to_string(num + 1) + " 0 R >>");
        b.stream(num + 1, "0 0 m " + std::to_string(10 * (i + 1)) + " 10 l S");
    }
    b.obj(1, minipdf::catalog(2));
    b.obj(2, "<< /Type /Pages /Kids [" + kids + "]" + (count.empty() ? "" : " /Count " + count) + " >>");
    return b.trailer("/Root 1 0 R").build();
}

std::string written(const std::string& path, const std::string& data) {
    testpaths::writeFile(path, data);
    return path;
}

std::string pagesLine(const std::string& file) {
    testcli::Result r = testcli::run("corran", {"info", file});
    size_t at = r.out.find("pages: ");
    return at == std::string::npos ? r.err : r.out.substr(at, r.out.find('\n', at) - at);
}

}  // namespace

// A page that the tree lists but that does not load (its object's header damaged, or past the
// end of a file cut short) is never dropped in silence: info counts it (reading the root's Count
// and no page), and resave, rewrite and a merge of the whole file write the other pages, name
// each page left out and exit 3. A range that names it still fails.
TEST(RealFiles, DriverNamesPagesThatDoNotLoad) {
    const std::string dir = testpaths::tempDir();
    std::string data = pagesFile(3, "3");
    data.replace(data.find("5 0 obj"), 7, "5 0 oXj");
    const std::string damaged = written(dir + "/damaged.pdf", data);
    testcli::Result info = testcli::run("corran", {"info", damaged});
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("pages: 3\n"), std::string::npos) << info.out;
    EXPECT_EQ(info.err, "");
    testcli::Result first = testcli::run("corran", {"resave", damaged, dir + "/first.pdf"});
    const std::string start = "corran: " + damaged + ": page 2 cannot be loaded: object 5 0: Syntax Error";
    ASSERT_EQ(first.err.rfind(start, 0), 0u) << first.err;
    const std::string why = first.err.substr(start.size() - std::string("object 5 0: Syntax Error").size());
    ASSERT_EQ(why.find('\n'), why.size() - 1);
    const std::string named = first.err;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {{"resave", damaged, dir + "/s.pdf"}, 3, "", named},
        {{"rewrite", damaged, dir + "/w.pdf"}, 3, "page 1: rewritten\npage 3: rewritten\n", named},
        {{"merge", dir + "/m.pdf", damaged}, 3, "", named},
        {{"merge", dir + "/m2.pdf", damaged + "#2-"}, 1, "",
         "corran: " + damaged + ": Syntax Error: page 2 cannot be loaded: " +
             why.substr(0, why.size() - std::string("; written without it\n").size()) + "\n"},
        // A range over the page names it in the same words.
        {{"merge", dir + "/m3.pdf", damaged + "#1-3"}, 1, "",
         "corran: " + damaged + ": Syntax Error: page 2 cannot be loaded: " +
             why.substr(0, why.size() - std::string("; written without it\n").size()) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        testcli::Result r = testcli::run("corran", c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    for (const char* out : {"/s.pdf", "/w.pdf", "/m.pdf"}) EXPECT_EQ(pagesLine(dir + out), "pages: 2") << out;

    // Cut short before page 3: the scan opens what is left, and the tree still lists 4 pages.
    data = pagesFile(4, "4");
    const std::string cut = written(dir + "/cut.pdf", data.substr(0, data.find("7 0 obj")));
    info = testcli::run("corran", {"info", cut});
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("pages: 4\n"), std::string::npos) << info.out;
    for (int page : {3, 4}) {
        const std::string start = "page " + std::to_string(page) + " cannot be loaded: object " +
                                  std::to_string(2 * page + 1) + " 0";
        for (const std::vector<std::string>& args : {std::vector<std::string>{"resave", cut, dir + "/c.pdf"},
                                                     {"merge", dir + "/cm.pdf", cut}}) {
            testcli::Result r = testcli::run("corran", args);
            EXPECT_EQ(r.status, 3) << args[0];
            size_t at = r.err.find("corran: " + cut + ": " + start);
            ASSERT_NE(at, std::string::npos) << r.err;
            EXPECT_NE(r.err.find("; written without it\n", at), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(pagesLine(dir + "/c.pdf"), "pages: 2");
}

// A Count far above the pages the tree lists costs nothing: each command goes through the pages
// listed, writes them under a Count that says so, with a warning, and exits 0.
TEST(RealFiles, DriverWritesTheKidsOfAHugeCount) {
    const std::string dir = testpaths::tempDir();
    const std::string huge = written(dir + "/huge.pdf", pagesFile(2, "213804087"));
    const std::string writing =
        "corran: warning: the page tree holds 2 of the 213804087 pages its Count claims; the pages it holds are "
        "written\n";
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
    };
    const Case cases[] = {
        {{"rewrite", huge, dir + "/w.pdf"}, "page 1: rewritten\npage 2: rewritten\n", writing},
        {{"resave", huge, dir + "/s.pdf"}, "", writing},
        {{"merge", dir + "/m.pdf", huge}, "",
         "corran: warning: the page tree holds 2 of the 213804087 pages its Count claims; importing the pages it "
         "holds\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        testcli::Result r = testcli::run("corran", c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(pagesLine(c.args[0] == "merge" ? c.args[1] : c.args[2]), "pages: 2");
    }
}

// A Pages root without a usable Count counts the pages its tree holds, says which Count it
// passed over, and a save writes that count. Without pages, or without a Pages root, the error
// says what is wrong.
TEST(RealFiles, PagesRootWithoutAUsableCount) {
    const std::string dir = testpaths::tempDir();
    struct Case {
        std::string file;
        int status;
        std::string pages, err;
    };
    std::string notDict = pagesFile(1, "1");
    notDict.replace(notDict.find("<< /Type /Pages"), 15, "[ /Type /Pages ");
    notDict.replace(notDict.find(" >>", notDict.find("[ /Type /Pages")), 3, " ]");
    const Case cases[] = {
        {written(dir + "/none.pdf", pagesFile(2, "")), 0, "pages: 2",
         "corran: warning: the Pages root 2 0 R has no Count; counting the 2 pages its tree holds\n"},
        {written(dir + "/zero.pdf", pagesFile(1, "0")), 0, "pages: 1",
         "corran: warning: the Pages root 2 0 R has Count 0, which is not a page count; counting the 1 page its tree "
         "holds\n"},
        {written(dir + "/name.pdf", pagesFile(3, "/Three")), 0, "pages: 3",
         "corran: warning: the Pages root 2 0 R has Count /Three, which is not a page count; counting the 3 pages "
         "its tree holds\n"},
        {written(dir + "/empty.pdf", pagesFile(0, "0")), 1, "",
         "corran: Syntax Error: the Pages root 2 0 R holds no pages (Count 0)\n"},
        {written(dir + "/array.pdf", notDict), 1, "", "corran: Syntax Error: the Pages root 2 0 R is not a dictionary\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        testcli::Result r = testcli::run("corran", {"info", c.file});
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (c.status != 0) continue;
        EXPECT_NE(r.out.find(c.pages + "\n"), std::string::npos) << r.out;
        const std::string out = c.file + ".out.pdf";
        testcli::Result saved = testcli::run("corran", {"resave", c.file, out});
        EXPECT_EQ(saved.status, 0);
        EXPECT_EQ(saved.err, c.err);
        testcli::Result back = testcli::run("corran", {"info", out});
        EXPECT_EQ(back.err, "");
        EXPECT_NE(back.out.find(c.pages + "\n"), std::string::npos) << back.out;
    }
}
