// corran objects, show and stream beside resave: each lists and shows the objects a file resolves
// to, the ones the save finds and writes.
#include <gtest/gtest.h>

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

const char kHelvetica[] = "<</BaseFont/Helvetica/Subtype/Type1/Type/Font>>";
const char kContent[] = "BT /F1 12 Tf 20 100 Td (Hello) Tj ET";

// Catalog 1, Pages 2, a page 3 with its content 4 in the font 5.
std::string fontPage() {
    return minipdf::Builder()
        .obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> >> "
                "/Contents 4 0 R >>")
        .stream(4, kContent)
        .obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        .trailer("/Root 1 0 R")
        .build();
}

// The file with only the first rows of its table (one section from 0, as the builder writes it);
// the trailer's Size stays, so the numbers after them have no row in any section.
std::string firstRows(const std::string& pdf, int rows) {
    const size_t xref = pdf.rfind("xref\n0 ");
    const size_t first = pdf.find('\n', xref + 5) + 1;
    const int size = std::stoi(pdf.substr(xref + 7));
    return pdf.substr(0, xref) + "xref\n0 " + std::to_string(rows) + "\n" + pdf.substr(first, 20 * rows) +
           pdf.substr(first + 20 * size);
}

}  // namespace

// Numbers whose row is blank (no section gives one) are what the scan for lost objects finds
// there, for the listing and show as for the save: a table with rows for nothing but the free
// head, one with rows for the catalog and the Pages root alone, and one without a row for the
// page's font. A number that no row gives and the file does not hold is listed by none of them.
// Whatever the source lists, it shows as the resaved file shows it.
TEST(ListingCli, ObjectsWithoutRowsAreListedAndShownAsTheSaveFindsThem) {
    const std::string dir = testpaths::tempDir();
    const std::string all = "1 0 dict\n2 0 dict\n3 0 dict\n4 0 stream\n5 0 dict\n";
    const struct {
        const char* name;
        std::string file;
        std::string listed;
        int font;  // the font's number, 0 for a file without one
    } cases[] = {
        {"rows for nothing", written(dir + "/nothing.pdf", firstRows(fontPage(), 1)), all, 5},
        {"rows for the catalog and Pages", written(dir + "/catalog.pdf", firstRows(fontPage(), 3)), all, 5},
        {"no row for the font", testpaths::fixture("xref/no-row.pdf"),
         "1 0 dict\n2 0 dict\n3 0 dict\n4 0 dict\n5 0 stream\n", 3},
        {"no row, not in the file", testpaths::fixture("xref/no-row-missing.pdf"),
         "1 0 dict\n2 0 dict\n4 0 dict\n5 0 stream\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testcli::Result listed = testcli::run("corran", {"objects", c.file});
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_EQ(listed.out, c.listed);
        if (c.font > 0) {
            testcli::Result font = testcli::run("corran", {"show", c.file, std::to_string(c.font)});
            EXPECT_EQ(font.status, 0) << font.err;
            EXPECT_EQ(font.out, std::string(kHelvetica) + "\n");
        } else {
            testcli::Result none = testcli::run("corran", {"show", c.file, "3"});
            EXPECT_EQ(none.status, 1);
            EXPECT_EQ(none.err, "corran: object 3 is not in use\n");
        }

        const std::string out = dir + "/resaved.pdf";
        testcli::Result resave = testcli::run("corran", {"resave", c.file, out});
        ASSERT_EQ(resave.status, 0) << resave.err;
        EXPECT_EQ(testcli::run("corran", {"objects", out}).out, c.listed);
        size_t at = 0;
        for (size_t end; (end = c.listed.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string num = c.listed.substr(at, c.listed.find(' ', at) - at);
            testcli::Result source = testcli::run("corran", {"show", c.file, num});
            EXPECT_EQ(source.status, 0) << num << ": " << source.err;
            EXPECT_EQ(source.out, testcli::run("corran", {"show", out, num}).out) << num;
        }
    }

    // A stream without a row gives its data as well.
    testcli::Result data = testcli::run("corran", {"stream", cases[0].file, "4"});
    EXPECT_EQ(data.status, 0) << data.err;
    EXPECT_EQ(data.out, kContent);
    EXPECT_TRUE(holds(data.err, "objects its rows do not lead to are found by scanning")) << data.err;
}
