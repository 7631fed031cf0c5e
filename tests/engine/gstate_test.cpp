// The graphics-state record and its parts: defaults, deep copies of the dash values, counted
// copies of every handle, release on destruction, and resource names cut to their fields.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "resources/colorspace.h"
#include "resources/gstate.h"

namespace {

// A resource that reports its own destruction.
struct Probe : Pdf_Resource {
    explicit Probe(bool* gone) : gone_(gone) {}
    // Sets the caller's flag, so a test can tell exactly when the last counted handle let go of
    // the probe; the flag must outlive every handle to the probe.
    ~Probe() override { *gone_ = true; }
    bool* gone_;
};

// Runs pdf_InitColorSpaces before each test, because the material checks compare colour-space
// handles by identity with gDeviceGray.
class GState : public ::testing::Test {
protected:
    void SetUp() override { pdf_InitColorSpaces(); }
};

// A dash array with no values is copied as count 0 and a null pointer; one with values gets its
// own buffer, which stays readable after the source is gone.
TEST_F(GState, DashCopiesAreDeepAndIndependent) {
    Pdf_DashArray solid;
    // Copying a default (solid) array must not allocate: count stays 0 and values stays null.
    Pdf_DashArray solidCopy(solid);
    EXPECT_EQ(solidCopy.count, 0);
    EXPECT_EQ(solidCopy.values, nullptr);

    auto src = std::make_unique<Pdf_DashArray>();
    const double lens[] = {3, 1.5, 2};
    src->set(lens, 3, 0.5);
    Pdf_DashArray copy;
    copy = *src;
    // Distinct buffers are the first sign of a deep copy; the reads below, made after src.reset()
    // frees the source, are the second.
    ASSERT_NE(copy.values, src->values);
    src.reset();  // the copy must not point into the freed source
    ASSERT_EQ(copy.count, 3);
    EXPECT_DOUBLE_EQ(copy.phase, 0.5);
    EXPECT_DOUBLE_EQ(copy.values[0], 3);
    EXPECT_DOUBLE_EQ(copy.values[1], 1.5);
    EXPECT_DOUBLE_EQ(copy.values[2], 2);

    // Assigning a solid pattern over a dashed one frees the old values.
    copy = solidCopy;
    EXPECT_EQ(copy.count, 0);
    EXPECT_EQ(copy.values, nullptr);

    // A count without values stays without values.
    Pdf_DashArray odd;
    // Count is set by hand while values stays null: the copy is expected to keep values null
    // rather than allocate or read four values from nowhere.
    odd.count = 4;
    Pdf_DashArray oddCopy(odd);
    EXPECT_EQ(oddCopy.values, nullptr);

    Pdf_DashArray none;
    // A length of 0 with a real array still stores the phase (2 here) but no values: count 0 and
    // values null.
    none.set(lens, 0, 2);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.values, nullptr);
    EXPECT_DOUBLE_EQ(none.phase, 2);
}

// The right side is the left side under another name; the buffer pointer must not change and both
// lengths must still read back.
TEST_F(GState, DashSelfAssignmentKeepsItsValues) {
    Pdf_DashArray d;
    const double lens[] = {4, 2};
    d.set(lens, 2, 1);
    // Kept to check that self-assignment reuses the buffer instead of reallocating it.
    double* before = d.values;
    Pdf_DashArray& alias = d;
    d = alias;
    EXPECT_EQ(d.values, before);
    ASSERT_EQ(d.count, 2);
    EXPECT_DOUBLE_EQ(d.values[0], 4);
    EXPECT_DOUBLE_EQ(d.values[1], 2);
}

// A new record starts with the identity matrix [1 0 0 1 0 0], line width 1, miter limit 10, cap
// and join 0, no dash, both alphas 1, and no ExtGState.
TEST_F(GState, FreshRecordsHoldTheDefaults) {
    Pdf_GState gs;
    EXPECT_DOUBLE_EQ(gs.ctm.a, 1);
    EXPECT_DOUBLE_EQ(gs.ctm.b, 0);
    EXPECT_DOUBLE_EQ(gs.ctm.c, 0);
    EXPECT_DOUBLE_EQ(gs.ctm.d, 1);
    EXPECT_DOUBLE_EQ(gs.ctm.e, 0);
    EXPECT_DOUBLE_EQ(gs.ctm.f, 0);
    EXPECT_TRUE(gs.extGState.isNull());
    EXPECT_DOUBLE_EQ(gs.stroke.lineWidth, 1.0);
    EXPECT_EQ(gs.stroke.lineCap, 0);
    EXPECT_EQ(gs.stroke.lineJoin, 0);
    EXPECT_DOUBLE_EQ(gs.stroke.miterLimit, 10.0);
    EXPECT_EQ(gs.stroke.dash.count, 0);
    EXPECT_EQ(gs.stroke.dash.values, nullptr);
    EXPECT_DOUBLE_EQ(gs.strokeAlpha, 1.0);
    EXPECT_DOUBLE_EQ(gs.fillAlpha, 1.0);

    // Both materials start as plain colours in DeviceGray with no pattern, shading, indexed space
    // or names.
    for (const Pdf_Material* m : {&gs.strokeMaterial, &gs.fillMaterial}) {
        EXPECT_EQ(m->kind, Pdf_Material::Color);
        ASSERT_FALSE(m->colorSpace.isNull());
        EXPECT_TRUE(m->colorSpace == gDeviceGray);  // identity, not a look-alike
        // Every slot of values, however many there are, starts at zero.
        for (double v : m->values) EXPECT_EQ(v, 0.0);
        EXPECT_TRUE(m->indexedSpace.isNull());
        EXPECT_TRUE(m->pattern.isNull());
        EXPECT_TRUE(m->shade.isNull());
        EXPECT_EQ(m->colorSpaceName, "");
        EXPECT_EQ(m->patternName, "");
    }

    const Pdf_TextState& t = gs.text;
    EXPECT_DOUBLE_EQ(t.charSpacing, 0);
    EXPECT_DOUBLE_EQ(t.wordSpacing, 0);
    EXPECT_DOUBLE_EQ(t.horizontalScale, 1.0);
    EXPECT_DOUBLE_EQ(t.leading, 0);
    EXPECT_EQ(t.renderMode, 0);
    EXPECT_DOUBLE_EQ(t.rise, 0);
    EXPECT_TRUE(t.font.isNull());
    EXPECT_EQ(t.fontName, "");
    // A font size of -1 marks that no size has been set yet; the copy below must carry it, not
    // reset it to 0.
    EXPECT_DOUBLE_EQ(t.fontSize, -1.0);
    Pdf_TextState tc(t);
    EXPECT_DOUBLE_EQ(tc.fontSize, -1.0);
    EXPECT_TRUE(tc.font.isNull());
}

// Each of the four handles in a material is counted on copy and assignment and given back on
// reassignment and destruction; only the last holder's release destroys a probe.
TEST_F(GState, MaterialCopiesCountEveryHandle) {
    bool patternGone = false, spaceGone = false, baseGone = false, shadeGone = false;
    // This local handle and src->pattern share one probe; the count reaches 2 before the release
    // below.
    Pdf_ResourceR pattern(new Probe(&patternGone));
    auto src = std::make_unique<Pdf_Material>();
    src->kind = Pdf_Material::Pattern;
    src->pattern = pattern;
    src->indexedSpace = Pdf_ResourceR(new Probe(&spaceGone));
    src->colorSpace = Pdf_ResourceR(new Probe(&baseGone));
    src->shade = Pdf_ResourceR(new Probe(&shadeGone));
    src->values[0] = 0.25;
    // Slot 31 is set as well as slot 0, so the copy is checked past its first slots.
    src->values[31] = 0.75;
    src->setColorSpaceName("CS0");
    src->setPatternName("P7");
    // Dropping the local handle leaves src as the only holder: refCount 1.
    pattern.release();
    EXPECT_EQ(src->pattern->refCount, 1);

    {
        // The copy constructor adds one count to each handle: pattern goes from 1 to 2.
        Pdf_Material copy(*src);
        EXPECT_EQ(src->pattern->refCount, 2);
        EXPECT_EQ(copy.kind, Pdf_Material::Pattern);
        EXPECT_TRUE(copy.pattern == src->pattern);
        EXPECT_TRUE(copy.indexedSpace == src->indexedSpace);
        EXPECT_TRUE(copy.colorSpace == src->colorSpace);
        EXPECT_TRUE(copy.shade == src->shade);
        EXPECT_DOUBLE_EQ(copy.values[0], 0.25);
        EXPECT_DOUBLE_EQ(copy.values[31], 0.75);
        EXPECT_EQ(copy.colorSpaceName, "CS0");
        EXPECT_EQ(copy.patternName, "P7");

        Pdf_Material assigned;
        // Copy assignment adds another: 3.
        assigned = *src;
        EXPECT_EQ(src->pattern->refCount, 3);
        // Assigning a default material gives back the counts it held (3 back to 2) and restores
        // gDeviceGray and empty names.
        assigned = Pdf_Material();  // back to defaults: gives its counts back
        EXPECT_EQ(src->pattern->refCount, 2);
        EXPECT_TRUE(assigned.colorSpace == gDeviceGray);
        EXPECT_EQ(assigned.patternName, "");
    }
    // Leaving the block destroys copy and assigned: back to 1, and the probe is still alive.
    EXPECT_EQ(src->pattern->refCount, 1);
    EXPECT_FALSE(patternGone);

    // src held the last count of each handle, so destroying it destroys all four probes.
    src.reset();
    EXPECT_TRUE(patternGone);
    EXPECT_TRUE(spaceGone);
    EXPECT_TRUE(baseGone);
    EXPECT_TRUE(shadeGone);
}

// A whole graphics-state record copies deeply: its handles are counted, its dash buffer is
// duplicated, and the probes die only when the last record holding them lets go.
TEST_F(GState, StateCopyIsDeepAndReleasesEverything) {
    bool fontGone = false, egsGone = false, fillGone = false, strokeGone = false;
    auto src = std::make_unique<Pdf_GState>();
    // Scale 2 with offset (10, 20): a is 2 and f is 20, as the loop below checks.
    src->ctm = Gf_Matrix(2, 0, 0, 2, 10, 20);
    src->extGState = Pdf_ResourceR(new Probe(&egsGone));
    src->stroke.lineWidth = 3;
    src->stroke.lineCap = 1;
    src->stroke.lineJoin = 2;
    src->stroke.miterLimit = 4;
    const double lens[] = {5, 1, 2};
    src->stroke.dash.set(lens, 3, 1);
    src->strokeMaterial.pattern = Pdf_ResourceR(new Probe(&strokeGone));
    src->fillMaterial.shade = Pdf_ResourceR(new Probe(&fillGone));
    src->fillMaterial.kind = Pdf_Material::Shade;
    src->text.font = Pdf_ResourceR(new Probe(&fontGone));
    src->text.setFontName("F1");
    src->text.fontSize = 12;
    src->text.renderMode = 3;
    src->strokeAlpha = 0.5;
    src->fillAlpha = 0.25;

    // The interpreter's stack: default records, the current one copied into the next on q.
    auto stack = std::make_unique<Pdf_GState[]>(2);
    stack[1] = *src;
    // After this copy, src, stack[1] and copied each hold the font and the ExtGState: count 3.
    Pdf_GState copied(*src);
    EXPECT_EQ(src->text.font->refCount, 3);
    EXPECT_EQ(src->extGState->refCount, 3);
    // The other two records still hold every handle, so no probe is destroyed.
    src.reset();
    EXPECT_FALSE(fontGone || egsGone || fillGone || strokeGone);

    // The assigned record and the copy-constructed one must carry the same values.
    for (const Pdf_GState* g : {static_cast<const Pdf_GState*>(&stack[1]), static_cast<const Pdf_GState*>(&copied)}) {
        EXPECT_DOUBLE_EQ(g->ctm.a, 2);
        EXPECT_DOUBLE_EQ(g->ctm.f, 20);
        EXPECT_DOUBLE_EQ(g->stroke.lineWidth, 3);
        EXPECT_EQ(g->stroke.lineCap, 1);
        EXPECT_EQ(g->stroke.lineJoin, 2);
        EXPECT_DOUBLE_EQ(g->stroke.miterLimit, 4);
        ASSERT_EQ(g->stroke.dash.count, 3);
        EXPECT_DOUBLE_EQ(g->stroke.dash.values[2], 2);
        EXPECT_DOUBLE_EQ(g->stroke.dash.phase, 1);
        EXPECT_EQ(g->fillMaterial.kind, Pdf_Material::Shade);
        EXPECT_EQ(g->text.fontName, "F1");
        EXPECT_DOUBLE_EQ(g->text.fontSize, 12);
        EXPECT_EQ(g->text.renderMode, 3);
        EXPECT_DOUBLE_EQ(g->strokeAlpha, 0.5);
        EXPECT_DOUBLE_EQ(g->fillAlpha, 0.25);
    }
    // Each record owns its own dash buffer.
    EXPECT_NE(stack[1].stroke.dash.values, copied.stroke.dash.values);
    // stack[1] and copied remain: count 2.
    EXPECT_EQ(copied.text.font->refCount, 2);

    // Freeing the stack releases stack[1]'s counts; copied keeps its own dash values, still
    // readable.
    stack.reset();
    EXPECT_EQ(copied.text.font->refCount, 1);
    EXPECT_EQ(copied.stroke.dash.values[0], 5);
    // Assigning a default drops the last count of each handle, so all four probes are destroyed
    // and the dash buffer is freed.
    copied = Pdf_GState();
    EXPECT_TRUE(fontGone);
    EXPECT_TRUE(egsGone);
    EXPECT_TRUE(fillGone);
    EXPECT_TRUE(strokeGone);
    EXPECT_EQ(copied.stroke.dash.values, nullptr);
}

TEST_F(GState, ResourceNamesAreKeptWhole) {
    // A saved page names its resources by these texts: a cut name would name nothing.
    const std::string s16 = std::string(15, 'a') + "b", s100(100, 'e');
    // Each length (0, 3, 16 and 100) passes through both material setters, the font setter, a copy
    // constructor and a copy assignment.
    for (const std::string& in : {std::string(), std::string("CS0"), s16, s100}) {
        SCOPED_TRACE(in.size());
        Pdf_Material m;
        m.setColorSpaceName(in.c_str());
        m.setPatternName(in.c_str());
        EXPECT_EQ(m.colorSpaceName, in);
        EXPECT_EQ(m.patternName, in);
        Pdf_TextState t;
        t.setFontName(in.c_str());
        EXPECT_EQ(t.fontName, in);
        Pdf_Material mc(m);
        Pdf_TextState tc;
        tc = t;
        EXPECT_EQ(mc.colorSpaceName, in);
        EXPECT_EQ(tc.fontName, in);
    }
    // The ExtGState record keeps its own short name; the node beside it keeps the whole one.
    bool gone = false;
    Probe egs(&gone);
    egs.setName(s100.c_str());
    // The expected value is the first 15 characters of s100: the probe's own name field keeps no
    // more.
    EXPECT_EQ(std::string(egs.name), s100.substr(0, 15));
    Pdf_Material m;
    m.setColorSpaceName("X");
    // Passing null after "X" must leave an empty name, not keep the old one.
    m.setColorSpaceName(nullptr);
    EXPECT_EQ(m.colorSpaceName, "");
}

}  // namespace
