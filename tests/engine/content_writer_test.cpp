// The content writer: the exact text it makes of trees built by hand, and of trees the
// interpreter builds, read back again; saving pages whose trees are written back.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "document/page_write.h"
#include "locale_helpers.h"
#include "paths.h"
#include "render/content_writer.h"
#include "resources/colorspace.h"
#include "resources/extgstate.h"
#include "resources/image.h"
#include "resources/properties.h"

namespace {

using contenttest::PageRun;

// Every text the writer makes begins with this line, so each pinned expectation starts with it,
// and Written::wrapped() treats everything up to the first newline as this prologue.
const std::string kPrologue = "/DeviceRGB cs\n";
// The stroke state and colours of a node made with the defaults.
const std::string kStroke = "1.000000 w 0 J 0 j 10.000000 M [] 0.000000 d ";
// Fill and stroke colours of a node left at its defaults: gray 0 for both, written as g then G.
const std::string kBlack = "0.000000 g 0.000000 G ";
// The text-state operators a text object writes before its Tf line, all at their defaults; Tw
// stays 0 whatever word spacing the strings carry.
const std::string kTextState = "0.000000 Tc 0.000000 Tw 100.000000 Tz 0.000000 TL 0 Tr 0.000000 Ts ";

// Hands a hand-built root to a fresh display tree, writes it without a page context and drops the
// tree again. The checks are EXPECT rather than ASSERT because gtest's fatal assertions can only
// be used in functions that return void.
std::string writeRoot(Gf_Node* root) {
    Gf_DisplayTree* tree = nullptr;
    EXPECT_EQ(gf_NewDisplayTree(&tree), nullptr);
    tree->root = root;
    std::string out;
    EXPECT_EQ(pdf_WriteContents(out, tree), nullptr);
    gf_DropDisplayTree(tree);
    return out;
}

// printf's text in the C locale.
std::string cText(const char* format, double v) {
    // The current LC_NUMERIC name is copied into a std::string first, because the pointer
    // setlocale returns may be overwritten by the next setlocale call. The old locale is restored
    // after formatting.
    std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "C");
    char buf[512];
    std::snprintf(buf, sizeof buf, format, v);
    std::setlocale(LC_NUMERIC, saved.c_str());
    return buf;
}

// Returns the child with its own type so that calls can nest. For example, add(add(root, a), b)
// puts b inside a and a inside root.
template <class T>
T* add(Gf_Node* parent, T* child) {
    Gf_Node::appendChild(parent, child);
    return child;
}

// A two-point path from (0,0) to (10,0), written as the `path` text at the top of pinnedCases().
Gf_PathNode* line(Gf_Node* parent) {
    auto* p = add(parent, new Gf_PathNode());
    p->moveTo(0, 0);
    p->lineTo(10, 0);
    return p;
}

// A hand-built tree and the exact text expected for it. The tree comes from a function, so every
// call to pinnedCases() yields fresh nodes. The locale test relies on this, because each
// writeRoot() drops the nodes it is given.
struct Pinned {
    const char* name;
    std::function<Gf_Node*()> build;
    std::string expected;
};

// In every case the root group appears as the outer "q \n … Q \n" after the prologue, and each
// path node writes its stroke state and both colours before its segments.
std::vector<Pinned> pinnedCases() {
    const std::string path = "0.000000 0.000000 m \n10.000000 0.000000 l \n";
    return {
        {"empty tree", [] { return new Gf_GroupNode(); }, kPrologue + "q \nQ \n"},
        {"nested groups with cm",
         [] {
             // The transform node writes its cm inside the root's q and adds no q/Q pair of its
             // own. That is why the expectation has three Q: one for the root and one for each of
             // the two nested groups.
             auto* root = new Gf_GroupNode();
             auto* cm = add(root, new Gf_TransformNode());
             cm->matrix = Gf_Matrix(2, 0, 0, 2, 10, -20.5);
             // The inner group is added inside the outer one, and both come after the transform.
             add(add(root, new Gf_GroupNode()), new Gf_GroupNode());
             return root;
         },
         kPrologue + "q \n2.000000 0.000000 0.000000 2.000000 10.000000 -20.500000 cm \nq \nq \nQ \nQ \nQ \n"},
        {"clip with n",
         [] {
             auto* root = new Gf_GroupNode();
             auto* p = line(root);
             // With no paint and the clip flag set, the path ends in "W \nn \n". The stroke state
             // and colours are still written first.
             p->setPaintMode(Gf_PathNode::NoPaint);
             p->clip = 1;
             return root;
         },
         kPrologue + "q \n" + kStroke + kBlack + path + "W \nn \n" + "Q \n"},
        {"even-odd clip",
         [] {
             auto* root = new Gf_GroupNode();
             auto* p = line(root);
             p->setPaintMode(Gf_PathNode::EvenOddFill);
             p->clip = 1;
             // Even-odd painting together with the even-odd clip flag turns the ending into "W*
             // \nf* \n".
             p->clipEvenOdd = 1;
             return root;
         },
         kPrologue + "q \n" + kStroke + kBlack + path + "W* \nf* \n" + "Q \n"},
        {"RGB fill with exact integers",
         [] {
             auto* root = new Gf_GroupNode();
             auto* p = line(root);
             p->setPaintMode(Gf_PathNode::Fill);
             // An RGB fill replaces the gray fill with rg. Whole-number components are written
             // without decimals and 0.5 with six, giving "0.500000 0 1  rg". The stroke keeps its
             // default "0.000000 G".
             p->fillMaterial.colorSpace = gDeviceRGB;
             p->fillMaterial.values[0] = 0.5;
             p->fillMaterial.values[1] = 0;
             p->fillMaterial.values[2] = 1;
             return root;
         },
         kPrologue + "q \n" + kStroke + "0.500000 0 1  rg 0.000000 G " + path + "f \n" + "Q \n"},
        {"patterns without a colour-space name, stroke dashed",
         [] {
             auto* root = new Gf_GroupNode();
             auto* p = line(root);
             p->setPaintMode(Gf_PathNode::FillStroke);
             // Both materials become patterns: P0 for the fill and P1 for the stroke. With no
             // colour-space name, each is written after "/Pattern cs" or "/Pattern CS".
             for (Pdf_Material* m : {&p->fillMaterial, &p->strokeMaterial}) {
                 m->kind = Pdf_Material::Pattern;
                 m->setPatternName(m == &p->fillMaterial ? "P0" : "P1");
             }
             const double dash[2] = {3, 1.5};
             // The dash array {3, 1.5} with phase 0.25 is written as "[3.000000 1.500000 ]
             // 0.250000 d". A line width of 2 and a cap of 1 give "2.000000 w 1 J", and FillStroke
             // ends the path with B.
             p->stroke.dash.set(dash, 2, 0.25);
             p->stroke.lineWidth = 2;
             p->stroke.lineCap = 1;
             return root;
         },
         kPrologue + "q \n2.000000 w 1 J 0 j 10.000000 M [3.000000 1.500000 ] 0.250000 d " +
             "/Pattern cs /P0 scn /Pattern CS /P1 SCN " + path + "B \n" + "Q \n"},
        {"values that are not opcodes are skipped alone",
         [] {
             auto* root = new Gf_GroupNode();
             auto* p = add(root, new Gf_PathNode());
             p->path = {7, 0, 1, 1, 9, 3, 2};  // 7 skipped, 0 1 1 is a moveto, 9 skipped, 3 closes, 2 cut short
             // Only "1.000000 1.000000 m" and "h" reach the text; the other values in the path
             // leave nothing behind.
             p->setPaintMode(Gf_PathNode::Stroke);
             return root;
         },
         kPrologue + "q \n" + kStroke + kBlack + "1.000000 1.000000 m \nh \nS \n" + "Q \n"},
        {"no fixed line buffer",
         [] {
             auto* root = new Gf_GroupNode();
             // Printed with %f, 1e300 takes over three hundred digits. The expected text is made
             // by cText at run time, so it matches however the C library prints the number.
             add(root, new Gf_TransformNode())->matrix = Gf_Matrix(1e300, 0, 0, 1, 0, 0);
             return root;
         },
         kPrologue + "q \n" + cText("%f", 1e300) + " 0.000000 0.000000 1.000000 0.000000 0.000000 cm \nQ \n"},
        {"text string with one- and two-byte codes",
         [] {
             auto* root = new Gf_GroupNode();
             // A text node writes BT, the stroke state, colours and text state, then Tf on its own
             // line. Each string follows as its Tm and a TJ array, and ET and the root's Q close
             // the text.
             auto* bt = add(root, new Gf_TextNode());
             auto* s = add(bt, new Gf_TextString());
             s->text.setFontName("F1");
             s->text.fontSize = 12;
             s->text.wordSpacing = 4;  // carried by the entries, never by Tw
             // The last argument sets how many bytes the code is written with. For example, 0x0041
             // with 2 becomes <0041> and 0x20 with 1 becomes <20>. The entry between them, with
             // -250, is written as the number -250.00000, which has five decimals.
             s->addGlyph(0, 65, 0, 0x0041, 2);
             s->addGlyph(1, 0, -250);
             s->addGlyph(0, 3, 0, 0x20, 1);
             s->textMatrix = Gf_Matrix(1, 0, 0, 1, 72, 700.125);
             return root;
         },
         kPrologue + "q \nBT\n" + kStroke + kBlack + kTextState + "/F1 12.000000 Tf\n" +
             "1.000000 0.000000 0.000000 1.000000 72.000000 700.125000 Tm [<0041>-250.00000 <20>] TJ\nET\nQ \n"},
        {"drawing marked without a group of its own, states set before a node's own",
         [] {
             auto* root = new Gf_GroupNode();
             auto* layer = add(root, new Gf_GroupNode());
             // A group marked with optional content writes "/OC /L1 BDC" before its children and
             // EMC after them. It adds no q/Q of its own, so the root's q is the only one.
             layer->optionalContent = Pdf_ResourceR(new Pdf_Properties());
             layer->optionalContentName = "L1";
             layer->marked = 1;
             auto* p = line(layer);
             p->setPaintMode(Gf_PathNode::Stroke);
             p->extGState = Pdf_ResourceR(new Pdf_ExtGState());
             p->extGStateName = "B";
             // The states in the earlier chain are written before the node's own state, so "/A gs"
             // comes before "/B gs", and both come before the stroke state.
             p->earlierExtGStates = std::make_shared<Pdf_ExtGStateChain>(
                 Pdf_ExtGStateChain{{Pdf_ResourceR(new Pdf_ExtGState()), "A"}});
             return root;
         },
         kPrologue + "q \n/OC /L1 BDC\n/A gs\n/B gs\n" + kStroke + kBlack + path + "S \nEMC\nQ \n"},
        {"a soft mask writes nothing, names are escaped",
         [] {
             auto* root = new Gf_GroupNode();
             // The soft-mask node and the group under it write nothing at all.
             add(add(root, new Gf_SMaskNode()), new Gf_GroupNode());
             auto* sh = add(root, new Gf_ShadeNode(Pdf_ResourceR()));
             // The writer escapes the space, the parentheses and the # in the name, each as #
             // followed by two hex digits, as PDF name syntax requires.
             sh->name = "Sh (1)#";
             return root;
         },
         kPrologue + "q \n/Sh#20#281#29#23 sh\nQ \n"},
    };
}

// Colour spaces are initialised before each test, ahead of the cases that use gDeviceRGB and the
// interpreter.
class ContentWriter : public ::testing::Test {
protected:
    void SetUp() override { pdf_InitColorSpaces(); }
};

TEST_F(ContentWriter, WritesTheTextsOfTreesBuiltByHand) {
    // Each case is built and written on its own, and its name tags any mismatch.
    for (const Pinned& c : pinnedCases()) EXPECT_EQ(writeRoot(c.build()), c.expected) << c.name;
}

TEST_F(ContentWriter, WritesTheSameBytesUnderADecimalCommaLocale) {
    // The helper switches the process to a decimal-comma locale. It returns false, and the test is
    // skipped, when no such locale exists.
    if (!testlocale::useDecimalComma()) GTEST_SKIP() << "no decimal-comma locale available";
    char probe[16];
    // Formatted while the comma locale is active, to show that the texts below were written under
    // it.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    std::vector<std::string> got;
    // All the trees are written under the comma locale. The writer's numbers must still use a dot.
    for (const Pinned& c : pinnedCases()) got.push_back(writeRoot(c.build()));
    // The locale is reset before any assertion, so a failing ASSERT does not leave the comma
    // locale in place for later tests.
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(std::string(probe), "0,5");
    // The cases are built again for their names and expectations, since the nodes of the first set
    // were dropped after writing.
    const std::vector<Pinned> cases = pinnedCases();
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(got[i], cases[i].expected) << cases[i].name;
}

// ---- trees the interpreter builds ----------------------------------------------------------------------

// Interprets content on a page with resources, writes the tree with the page's context, reads
// the text back and writes that tree again: the second text must be the first one inside one
// more group.
struct Written {
    // The run keeps the page loaded; both texts are written against that page and read back over
    // its file and Resources.
    PageRun run;
    // first is the text written from the interpreter's tree, and second is the text written from
    // the tree read back from first.
    std::string first, second;

    // Failures are recorded with ADD_FAILURE and make() returns false rather than aborting, so a
    // loop over cases can go on to the next one.
    bool make(const std::string& content, const std::string& resources,
              const std::function<void(minipdf::Builder&)>& more = {}) {
        if (!run.run(content, resources, more)) {
            ADD_FAILURE() << "interpretation: " << run.message;
            return false;
        }
        Pdf_Page* page = run.m.doc.getPage(0);
        // One context serves both writes. The test at
        // AFontOnlyAnExtGStateNamesIsAddedToThePageFonts shows that writing with it can add
        // entries to the page's Font resources.
        Pdf_PageWriteContext context(page);
        if (Gf_Error* e = pdf_WriteContents(first, run.tree, &context)) {
            ADD_FAILURE() << "write: " << e->message;
            return false;
        }
        // A separate interpreter reads first back over the same page, so every resource name
        // written in first resolves as it did in the original run.
        Pdf_CSInterpreter again(0);
        if (Gf_Error* e = run.runWith(again, first)) {
            ADD_FAILURE() << "reading back: " << e->message << "\n" << first;
            return false;
        }
        EXPECT_EQ(pdf_WriteContents(second, again.tree, &context), nullptr);
        return true;
    }

    // The read-back tree holds the first text's root group inside its own root. The second text is
    // therefore first with "q \n" after the prologue line and "Q \n" at the end. For example,
    // "/DeviceRGB cs\nq \nQ \n" becomes "/DeviceRGB cs\nq \nq \nQ \nQ \n". If first has no
    // newline, npos + 1 wraps to 0 and the q goes at the very start.
    std::string wrapped() const {
        const size_t at = first.find('\n') + 1;
        return first.substr(0, at) + "q \n" + first.substr(at) + "Q \n";
    }
};

// Each string in present must occur in the first text, and none of those in absent may occur
// there.
struct Mended {
    const char* name;
    std::string content;
    std::string resources;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

void objects(minipdf::Builder& b) {
    // 10, 11: simple fonts (11 maps two codes to one glyph); 12: an ExtGState whose font is 11;
    // 13: an opacity state; 14: an optional-content group; 15: an uncoloured tiling pattern;
    // 16: a shading pattern; 17: a line width only; 18: opacity back to 1; 19: a soft mask drawn
    // by 20. The catalog turns the group off.
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [14 0 R] /D << /OFF [14 0 R] >> >> >>");
    b.obj(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.obj(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding << /Differences [65 /A 66 /A] >> >>");
    // The font array gives object 11 at size 9. Tests expect "9.000000 Tf" under some name that
    // the page's Font resources give to object 11.
    b.obj(12, "<< /Type /ExtGState /Font [11 0 R 9] >>");
    b.obj(13, "<< /Type /ExtGState /CA 0.5 /ca 0.5 >>");
    b.obj(14, "<< /Type /OCG /Name (Layer) >>");
    b.stream(15, "0 0 5 5 re f", "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                                  "/Resources << >>");
    b.obj(16, "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] "
              "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>");
    b.obj(17, "<< /Type /ExtGState /LW 2 >>");
    b.obj(18, "<< /Type /ExtGState /CA 1 /ca 1 >>");
    b.obj(19, "<< /Type /ExtGState /SMask << /S /Luminosity /G 20 0 R >> >>");
    b.stream(20, "0.5 g 0 0 10 10 re f", "/Type /XObject /Subtype /Form /BBox [0 0 10 10]");
}

// ExtGState 13 is listed twice, under A and under B. L1 is both a Properties key and a ColorSpace
// key, which are separate name spaces.
const std::string kResources =
    "<< /Font << /F1 10 0 R /F2 11 0 R >> /ExtGState << /GF 12 0 R /A 13 0 R /B 13 0 R /W 17 0 R /O 18 0 R /S 19 0 R >> "
    "/Properties << /L1 14 0 R >> /Pattern << /P2 15 0 R /Sh 16 0 R >> "
    "/ColorSpace << /CS0 [/Indexed /DeviceRGB 2 <000000ff000000ff00>] /L0 [/Lab << /WhitePoint [0.95 1 1.09] >>] "
    "/L1 [/Lab << /WhitePoint [0.95 1 1.09] /Range [-128 127 -28 72] >>] /CSp [/Pattern /DeviceRGB] /CSg [/Pattern /DeviceGray] >> >>";

std::vector<Mended> mendedCases() {
    // A 2 by 1 image with 8-bit RGB samples: six bytes between ID and EI.
    const std::string rgbImage = "BI /W 2 /H 1 /BPC 8 /CS /RGB ID \xff\x01\x02\x03\xfe\x05 EI";
    // The expectations show inline images written with one entry per line. A /D decode array is
    // added when none is given, [0 255] for the 8-bit Indexed space. The samples follow ID on
    // their own line, then EI.
    return {
        {"inline image keeps its colour space", "q 10 0 0 10 0 0 cm " + rgbImage + " Q", kResources,
         {"BI\n/W 2\n/H 1\n/BPC 8\n/CS /RGB\n/D [ 0.000000 1.000000 0.000000 1.000000 0.000000 1.000000 ]\nID\n"
          "\xff\x01\x02\x03\xfe\x05\nEI\n"},
         {}},
        {"inline image in a named Indexed space", "BI /W 3 /H 1 /BPC 8 /CS /CS0 ID \x01\x02\x01 EI", kResources,
         {"/CS /CS0\n/D [0.000000 255.000000]\nID\n\x01\x02\x01\nEI\n"},
         {}},
        {"inline images keep their colour keys as given", "BI /W 3 /H 1 /BPC 8 /CS /CS0 /D [2 0] /Mask [0 0] ID \x01\x02\x01 EI "
         "BI /W 4 /H 1 /BPC 2 /CS /G /Mask [1 2] ID \x1b EI", kResources,
         {"/CS /CS0\n/D [2.000000 0.000000]\n/Mask [ 0 0 ]\nID\n", "/CS /G\n/D [ 0.000000 1.000000 ]\n/Mask [ 1 2 ]\nID\n"},
         {}},
        {"inline image that says both ImageMask and ColorSpace", "BI /W 8 /H 1 /BPC 1 /CS /G /IM true ID \x0f EI",
         kResources,
         {"/CS /G\n/D [ 0.000000 1.000000 ]\n/IM true\nID\n\x0f\nEI\n"},
         {}},
        {"named Indexed colour writes its index", "/CS0 cs 2 sc 0 0 10 10 re f", kResources, {"/CS0 cs 2 sc "}, {}},
        {"Lab colour as L*, a*, b*", "/L0 cs 50 10 -20 sc 0 0 10 10 re f", kResources,
         {"/L0 cs 50.000000 10.000000 -20.000000 sc "},
         {}},
        {"Lab colour of a space with its own ranges", "/L1 cs 50 -100 60 sc 0 0 10 10 re f", kResources,
         {"/L1 cs 50.000000 -100.000000 60.000000 sc "},
         {}},
        {"shading pattern, fill and stroke", "/Pattern cs /Sh scn /Pattern CS /Sh SCN 0 0 10 10 re B", kResources,
         {"/Pattern cs /Sh scn /Pattern CS /Sh SCN "},
         {}},
        {"uncoloured pattern with its components", "/CSp cs 0.5 0.25 1 /P2 scn /CSg CS 0.75 /P2 SCN 0 0 10 10 re B",
         kResources,
         {"/CSp cs 0.500000 0.250000 1.000000 /P2 scn /CSg CS 0.750000 /P2 SCN "},
         {}},
        {"Pattern space without a pattern", "/Pattern cs 0 0 10 10 re f", kResources, {"/Pattern cs 0.000000 G "},
         {"scn"}},
        {"word spacing only through the entries", "BT /F1 12 Tf 3 Tw (a b) Tj ET", kResources,
         {"0.000000 Tw ", "[<61><20>-250.00000 <62>] TJ"},
         {"3.000000 Tw"}},
        {"dash pattern and even-odd clip", "[3 2] 1 d 0 0 10 10 re W* n 0 0 m 10 0 l S", kResources,
         {"[3.000000 2.000000 ] 1.000000 d ", "W* \nn \n"},
         {}},
        {"s, b and b* add no close", "0 0 m 10 0 l 10 10 l s 0 0 m 5 5 l b 0 0 m 1 1 l h b*", kResources,
         {"10.000000 10.000000 l \ns \n", "5.000000 5.000000 l \nb \n", "1.000000 1.000000 l \nh \nb* \n"},
         {}},
        {"rectangles are written as re at the size given, thin ones too",
         "0 0 200 0.06 re 5 5 m h 0 0 0.3 -1 re f 0 0 m 1 1 l 2 2 0.1 0.1 re f", kResources,
         {"0.000000 0.000000 200.000000 0.060000 re \n5.000000 5.000000 m \nh \n"
          "0.000000 0.000000 0.300000 -1.000000 re \nf \n",
          "1.000000 1.000000 l \n2.000000 2.000000 m \n2.100000 2.000000 l \n"},
         {"0.65"}},
        {"codes that share a glyph keep their codes", "BT /F2 10 Tf (AB) Tj ET", kResources, {"[<41><42>] TJ"}, {}},
        {"optional content around its group", "/OC /L1 BDC q 0 0 10 10 re f Q EMC", kResources,
         {"/OC /L1 BDC\nq \n", "Q \nEMC\n"},
         {}},
        {"optional content outside any group", "/OC /L1 BDC 0 0 10 10 re f EMC 0 0 5 5 re f", kResources,
         {"q \n/OC /L1 BDC\n1.000000 w ", "re \nf \nEMC\n1.000000 w "},
         {"/OC /L1 BDC\nq "}},
        {"marked content never closed, or closed at another q level",
         "EMC q /OC /L1 BDC 0 0 10 10 re f Q 0 0 5 5 re f", kResources,
         {"q \nq \n/OC /L1 BDC\n", "f \nEMC\nQ \n/OC /L1 BDC\n", "f \nEMC\nQ \n"},
         {}},
        {"a nested gs keeps the outer state's entries", "q /A gs q /W gs 0 0 10 10 re f Q Q", kResources,
         {"/A gs\n/W gs\n2.000000 w "},
         {}},
        {"a gs that gives every entry again is written alone", "q /A gs q /O gs 0 0 10 10 re f Q Q", kResources,
         {"/O gs\n"},
         {"/A gs"}},
        {"a soft mask is set once for the drawing under it",
         "/S gs 0 0 10 10 re f 0 0 5 5 re f /W gs 0 0 2 2 re f q 0 0 1 1 re f Q 0 0 3 3 re f", kResources,
         {"q \n/S gs\n1.000000 w ", "re \nf \n1.000000 w ", "re \nf \n/W gs\n2.000000 w ", "q \n2.000000 w ",
          "Q \n2.000000 w "},
         {"/S gs\n/S gs", "/S gs\n/W gs"}},
        {"gs writes the name it was given", "/A gs 0 0 m 1 1 l S /B gs 0 0 m 2 2 l S", kResources,
         {"/A gs\n", "/B gs\n"},
         {}},
        {"a font set by gs is written by its resource name", "BT /F1 10 Tf /GF gs (x) Tj ET", kResources,
         {"/F2 9.000000 Tf\n"},
         {"/F1 10"}},
    };
}

TEST_F(ContentWriter, TreesOfTheInterpreterReadBackAsWritten) {
    // SCOPED_TRACE tags each failure with the case name. A case whose make() failed has already
    // been reported and is skipped.
    for (const Mended& c : mendedCases()) {
        SCOPED_TRACE(c.name);
        Written w;
        if (!w.make(c.content, c.resources, objects)) continue;
        for (const std::string& s : c.present) EXPECT_NE(w.first.find(s), std::string::npos) << s << "\n" << w.first;
        for (const std::string& s : c.absent) EXPECT_EQ(w.first.find(s), std::string::npos) << s << "\n" << w.first;
        EXPECT_EQ(w.second, w.wrapped());
    }
}

// The mask bytes reach the written text as given, but the image's samples hold each byte with
// every bit inverted. For example, 0x0f becomes 0xf0 and 0x81 becomes 0x7e. The fill colour 0 1 0
// is still written as rg.
TEST_F(ContentWriter, ImageMaskBytesAreWrittenAsGivenAndTheImageKeepsItsOwn) {
    Written w;
    ASSERT_TRUE(w.make("0 1 0 rg BI /W 8 /H 2 /IM true ID \x0f\x81 EI", kResources, objects));
    EXPECT_NE(w.first.find("/D [ 0.000000 1.000000 ]\n/IM true\nID\n\x0f\x81\nEI\n"), std::string::npos) << w.first;
    EXPECT_NE(w.first.find("0 1 0  rg "), std::string::npos) << w.first;
    // The first image node in the tree, viewed as the PDF image it carries.
    auto* img = w.run.nth<Gf_ImageNode>(Gf_Node::Image)->image.cast<Pdf_Image>();
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(img->samples->base), 2), "\xf0\x7e");
    EXPECT_EQ(w.second, w.wrapped());
}

TEST_F(ContentWriter, AFontOnlyAnExtGStateNamesIsAddedToThePageFonts) {
    Written w;
    // The page's Font resources lack the ExtGState's font, and an earlier Tf named another.
    ASSERT_TRUE(w.make("BT /F1 10 Tf /GF gs (x) Tj ET", "<< /Font << /F1 10 0 R >> /ExtGState << /GF 12 0 R >> >>",
                       objects));
    Pdf_Page* page = w.run.m.doc.getPage(0);
    Gf_ObjectR fonts = page->file->resolve(page->file->resolve(page->pageDict.getItem("Resources")).getItem("Font"));
    // The writer added one entry beside F1, for the font that only the ExtGState named.
    ASSERT_EQ(fonts.dictSize(), 2);
    // Dictionary order is not relied on: the new name is whichever key is not F1.
    const std::string fresh = fonts.keyAt(0).toName() == std::string("F1") ? fonts.keyAt(1).toName()
                                                                            : fonts.keyAt(0).toName();
    // The added name is 12 characters long and maps to object 11; the Tf in the written text uses
    // it with the ExtGState's size 9.
    EXPECT_EQ(fresh.size(), 12u);
    EXPECT_EQ(fonts.getItem(fresh.c_str()).toObjNum(), 11);
    EXPECT_NE(w.first.find("/" + fresh + " 9.000000 Tf\n"), std::string::npos) << w.first;
    EXPECT_EQ(w.second, w.wrapped());
}

TEST_F(ContentWriter, AFontFromAnExtGStateTakesThePlaceOfFontResourcesThatAreNoDictionary) {
    // The page reads such an entry as no fonts at all: the font goes into a new dictionary in
    // its place, and an object the entry named is left as it was.
    for (const char* fonts : {"5", "[10 0 R]", "/F1", "21 0 R"}) {
        SCOPED_TRACE(fonts);
        Written w;
        ASSERT_TRUE(w.make("BT /GF gs (x) Tj ET", std::string("<< /Font ") + fonts + " /ExtGState << /GF 12 0 R >> >>",
                           [](minipdf::Builder& b) {
                               objects(b);
                               // Object 21 is the array that the last Font entry refers to.
                               b.obj(21, "[10 0 R]");
                           }));
        Pdf_Page* page = w.run.m.doc.getPage(0);
        Gf_ObjectR res = page->file->resolve(page->pageDict.getItem("Resources"));
        Gf_ObjectR entry = res.getItem("Font");
        // After writing, the Font entry is a direct dictionary whose only entry refers to object
        // 11.
        ASSERT_TRUE(entry.isType(GF_DICT));
        ASSERT_EQ(entry.dictSize(), 1);
        EXPECT_EQ(entry.valueAt(0).toObjNum(), 11);
        EXPECT_NE(w.first.find(std::string("/") + entry.keyAt(0).toName() + " 9.000000 Tf\n"), std::string::npos)
            << w.first;
        EXPECT_EQ(w.second, w.wrapped());
        // The array object that the old entry referred to still resolves to an array.
        EXPECT_TRUE(page->file->resolve(Gf_ObjectR::newIndirect(21, 0)).isType(GF_ARRAY));
    }
}

// ---- saving ---------------------------------------------------------------------------------------------

struct SavedPage {
    std::string path;
    doctest::MemDoc again;
};

TEST_F(ContentWriter, ModifiedPagesAreSavedAsTheirWrittenTree) {
    PageRun r;
    ASSERT_TRUE(r.run("q 1 0 0 rg 0 0 10 10 re f Q BT /F1 10 Tf 5 5 Td (Hi) Tj ET", kResources, objects)) << r.message;
    // The shape reads "group(…)". Cutting off the first 6 characters, "group(", and the last ")"
    // leaves the root's children for the comparison after saving.
    const std::string before = r.shape();
    Pdf_Page* page = r.m.doc.getPage(0);
    // The tree is loaded here, so the save writes this tree back as the page's content.
    ASSERT_EQ(page->loadContents(), nullptr);
    page->modified = true;
    const std::string path = testpaths::tempDir() + "/saved.pdf";
    // On failure, the library's last error explains why.
    ASSERT_EQ(r.m.doc.save(path.c_str(), 0), nullptr) << gf_GetError()->message;

    doctest::MemDoc again;
    ASSERT_EQ(again.load(testpaths::readFile(path)), nullptr);
    ASSERT_EQ(again.doc.getPageCount(), 1);
    Pdf_Page* p2 = again.doc.getPage(0);
    Gf_ObjectR contents = p2->pageDict.getItem("Contents");
    ASSERT_TRUE(contents.isType(GF_INDIRECT));
    Gf_ObjectR dict = p2->file->resolve(contents);
    // The saved content is a separate object compressed with FlateDecode.
    EXPECT_STREQ(p2->file->resolve(dict.getItem("Filter")).toName(), "FlateDecode");
    Gf_DisplayTree* tree = nullptr;
    ASSERT_EQ(p2->runContents(&tree), nullptr);
    // The saved content is the old one inside one more group.
    EXPECT_EQ(treeShape(tree), "group(group(" + before.substr(6, before.size() - 7) + "))");
    gf_DropDisplayTree(tree);
}

TEST_F(ContentWriter, APageMarkedModifiedIsReadFirstAndKeptWhenItDoesNotRead) {
    PageRun r;
    ASSERT_TRUE(r.run("0 0 10 10 re f", kResources, objects));
    Pdf_Page* page = r.m.doc.getPage(0);
    // The page has no tree yet, so saveContents has to read the content before it can write it.
    page->modified = true;  // no tree yet
    ASSERT_EQ(page->tree, nullptr);
    // The save succeeds, clears the flag and points Contents at a new object instead of object 4.
    EXPECT_EQ(page->saveContents(), nullptr);
    EXPECT_FALSE(page->modified);
    EXPECT_NE(page->pageDict.getItem("Contents").toObjNum(), 4);

    // Content that stops, and content that leaves a piece out (an XObject that is not there, an
    // image that does not load): writing the tree would lose what it does not hold.
    for (const char* content : {"0 0 10 10 re f Q", "0 0 10 10 re f /Nope Do", "/Broken Do 0 0 10 10 re f"}) {
        SCOPED_TRACE(content);
        PageRun bad;
        // The result of run() is not checked, since these contents may stop with an error.
        bad.run(content, "<< /XObject << /Broken 30 0 R >> >>", [&](minipdf::Builder& b) {
            objects(b);
            b.stream(30, "xyz", "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                "/BitsPerComponent 8 /Filter /FooDecode");
        });
        Pdf_Page* badPage = bad.m.doc.getPage(0);
        EXPECT_NE(badPage->loadContents(), nullptr);
        badPage->modified = true;
        // Saving still succeeds and clears the flag, but Contents stays object 4, so the old
        // content is kept whole.
        EXPECT_EQ(badPage->saveContents(), nullptr);
        EXPECT_FALSE(badPage->modified);
        EXPECT_EQ(badPage->pageDict.getItem("Contents").toObjNum(), 4);
    }
}

TEST_F(ContentWriter, AFailedWriteFailsTheSaveAndLeavesTheOldFile) {
    PageRun r;
    ASSERT_TRUE(r.run("BT /GF gs (x) Tj ET", kResources, objects)) << r.message;
    Pdf_Page* page = r.m.doc.getPage(0);
    ASSERT_EQ(page->loadContents(), nullptr);
    // The ExtGState that named the font is gone from the Resources: the font has no name.
    Gf_ObjectR fonts = Gf_ObjectR::newDict(1);
    ASSERT_EQ(fonts.putItem("F1", Gf_ObjectR::newIndirect(10, 0)), nullptr);
    Gf_ObjectR fresh = Gf_ObjectR::newDict(1);
    ASSERT_EQ(fresh.putItem("Font", fonts), nullptr);
    ASSERT_EQ(page->pageDict.putItem("Resources", fresh), nullptr);
    page->modified = true;
    const std::string path = testpaths::tempDir() + "/old.pdf";
    // The target file holds known text beforehand, so the failed save can be shown to leave it
    // untouched.
    testpaths::writeFile(path, "old");
    Gf_Error* e = r.m.doc.save(path.c_str(), 0);
    ASSERT_NE(e, nullptr);
    // The error message mentions the font that could not be named.
    EXPECT_NE(std::string(e->message).find("font"), std::string::npos) << e->message;
    EXPECT_EQ(testpaths::readFile(path), "old");
}

}  // namespace
