// The lists of what a save or a merge left out, in the words every program shows after its
// success text.
#include <gtest/gtest.h>

#include <string>

#include "document/left_out.h"

namespace {

// The expected texts are built from the formatter's own list heads, so each case checks what
// follows a head, and the order of the two lists.
const std::string kPages = kPdfLeftOutPagesHead;
const std::string kObjects = kPdfNullObjectsHead;

// Pages are given as source, first, last and reason, objects as source, number, generation and
// reason. A bound of 0 shows every line. A bound of 2 over four pages shows two and "(and 2
// more)", while over three pages it shows all three, since hiding one line saves nothing.
TEST(LeftOutList, NamesPagesRangesAndObjects) {
    struct Case {
        const char* name;
        Pdf_LeftOut leftOut;
        size_t maxLines;
        std::string text;
    };
    const Case cases[] = {
        {"nothing", {}, 0, ""},
        {"one page", {{{"a.pdf", 2, 2, "object 6 0 is damaged"}}, {}}, 0,
         kPages + "\na.pdf: page 2: object 6 0 is damaged"},
        {"a range", {{{"b.pdf", 3, 4, "object 4 0 is missing"}}, {}}, 0,
         kPages + "\nb.pdf: pages 3\u20134: object 4 0 is missing"},
        {"objects only", {{}, {{"c.pdf", 9, 0, "not in the file"}}}, 0,
         kObjects + "\nc.pdf: object 9 0: not in the file"},
        {"both lists, pages first",
         {{{"a.pdf", 1, 1, "why"}}, {{"a.pdf", 7, 2, "Syntax Error: bad"}, {"b.pdf", 8, 0, "not in the file"}}}, 0,
         kPages + "\na.pdf: page 1: why\n\n" + kObjects + "\na.pdf: object 7 2: Syntax Error: bad\nb.pdf: object 8 0: not in the file"},
        {"bounded",
         {{{"a", 1, 1, "x"}, {"a", 2, 2, "x"}, {"a", 3, 3, "x"}, {"a", 4, 4, "x"}}, {}}, 2,
         kPages + "\na: page 1: x\na: page 2: x\n(and 2 more)"},
        {"a bound that would hide one line hides nothing",
         {{{"a", 1, 1, "x"}, {"a", 2, 2, "x"}, {"a", 3, 3, "x"}}, {}}, 2,
         kPages + "\na: page 1: x\na: page 2: x\na: page 3: x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty left-out is the only one formatted as the empty string, so empty() and the
        // expected text must agree in every case.
        EXPECT_EQ(c.leftOut.empty(), c.text.empty());
        EXPECT_EQ(pdf_FormatLeftOut(c.leftOut, c.maxLines), c.text);
    }
}

}  // namespace
