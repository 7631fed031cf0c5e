// Forms, soft masks and tiling patterns run by the interpreter: their content nests in the tree,
// and content that reaches itself again stops with an error instead of exhausting the stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "paths.h"
#include "resources/pattern.h"
#include "resources/properties.h"
#include "resources/type3.h"

using contenttest::PageRun;

namespace {

// Builds the dictionary entries of a form XObject with a 100 × 100 BBox; callers append matrix,
// resources or OC entries through extra.
std::string form(const std::string& extra = "") { return "/Type /XObject /Subtype /Form /BBox [0 0 100 100] " + extra; }

TEST(ContentForms, FormsNestWithTheirMatrixAndResources) {
    const std::string res = "<< /XObject << /Fm1 10 0 R >> >>";
    auto more = [](minipdf::Builder& b) {
        // Form 10 scales by 2 and moves by 5. Its q/Q path forms its own group, and then it draws
        // the Inner form through its own Resources.
        b.stream(10, "q 0 0 m 1 1 l S Q /Inner Do", form("/Matrix [2 0 0 2 5 5] /Resources << /XObject << /Inner 11 0 R >> >>"));
        b.stream(11, "0 0 10 10 re f", form());
    };
    PageRun r;
    ASSERT_TRUE(r.run("/Fm1 Do 0 0 m 1 1 l S", res, more)) << r.message;
    EXPECT_EQ(r.shape(), "group(xobject(group(group(path) xobject(group(path)))) path)");
    auto* outer = r.nth<Gf_XObjectNode>(Gf_Node::XObject, 0);
    EXPECT_EQ(outer->name, "Fm1");
    EXPECT_EQ(outer->matrix.a, 2);
    EXPECT_EQ(outer->matrix.e, 5);
    EXPECT_EQ(r.nth<Gf_XObjectNode>(Gf_Node::XObject, 1)->name, "Inner");
    // The form's square under its matrix.
    Gf_Rect b = r.tree->root->firstChild->bounds(Gf_Matrix());
    EXPECT_DOUBLE_EQ(b.x1, 25);
    EXPECT_DOUBLE_EQ(b.y1, 25);
}

TEST(ContentForms, AFormOrImageCarriesTheLayerItsOCNames) {
    const std::string res = "<< /XObject << /Fm 10 0 R /Im 11 0 R /Bare 12 0 R >> >>";
    auto more = [](minipdf::Builder& b) {
        // The catalog lists OCG 13 and turns it off in the default configuration, so anything
        // depending on it is not viewed.
        b.obj(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [13 0 R] /D << /OFF [13 0 R] >> >> >>");
        b.stream(10, "0 0 10 10 re f", form("/OC << /Type /OCMD /OCGs 13 0 R /P /AllOn >>"));
        b.stream(11, std::string("\x80", 1),
                 "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                 "/OC 13 0 R");
        b.stream(12, "0 0 10 10 re f", form("/OC 14 0 R"));
        b.obj(13, "<< /Type /OCG /Name (Off) >>");
        b.obj(14, "<< /Type /Unknown >>");
    };
    PageRun r;
    ASSERT_TRUE(r.run("/Fm Do /Im Do /Bare Do", res, more)) << r.message;
    EXPECT_EQ(r.shape(), "group(xobject(group(path)) xobject(image) xobject(group(path)))");
    auto* fm = r.nth<Gf_XObjectNode>(Gf_Node::XObject, 0);
    ASSERT_TRUE(fm->optionalContent);
    // An OCMD written inline in the form dictionary is named "inline". With /P /AllOn over the OCG
    // that is off, it is not viewed.
    EXPECT_EQ(fm->optionalContentName, "inline");
    EXPECT_FALSE(fm->optionalContent.cast<Pdf_Properties>()->view);
    auto* im = r.nth<Gf_XObjectNode>(Gf_Node::XObject, 1);
    ASSERT_TRUE(im->optionalContent);
    EXPECT_EQ(im->optionalContentName, "13 0 R");
    EXPECT_FALSE(im->optionalContent.cast<Pdf_Properties>()->view);
    // Properties that do not load hide nothing, as with BDC.
    EXPECT_FALSE(r.nth<Gf_XObjectNode>(Gf_Node::XObject, 2)->optionalContent);
    // Content under optional content is kept in the tree: no node is left out.
    EXPECT_EQ(r.tree->leftOut, 0);
}

TEST(ContentForms, SelfReachingFormsStop) {
    struct Case {
        const char* what;
        std::function<void(minipdf::Builder&)> objects;
        const char* message;
    } cases[] = {
        {"a form drawing itself",
         [](minipdf::Builder& b) { b.stream(10, "0 0 m 1 1 l S /Fm1 Do", form("/Resources << /XObject << /Fm1 10 0 R >> >>")); },
         "gstate overflow in content stream"},
        {"two forms drawing each other",
         [](minipdf::Builder& b) {
             b.stream(10, "/B Do", form("/Resources << /XObject << /B 11 0 R >> >>"));
             b.stream(11, "/A Do", form("/Resources << /XObject << /A 10 0 R >> >>"));
         },
         "gstate overflow in content stream"},
        {"a form inheriting the page's resources",
         [](minipdf::Builder& b) { b.stream(10, "/Fm1 Do", form()); },
         "gstate overflow in content stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageRun r;
        EXPECT_FALSE(r.run("/Fm1 Do", "<< /XObject << /Fm1 10 0 R >> >>", c.objects));
        EXPECT_EQ(r.message, c.message);
        // Over 100 nodes show that the nesting ran deep before the overflow stopped it, and that
        // the tree built so far is kept.
        EXPECT_GT(treeNodeCount(r.tree), 100);
    }
}

TEST(ContentForms, FanOutFormsGiveUp) {
    // Each level draws the next twice: 2^40 runs if nothing stopped them.
    auto more = [](minipdf::Builder& b) {
        for (int i = 0; i < 40; ++i)
            b.stream(10 + i, "/N Do /N Do", form("/Resources << /XObject << /N " + std::to_string(11 + i) + " 0 R >> >>"));
        b.stream(50, "0 0 m 1 1 l S", form());
    };
    PageRun r;
    EXPECT_FALSE(r.run("/N Do", "<< /XObject << /N 10 0 R >> >>", more));
    // The depth is only 40, so no gstate overflow occurs; the total amount of work stops the run
    // instead.
    EXPECT_EQ(r.message, "Syntax Error: content too complex");
}

TEST(ContentForms, SoftMasksRunNested) {
    const std::string res = "<< /ExtGState << /SM 20 0 R /Self 22 0 R >> >>";
    auto more = [](minipdf::Builder& b) {
        b.obj(20, "<< /SMask << /S /Alpha /G 21 0 R >> >>");
        // The group's matrix moves it by 3, 4; the test expects that move as the mask node's
        // matrix.
        b.stream(21, "0 0 5 5 re f", form("/Matrix [1 0 0 1 3 4] /Group << /S /Transparency >>"));
        // A mask whose own content sets the state that names it.
        b.obj(22, "<< /SMask << /S /Luminosity /G 23 0 R >> >>");
        b.stream(23, "/Self gs 0 0 1 1 re f", form("/Resources << /ExtGState << /Self 22 0 R >> >>"));
    };
    PageRun r;
    ASSERT_TRUE(r.run("q /SM gs 0 0 10 10 re f Q", res, more)) << r.message;
    // The mask's own content is the first path, and the page's rectangle is the second.
    EXPECT_EQ(r.shape(), "group(group(smask(group(path)) path))");
    auto* mask = r.nth<Gf_SMaskNode>(Gf_Node::SMask);
    EXPECT_EQ(mask->matrix.e, 3);
    EXPECT_EQ(mask->extGStateName, "SM");
    // Path index 1 is the page's rectangle, and it records the ExtGState name that set the mask.
    EXPECT_EQ(r.nth<Gf_PathNode>(Gf_Node::Path, 1)->extGStateName, "SM");

    PageRun self;
    // Mask 23 sets /Self again while the mask is being run, so the nesting never ends until the
    // gstate overflow.
    EXPECT_FALSE(self.run("/Self gs", res, more));
    EXPECT_EQ(self.message, "gstate overflow in content stream");
}

TEST(ContentForms, TilingPatternsPaintAndNeverPaintThemselves) {
    // UC is a Pattern space over DeviceRGB, so scn with UC takes three colour values before the
    // pattern name.
    const std::string res = "<< /Pattern << /P 10 0 R /U 11 0 R /Loop 12 0 R >> /ColorSpace << /UC [/Pattern /DeviceRGB] >> >>";
    auto more = [](minipdf::Builder& b) {
        const std::string entries = "/Type /Pattern /PatternType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 ";
        b.stream(10, "1 0 0 rg 0 0 5 5 re f", entries + "/PaintType 1 /Resources << >>");
        b.stream(11, "0 0 5 5 re f", entries + "/PaintType 2 /Resources << >>");
        b.stream(12, "/Pattern cs /Loop scn 0 0 5 5 re f",
                 entries + "/PaintType 1 /Resources << /Pattern << /Loop 12 0 R >> >>");
    };
    PageRun r;
    // The coloured pattern needs only its name; the uncoloured one is given 0.5 0.25 1 as its RGB
    // colour.
    ASSERT_TRUE(r.run("/Pattern cs /P scn 0 0 10 10 re f /UC cs 0.5 0.25 1 /U scn 0 0 10 10 re f", res, more))
        << r.message;
    const Pdf_Material& coloured = r.nth<Gf_PathNode>(Gf_Node::Path, 0)->fillMaterial;
    EXPECT_EQ(coloured.kind, Pdf_Material::Pattern);
    EXPECT_EQ(coloured.patternName, "P");
    auto* cell = coloured.pattern.cast<Pdf_Pattern>();
    ASSERT_NE(cell, nullptr);
    // The cell's content runs into its own tree, not into the page's tree.
    EXPECT_EQ(treeShape(cell->tree), "group(path)");
    const Pdf_Material& uncoloured = r.nth<Gf_PathNode>(Gf_Node::Path, 1)->fillMaterial;
    EXPECT_EQ(uncoloured.kind, Pdf_Material::Pattern);
    EXPECT_EQ(uncoloured.colorSpaceName, "UC");
    EXPECT_EQ(uncoloured.values[0], 0.5);
    EXPECT_EQ(uncoloured.values[2], 1);
    ASSERT_NE(uncoloured.pattern.cast<Pdf_Pattern>(), nullptr);
    EXPECT_TRUE(uncoloured.pattern.cast<Pdf_Pattern>()->uncoloured);

    // A cell that paints with itself finds no pattern while it is being loaded.
    PageRun loop;
    // Cell 12's content asks for /Loop while Loop itself is still being loaded. The lookup misses,
    // and the run fails with that message.
    EXPECT_FALSE(loop.run("/Pattern cs /Loop scn", res, more));
    EXPECT_EQ(loop.message, "Syntax Error: Missing pattern resource");
}

}  // namespace

namespace {

// The Type 3 fonts that the corpus's Type 3 files show (on the first page that shows one) have
// glyph trees that draw. In 165 a glyph paints with a pattern whose cell shows the font being
// loaded: that Tf is left out (with a warning), and the cell and the glyph draw the rest.
TEST(ContentForms, Type3GlyphTreesOfTheCorpus) {
    const char* const files[] = {"165-type3-contentstreamcycletype3insidetype3.pdf", "167-type3-issue12705.pdf",
                                 "168-type3-issue20319-2.pdf", "169-type3-pr4922.pdf", "171-type3-itu-t81.pdf",
                                 "173-type3-6-2-2-t04-fail-d.pdf", "174-type3-6-2-2-t02-fail-a.pdf"};
    // Warnings from every file are collected through the sink and inspected only after the loop;
    // the old sink is put back at the end.
    contenttest::warnings().clear();
    Gf_WarnSink old = gf_SetWarnSink(contenttest::collectWarning);
    int checked = 0;
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const std::string path = std::string(FOLIVANT_CORPUS_DIR) + "/" + name;
        // Files absent from the corpus are skipped, and the test skips itself when none are found.
        if (!std::ifstream(path)) continue;
        Pdf_Document doc;
        ASSERT_EQ(doc.load(path.c_str(), -1, ""), nullptr);
        std::set<Pdf_Type3Font*> fonts;
        // Pages are tried one at a time, at most 30, and the search stops at the first page whose
        // tree shows a Type 3 font.
        for (int i = 0; i < std::min(doc.getPageCount(), 30) && fonts.empty(); ++i) {
            Pdf_Page* page = doc.getPage(i);
            ASSERT_NE(page, nullptr);
            Gf_DisplayTree* tree = nullptr;
            EXPECT_EQ(page->runContents(&tree), nullptr) << gf_GetError()->message;
            // The tree is walked without recursion. Each popped node walks its chain of siblings
            // and pushes each sibling's first child; a null root leaves the loop at once.
            std::vector<Gf_Node*> work{tree ? tree->root : nullptr};
            while (!work.empty()) {
                Gf_Node* n = work.back();
                work.pop_back();
                for (; n; n = n->nextSibling) {
                    if (n->kind == Gf_Node::TextString)
                        if (auto* t3 = static_cast<Gf_TextString*>(n)->text.font.cast<Pdf_Type3Font>()) fonts.insert(t3);
                    work.push_back(n->firstChild);
                }
            }
            if (tree) gf_DropDisplayTree(tree);
        }
        EXPECT_FALSE(fonts.empty());
        for (Pdf_Type3Font* font : fonts) {
            long nodes = 0;
            // Empty glyph slots count 0, and each glyph tree's count drops its root, so a font
            // passes only when some glyph draws at least one node.
            for (Gf_DisplayTree* g : font->glyphs) nodes += g ? treeNodeCount(g) - 1 : 0;
            EXPECT_GT(nodes, 0) << font->baseFontName;
        }
        ++checked;
    }
    gf_SetWarnSink(old);
    if (checked == 0) GTEST_SKIP() << "no corpus";
    bool cycleCut = false, emptySlot = false;
    for (const std::string& w : contenttest::warnings()) {
        // "Missing font resource" is the warning left by the Tf that was cut from the cycle; "is
        // left empty" would mean a glyph slot got no tree.
        cycleCut = cycleCut || w == "Syntax Error: Missing font resource";
        emptySlot = emptySlot || w.find("is left empty") != std::string::npos;
    }
    EXPECT_TRUE(cycleCut);
    EXPECT_FALSE(emptySlot);
}

}  // namespace

namespace {

// Every tiling pattern of the corpus, taken on its own, runs its cell into a tree that draws.
// In 165 the cell shows a Type 3 font whose glyph paints with this same pattern: that glyph
// stays empty, the cell itself does not.
TEST(ContentForms, TilingPatternCellsOfTheCorpus) {
    const std::string dir = FOLIVANT_CORPUS_DIR;
    if (!std::filesystem::exists(dir + "/MANIFEST.tsv")) GTEST_SKIP() << "no corpus";
    std::istringstream manifest(testpaths::readFile(dir + "/MANIFEST.tsv"));
    std::string line;
    int files = 0, patterns = 0;
    Gf_WarnSink old = gf_SetWarnSink(contenttest::collectWarning);
    while (std::getline(manifest, line)) {
        // Only manifest lines tagged pattern-tiling count, and the file name is the line's first
        // tab-separated field.
        if (line.find("pattern-tiling") == std::string::npos) continue;
        const std::string name = line.substr(0, line.find('\t'));
        SCOPED_TRACE(name);
        Pdf_Document doc;
        ASSERT_EQ(doc.load((dir + "/" + name).c_str(), -1, ""), nullptr) << gf_GetError()->message;
        ASSERT_GT(doc.getPageCount(), 0);
        Pdf_File* file = doc.getPage(0)->file;
        ++files;
        // Object numbers run from 1 up to one less than the xref count, and only entries of type
        // 'n' or 'o' are loaded.
        for (int num = 1; num < file->xrefCount(); ++num) {
            const char type = file->entry(num).type;
            if (type != 'n' && type != 'o') continue;
            const int gen = file->entry(num).gen;
            Gf_ObjectR obj;
            // A load that reports an error, or an object that is not a dictionary, is skipped.
            if (file->loadObject(num, gen, obj) || !obj.isType(GF_DICT)) continue;
            // PatternType 1 marks a tiling pattern. Shading patterns are passed over.
            if (gf_ToInt(file->resolve(obj.getItem("PatternType"))) != 1) continue;
            // The pattern is loaded on its own by indirect reference with an empty name, outside
            // any page's content.
            Pdf_ResourceR r = file->resources->takePattern(file, Gf_ObjectR::newIndirect(num, gen), "");
            auto* cell = r.cast<Pdf_Pattern>();
            ASSERT_NE(cell, nullptr) << "object " << num << ": " << gf_GetError()->message;
            // A count above 1 means the cell's tree holds more than its root.
            EXPECT_GT(treeNodeCount(cell->tree), 1) << "object " << num << ": " << treeShape(cell->tree);
            ++patterns;
        }
    }
    gf_SetWarnSink(old);
    EXPECT_GT(files, 0);
    // Each matched file is expected to give at least one tiling pattern.
    EXPECT_GE(patterns, files);
}

}  // namespace
