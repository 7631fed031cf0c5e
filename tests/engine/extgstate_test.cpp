// Extended graphics states and optional-content properties loaded through the resource
// manager from small documents: the values and flags read, the clamping, the errors, and the
// visibility decisions for groups and membership dictionaries.
#include <gtest/gtest.h>

#include <string>

#include "document_helpers.h"
#include "file/file.h"
#include "resources/extgstate.h"
#include "resources/properties.h"

namespace {

using doctest::MemDoc;
using doctest::message;

// A one-page document whose object 10 is body, plus any extra objects; the catalog gets
// catalogExtra.
std::string docWith(const std::string& body, const std::string& catalogExtra = "",
                    const std::map<int, std::string>& extra = {}) {
    // Object 1 is the catalog, 2 the page tree and 3 its single page. The catalog text is spliced
    // in right before ">>", so callers end catalogExtra with a space.
    minipdf::Builder b;
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + ">>");
    b.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    b.obj(10, body);
    for (const auto& [num, text] : extra) b.obj(num, text);
    b.trailer("/Root 1 0 R");
    return b.build();
}

// hold owns the resource, so the returned pointer is only good while hold lives. The pointer is
// null when the cast or the load fails, and "GS1" becomes the state's name.
Pdf_ExtGState* takeGs(MemDoc& m, Pdf_ResourceR& hold) {
    Pdf_File* f = m.doc.file.get();
    hold = f->resources->takeExtGState(f, Gf_ObjectR::newIndirect(10, 0), "GS1");
    return hold.cast<Pdf_ExtGState>();
}

// Same path for properties; "OC1" becomes p->name.
Pdf_Properties* takeProps(MemDoc& m, Pdf_ResourceR& hold) {
    Pdf_File* f = m.doc.file.get();
    hold = f->resources->takeProperties(f, Gf_ObjectR::newIndirect(10, 0), "OC1");
    return hold.cast<Pdf_Properties>();
}

TEST(ExtGState, ReadsValuesWithTheirFlags) {
    MemDoc m;
    // CA 1.5 and ca -0.2 lie outside 0..1. Only OP is given, so stroke overprint is set and fill
    // overprint stays false.
    ASSERT_EQ(m.load(docWith("<< /Type /ExtGState /LW 2.5 /LC 1 /LJ 2 /ML 4 /CA 1.5 /ca -0.2 /OP true /OPM 1 "
                             "/D [[3 2] 1] /BM /Multiply /SMask /None /FL 3 >>")),
              nullptr);
    Pdf_ResourceR hold;
    Pdf_ExtGState* gs = takeGs(m, hold);
    ASSERT_NE(gs, nullptr) << message(gf_GetError());
    EXPECT_STREQ(gs->name, "GS1");
    EXPECT_DOUBLE_EQ(gs->lineWidth, 2.5);
    EXPECT_EQ(gs->lineCap, 1);
    EXPECT_EQ(gs->lineJoin, 2);
    EXPECT_DOUBLE_EQ(gs->miterLimit, 4);
    // Alphas are clamped into 0..1 and flagged all the same.
    EXPECT_DOUBLE_EQ(gs->strokeAlpha, 1);
    EXPECT_DOUBLE_EQ(gs->fillAlpha, 0);
    EXPECT_TRUE(gs->strokeOverprint);
    EXPECT_FALSE(gs->fillOverprint);
    EXPECT_EQ(gs->overprintMode, 1);
    ASSERT_EQ(gs->dash.count, 2);
    EXPECT_DOUBLE_EQ(gs->dash.values[0], 3);
    EXPECT_DOUBLE_EQ(gs->dash.values[1], 2);
    EXPECT_DOUBLE_EQ(gs->dash.phase, 1);
    // Multiply is read as 5, while other modes such as Screen read as 0 (next test). SMask /None
    // leaves the soft mask null.
    EXPECT_EQ(gs->blendMode, 5);
    EXPECT_TRUE(gs->softMask.isNull());
    EXPECT_EQ(gs->softMaskType, 1);
    // Font is the only flag left clear, because the dictionary has no /Font entry. FL and the
    // overprint entries have no flag in this set.
    const unsigned char expected[] = {1, 1, 1, 1, 1, 0, 1, 1};  // LW LC LJ ML D Font CA ca
    for (int i = 0; i < Pdf_ExtGState::kFlagCount; ++i) EXPECT_EQ(gs->has[i], expected[i]) << "flag " << i;
}

TEST(ExtGState, AbsentValuesAreUnflaggedAndOtherBlendModesDrawNormally) {
    MemDoc m;
    ASSERT_EQ(m.load(docWith("<< /BM /Screen /ca 0.25 >>")), nullptr);
    Pdf_ResourceR hold;
    Pdf_ExtGState* gs = takeGs(m, hold);
    ASSERT_NE(gs, nullptr);
    EXPECT_EQ(gs->blendMode, 0);
    EXPECT_DOUBLE_EQ(gs->fillAlpha, 0.25);
    // Only /ca is present, so only its flag is set and every other slot reads 0.
    for (int i = 0; i < Pdf_ExtGState::kFlagCount; ++i)
        EXPECT_EQ(gs->has[i], i == Pdf_ExtGState::HasFillAlpha ? 1 : 0) << "flag " << i;
}

TEST(ExtGState, LongDashKeepsItsFirst32Lengths) {
    std::string lengths;
    // Dash lengths 1 to 40. Only the first 32 are kept, so the last one kept, values[31], is 32.
    for (int i = 1; i <= 40; ++i) lengths += std::to_string(i) + " ";
    MemDoc m;
    ASSERT_EQ(m.load(docWith("<< /D [[" + lengths + "] 0] >>")), nullptr);
    Pdf_ResourceR hold;
    Pdf_ExtGState* gs = takeGs(m, hold);
    ASSERT_NE(gs, nullptr);
    ASSERT_EQ(gs->dash.count, 32);
    EXPECT_DOUBLE_EQ(gs->dash.values[31], 32);
}

TEST(ExtGState, MalformedEntriesGiveANullHandleAndTheLoaderError) {
    struct Case {
        const char* body;
        const char* error;
    } cases[] = {
        {"<< /D [[3 2]] >>", "Syntax Error: in ExtGState/D"},
        {"<< /D 5 >>", "Syntax Error: in ExtGState/D"},
        {"<< /Font [12 0 R] >>", "Syntax Error: in ExtGState/Font"},
        // A font that does not load (or a font entry that is no reference) is missing.
        {"<< /Font [/F1 12] >>", "Syntax Error: Missing font resource"},
        {"<< /SMask << /S /Alpha >> >>", "Load xobject for SMask failed."},
    };
    // Each case loads a fresh document, so the live error record is the one the failed load left.
    // The cases are a phase missing from D, a D that is no array, a Font array with one element, a
    // font entry that is no reference, and an SMask dictionary that cannot load as an xobject.
    for (const Case& c : cases) {
        MemDoc m;
        ASSERT_EQ(m.load(docWith(c.body)), nullptr);
        Pdf_ResourceR hold;
        EXPECT_EQ(takeGs(m, hold), nullptr) << c.body;
        Gf_Error* e = gf_GetError();
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->message, c.error) << c.body;
        EXPECT_STREQ(e->function, "Pdf_ExtGState::Load") << c.body;
    }
}

TEST(ExtGState, WrongKindOfNumberRaisesTheTypeException) {
    MemDoc m;
    ASSERT_EQ(m.load(docWith("<< /LW /Thick >>")), nullptr);
    Pdf_ResourceR hold;
    // A value of the wrong type is not turned into a returned error: the exception passes out of
    // takeExtGState.
    EXPECT_THROW(takeGs(m, hold), Gf_ObjectR::TypeInvalid);
}

TEST(Properties, GroupVisibilityComesFromTheDefaultOffList) {
    struct Case {
        const char* off;
        int flags;
    } cases[] = {
        {"[10 0 R]", 0},
        {"[11 0 R]", 1},
        {"[]", 1},
    };
    for (const Case& c : cases) {
        MemDoc m;
        // The group's own Usage says off for printing; only the OFF list counts.
        ASSERT_EQ(m.load(docWith("<< /Type /OCG /Name (G) /Usage << /Print << /PrintState /OFF >> >> >>",
                                 std::string("/OCProperties << /OCGs [10 0 R 11 0 R] /D << /OFF ") + c.off +
                                     " >> >> ",
                                 {{11, "<< /Type /OCG /Name (H) >>"}})),
                  nullptr);
        Pdf_ResourceR hold;
        Pdf_Properties* p = takeProps(m, hold);
        ASSERT_NE(p, nullptr) << message(gf_GetError());
        EXPECT_EQ(p->view, c.flags) << c.off;
        EXPECT_EQ(p->print, c.flags) << c.off;
        EXPECT_EQ(p->exportFlag, c.flags) << c.off;
        EXPECT_STREQ(p->name, "OC1");
        EXPECT_EQ(p->groupName[0], 0);
    }
}

TEST(Properties, GroupVisibilityFollowsTheBaseStateAndItsLists) {
    // Group 10 is the one taken; 11 is another group.
    struct Case {
        const char* properties;
        int flags;
    } cases[] = {
        {"/OCGs [10 0 R 11 0 R] /D << /BaseState /OFF /ON [11 0 R] >>", 0},
        {"/OCGs [10 0 R 11 0 R] /D << /BaseState /OFF >>", 0},
        {"/OCGs [10 0 R 11 0 R] /D << /BaseState /OFF /ON [10 0 R] >>", 1},
        // Named in both lists, OFF decides.
        {"/OCGs [10 0 R 11 0 R] /D << /BaseState /OFF /ON [10 0 R] /OFF [10 0 R] >>", 0},
        {"/OCGs [10 0 R 11 0 R] /D << /BaseState /ON /ON [11 0 R] /OFF [10 0 R] >>", 0},
        {"/OCGs [10 0 R 11 0 R] /D << /BaseState /Unchanged /OFF [11 0 R] >>", 1},
        {"/OCGs [10 0 R 11 0 R] /D << /BaseState /Unchanged /OFF [10 0 R] >>", 0},
        // A group the catalog does not list has no base state.
        {"/OCGs [11 0 R] /D << /BaseState /OFF >>", 1},
        {"/OCGs [10 0 R] /D 12 0 R", 0},
    };
    // BaseState OFF hides every group that ON does not name, and a group in both lists stays off.
    // Unchanged keeps a group on unless OFF names it. A /D given as reference 12 resolves to
    // BaseState OFF with ON [11], so group 10 is off.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.properties);
        MemDoc m;
        ASSERT_EQ(m.load(docWith("<< /Type /OCG /Name (G) >>", std::string("/OCProperties << ") + c.properties + " >> ",
                                 {{11, "<< /Type /OCG /Name (H) >>"}, {12, "<< /BaseState /OFF /ON [11 0 R] >>"}})),
                  nullptr);
        Pdf_ResourceR hold;
        Pdf_Properties* p = takeProps(m, hold);
        ASSERT_NE(p, nullptr) << message(gf_GetError());
        // The sum equals 3 times the expected value only when view, print and export all agree
        // with it.
        EXPECT_EQ(p->view + p->print + p->exportFlag, 3 * c.flags);
    }
}

TEST(Properties, VisibilityExpressionDecidesAheadOfThePolicy) {
    // Group 11 is off, 12 on (the default configuration shows only what ON names).
    struct Case {
        const char* body;
        int visible;
    } cases[] = {
        {"<< /Type /OCMD /OCGs [11 0 R] /P /AllOn /VE [/Not 11 0 R] >>", 1},
        {"<< /Type /OCMD /OCGs [12 0 R] /VE [/Not 12 0 R] >>", 0},
        {"<< /Type /OCMD /VE [/And 11 0 R 12 0 R] >>", 0},
        {"<< /Type /OCMD /VE [/Or 11 0 R 12 0 R] >>", 1},
        {"<< /Type /OCMD /VE [/And 12 0 R [/Not 11 0 R]] >>", 1},
        {"<< /Type /OCMD /VE [/Or 11 0 R [/And 12 0 R [/Not 12 0 R]]] >>", 0},
        {"<< /Type /OCMD /VE 14 0 R >>", 0},
        {"<< /Type /OCMD /OCGs [] /VE [/Not 12 0 R] >>", 0},
        // What cannot be read shows the content; an expression that names itself ends.
        {"<< /Type /OCMD /VE [/Xor 11 0 R] >>", 1},
        {"<< /Type /OCMD /VE [/Not 11 0 R 12 0 R] >>", 1},
        {"<< /Type /OCMD /VE [] >>", 1},
        {"<< /Type /OCMD /VE [/And 12 0 R 13 0 R] >>", 1},
        {"<< /Type /OCMD /VE 15 0 R >>", 1},
        {"<< /Type /OCMD /VE 16 0 R >>", 1},
        // A VE that is no array leaves the policy to decide.
        {"<< /Type /OCMD /OCGs [11 0 R] /VE /Not >>", 0},
    };
    // Traced with 11 off and 12 on. [/Not 11] shows despite AllOn over 11. [/Or 11 [/And 12 [/Not
    // 12]]] hides. An unknown operator, a Not with two operands, an empty array, and a non-group
    // operand (object 13) all show the content. Object 15 names itself, and 16 and 17 name each
    // other many times over; both must end and show. A VE that is a name falls back to the default
    // policy over [11], which hides.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        MemDoc m;
        // BaseState OFF with ON [12] is what makes group 11 off and group 12 on here.
        ASSERT_EQ(m.load(docWith(c.body, "/OCProperties << /OCGs [11 0 R 12 0 R] /D << /BaseState /OFF /ON [12 0 R] >> >> ",
                                 {{11, "<< /Type /OCG /Name (Off) >>"},
                                  {12, "<< /Type /OCG /Name (On) >>"},
                                  {13, "7"},
                                  {14, "[/Not 12 0 R]"},
                                  {15, "[/And 15 0 R 12 0 R]"},
                                  // Parts shared over and over: far more paths than objects.
                                  {16, "[/And 17 0 R 17 0 R 17 0 R 17 0 R 11 0 R]"},
                                  {17, "[/Or 16 0 R 16 0 R 16 0 R 16 0 R 12 0 R]"}})),
                  nullptr);
        Pdf_ResourceR hold;
        Pdf_Properties* p = takeProps(m, hold);
        ASSERT_NE(p, nullptr) << message(gf_GetError());
        EXPECT_EQ(p->view + p->print + p->exportFlag, 3 * c.visible);
    }
}

// With no OCProperties in the catalog, the flags come from the first group's Usage alone. View is
// OFF and print is ON, and export, which group 11 does not state, stays 1. exportUsage is false
// even though group 12 states an export usage.
TEST(Properties, MembershipDictionaryFollowsItsFirstGroupsUsage) {
    MemDoc m;
    ASSERT_EQ(m.load(docWith("<< /Type /OCMD /OCGs [11 0 R 12 0 R] >>", "",
                             {{11, "<< /Type /OCG /Usage << /View << /ViewState /OFF >> /Print << /PrintState /ON >> "
                                   ">> >>"},
                              {12, "<< /Type /OCG /Usage << /Export << /ExportState /OFF >> >> >>"}})),
              nullptr);
    Pdf_ResourceR hold;
    Pdf_Properties* p = takeProps(m, hold);
    ASSERT_NE(p, nullptr) << message(gf_GetError());
    EXPECT_EQ(p->view, 0);
    EXPECT_EQ(p->print, 1);
    EXPECT_EQ(p->exportFlag, 1);
    EXPECT_TRUE(p->viewUsage);
    EXPECT_TRUE(p->printUsage);
    EXPECT_FALSE(p->exportUsage);
}

TEST(Properties, FailuresNameTheirStep) {
    struct Case {
        const char* body;
        const char* catalogExtra;
        const char* function;
        const char* error;
    } cases[] = {
        {"<< /Type /OCMD /OCGs [11 0 R] >>", "", "Pdf_Properties::load", "Syntax Error: Missing OCProperties Resource"},
        {"<< /Type /OCMD /OCGs [12 0 R] >>", "", "Pdf_Properties::readOcgDict",
         "Syntax Error: Not Watermark OCProperties Resource"},
        {"<< /Type /OCMD /OCGs [] >>", "", "Pdf_Properties::load", "Syntax Error: Missing OCProperties Resource"},
        {"<< /Type /Other >>", "", "Pdf_Properties::load", "Syntax Error: Missing OCProperties Resource"},
        {"<< /Type /OCG >>", "", "Pdf_Properties::loadOcg", "OCProperties not found."},
        {"<< /Type /OCG >>", "/OCProperties 5 ", "Pdf_Properties::loadOcg", "OCProperties Dict not found."},
    };
    // An OCGs entry that is a number, an empty OCGs array and an unknown Type all fail in load.
    // Group 12's Usage 5 fails in readOcgDict. A plain group with no OCProperties, or with
    // OCProperties that is not a dictionary, fails in loadOcg.
    for (const Case& c : cases) {
        MemDoc m;
        ASSERT_EQ(m.load(docWith(c.body, c.catalogExtra, {{11, "5"}, {12, "<< /Type /OCG /Usage 5 >>"}})), nullptr);
        Pdf_ResourceR hold;
        EXPECT_EQ(takeProps(m, hold), nullptr) << c.body;
        Gf_Error* e = gf_GetError();
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->function, c.function) << c.body;
        EXPECT_STREQ(e->message, c.error) << c.body;
    }
}

TEST(Properties, MembershipDictionaryJoinsItsGroupsByItsPolicy) {
    // Group 11 is off in the default configuration, 12 on; neither states a usage.
    struct Case {
        const char* body;
        int visible;
    } cases[] = {
        {"<< /Type /OCMD /OCGs 11 0 R /P /AllOn >>", 0},
        {"<< /Type /OCMD /OCGs [11 0 R] /P /AllOn >>", 0},
        {"<< /Type /OCMD /OCGs 12 0 R >>", 1},
        {"<< /Type /OCMD /OCGs [11 0 R 12 0 R] >>", 1},
        {"<< /Type /OCMD /OCGs [11 0 R 12 0 R] /P /AnyOn >>", 1},
        {"<< /Type /OCMD /OCGs [11 0 R 12 0 R] /P /AllOn >>", 0},
        {"<< /Type /OCMD /OCGs [11 0 R 12 0 R] /P /AnyOff >>", 1},
        {"<< /Type /OCMD /OCGs [12 0 R] /P /AnyOff >>", 0},
        {"<< /Type /OCMD /OCGs [11 0 R 12 0 R] /P /AllOff >>", 0},
        {"<< /Type /OCMD /OCGs [11 0 R] /P /AllOff >>", 1},
        {"<< /Type /OCMD /OCGs [11 0 R] >>", 0},
        // An entry that is no group has no say.
        {"<< /Type /OCMD /OCGs [12 0 R 13 0 R] /P /AllOn >>", 1},
    };
    // The default policy is AnyOn: [11 12] shows and [11] alone hides. AllOn needs every group on,
    // AnyOff needs one group off, and AllOff needs every group off. OCGs may be a single reference
    // instead of an array. Object 13 is the number 7; it is skipped, so [12 13] under AllOn shows.
    for (const Case& c : cases) {
        MemDoc m;
        // Only an OFF list is given, so every group it does not name, here group 12, counts as on.
        ASSERT_EQ(m.load(docWith(c.body, "/OCProperties << /OCGs [11 0 R 12 0 R] /D << /OFF [11 0 R] >> >> ",
                                 {{11, "<< /Type /OCG /Name (Off) >>"}, {12, "<< /Type /OCG /Name (On) >>"}, {13, "7"}})),
                  nullptr);
        Pdf_ResourceR hold;
        Pdf_Properties* p = takeProps(m, hold);
        ASSERT_NE(p, nullptr) << c.body << ": " << message(gf_GetError());
        EXPECT_EQ(p->view, c.visible) << c.body;
        EXPECT_EQ(p->print, c.visible) << c.body;
        EXPECT_EQ(p->exportFlag, c.visible) << c.body;
    }
    // Without a configuration no group is off.
    MemDoc bare;
    ASSERT_EQ(bare.load(docWith("<< /Type /OCMD /OCGs [11 0 R] /P /AllOn >>", "", {{11, "<< /Type /OCG >>"}})), nullptr);
    Pdf_ResourceR hold;
    Pdf_Properties* p = takeProps(bare, hold);
    ASSERT_NE(p, nullptr) << message(gf_GetError());
    // With no configuration, group 11 is on, so AllOn over it shows.
    EXPECT_EQ(p->view, 1);
}

TEST(Properties, PlainMembershipWithoutGroupsIsVisible) {
    MemDoc m;
    ASSERT_EQ(m.load(docWith("<< /Type /OCMD /P /AnyOn >>")), nullptr);
    Pdf_ResourceR hold;
    Pdf_Properties* p = takeProps(m, hold);
    ASSERT_NE(p, nullptr);
    // A missing OCGs key shows on all three, unlike an empty OCGs array, which fails to load.
    EXPECT_EQ(p->view + p->print + p->exportFlag, 3);
}

}  // namespace
