// The content interpreter: number conversion, the token loop's limits, operator counts and
// messages, the graphics-state stack, paths, colours, marked content, extended graphics states
// and images drawn by Do.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "content_fixture.h"
#include "resources/colorspace.h"
#include "resources/image.h"
#include "resources/properties.h"

using contenttest::PageRun;

namespace {

// Returns s joined n times, or an empty string when n is 0 or less; the tests use it to build long
// operator runs such as 127 q in a row.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The cases expect results to be finite, with magnitudes below 1e-40 read as exactly 0 and
// overflow saturating at plus or minus 1e38. Parsing stops at the first character that cannot
// continue the number, so "1.2.3" reads as 1.2, and text with no digits at all reads as 0.
TEST(ContentNumbers, StrToNumber) {
    // want 0 means the result must be exactly zero. Any other want is compared with a relative
    // tolerance.
    struct Case {
        const char* text;
        double want;
    } cases[] = {
        {"1e-40", 1e-40},
        {"-.5", -0.5},
        {"1e-41", 0},
        {"0.000000000000000000000000000000000000000001", 0},
        {"17", 17},
        {"+3.25", 3.25},
        {"  42", 42},
        {"1.2.3", 1.2},
        {"-", 0},
        {".", 0},
        {"", 0},
        {"1e99999", 1e38},
        {"-1e400", -1e38},
        {"12345678901234567890123", 1.2345678901234568e22},
        {"99999999999999999999999999999999999999999999999999", 1e38},
        {"0.1", 0.1},
        {"2.5E+2", 250},
    };
    // SCOPED_TRACE puts the input text on any failure message, so a failing case can be found
    // without reading its index.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const double v = pdf_StrToNumber(c.text);
        EXPECT_TRUE(std::isfinite(v));
        // A zero want would give a tolerance of fabs(0) * 1e-15 = 0, so equality is checked
        // directly; EXPECT_EQ treats -0.0 as equal to 0.
        if (c.want == 0) EXPECT_EQ(v, 0);
        else EXPECT_NEAR(v, c.want, std::fabs(c.want) * 1e-15);
    }
    // An exponent of any length saturates instead of overflowing.
    EXPECT_EQ(pdf_StrToNumber(("1e" + std::string(5000, '9')).c_str()), 1e38);
    // Here the exponent runs the other way: 1e- followed by 5000 nines must flush to zero, not
    // become a denormal or NaN.
    EXPECT_EQ(pdf_StrToNumber(("1e-" + std::string(5000, '9')).c_str()), 0);
    // The first non-zero digit sits 200001 places after the point, which is far below 1e-40, so
    // the value reads as 0.
    EXPECT_EQ(pdf_StrToNumber(("0." + std::string(200000, '0') + "1").c_str()), 0);
}

// Each block uses a fresh PageRun. The nesting of q allows 127 levels, and the 128th q ends the
// run with the overflow message; an unmatched Q ends it with the underflow message.
TEST(ContentRun, StateStackLimits) {
    {
        PageRun r;
        // 127 q, one stroked path, then 127 Q is the deepest nesting that still succeeds, and the
        // path inside it reaches the tree.
        EXPECT_TRUE(r.run(repeat("q ", 127) + "0 0 m 1 1 l S " + repeat("Q ", 127))) << r.message;
        EXPECT_NE(r.find(Gf_Node::Path), nullptr);
    }
    {
        PageRun r;
        // The path is complete before the q operators start, so it must survive the failed run.
        EXPECT_FALSE(r.run("0 0 m 1 1 l S " + repeat("q ", 128)));
        EXPECT_EQ(r.message, "gstate overflow in content stream");
        EXPECT_NE(r.find(Gf_Node::Path), nullptr);  // what came before stays
    }
    {
        PageRun r;
        // The balanced q Q becomes an empty group and the filled rectangle a path. The third,
        // unmatched Q stops the run, so nothing after it is recorded.
        EXPECT_FALSE(r.run("q Q 0 0 10 10 re f Q 5 5 m"));
        EXPECT_EQ(r.message, "gstate underflow in content stream");
        EXPECT_EQ(r.shape(), "group(group path)");
    }
    {
        // 100 000 nested q stop at the 128th.
        PageRun r;
        EXPECT_FALSE(r.run(repeat("q ", 100000)));
        EXPECT_EQ(r.message, "gstate overflow in content stream");
    }
}

// 30 operands fit on the operand stack and 31 do not. The 30-operand run still succeeds because sc
// rejects its operands on its own and is only left out, whereas the 31st operand stops the whole
// run.
TEST(ContentRun, OperandStackLimit) {
    PageRun thirty;
    EXPECT_TRUE(thirty.run(repeat("1 ", 30) + "sc"));
    EXPECT_EQ(thirty.tree->firstLeftOut, "Syntax Error: in content stream: 'sc'");  // reached sc's own check
    PageRun thirtyOne;
    // n is used here only as a cheap operator after the 31st operand; the overflow happens before
    // it runs.
    EXPECT_FALSE(thirtyOne.run(repeat("1 ", 31) + "n"));
    EXPECT_EQ(thirtyOne.message, "stack overflow in content stream");
}

// The cases give: cm with three of its six numbers, re with three of four, a name where m needs a
// number, a string as w's width, a number where d needs an array, Tz with one operand too many,
// and the unknown one-letter operator x.
TEST(ContentRun, OperatorsThatCannotRunAreLeftOut) {
    // Operands of the wrong count or type, an unknown one-letter operator, a font, XObject or
    // shading that is not there: the operator is left out with a warning of its message, the
    // tree counts it, and the run goes on to the path after it.
    struct Case {
        // content is the text of the operator under test; message is the exact text expected both
        // as the warning and as the tree's first left-out message.
        std::string content;
        const char* message;
    } cases[] = {
        {"1 0 0 cm", "Syntax Error: in content stream: 'cm'"},
        {"1 2 3 re", "Syntax Error: in content stream: 're'"},
        {"/a 0 m", "Syntax Error: in content stream: 'm'"},
        {"(x) w", "Syntax Error: in content stream: 'w'"},
        {"5 0 d", "Syntax Error: in content stream: 'd'"},
        {"1 2 Tz", "Syntax Error: in content stream: 'Tz'"},
        {"x", "Syntax Error: in content stream: 'x'"},
        // Bytes of the content outside printable ASCII are quoted as escapes, never printed.
        {"\x1c", "Syntax Error: in content stream: '\\x1c'"},
        {"\xe9", "Syntax Error: in content stream: '\\xe9'"},
        {"/F1 12 Tf", "Syntax Error: Missing font resource"},
        {"/X Do", "Syntax Error: Missing xobject resource"},
        {"/S sh", "Syntax Error: Missing shading resource"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        PageRun r;
        // The stroked path appended to every case shows that the run goes on past the left-out
        // operator.
        EXPECT_TRUE(r.run(c.content + " 0 0 m 1 1 l S")) << r.message;
        EXPECT_EQ(r.tree->leftOut, 1);
        EXPECT_EQ(r.tree->firstLeftOut, c.message);
        EXPECT_TRUE(r.warned(c.message));
        EXPECT_EQ(r.shape(), "group(path)");
    }
    // Each one counts; the first one's message is kept.
    PageRun several;
    // The string-width w, the missing /X and the re that has only two operands each count as one
    // left-out operator, which gives 3. Only the message of w, the first of them, is kept.
    EXPECT_TRUE(several.run("(x) w 0 0 m 1 1 l S /X Do 1 2 re"));
    EXPECT_EQ(several.tree->leftOut, 3);
    EXPECT_EQ(several.tree->firstLeftOut, "Syntax Error: in content stream: 'w'");

    // A dash array of 32 entries is the largest one accepted (33 stops the run in the next test).
    // The empty dash, i, ri, MP and DP with these operands all run without being left out.
    PageRun whole;
    EXPECT_TRUE(whole.run("[" + repeat("1 ", 32) + "] 0 d 0 0 m 5 0 l S [] 0 d 1 i /Perceptual ri /T MP /T << >> DP"))
        << whole.message;
    EXPECT_EQ(whole.nth<Gf_PathNode>(Gf_Node::Path)->stroke.dash.count, 32);
    EXPECT_EQ(whole.tree->leftOut, 0);
}

// Unlike the left-out cases, these end the run with an error: a name inside a dash array, a dash
// array of 33 entries, a stray ")", braces, an indirect reference, and missing ExtGState, colour
// space or pattern resources. Missing fonts, XObjects and shadings are only left out, as the
// previous test shows.
TEST(ContentRun, LimitsAndDamagedTokensStopTheRun) {
    struct Case {
        std::string content;
        const char* message;
    } cases[] = {
        {"[1 /x] 0 d", "Syntax Error: in content stream"},
        {"[" + repeat("1 ", 33) + "] 0 d", "RangeCheck: too large dash pattern"},
        {") 0 0 m", "Syntax Error: in content stream"},
        {"{ 1 }", "Syntax Error: in content stream"},
        {"/G gs", "Syntax Error: Missing extgstate resource"},
        {"/CS0 cs", "Syntax Error: Missing colorspace resource"},
        {"/P scn", "Syntax Error: Missing pattern resource"},
        {"1 0 R", "Syntax Error: in content stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        PageRun r;
        // The trailing path must never be reached, and a stopped run counts nothing as left out.
        EXPECT_FALSE(r.run(c.content + " 0 0 m 1 1 l S"));
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.find(Gf_Node::Path), nullptr);
        EXPECT_EQ(r.tree->leftOut, 0);
    }
}

// Unknown operators of more than one letter give a warning whose text differs from the left-out
// message (no colon after "Error") and do not stop the run.
TEST(ContentRun, CompatibilitySectionsAndUnknownOperators) {
    {
        PageRun r;
        // \x7f is not a delimiter, so q\x7fq is read as one token. Its warning shows the byte as
        // \x7f, and the backslash of fo\o is doubled.
        EXPECT_TRUE(r.run("foo q\x7fq fo\\o 1 2 bar"));
        EXPECT_TRUE(r.warned("Syntax Error in content stream: 'foo'"));
        // Quoted bytes of the content: escapes for what is not printable, and for the escape.
        EXPECT_TRUE(r.warned("Syntax Error in content stream: 'q\\x7fq'"));
        EXPECT_TRUE(r.warned("Syntax Error in content stream: 'fo\\\\o'"));
        EXPECT_TRUE(r.warned("Syntax Error in content stream: 'bar'"));
    }
    {
        PageRun r;
        // Between BX and EX, both the unknown foo and the one-letter x are quiet, although x alone
        // is left out with a warning elsewhere.
        EXPECT_TRUE(r.run("BX foo x EX 0 0 m 1 1 l S"));
        EXPECT_TRUE(contenttest::warnings().empty());
        EXPECT_NE(r.find(Gf_Node::Path), nullptr);
    }
    {
        // An EX without BX leaves the depth below 0: unknown operators are then quiet too.
        PageRun r;
        EXPECT_TRUE(r.run("EX foo x"));
        EXPECT_TRUE(contenttest::warnings().empty());
    }
    {
        // d0 and d1 are a glyph procedure's: elsewhere they change nothing and say nothing.
        PageRun r;
        EXPECT_TRUE(r.run("0 0 0 0 0 0 d0 d1 0 0 m 1 1 l S"));
        EXPECT_TRUE(contenttest::warnings().empty());
        EXPECT_NE(r.find(Gf_Node::Path), nullptr);
    }
}

// The first d0 or d1 says how the glyph paints; d1 gives its box when its operands are numbers.
TEST(ContentRun, GlyphOperatorsRecordTheirKind) {
    // kind is one of the interpreter's glyph-kind constants, and box is the expected glyphBox
    // after normalisation.
    const struct {
        const char* content;
        int32_t kind;
        Gf_Rect box;
    } cases[] = {
        {"0 0 m", Pdf_CSInterpreter::NoGlyphKind, {0, 0, 0, 0}},
        {"600 0 d0 0 0 0 0 0 0 d1", Pdf_CSInterpreter::ColouredGlyph, {0, 0, 0, 0}},
        {"600 0 10 -20 500 700 d1 0 0 d0", Pdf_CSInterpreter::ShapeGlyph, {10, -20, 500, 700}},
        {"600 0 500 700 10 -20 d1", Pdf_CSInterpreter::ShapeGlyph, {10, -20, 500, 700}},  // normalised
        {"600 0 /a 0 1 1 d1", Pdf_CSInterpreter::ShapeGlyph, {0, 0, 0, 0}},
        {"d1", Pdf_CSInterpreter::ShapeGlyph, {0, 0, 0, 0}},
    };
    // Only the first of d0 or d1 decides the kind. In the second case d0 comes first, so the later
    // d1 adds no box. A d1 whose operands are missing or are not all numbers still marks a shape
    // glyph, with a zero box.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        PageRun r;
        // Each case first runs an empty page, then runs its content through a separate interpreter
        // with runWith. A null result means no error.
        ASSERT_TRUE(r.run(""));
        Pdf_CSInterpreter in(1);
        ASSERT_EQ(r.runWith(in, c.content), nullptr);
        EXPECT_EQ(in.glyphKind, c.kind);
        EXPECT_EQ(in.glyphBox.x0, c.box.x0);
        EXPECT_EQ(in.glyphBox.y0, c.box.y0);
        EXPECT_EQ(in.glyphBox.x1, c.box.x1);
        EXPECT_EQ(in.glyphBox.y1, c.box.y1);
        EXPECT_TRUE(contenttest::warnings().empty());
    }
}

// cm inside q...Q is recorded as its own transform node, nested in the group for that q; the first
// four checked fields come straight from the six operands.
TEST(ContentRun, ConcatAppendsTheOperands) {
    PageRun r;
    EXPECT_TRUE(r.run("q 0.5 0 0 0.5 10 10 cm Q 0 0 m 1 0 l S"));
    EXPECT_EQ(r.shape(), "group(group(transform) path)");
    auto* t = r.nth<Gf_TransformNode>(Gf_Node::Transform);
    EXPECT_EQ(t->matrix.a, 0.5);
    EXPECT_EQ(t->matrix.d, 0.5);
    EXPECT_EQ(t->matrix.e, 10);
    EXPECT_EQ(t->matrix.f, 10);
    // Matrices of zeros and of huge numbers are recorded as they are, huge ones clamped.
    const std::string huge = "1" + std::string(308, '0') + ".0";
    const std::string hugeInt = "1" + std::string(40, '0');
    PageRun z;
    EXPECT_TRUE(z.run("0 0 0 0 0 0 cm " + huge + " 0 0 " + hugeInt + " 0 0 cm 0 0 m 1 1 l S")) << z.message;
    // Index 1 is the second transform; the first, the all-zero cm, is kept as written rather than
    // dropped.
    EXPECT_EQ(z.nth<Gf_TransformNode>(Gf_Node::Transform, 1)->matrix.a, 1e38);
    EXPECT_EQ(z.nth<Gf_TransformNode>(Gf_Node::Transform, 1)->matrix.d, 2147483647.0);
}

// Paths are flat arrays of an opcode followed by its coordinates. In the expectations 0 is a move,
// 1 is a line and 3 closes the subpath, so "0 0 100 0 re" becomes a move, three lines and a close.
TEST(ContentRun, PathsModesAndClips) {
    PageRun r;
    ASSERT_TRUE(r.run("0 0 100 0 re f 0 0 10 -5 re f 0 0 m 10 10 l W n 0 0 5 5 re W* n 0 0 m 1 0 l 1 1 l b "
                      "0 0 m 1 0 l b* 2 w 1 J 2 j 3 M [4 2] 1 d 0 0 m 9 9 l S"))
        << r.message;
    auto* flat = r.nth<Gf_PathNode>(Gf_Node::Path, 0);
    // Kept at its own size; it is drawn at least 0.65 device pixels high, about its centre line.
    EXPECT_EQ(flat->path, (std::vector<double>{0, 0, 0, 1, 100, 0, 1, 100, 0, 1, 0, 0, 3}));
    // drawnPath is given an identity matrix, so the thickening to 0.65 is in user units: y becomes
    // 0 - 0.325 and 0 + 0.325.
    std::vector<double> scratch;
    EXPECT_EQ(flat->drawnPath(Gf_Matrix(), scratch),
              (std::vector<double>{0, 0, -0.325, 1, 100, -0.325, 1, 100, 0.325, 1, 0, 0.325, 3}));
    EXPECT_TRUE(flat->rectangleOnly);
    // For "0 0 10 -5 re", index 8 is the y of the third point (opcode at 6, x at 7), so a negative
    // height is kept rather than normalised.
    auto* negative = r.nth<Gf_PathNode>(Gf_Node::Path, 1);
    EXPECT_EQ(negative->path[8], -5);
    // W followed by n gives a node that clips but paints nothing. Its moveto-lineto path is not a
    // rectangle.
    auto* clip = r.nth<Gf_PathNode>(Gf_Node::Path, 2);
    EXPECT_EQ(clip->paintMode, Gf_PathNode::NoPaint);
    EXPECT_TRUE(clip->clip);
    EXPECT_FALSE(clip->clipEvenOdd);
    EXPECT_FALSE(clip->rectangleOnly);
    auto* eoClip = r.nth<Gf_PathNode>(Gf_Node::Path, 3);
    EXPECT_TRUE(eoClip->clip);
    EXPECT_TRUE(eoClip->clipEvenOdd);
    // b closes the path and then fills it by the non-zero rule and strokes it; b* does the same
    // with the even-odd rule.
    auto* b = r.nth<Gf_PathNode>(Gf_Node::Path, 4);
    EXPECT_EQ(b->path.back(), 3);  // b closes
    EXPECT_TRUE(b->closeFlag);
    EXPECT_FALSE(b->evenOddFlag);
    auto* bStar = r.nth<Gf_PathNode>(Gf_Node::Path, 5);
    EXPECT_EQ(bStar->path.back(), 3);
    EXPECT_TRUE(bStar->evenOddFlag);
    EXPECT_FALSE(bStar->clip);  // a clip applies to the next painted path only
    // The seventh path follows 2 w 1 J 2 j 3 M [4 2] 1 d, so each of those values appears in its
    // stroke state.
    auto* styled = r.nth<Gf_PathNode>(Gf_Node::Path, 6);
    EXPECT_EQ(styled->stroke.lineWidth, 2);
    EXPECT_EQ(styled->stroke.lineCap, 1);
    EXPECT_EQ(styled->stroke.lineJoin, 2);
    EXPECT_EQ(styled->stroke.miterLimit, 3);
    ASSERT_EQ(styled->stroke.dash.count, 2);
    EXPECT_EQ(styled->stroke.dash.values[0], 4);
    EXPECT_EQ(styled->stroke.dash.phase, 1);
    // A path never painted does not reach the tree.
    PageRun unpainted;
    EXPECT_TRUE(unpainted.run("0 0 m 5 5 l"));
    EXPECT_EQ(unpainted.shape(), "group");
}

TEST(ContentRun, DeviceAndIndexedColours) {
    // Ix is an Indexed space over DeviceRGB with hival 3, so valid indices are 0 to 3.
    const std::string res = "<< /ColorSpace << /Ix [/Indexed /DeviceRGB 3 <000000 ff0000 00ff00 0000ff>] >> >>";
    PageRun r;
    ASSERT_TRUE(r.run("0.5 g /DeviceRGB CS 0 0 m 1 0 l B "
                      "/Ix cs 7 sc 0 0 m f -2 scn 0 0 m f 1.9 sc 0 0 m f "
                      "0.1 0.2 0.3 0.4 K 0.1 0.2 0.3 RG 0 0 m S",
                      res))
        << r.message;
    // 0.5 g sets a DeviceGray fill without recording a space name. /DeviceRGB CS records the name
    // as written and resets the stroke to its initial black.
    auto* p0 = r.nth<Gf_PathNode>(Gf_Node::Path, 0);
    EXPECT_EQ(p0->fillMaterial.kind, Pdf_Material::Color);
    EXPECT_TRUE(p0->fillMaterial.colorSpace == gDeviceGray);
    EXPECT_EQ(p0->fillMaterial.values[0], 0.5);
    EXPECT_EQ(p0->fillMaterial.colorSpaceName, "");
    EXPECT_TRUE(p0->strokeMaterial.colorSpace == gDeviceRGB);
    EXPECT_EQ(p0->strokeMaterial.colorSpaceName, "DeviceRGB");
    EXPECT_EQ(p0->strokeMaterial.values[0], 0);
    EXPECT_EQ(p0->strokeMaterial.values[2], 0);

    // The indices are clamped to the range and truncated: 7 sc gives hival 3, -2 scn gives 0, and
    // 1.9 sc gives 1. The values are that entry's RGB on a 0 to 1 scale.
    struct Want {
        int index;
        double r, g, b;
    } wants[] = {{3, 0, 0, 1}, {0, 0, 0, 0}, {1, 1, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Pdf_Material& m = r.nth<Gf_PathNode>(Gf_Node::Path, 1 + i)->fillMaterial;
        EXPECT_EQ(m.kind, Pdf_Material::Indexed);
        EXPECT_TRUE(m.colorSpace == gDeviceRGB);  // the base space
        EXPECT_EQ(m.colorSpaceName, "Ix");
        EXPECT_EQ(m.index, wants[i].index);
        EXPECT_EQ(m.values[0], wants[i].r);
        EXPECT_EQ(m.values[1], wants[i].g);
        EXPECT_EQ(m.values[2], wants[i].b);
    }
    // K and then RG both set the stroke colour; RG comes last, so the stroke is DeviceRGB with
    // blue at 0.3.
    auto* last = r.nth<Gf_PathNode>(Gf_Node::Path, 4);
    EXPECT_TRUE(last->strokeMaterial.colorSpace == gDeviceRGB);
    EXPECT_EQ(last->strokeMaterial.values[2], 0.3);

    // A colour an operator cannot set is left out and the run goes on to the path after it; a
    // colour space or pattern that is not there, or a colour set in a shading, stops the run.
    struct Bad {
        // stops tells whether the run is expected to fail. message is then the run's error;
        // otherwise it is the left-out message.
        const char* content;
        bool stops;
        const char* message;
    } bad[] = {
        {"/DeviceRGB cs 1 0 sc", false, "Syntax Error: in content stream: 'sc'"},
        {"/DeviceGray CS 1 0 SCN", false, "Syntax Error: in content stream: 'SCN'"},
        {"/Ix cs 1 2 sc", false, "Syntax Error: in content stream: 'sc'"},
        {"/Ix cs (x) sc", false, "Syntax Error: in content stream: 'sc'"},
        {"/Pattern cs scn", false, "Syntax Error: in content stream: 'scn'"},
        {"/Nope cs", true, "Syntax Error: Missing colorspace resource"},
        {"/Pattern cs /Nope scn", true, "Syntax Error: Missing pattern resource"},
        // A name last makes the colour a pattern, whatever the space.
        {"/Ix cs /x sc", true, "Syntax Error: Missing pattern resource"},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.content);
        PageRun e;
        // run returns true exactly when the case does not stop, so one comparison checks both
        // kinds.
        EXPECT_EQ(e.run(std::string(c.content) + " 0 0 m 1 1 l S", res), !c.stops);
        if (c.stops) {
            EXPECT_EQ(e.message, c.message);
            EXPECT_EQ(e.tree->leftOut, 0);
            EXPECT_EQ(e.find(Gf_Node::Path), nullptr);
        } else {
            EXPECT_EQ(e.tree->leftOut, 1);
            EXPECT_EQ(e.tree->firstLeftOut, c.message);
            EXPECT_NE(e.find(Gf_Node::Path), nullptr);
        }
    }
}

TEST(ContentRun, LabAndShadingPatternColours) {
    // L uses the default a* and b* range; L2 narrows it to -128..127 for a* and -28..72 for b*.
    const std::string res =
        "<< /ColorSpace << /L [/Lab << /WhitePoint [0.95 1 1.09] >>] "
        "/L2 [/Lab << /WhitePoint [0.95 1 1.09] /Range [-128 127 -28 72] >>] >> "
        "/Pattern << /Sh 10 0 R >> /Shading << /S 11 0 R >> >>";
    // Object 10 is a shading pattern that points at object 11, an axial DeviceRGB shading. /S sh
    // draws object 11 directly.
    auto more = [](minipdf::Builder& b) {
        b.obj(10, "<< /PatternType 2 /Shading 11 0 R >>");
        b.obj(11, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 "
                  "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
    };
    PageRun r;
    ASSERT_TRUE(r.run("/L cs 50 -100 100 sc 0 0 m f /L2 cs 25 -128 22 sc 0 0 m f /Pattern cs /Sh scn 0 0 m f /S sh",
                      res, more))
        << r.message;
    // Lab colours are kept as L* / 100 and a*, b* over the space's ranges.
    const Pdf_Material& lab = r.nth<Gf_PathNode>(Gf_Node::Path, 0)->fillMaterial;
    // L 50 gives 50/100 = 0.5. a* -100 over the default -100..100 gives 0, and b* 100 gives 1.
    EXPECT_EQ(lab.kind, Pdf_Material::Lab);
    EXPECT_DOUBLE_EQ(lab.values[0], 0.5);
    EXPECT_DOUBLE_EQ(lab.values[1], 0);
    EXPECT_DOUBLE_EQ(lab.values[2], 1);
    // L 25 gives 0.25. a* -128 over -128..127 gives 0, and b* 22 over -28..72 gives (22+28)/100 =
    // 0.5.
    const Pdf_Material& ranged = r.nth<Gf_PathNode>(Gf_Node::Path, 1)->fillMaterial;
    EXPECT_EQ(ranged.kind, Pdf_Material::Lab);
    EXPECT_DOUBLE_EQ(ranged.values[0], 0.25);
    EXPECT_DOUBLE_EQ(ranged.values[1], 0);
    EXPECT_DOUBLE_EQ(ranged.values[2], 0.5);
    const Pdf_Material& shaded = r.nth<Gf_PathNode>(Gf_Node::Path, 2)->fillMaterial;
    EXPECT_EQ(shaded.kind, Pdf_Material::Shade);
    EXPECT_TRUE(shaded.shade);
    EXPECT_EQ(shaded.patternName, "Sh");
    auto* sh = r.nth<Gf_ShadeNode>(Gf_Node::Shade);
    ASSERT_NE(sh, nullptr);
    EXPECT_EQ(sh->name, "S");

    // Once the fill is a shading pattern, a plain sc is an error that stops the run, not a
    // left-out operator.
    PageRun shadeThenColour;
    EXPECT_FALSE(shadeThenColour.run("/Pattern cs /Sh scn 1 sc", res, more));
    EXPECT_EQ(shadeThenColour.message, "Syntax Error: cannot set color in shade objects");
}

TEST(ContentRun, UncolouredPatternsNeedTheirColour) {
    // An uncoloured pattern takes as many components as the space beneath the Pattern space has
    // (one for an Indexed space); scn with fewer or more is left out and the page is incomplete,
    // the fill state unchanged. Under the Pattern space alone, or for a coloured pattern, the
    // name alone is whole.
    const std::string res =
        "<< /ColorSpace << /CSP [/Pattern /DeviceRGB] /CSI [/Pattern [/Indexed /DeviceRGB 1 <000000 339919>]] >> "
        "/Pattern << /U 10 0 R /C 11 0 R >> >>";
    // Both patterns share one tiling dictionary and differ only in PaintType: object 10 gets 2,
    // object 11 gets 1.
    auto more = [](minipdf::Builder& b) {
        const std::string cell = "/Type /Pattern /PatternType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                                 "/Resources << >> /TilingType 1 /PaintType ";
        b.stream(10, "0 0 5 5 re f", cell + "2");
        b.stream(11, "0 0 5 5 re f", cell + "1");
    };
    // whole says whether the run should finish with nothing left out. Every case is expected to
    // run to the end.
    struct Case {
        const char* content;
        bool whole;
    } cases[] = {
        {"/CSP cs /U scn 0 0 m f", false},        {"/CSP cs 0.5 /U scn 0 0 m f", false},
        {"/CSP cs 1 0 0 0 /U scn 0 0 m f", false}, {"/CSI cs /U scn 0 0 m f", false},
        {"/CSP CS /U SCN 0 0 m S", false},        {"/CSP cs 0.2 0.6 0.1 /U scn 0 0 m f", true},
        {"/CSI cs 1 /U scn 0 0 m f", true},       {"/Pattern cs /U scn 0 0 m f", true},
        {"/CSP cs /C scn 0 0 m f", true},
    };
    for (const Case& c : cases) {
        PageRun r;
        ASSERT_TRUE(r.run(c.content, res, more)) << r.message << " " << c.content;
        // The cases give: CSP needs three components, so 0, 1 and 4 are all wrong; CSI's Indexed
        // base needs exactly one. The stroke case with CS and SCN follows the same rule.
        EXPECT_EQ(r.tree->leftOut == 0, c.whole) << c.content;
        if (c.whole) continue;
        // rfind with position 0 only matches at the start, so this checks that the message begins
        // with the quoted-operator prefix.
        EXPECT_EQ(r.tree->firstLeftOut.rfind("Syntax Error: in content stream: '", 0), 0u) << c.content;
        auto* path = r.nth<Gf_PathNode>(Gf_Node::Path, 0);
        ASSERT_NE(path, nullptr) << c.content;
        // The case with " CS " sets the stroke, so its stroke material is checked; every other
        // case checks the fill.
        const Pdf_Material& m = *c.content == '/' && std::string(c.content).find(" CS ") != std::string::npos
                                    ? path->strokeMaterial
                                    : path->fillMaterial;
        // A left-out scn must leave neither a pattern nor its name behind.
        EXPECT_FALSE(m.pattern) << c.content;
        EXPECT_TRUE(m.patternName.empty()) << c.content;
    }
}

TEST(ContentRun, MarkedContentGivesGroupsTheirOptionalContent) {
    // Property names map to optional-content groups. The catalog below lists 12 under /OFF, so
    // MC1's layer starts hidden.
    const std::string res = "<< /Properties << /MC0 10 0 R /MC1 12 0 R >> >>";
    auto more = [](minipdf::Builder& b) {
        b.obj(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [10 0 R 12 0 R] /D << /OFF [12 0 R] >> >> >>");
        b.obj(10, "<< /Type /OCG /Name (Layer) >>");
        b.obj(12, "<< /Type /OCG /Name (Hidden) >>");
    };
    PageRun r;
    ASSERT_TRUE(r.run("/OC /MC0 BDC q 0 0 m 1 1 l S Q /Span << /MCID 0 >> BDC q Q EMC EMC /X BMC q Q EMC q Q "
                      "/OC /MC1 BDC q Q EMC",
                      res, more))
        << r.message;
    // Group 0 is the page group. q...Q groups follow in content order: in MC0, in the Span
    // section, in BMC, after both EMC, and in MC1.
    EXPECT_EQ(r.shape(), "group(group(path) group group group group)");
    // A q...Q group takes its optional content from the innermost open section only, so group 2,
    // inside both MC0 and the inline Span, gets none.
    auto* inLayer = r.nth<Gf_GroupNode>(Gf_Node::Group, 1);
    ASSERT_TRUE(inLayer->optionalContent);
    EXPECT_EQ(inLayer->optionalContentName, "MC0");
    // view is true because MC0's group, object 10, is not in the /OFF list.
    EXPECT_TRUE(inLayer->optionalContent.cast<Pdf_Properties>()->view);
    EXPECT_FALSE(r.nth<Gf_GroupNode>(Gf_Node::Group, 2)->optionalContent);  // inline properties
    EXPECT_FALSE(r.nth<Gf_GroupNode>(Gf_Node::Group, 3)->optionalContent);  // BMC
    EXPECT_FALSE(r.nth<Gf_GroupNode>(Gf_Node::Group, 4)->optionalContent);  // after EMC
    auto* hidden = r.nth<Gf_GroupNode>(Gf_Node::Group, 5);
    ASSERT_TRUE(hidden->optionalContent);
    EXPECT_FALSE(hidden->optionalContent.cast<Pdf_Properties>()->view);
}

// Drawing marked as optional content outside a q...Q of its own goes into a marked group, so
// that a hidden layer hides it; cm, clips and q stay where they are, as they act on what follows
// whether the layer is shown or not. Unbalanced marked content loses no drawing.
TEST(ContentRun, DrawingInOptionalContentOutsideAGroupIsMarked) {
    // L1 is off and L2 is on. MC0 resolves to a plain MCID dictionary, not a layer. The font, form
    // and shading let the cases draw text, Do and sh.
    const std::string res = "<< /Properties << /L1 10 0 R /L2 11 0 R /MC0 12 0 R >> /Font << /F1 13 0 R >> "
                            "/XObject << /Fm 14 0 R >> /Shading << /Sh 15 0 R >> >>";
    auto more = [](minipdf::Builder& b) {
        b.obj(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [10 0 R 11 0 R] /D << /OFF [10 0 R] >> >> >>");
        b.obj(10, "<< /Type /OCG /Name (Off) >>");
        b.obj(11, "<< /Type /OCG /Name (On) >>");
        b.obj(12, "<< /MCID 3 >>");
        b.obj(13, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        b.stream(14, "0 0 1 1 re f", "/Type /XObject /Subtype /Form /BBox [0 0 10 10]");
        b.obj(15, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 10 0] "
                  "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>");
    };
    // p is one filled unit square: the smallest drawing that leaves a path node.
    const std::string p = "0 0 1 1 re f ";
    // shape is the expected tree of the page. name is used only in failure messages.
    struct Case {
        const char* name;
        std::string content;
        const char* shape;
    } cases[] = {
        {"one path", "/OC /L1 BDC " + p + "EMC " + p, "group(group(path) path)"},
        {"drawing in a row shares one group", "/OC /L1 BDC " + p + p + "EMC", "group(group(path path))"},
        {"cm, clip and q stay outside", "/OC /L1 BDC " + p + "1 0 0 1 5 5 cm 0 0 1 1 re W n " + p + "q " + p + "Q EMC",
         "group(group(path) transform path group(path) group(path))"},
        {"every kind of drawing",
         "/OC /L1 BDC BT /F1 9 Tf (a) Tj ET /Fm Do /Sh sh BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI EMC",
         "group(group(text(string) xobject(group(path)) shade image))"},
        {"strings shown in the layer inside BT", "BT /F1 9 Tf /OC /L1 BDC (a) Tj EMC ET", "group(group(text(string)))"},
        {"a text object partly in the layer is split, layer last", "BT /F1 9 Tf (a) Tj /OC /L1 BDC (b) Tj EMC ET",
         "group(text(string) group(text(string)))"},
        {"a text object partly in the layer is split, layer first", "BT /F1 9 Tf /OC /L1 BDC (a) Tj EMC (b) Tj ET",
         "group(group(text(string)) text(string))"},
        {"strings in a row in one layer stay together",
         "BT /F1 9 Tf (a) Tj /OC /L1 BDC (b) Tj (c) Tj EMC /OC /L2 BDC (d) Tj EMC (e) Tj ET",
         "group(text(string) group(text(string string)) group(text(string)) text(string))"},
        {"clipping text stays outside", "/OC /L1 BDC BT /F1 9 Tf 7 Tr (a) Tj ET EMC", "group(text(string))"},
        {"a tag inside the layer leaves it in force", "/OC /L1 BDC /Span << /MCID 0 >> BDC " + p + "EMC EMC",
         "group(group(path))"},
        {"a layer inside a layer", "/OC /L2 BDC " + p + "/OC /L1 BDC " + p + "EMC EMC",
         "group(group(path) group(group(path)))"},
        {"a group takes the inner layer, its drawing the outer one",
         "/OC /L1 BDC /OC /L2 BDC q " + p + "Q EMC EMC", "group(group(group(path)))"},
        {"a group in the layer marks its own drawing", "/OC /L1 BDC q " + p + "Q EMC", "group(group(path))"},
        {"a property list that is no layer marks nothing", "/Span /MC0 BDC " + p + "EMC", "group(path)"},
        {"EMC without BDC", "EMC " + p, "group(path)"},
        {"BDC never closed", p + "/OC /L1 BDC " + p, "group(path group(path))"},
        {"EMC at another q level", "q /OC /L1 BDC " + p + "Q " + p + "EMC " + p,
         "group(group(group(path)) group(path) path)"},
    };
    // Each case builds a fresh page with the same resources.
    for (const Case& c : cases) {
        PageRun r;
        ASSERT_TRUE(r.run(c.content, res, more)) << c.name << ": " << r.message;
        EXPECT_EQ(r.shape(), c.shape) << c.name;
    }

    // Group 1 is the one the interpreter adds for L1's drawing, so marked is set. view is false
    // because L1 is in the catalog's /OFF list.
    PageRun r;
    ASSERT_TRUE(r.run("/OC /L1 BDC " + p + "EMC /OC /L2 BDC " + p + "EMC", res, more)) << r.message;
    auto* hidden = r.nth<Gf_GroupNode>(Gf_Node::Group, 1);
    ASSERT_TRUE(hidden->optionalContent);
    EXPECT_EQ(hidden->optionalContentName, "L1");
    EXPECT_TRUE(hidden->marked);
    EXPECT_FALSE(hidden->optionalContent.cast<Pdf_Properties>()->view);
    auto* shown = r.nth<Gf_GroupNode>(Gf_Node::Group, 2);
    EXPECT_EQ(shown->optionalContentName, "L2");
    EXPECT_TRUE(shown->optionalContent.cast<Pdf_Properties>()->view);
    // Group 1 is the q...Q group, which carries the inner L2. Group 2 is the marked group around
    // its path, for the outer L1.
    PageRun nested;
    ASSERT_TRUE(nested.run("/OC /L1 BDC /OC /L2 BDC q " + p + "Q EMC EMC", res, more)) << nested.message;
    EXPECT_EQ(nested.nth<Gf_GroupNode>(Gf_Node::Group, 1)->optionalContentName, "L2");
    EXPECT_EQ(nested.nth<Gf_GroupNode>(Gf_Node::Group, 2)->optionalContentName, "L1");
    // A layer opened inside itself over and over marks once, and costs no more than that.
    PageRun deep;
    // 100000 BDC operators for the same layer with no EMC, then 1000 squares: all 1000 paths share
    // one marked group, 999 followed by a space and one without.
    ASSERT_TRUE(deep.run(repeat("/OC /L1 BDC ", 100000) + repeat(p, 1000), res, more)) << deep.message;
    EXPECT_EQ(deep.shape(), "group(group(" + repeat("path ", 999) + "path))");
    // A q...Q group in a layer is marked as before and keeps its q and Q.
    PageRun q;
    ASSERT_TRUE(q.run("/OC /L1 BDC q " + p + "Q EMC", res, more)) << q.message;
    // A q...Q group takes the layer name but not the marked flag; marked is set only on groups the
    // interpreter adds.
    EXPECT_FALSE(q.nth<Gf_GroupNode>(Gf_Node::Group, 1)->marked);
    EXPECT_EQ(q.nth<Gf_GroupNode>(Gf_Node::Group, 1)->optionalContentName, "L1");
}

// The tree keeps optional content only: every other marked-content section and point is counted
// by what its properties carry, for whoever writes the tree back to say what is lost.
TEST(ContentRun, MarkedContentTheTreeDoesNotKeepIsCounted) {
    // L1 is a layer, MC0 resolves to an MCID dictionary, and form 12 carries its own MCID section.
    const std::string res = "<< /Properties << /L1 10 0 R /MC0 11 0 R >> /XObject << /Fm 12 0 R >> >>";
    auto more = [](minipdf::Builder& b) {
        b.obj(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [10 0 R] /D << >> >> >>");
        b.obj(10, "<< /Type /OCG /Name (Layer) >>");
        b.obj(11, "<< /MCID 3 >>");
        b.stream(12, "/P << /MCID 1 >> BDC 0 0 1 1 re f EMC", "/Type /XObject /Subtype /Form /BBox [0 0 10 10]");
    };
    // kinds is the expected comma-separated text from gf_DroppedMarkNames, and is empty when
    // nothing was dropped.
    const struct {
        const char* content;
        const char* kinds;
    } cases[] = {
        {"/OC /L1 BDC 0 0 1 1 re f EMC", ""},
        {"/Span << /ActualText (Hello) >> BDC EMC /P << /MCID 0 >> BDC EMC", "ActualText, MCID"},
        {"/P /MC0 BDC EMC", "MCID"},
        {"/Span << /Alt (a) /E (b) /Lang (en) >> BDC EMC", "Alt, E, Lang"},
        {"/Artifact BMC EMC", "tags"},
        {"/X MP /Y << /Lang (en) >> DP", "Lang, tags"},
        {"/OC << /Type /OCG >> BDC EMC", "tags"},
        // A form is written back as its Do: what its own content marks stays.
        {"/Fm Do", ""},
    };
    // The cases give: MC0 is resolved, so its MCID is counted. BMC, MP, and an /OC whose
    // properties are inline rather than a named layer count as tags. DP adds the keys it carries.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        PageRun r;
        ASSERT_TRUE(r.run(c.content, res, more)) << r.message;
        EXPECT_EQ(gf_DroppedMarkNames(r.tree->droppedMarks), c.kinds);
        // Dropping marked content never counts as leaving an operator out.
        EXPECT_EQ(r.tree->leftOut, 0);
    }
}

// A gs only keeps the states set before it whose entries it does not give itself.
TEST(ContentRun, ExtGStatesSetBeforeStayWithTheNode) {
    // A sets ca and BM, W sets LW, and O sets ca and BM again. E is an ExtGState with no graphics
    // entries.
    const std::string res = "<< /ExtGState << /A 10 0 R /W 11 0 R /O 12 0 R /E 13 0 R >> >>";
    auto more = [](minipdf::Builder& b) {
        b.obj(10, "<< /ca 0.5 /BM /Multiply >>");
        b.obj(11, "<< /LW 3 >>");
        b.obj(12, "<< /ca 1 /BM /Normal >>");
        b.obj(13, "<< /Type /ExtGState >>");
    };
    // The node's earlier states, each followed by a space, then "| " and the state the node itself
    // names; a node with no earlier list gives just "| " and the name.
    auto earlier = [](const Gf_Node* n) {
        std::string names;
        if (n->earlierExtGStates)
            for (const Pdf_ExtGStateUse& use : *n->earlierExtGStates) names += use.name + " ";
        return names + "| " + n->extGStateName;
    };
    const std::string p = "0 0 1 1 re f ";
    // states is the string earlier() should give for the first path. In "W | O", O sets every
    // entry A set, so A is dropped while W stays.
    struct Case {
        const char* name;
        std::string content;
        const char* states;
    } cases[] = {
        {"one state", "/A gs " + p, "| A"},
        {"a nested gs that adds", "q /A gs q /W gs " + p + "Q Q", "A | W"},
        {"a gs that gives every entry again", "/A gs /W gs /O gs " + p, "W | O"},
        {"the same state twice", "/A gs /A gs " + p, "| A"},
        {"a state set again moves last", "/A gs /W gs /A gs " + p, "W | A"},
        {"an empty state keeps all", "/A gs /E gs " + p, "A | E"},
        {"Q ends a nested gs", "/A gs q /W gs Q " + p, "| A"},
    };
    for (const Case& c : cases) {
        PageRun r;
        ASSERT_TRUE(r.run(c.content, res, more)) << c.name << ": " << r.message;
        EXPECT_EQ(earlier(r.nth<Gf_PathNode>(Gf_Node::Path)), c.states) << c.name;
    }
    // Alternating states do not pile up.
    std::string many;
    for (int i = 0; i < 1000; ++i) many += "/A gs /W gs ";
    PageRun r;
    ASSERT_TRUE(r.run(many + p, res, more)) << r.message;
    EXPECT_EQ(earlier(r.nth<Gf_PathNode>(Gf_Node::Path)), "A | W");
}

TEST(ContentRun, ExtGStateValuesAndName) {
    const std::string res = "<< /ExtGState << /GS0 10 0 R /AVeryLongExtGStateNameIndeed 10 0 R >> >>";
    // Both names refer to object 10. It sets width 3, round cap and a two-entry dash, plus CA and
    // ca.
    auto more = [](minipdf::Builder& b) { b.obj(10, "<< /LW 3 /LC 1 /D [[2 1] 0] /CA 0.5 /ca 0.25 >>"); };
    PageRun r;
    ASSERT_TRUE(r.run("/AVeryLongExtGStateNameIndeed gs 0 0 m 1 1 l S", res, more)) << r.message;
    auto* p = r.nth<Gf_PathNode>(Gf_Node::Path);
    EXPECT_TRUE(p->extGState);
    EXPECT_EQ(p->extGStateName, "AVeryLongExtGStateNameIndeed");
    EXPECT_EQ(p->stroke.lineWidth, 3);
    EXPECT_EQ(p->stroke.lineCap, 1);
    EXPECT_EQ(p->stroke.dash.count, 2);
}

// Im1 and Zero are images, Ps has subtype PS, Odd has an unknown subtype, and G sets only fill
// alpha.
TEST(ContentRun, ImageXObjectsAreWrapped) {
    const std::string res = "<< /XObject << /Im1 10 0 R /Zero 11 0 R /Ps 12 0 R /Odd 13 0 R >> "
                            "/ExtGState << /G 14 0 R >> >>";
    auto more = [](minipdf::Builder& b) {
        // Six bytes fill the image: 2 wide × 1 high × 3 RGB components at 8 bits each.
        b.stream(10, std::string(6, '\x7f'), "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
                                             "/BitsPerComponent 8");
        b.stream(11, "", "/Subtype /Image /Width 0 /Height 0 /ColorSpace /DeviceGray /BitsPerComponent 8");
        b.stream(12, "", "/Subtype /PS");
        b.stream(13, "", "/Subtype /Weird");
        b.obj(14, "<< /ca 0.5 >>");
    };
    PageRun r;
    // Each image Do gives an xobject node that wraps an image node, the zero-sized image included.
    // /Ps Do adds nothing and the run still succeeds.
    ASSERT_TRUE(r.run("/G gs /Im1 Do /Zero Do /Ps Do", res, more)) << r.message;
    EXPECT_EQ(r.shape(), "group(xobject(image) xobject(image))");
    auto* wrapper = r.nth<Gf_XObjectNode>(Gf_Node::XObject);
    EXPECT_EQ(wrapper->name, "Im1");
    EXPECT_TRUE(wrapper->extGState);
    EXPECT_EQ(wrapper->extGStateName, "G");
    auto* img = r.nth<Gf_ImageNode>(Gf_Node::Image);
    EXPECT_FALSE(img->extGState);  // the wrapper carries it
    auto* image = img->image.cast<Pdf_Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 2);

    // An unknown subtype is left out with the same message as a missing XObject.
    PageRun odd;
    EXPECT_TRUE(odd.run("/Odd Do", res, more));
    EXPECT_EQ(odd.tree->firstLeftOut, "Syntax Error: Missing xobject resource");
}

// The page's own content is object 4; the fourth argument replaces the page's Contents entry.
TEST(ContentRun, ContentsArraysJoinAndStopOnThemselves) {
    {
        // Two streams join into one text: the rectangle spans them.
        PageRun r;
        // "0 0 10" and "10 re f" only make sense together: the streams are joined into "0 0 10 10
        // re f" before parsing.
        ASSERT_TRUE(r.run("0 0 10", "<< >>", [](minipdf::Builder& b) { b.stream(10, "10 re f"); },
                          "[4 0 R 10 0 R]"))
            << r.message;
        EXPECT_EQ(r.shape(), "group(path)");
    }
    {
        // A nested array is run at once, ahead of the text collected so far.
        PageRun r;
        // Object 10 is an array holding stream 11, so its q Q group comes before the path from
        // stream 4 in the tree.
        ASSERT_TRUE(r.run("0 0 m 1 1 l S", "<< >>",
                          [](minipdf::Builder& b) {
                              b.obj(10, "[11 0 R]");
                              b.stream(11, "q Q");
                          },
                          "[4 0 R 10 0 R]"))
            << r.message;
        EXPECT_EQ(r.shape(), "group(group path)");
    }
    {
        PageRun r;
        // Contents is object 10, an array that contains itself, so the run stops with a syntax
        // error.
        EXPECT_FALSE(r.run("0 0 m 1 1 l S", "<< >>", [](minipdf::Builder& b) { b.obj(10, "[4 0 R 10 0 R]"); },
                           "10 0 R"));
        EXPECT_EQ(r.message, "Syntax Error: in content stream");
    }
}

// The interpreter here is run directly, with no page, no resources and an empty object.
TEST(ContentRun, GlyphProceduresStartWithoutColour) {
    Pdf_CSInterpreter in(1);
    ASSERT_EQ(in.initError, nullptr);
    const char text[] = "1 0 0 sc";
    // sizeof text - 1 leaves out the terminating NUL, so the stream holds exactly the operators.
    Gf_StreamRef<> s(new Gf_BufferInputStream(text, sizeof text - 1));
    // A glyph procedure begins with no colour space that sc can set, so "1 0 0 sc" fails with the
    // mask-object error.
    Gf_Error* e = in.runContentStreamInterpreter(nullptr, nullptr, Gf_ObjectR(), s.get());
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "Syntax Error: cannot set color in mask objects");
    // g replaces the space and with it the kind; a resource looked up without Resources is left
    // out with a clear message.
    Pdf_CSInterpreter in2(1);
    const char text2[] = "0.5 g 0 0 m 1 1 l f /F 1 Tf";
    Gf_StreamRef<> s2(new Gf_BufferInputStream(text2, sizeof text2 - 1));
    // 0.5 g installs DeviceGray, so the fill succeeds. Tf needs a font from Resources; with none
    // given it is left out rather than failing the run.
    e = in2.runContentStreamInterpreter(nullptr, nullptr, Gf_ObjectR(), s2.get());
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(in2.tree->firstLeftOut, "Syntax Error: in content stream: 'Tf'");
    EXPECT_EQ(treeShape(in2.tree), "group(path)");
}

}  // namespace
