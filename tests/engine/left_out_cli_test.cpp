// What resave, rewrite, merge and info say of what they leave out: objects a merge writes as
// null, pages of trees whose Counts cannot be used or lead in a loop, nodes that do not load,
// and failures of the input named by the input's path.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli.h"
#include "minipdf.h"
#include "paths.h"

namespace {

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string written(const std::string& path, const std::string& data) {
    testpaths::writeFile(path, data);
    return path;
}

std::string pagesLine(const std::string& file) {
    testcli::Result r = testcli::run("corran", {"info", file});
    size_t at = r.out.find("pages: ");
    return at == std::string::npos ? r.err : r.out.substr(at, r.out.find('\n', at) - at);
}

// A page with a line drawn by its own content stream (number num + 1), under parent.
minipdf::Builder& page(minipdf::Builder& b, int num, int parent) {
    b.obj(num, "<< /Type /Page /Parent " + std::to_string(parent) +
                   " 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents " + std::to_string(num + 1) + " 0 R >>");
    return b.stream(num + 1, "0 0 m " + std::to_string(num) + " 10 l S");
}

// Catalog 1, Pages 2 and one page 3 whose content 4 shows text in the fonts given ("/F1 9 0 R").
minipdf::Builder fontPage(const std::string& fonts,
                          const std::string& content = "BT /F1 12 Tf 20 100 Td (Hello) Tj ET") {
    minipdf::Builder b;
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << " + fonts + " >> >> "
                "/Contents 4 0 R >>")
        .stream(4, content)
        .trailer("/Root 1 0 R");
    return b;
}

// The commands that write a file from all of IN's pages, with their output paths under dir.
std::vector<std::vector<std::string>> writers(const std::string& in, const std::string& dir) {
    return {{"resave", in, dir + "/resave.pdf"}, {"rewrite", in, dir + "/rewrite.pdf"}, {"merge", dir + "/merge.pdf", in}};
}

std::string outputOf(const std::vector<std::string>& args) { return args[0] == "merge" ? args[1] : args[2]; }

// The file with a startxref that leads nowhere: its table is rebuilt by scanning.
std::string tableLost(const std::string& pdf) {
    return pdf.substr(0, pdf.rfind("startxref\n")) + "startxref\n7\n%%EOF\n";
}

// The file (one table section from 0, as the builder writes it) with no row for num: the
// section is split around it.
std::string withoutRow(const std::string& pdf, int num) {
    const size_t xref = pdf.rfind("xref\n0 ");
    const size_t rows = pdf.find('\n', xref + 5) + 1;
    const int size = std::stoi(pdf.substr(xref + 7));
    std::string out = pdf.substr(0, xref) + "xref\n0 " + std::to_string(num) + "\n" + pdf.substr(rows, 20 * num);
    const int after = size - num - 1;
    if (after > 0)
        out += std::to_string(num + 1) + " " + std::to_string(after) + "\n" +
               pdf.substr(rows + 20 * (num + 1), 20 * after);
    return out + pdf.substr(rows + 20 * size);
}

// The file with the type letter of row num (of a section from 0) replaced.
std::string rowLetter(std::string pdf, int num, char letter) {
    const size_t rows = pdf.find('\n', pdf.rfind("xref\n0 ") + 5) + 1;
    pdf[rows + 20 * num + 17] = letter;
    return pdf;
}

// The text of a file's pages as pdftotext reads it, the pages' words on one line each.
std::string pagesText(const std::string& file) {
    std::string text;
    if (FILE* p = ::popen(("pdftotext -q " + testcli::quote(file) + " - 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
        ::pclose(p);
    }
    std::string lines;
    for (char c : text)
        if (c != '\n' && c != '\f') lines += c;
        else if (c == '\f') lines += '\n';
    return lines;
}

}  // namespace

// A page names a font that its file lost with its table (rebuilt by scanning, the font's number
// past what the scan found): resave writes the reference as null, and so does a merge, in the same
// words, listing the object under the source it belongs to; both exit 3. A source without such
// objects is not named, nor is the same reference in the file whose table is whole: the font was
// never in it. An object the table holds whose header is damaged is still refused by a merge,
// naming the source and the page that reaches it.
TEST(LeftOutCli, MergeNamesTheObjectsItWritesAsNull) {
    const std::string dir = testpaths::tempDir();
    minipdf::Builder b = fontPage("/F1 9 0 R");
    const std::string lacking = written(dir + "/x.pdf", tableLost(b.build()));
    const std::string whole = written(dir + "/whole.pdf", b.build());
    const std::string sound = written(dir + "/sound.pdf", page(minipdf::Builder()
                                                                   .obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
                                                                   .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
                                                               3, 2)
                                                              .trailer("/Root 1 0 R")
                                                              .build());
    const std::string rebuilt = "corran: warning: cross-reference damaged; table rebuilt by scanning\n";
    const std::string warned = "corran: warning: object 9 0 is not in the file; references to it are written as null\n";

    testcli::Result resave = testcli::run("corran", {"resave", lacking, dir + "/r.pdf"});
    EXPECT_EQ(resave.status, 3) << resave.err;
    EXPECT_TRUE(holds(resave.err, warned)) << resave.err;

    testcli::Result merged = testcli::run("corran", {"merge", dir + "/m.pdf", sound, lacking, sound});
    EXPECT_EQ(merged.status, 3) << merged.err;
    EXPECT_EQ(merged.err, rebuilt + warned + "corran: " + lacking +
                              ": written with objects that cannot be loaded stored as null: 9\n");
    EXPECT_EQ(pagesLine(dir + "/m.pdf"), "pages: 3");
    for (const std::string& quiet : {sound, whole}) {
        testcli::Result plain = testcli::run("corran", {"merge", dir + "/s.pdf", quiet});
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(plain.err, "");
    }

    // In the table, but its header damaged: resave writes it as null, merge refuses.
    minipdf::Builder damaged = b;
    damaged.obj(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string data = damaged.build();
    data.replace(data.find("9 0 obj"), 7, "9 0 oXj");
    const std::string broken = written(dir + "/broken.pdf", data);
    testcli::Result kept = testcli::run("corran", {"resave", broken, dir + "/b.pdf"});
    EXPECT_EQ(kept.status, 3) << kept.err;
    EXPECT_TRUE(holds(kept.err, "stored as null: 9\n")) << kept.err;
    testcli::Result refused = testcli::run("corran", {"merge", dir + "/n.pdf", sound, broken});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(holds(refused.err, "corran: " + broken + ": page 1 reaches object 9 0, which cannot be loaded: "))
        << refused.err;
    EXPECT_FALSE(testcli::run("corran", {"info", dir + "/n.pdf"}).status == 0);
}

// Trees that other readers count, counted the same way by every command: nodes without a Count
// under a sound root, a child's claim under a root without one, a loop, a node that does not
// load. Each page that cannot be had is named by every command that writes, in the same words,
// and info names those it met while counting.
TEST(LeftOutCli, TreesCountedAsOtherReadersCountThem) {
    const std::string dir = testpaths::tempDir();
    struct Case {
        const char* name;
        std::string file;
        std::string pages;    // as info gives them
        std::string infoErr;  // info's warnings
        int status;           // of every writer
        std::string named;    // what every writer says after the source's name, "" for nothing
        std::string written;  // pages of every output
    };
    minipdf::Builder noCounts;
    noCounts.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>")
        .obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 7 0 R] >>")
        .obj(4, "<< /Type /Pages /Parent 2 0 R /Kids [9 0 R] >>");
    page(page(page(noCounts, 5, 3), 7, 3), 9, 4).trailer("/Root 1 0 R");

    minipdf::Builder claim;
    claim.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 0 >>")
        .obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R] /Count 1000000 >>");
    page(page(claim, 4, 2), 6, 3).trailer("/Root 1 0 R");

    // Kids 3 -> 4 -> 5 -> 3, each with Count 1, after a page.
    minipdf::Builder loop;
    loop.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .obj(2, "<< /Type /Pages /Kids [6 0 R 3 0 R] /Count 2 >>")
        .obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>")
        .obj(4, "<< /Type /Pages /Parent 3 0 R /Kids [5 0 R] /Count 1 >>")
        .obj(5, "<< /Type /Pages /Parent 4 0 R /Kids [3 0 R] /Count 1 >>");
    page(loop, 6, 2).trailer("/Root 1 0 R");

    // No Count at the root nor at its node, which holds a page and the root.
    minipdf::Builder back;
    back.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .obj(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] >>")
        .obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 2 0 R] >>");
    page(page(back, 4, 3), 6, 2).trailer("/Root 1 0 R");

    // Count 4 over a node of two pages and node 4, a free entry of an intact table.
    minipdf::Builder lostNode;
    lostNode.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 >>")
        .obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 7 0 R] /Count 2 >>");
    page(page(lostNode, 5, 3), 7, 3).trailer("/Root 1 0 R");

    const std::string loopWhy = " cannot be loaded: object 3 0 is reached again below itself (a loop)";
    const std::string backWhy = " cannot be loaded: object 2 0 is reached again below itself (a loop)";
    const Case cases[] = {
        {"nodes without a Count", written(dir + "/no-counts.pdf", noCounts.build()), "pages: 3", "", 0, "", "pages: 3"},
        {"a child's claim", written(dir + "/claim.pdf", claim.build()), "pages: 2",
         "corran: warning: the Pages root 2 0 R has Count 0, which is not a page count; counting the 2 pages its tree "
         "holds\n",
         0, "", "pages: 2"},
        {"a loop", written(dir + "/loop.pdf", loop.build()), "pages: 2", "", 3, "page 2" + loopWhy, "pages: 1"},
        {"a loop while counting", written(dir + "/back.pdf", back.build()), "pages: 3",
         "corran: warning: the Pages root 2 0 R has no Count; counting the 3 pages its tree holds\n"
         "corran: warning: page 2" + backWhy + "\n",
         3, "page 2" + backWhy, "pages: 2"},
        {"a node that does not load", written(dir + "/lost-node.pdf", lostNode.build()), "pages: 4", "", 3,
         "pages 3\u20134 cannot be loaded: object 4 0 is missing", "pages: 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testcli::Result info = testcli::run("corran", {"info", c.file});
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_TRUE(holds(info.out, c.pages + "\n")) << info.out;
        EXPECT_EQ(info.err, c.infoErr);
        // The root's warning, when there is one, comes again from every command that counts.
        const std::string counting = c.infoErr.substr(0, c.infoErr.find('\n') + 1);
        const bool rootWarns = c.infoErr.find("counting the") != std::string::npos;
        for (const std::vector<std::string>& args : writers(c.file, dir)) {
            SCOPED_TRACE(args[0]);
            testcli::Result r = testcli::run("corran", args);
            EXPECT_EQ(r.status, c.status) << r.err;
            std::string err = r.err;
            if (rootWarns) {
                EXPECT_EQ(err.rfind(counting, 0), 0u) << err;
                err = err.substr(std::min(err.size(), counting.size()));
            }
            EXPECT_EQ(err, c.named.empty() ? "" : "corran: " + c.file + ": " + c.named + "; written without it\n");
            EXPECT_EQ(pagesLine(outputOf(args)), c.written);
        }
    }
}

// The kid-shape fixtures of the viewer through the driver. Pages whose dictionaries all lack a
// Type are pages in every command, each named once with a warning, and the files written say
// they are pages (qpdf finds nothing to mend). A lost node before the last page keeps the pages
// its Count gives it: the page after it stays page 5, both its pages are named, and a range of
// them fails naming it.
TEST(LeftOutCli, KidsWithoutATypeAndALostNodeInEveryCommand) {
    const std::string dir = testpaths::tempDir();
    const std::string untyped = testpaths::fixture("viewer/four-all-untyped.pdf");
    const std::string lostNode = testpaths::fixture("viewer/five-lost-node.pdf");
    std::string warned;
    for (int object : {4, 6, 8, 10})
        warned += "corran: warning: object " + std::to_string(object) + " 0 has no Type and no Kids: read as a page\n";
    const std::string lostWhy = "pages 3\u20134 cannot be loaded: object 14 0";
    const struct {
        const char* name;
        std::string file;
        std::string pages;  // as info counts them
        int status;         // of every writer
        std::string err;    // the start of what every writer says
        std::string text;   // of every output
    } cases[] = {
        {"pages without a Type", untyped, "pages: 4", 0, warned, "PAGE 1\nPAGE 2\nPAGE 3\nPAGE 4\n"},
        {"a lost node before the last page", lostNode, "pages: 5", 3, "corran: " + lostNode + ": " + lostWhy,
         "PAGE 1\nPAGE 2\nPAGE 5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pagesLine(c.file), c.pages);
        for (const std::vector<std::string>& args : writers(c.file, dir)) {
            SCOPED_TRACE(args[0]);
            testcli::Result r = testcli::run("corran", args);
            EXPECT_EQ(r.status, c.status) << r.err;
            EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
            EXPECT_EQ(pagesText(outputOf(args)), c.text);
            EXPECT_EQ(std::system(("qpdf --check " + testcli::quote(outputOf(args)) + " >/dev/null 2>&1").c_str()), 0);
        }
    }

    // info reads the Count alone; where it must count the pages, it names each page without a
    // Type as it meets it.
    std::string uncounted = testpaths::readFile(untyped);
    uncounted.replace(uncounted.find("/Count 4"), 8, "/Count 0");
    testcli::Result info = testcli::run("corran", {"info", written(dir + "/uncounted.pdf", uncounted)});
    EXPECT_TRUE(holds(info.out, "pages: 4\n")) << info.out;
    EXPECT_EQ(info.err, "corran: warning: the Pages root 2 0 R has Count 0, which is not a page count; counting the 4 "
                        "pages its tree holds\n" + warned);

    // One page of each, by its number.
    testcli::Result one = testcli::run("corran", {"merge", dir + "/u2.pdf", untyped + "#2-2"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.err, "corran: warning: object 6 0 has no Type and no Kids: read as a page\n");
    EXPECT_EQ(pagesText(dir + "/u2.pdf"), "PAGE 2\n");
    // Page N of the fixtures draws its bar N hundred points from the left.
    const auto bar = [](int n) { return " " + std::to_string(100 * n) + ".000000 100.000000 60.000000 200.000000 re"; };
    testcli::Result content = testcli::run("corran", {"content", untyped, "3", "--write"});
    EXPECT_EQ(content.status, 0) << content.err;
    EXPECT_TRUE(holds(content.out, bar(3))) << content.out;
    EXPECT_EQ(content.err, "corran: warning: object 8 0 has no Type and no Kids: read as a page\n");
    testcli::Result render = testcli::run("corran", {"render", untyped, "4", dir + "/u4.ppm", "--dpi", "9"});
    EXPECT_EQ(render.status, 0) << render.err;
    EXPECT_GT(testcli::inked(testpaths::readFile(dir + "/u4.ppm")), 0);

    testcli::Result fourth = testcli::run("corran", {"merge", dir + "/l4.pdf", lostNode + "#4-4"});
    EXPECT_EQ(fourth.status, 1);
    EXPECT_EQ(fourth.err.rfind("corran: " + lostNode + ": Syntax Error: page 4 cannot be loaded: object 14 0", 0), 0u)
        << fourth.err;
    EXPECT_FALSE(std::ifstream(dir + "/l4.pdf"));
    testcli::Result fifth = testcli::run("corran", {"merge", dir + "/l5.pdf", lostNode + "#5-5"});
    EXPECT_EQ(fifth.status, 0) << fifth.err;
    EXPECT_EQ(pagesText(dir + "/l5.pdf"), "PAGE 5\n");
    EXPECT_TRUE(holds(testcli::run("corran", {"content", lostNode, "5", "--write"}).out, bar(5)));
    testcli::Result third = testcli::run("corran", {"content", lostNode, "3"});
    EXPECT_EQ(third.status, 1);
    EXPECT_EQ(third.err.rfind("corran: page 3 cannot be loaded: object 14 0", 0), 0u) << third.err;
}

// A failure in the input's page tree is the input's: resave and rewrite name the input, not
// the file they would have written, and write nothing.
TEST(LeftOutCli, FailuresOfTheInputNameTheInput) {
    const std::string dir = testpaths::tempDir();
    std::string data = page(minipdf::Builder().obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
                                .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
                            3, 2)
                           .trailer("/Root 1 0 R")
                           .build();
    // Every page's object damaged: no page of the tree can be written.
    data.replace(data.find("3 0 obj"), 7, "3 0 oXj");
    const std::string in = written(dir + "/in.pdf", data);
    for (const char* command : {"resave", "rewrite"}) {
        SCOPED_TRACE(command);
        const std::string out = dir + "/" + command + ".pdf";
        testcli::Result r = testcli::run("corran", {command, in, out});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(holds(r.err, "corran: " + in + ": Syntax Error: no page of the page tree can be loaded; page 1 "
                                 "cannot be loaded: "))
            << r.err;
        EXPECT_FALSE(holds(r.err, out)) << r.err;
        EXPECT_NE(testcli::run("corran", {"info", out}).status, 0);
    }
}

// Kids [lost 8, page 3, lost 9, page 5] under Count 6: each lost kid keeps its place among its
// siblings, so the pages that load keep theirs (2 and 4) in every command, each lost kid is
// named alone with its own reason, and the two pages the Count claims beyond its kids go to no
// range before the pages that load.
TEST(LeftOutCli, LostKidsKeepTheirPlaces) {
    const std::string dir = testpaths::tempDir();
    minipdf::Builder b;
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>").obj(2, "<< /Type /Pages /Kids [8 0 R 3 0 R 9 0 R 5 0 R] /Count 6 >>");
    page(page(b, 3, 2), 5, 2).obj(9, "null").trailer("/Root 1 0 R");
    const std::string in = written(dir + "/lost-kids.pdf", b.build());
    // Page N of a file draws the line of the page object given.
    auto drawn = [](const std::string& file, int n) {
        return testcli::run("corran", {"content", file, std::to_string(n), "--write"}).out;
    };
    EXPECT_TRUE(holds(drawn(in, 2), "\n3.000000 10.000000 l")) << drawn(in, 2);
    EXPECT_TRUE(holds(drawn(in, 4), "\n5.000000 10.000000 l")) << drawn(in, 4);
    EXPECT_NE(testcli::run("corran", {"content", in, "1"}).status, 0);

    const std::string named = "corran: " + in + ": page 1 cannot be loaded: object 8 0 is missing; written without it\n" +
                              "corran: " + in + ": page 3 cannot be loaded: object 9 0 is missing; written without it\n";
    for (const std::vector<std::string>& args : writers(in, dir)) {
        SCOPED_TRACE(args[0]);
        testcli::Result r = testcli::run("corran", args);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_TRUE(holds(r.err, named)) << r.err;
        EXPECT_TRUE(holds(r.err, "its Count claims")) << r.err;
        EXPECT_EQ(pagesLine(outputOf(args)), "pages: 2");
        EXPECT_TRUE(holds(drawn(outputOf(args), 1), "\n3.000000 10.000000 l"));
        EXPECT_TRUE(holds(drawn(outputOf(args), 2), "\n5.000000 10.000000 l"));
    }

    // A real file whose Kids lead to 25 places, of which the 10th to the 13th load: they keep
    // those numbers. So does page 7, object 31, whose damage took its Type but left a page.
    const std::string corpusFile = testpaths::corpusDir() + "/065-broken-issue-1503.pdf";
    if (!std::ifstream(corpusFile)) GTEST_SKIP() << "no corpus at " << testpaths::corpusDir();
    testcli::Result r = testcli::run("corran", {"resave", corpusFile, dir + "/065.pdf"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(holds(r.err, ": page 1 cannot be loaded: object 157 0 is missing; written without it\n")) << r.err;
    EXPECT_TRUE(holds(r.err, ": page 9 cannot be loaded: object 37 0 is missing; written without it\n")) << r.err;
    EXPECT_TRUE(holds(r.err, ": page 14 cannot be loaded: object 52 0 is missing; written without it\n")) << r.err;
    EXPECT_TRUE(holds(r.err, "corran: warning: object 31 0 has no Type and no Kids: read as a page\n")) << r.err;
    EXPECT_EQ(pagesLine(dir + "/065.pdf"), "pages: 5");
    // They are there, drawn whole or not (exit 0 or 3).
    for (int n : {7, 10, 13}) {
        testcli::Result c = testcli::run("corran", {"content", corpusFile, std::to_string(n)});
        EXPECT_TRUE(c.status == 0 || c.status == 3) << n << ": " << c.err;
        EXPECT_FALSE(holds(c.err, "cannot be found")) << n << ": " << c.err;
    }
}

// A merge writes as null only what a resave writes as null, on every source, and both name the
// same objects. A reference to an object that a file whose table was read does not hold is null to
// every reader, and neither names it: a free row, another generation than its object's, a number
// that no section gives a row and the scan does not find, a number past the table, a trailer key
// that the save does not write, and a stream's Length, which is measured in its place. After a
// repair scan a number the scan did not find may be what the damage lost, and is named; so is a
// row whose type letter is damaged, and an object the scan finds where no row leads that does not
// load, with its reason.
TEST(LeftOutCli, MergeAndResaveWriteTheSameObjectsAsNull) {
    const std::string dir = testpaths::tempDir();
    // The page's font is object 5; the page names it as given.
    auto helvetica = [](const std::string& font) {
        return fontPage("/F1 " + font).obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    };
    const std::string content = "BT /F1 12 Tf 20 100 Td (Hello) Tj ET";
    const std::string pastTable = helvetica("5 0 R /F2 12 0 R").build();
    const std::string trailerKey = helvetica("5 0 R").trailer("/Root 1 0 R /DecodeParms 9 0 R").build();
    const std::string lengthRef =
        helvetica("5 0 R").obj(4, "<< /Length 9 0 R >>\nstream\n" + content + "\nendstream").build();
    const std::string cut = "5 0 obj\n<< /Type /Font /Sub";
    const struct {
        const char* name;
        std::string file;
        int status;
        std::string named;  // what both say after "stored as null: ", "" for nothing
        std::string said;   // a line both say, "" for none
        bool drawn = false;  // the font is held: the written page shows its text with it
    } cases[] = {
        {"object streams chained by Extends", testpaths::fixture("xref/objstm-extends.pdf"), 0, "", ""},
        {"a free row of an intact table", written(dir + "/free-row.pdf", helvetica("7 0 R").obj(8, "(eight)").build()), 0,
         "", ""},
        {"another generation", written(dir + "/other-gen.pdf", helvetica("5 1 R").build()), 0, "", ""},
        {"no row, not in the file", testpaths::fixture("xref/no-row-missing.pdf"), 0, "", ""},
        {"past the table", written(dir + "/past.pdf", pastTable), 0, "", "", true},
        {"a trailer key", written(dir + "/trailer-key.pdf", trailerKey), 0, "", "", true},
        {"a Length", written(dir + "/length.pdf", lengthRef), 0, "",
         "corran: warning: object 4 0: Length 9 0 R cannot be used (RangeCheck: object number out of range: 9); the "
         "data is taken up to its endstream (36 bytes)\n", true},
        {"past the table, rebuilt", written(dir + "/past-rebuilt.pdf", tableLost(pastTable)), 3, "12",
         "corran: warning: object 12 0 is not in the file; references to it are written as null\n", true},
        {"a trailer key, rebuilt", written(dir + "/trailer-key-rebuilt.pdf", tableLost(trailerKey)), 0, "", "", true},
        {"a Length, rebuilt", written(dir + "/length-rebuilt.pdf", tableLost(lengthRef)), 0, "", "", true},
        {"a damaged type letter",
         written(dir + "/letter.pdf", rowLetter(helvetica("7 0 R").obj(8, "(eight)").build(), 7, 'x')), 3, "7",
         "corran: warning: object 7 0 is not in the file; references to it are written as null\n"},
        {"no row, cut short where the file holds it",
         written(dir + "/no-row-cut.pdf", withoutRow(fontPage("/F1 5 0 R").obj(6, "(six)").build(), 5) + cut), 3, "5",
         "corran: warning: object 5 0 cannot be loaded (Syntax Error: object 5 0 is cut short by the end of the file); "
         "references to it are written as null\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testcli::Result resave = testcli::run("corran", {"resave", c.file, dir + "/r.pdf"});
        testcli::Result merge = testcli::run("corran", {"merge", dir + "/m.pdf", c.file});
        EXPECT_EQ(resave.status, c.status) << resave.err;
        EXPECT_EQ(merge.status, c.status) << merge.err;
        for (const testcli::Result* r : {&resave, &merge}) {
            if (c.named.empty()) {
                EXPECT_EQ(r->err.find("null"), std::string::npos) << r->err;
            } else {
                EXPECT_TRUE(holds(r->err, "stored as null: " + c.named + "\n")) << r->err;
            }
            if (!c.said.empty()) {
                EXPECT_TRUE(holds(r->err, c.said)) << r->err;
            }
        }
        EXPECT_EQ(pagesLine(dir + "/m.pdf"), "pages: 1");
        for (const std::string& out : {dir + "/r.pdf", dir + "/m.pdf"}) {
            if (!c.drawn) break;
            testcli::Result text = testcli::run("corran", {"content", out, "1"});
            EXPECT_TRUE(holds(text.out, ": 72 101 108 108 111")) << out << "\n" << text.out << text.err;
        }
    }
}

// An object cut short by the end of the file is no object: the fragment the parser makes of it
// ("<" as an empty string, "<< /Type /Font /Sub" as a font dictionary without its font) is not
// saved in its place. A save names it and exits 3, as for an object that cannot be loaded, and a
// merge that needs it fails, naming it.
TEST(LeftOutCli, ObjectsCutByTheEndOfTheFileAreNamed) {
    const std::string dir = testpaths::tempDir();
    minipdf::Builder b;
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>").obj(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
    for (int n : {3, 5})
        b.obj(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 7 0 R >> >> "
                 "/Contents " + std::to_string(n + 1) + " 0 R >>")
            .stream(n + 1, "BT /F1 12 Tf 20 100 Td (Page " + std::to_string(n) + ") Tj ET");
    b.obj(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>").trailer("/Root 1 0 R");
    const std::string whole = b.build();
    const size_t at = whole.find("7 0 obj\n");
    ASSERT_NE(at, std::string::npos);
    for (const std::string& tail : {std::string("7 0 obj\n<"), std::string("7 0 obj\n<< /Type /Font /Sub")}) {
        SCOPED_TRACE(tail);
        ASSERT_EQ(whole.compare(at, tail.size(), tail), 0);
        const std::string in = written(dir + "/cut.pdf", whole.substr(0, at + tail.size()));
        const std::string out = dir + "/resave.pdf";
        testcli::Result r = testcli::run("corran", {"resave", in, out});
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_TRUE(holds(r.err, "corran: warning: object 7 0 cannot be loaded (Syntax Error: object 7 0 is cut short "
                                 "by the end of the file); written as null\n"))
            << r.err;
        EXPECT_TRUE(holds(r.err, "stored as null: 7\n")) << r.err;
        EXPECT_EQ(pagesLine(out), "pages: 2");
        EXPECT_EQ(testcli::run("corran", {"show", out, "7"}).out, "null\n");
        testcli::Result m = testcli::run("corran", {"merge", dir + "/merge.pdf", in});
        EXPECT_EQ(m.status, 1) << m.err;
        EXPECT_TRUE(holds(m.err, "reaches object 7 0, which cannot be loaded: Syntax Error: object 7 0 is cut short by "
                                 "the end of the file"))
            << m.err;
    }
}

// A merge that fails on an object gives that object's own reason, also when other damaged
// objects are met while the page that reaches it is looked for.
TEST(LeftOutCli, AFailedMergeGivesTheReasonOfTheObjectItNames) {
    const std::string dir = testpaths::tempDir();
    minipdf::Builder b = fontPage("/F1 5 0 R /F2 6 0 R", "BT /F1 12 Tf 20 100 Td (Hello) Tj /F2 12 Tf (Again) Tj ET");
    b.obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        .obj(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    std::string data = b.build();
    for (const char* header : {"5 0 obj", "6 0 obj"}) data.replace(data.find(header), 7, std::string(header, 4) + "oXj");
    const std::string in = written(dir + "/two-damaged.pdf", data);
    testcli::Result r = testcli::run("corran", {"merge", dir + "/m.pdf", in});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(holds(r.err, "page 1 reaches object 5 0, which cannot be loaded: Syntax Error: corrupt indirect object "
                             "(5 0)\n"))
        << r.err;
}
