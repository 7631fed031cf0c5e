// Colour spaces: which objects give which space, the loaders of ICCBased, Indexed, Separation
// and DeviceN, the resource manager's take, and conversions of colours and pixmaps against
// values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "colorspace_fixture.h"
#include "document/document.h"
#include "resources/function.h"

using cstest::cs;
using cstest::firstLine;
using cstest::Pix;
using cstest::SpaceFile;

namespace {

// Filled by the warn sink that ColorSpaceConvert.ICCBasedSeparationAndDeviceNColours installs;
// that test clears it before use.
std::vector<std::string> gWarnings;
void collectWarning(const char* text) { gWarnings.emplace_back(text); }

// ---- loading ------------------------------------------------------------------------------------

TEST(ColorSpaceLoad, NamesAndArraysGiveTheSharedSpaces) {
    // The SpaceFile constructor calls pdf_InitColorSpaces, so every shared space the cases expect
    // already exists.
    SpaceFile f;
    struct Case {
        const char* text;
        const Pdf_ResourceR* expected;
    };
    // An empty familyName marks a shared space. Cal* arrays load as the device space with the same
    // number of components, whatever their dictionaries hold. Pattern, bare or as an array with
    // any underlying space, gives gLab.
    const Case cases[] = {
        {"/DeviceGray", &gDeviceGray},
        {"/G", &gDeviceGray},
        {"/DeviceRGB", &gDeviceRGB},
        {"/RGB", &gDeviceRGB},
        {"/DeviceCMYK", &gDeviceCMYK},
        {"/CMYK", &gDeviceCMYK},
        {"/Pattern", &gLab},
        {"[/G]", &gDeviceGray},
        {"[/DeviceGray]", &gDeviceGray},
        {"[/CalGray << /WhitePoint [0.9 1 0.8] >>]", &gDeviceGray},
        {"[/RGB]", &gDeviceRGB},
        {"[/CalRGB << /WhitePoint [0.9 1 0.8] /Gamma [2.2 2.2 2.2] >>]", &gDeviceRGB},
        {"[/CMYK]", &gDeviceCMYK},
        {"[/CalCMYK << >>]", &gDeviceCMYK},
        {"[/Pattern]", &gLab},
        {"[/Pattern /DeviceRGB]", &gLab},
        {"[/Pattern [/Indexed /Nonsense 1 <>]]", &gLab},  // the base is not loaded
    };
    // Objects are numbered from 10 in case order, and the second loop starts again at 10, so each
    // take meets its own case.
    int num = 10;
    for (const Case& c : cases) f.obj(num++, c.text);
    num = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Pdf_ResourceR r = f.take(num++);
        ASSERT_TRUE(r) << gf_GetError()->message;
        // Compares the resource references, so the take must give the shared instance itself, not
        // a copy of it.
        EXPECT_TRUE(r == *c.expected);
        EXPECT_STREQ(cs(r)->familyName, "");
    }
    // Lab is a space of its own, with the dictionary's white point and ranges; what is missing
    // or unusable keeps the D50 white and the ranges -100..100.
    struct LabCase {
        const char* text;
        double white[3], range[4];
    } labs[] = {
        {"[/Lab << /WhitePoint [0.9 1 0.8] /Range [-50 50 -60 40] >>]", {0.9, 1, 0.8}, {-50, 50, -60, 40}},
        {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", {0.9505, 1, 1.089}, {-100, 100, -100, 100}},
        {"[/Lab << /WhitePoint [0 1 1] /Range [1 2 3] >>]", {0.9642, 1, 0.8249}, {-100, 100, -100, 100}},
        {"[/Lab]", {0.9642, 1, 0.8249}, {-100, 100, -100, 100}},
    };
    // A file of its own, so the Lab objects can also be numbered from 10. In the third case a
    // WhitePoint with a zero first entry and a Range of three numbers are both refused whole.
    SpaceFile labFile;
    // The pointer difference is the case's index, so case 0 is object 10.
    for (const LabCase& c : labs) labFile.obj(static_cast<int>(10 + (&c - labs)), c.text);
    for (const LabCase& c : labs) {
        SCOPED_TRACE(c.text);
        Pdf_ResourceR r = labFile.take(static_cast<int>(10 + (&c - labs)));
        auto* lab = r.cast<Pdf_LabColorSpace>();
        ASSERT_TRUE(lab);
        // Each Lab array gives a new space, never the shared gLab.
        EXPECT_FALSE(r == gLab);
        EXPECT_STREQ(lab->familyName, "Lab");
        EXPECT_EQ(lab->n, 3);
        // Exact comparison: the white point and the ranges are copied from the dictionary or the
        // defaults, not computed.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(lab->whitePoint[i], c.white[i]);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(lab->range[i], c.range[i]);
    }
    // Names taken directly are cached under the name.
    Pdf_ResourceR byName = f.take(Gf_ObjectR::newName("RGB"));
    EXPECT_TRUE(byName == gDeviceRGB);
    // findByName finds the shared space that the take above cached under "RGB".
    EXPECT_TRUE(f.manager()->findByName("RGB") == gDeviceRGB);
}

TEST(ColorSpaceLoad, ObjectsThatAreNoSpace) {
    SpaceFile f;
    struct Case {
        const char* text;
        const char* message;
    };
    // Bare names of families that need an array, and device names in the wrong case, fail as
    // unknown. An array with an unknown family fails with a Syntax Error. Anything else fails to
    // parse: an array whose head is not a name, an empty array, a number, a dictionary, null or a
    // string.
    const Case cases[] = {
        {"/Indexed", "unknown colorspace: Indexed"},
        {"/CalRGB", "unknown colorspace: CalRGB"},
        {"/Lab", "unknown colorspace: Lab"},
        {"/devicergb", "unknown colorspace: devicergb"},
        {"[/Foo 1 2]", "Syntax Error: unknown colorspace Foo"},
        {"[/ICC]", "Syntax Error: unknown colorspace ICC"},
        {"[1 /DeviceRGB]", "Syntax Error: could not parse color space"},
        {"[]", "Syntax Error: could not parse color space"},
        {"5", "Syntax Error: could not parse color space"},
        {"<< /N 3 >>", "Syntax Error: could not parse color space"},
        {"null", "Syntax Error: could not parse color space"},
        {"(DeviceRGB)", "Syntax Error: could not parse color space"},
    };
    int num = 10;
    for (const Case& c : cases) f.obj(num++, c.text);
    num = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The loader's own record, then the take's chained one.
        Gf_ObjectR obj = f.open().object(num);
        Pdf_ResourceR out;
        // Returns the error record and leaves out empty.
        Gf_Error* e = Pdf_ColorSpace::LoadColorSpace(out, f.file(), f.manager(), obj);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->message, c.message);
        EXPECT_STREQ(e->function, "Pdf_ColorSpace::LoadColorSpace");
        EXPECT_FALSE(out);

        // The take wraps the loader's record: its own message comes first, and the loader's
        // message follows on an indented line followed by " at line".
        std::string m = f.failure(num++);
        EXPECT_EQ(firstLine(m), "getColorSpace failed.");
        EXPECT_NE(m.find(std::string("\n ") + c.message + " at line"), std::string::npos) << m;
        EXPECT_STREQ(gf_GetError()->function, "Pdf_ResourceManager::takeColorSpace");
    }
    // Failed takes leave nothing cached under the references they were given.
    EXPECT_EQ(f.manager()->byRefCount(), 0u);
}

TEST(ColorSpaceLoad, ICCBasedTakesItsAlternateFromN) {
    SpaceFile f;
    f.stream(10, "/N 1", "gray profile").stream(11, "/N 3 /Alternate /DeviceCMYK", "rgb profile");
    f.stream(12, "/N 4", "cmyk");
    f.obj(20, "[/ICCBased 10 0 R]").obj(21, "[/ICCBased 11 0 R]").obj(22, "[/ICCBased 12 0 R]");
    // The alternate follows N alone (1 gray, 3 RGB, 4 CMYK), so object 11 still gets RGB despite
    // its /Alternate /DeviceCMYK.
    const Pdf_ResourceR* alternates[] = {&gDeviceGray, &gDeviceRGB, &gDeviceCMYK};
    const int ns[] = {1, 3, 4};
    const char* profiles[] = {"gray profile", "rgb profile", "cmyk"};
    for (int i = 0; i < 3; ++i) {
        Pdf_ResourceR r = f.take(20 + i);
        ASSERT_TRUE(r) << gf_GetError()->message;
        auto* icc = r.cast<Pdf_ICCBasedColorSpace>();
        ASSERT_NE(icc, nullptr);
        EXPECT_EQ(icc->n, ns[i]);
        EXPECT_STREQ(icc->familyName, "ICCBased");
        EXPECT_TRUE(icc->alternate == *alternates[i]);  // the Alternate entry is not read
        ASSERT_NE(icc->profile, nullptr);
        // The profile buffer holds the stream data unchanged, from base up to wp.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(icc->profile->base), icc->profile->wp - icc->profile->base),
                  profiles[i]);
        EXPECT_FALSE(r.asIndexedColorSpace());
        // For a non-indexed space, asColorSpace gives back the same reference.
        EXPECT_TRUE(r.asColorSpace() == r);
    }
    // Cached under the reference: a second take gives the same space.
    EXPECT_TRUE(f.take(21) == f.take(21));
}

TEST(ColorSpaceLoad, ICCBasedRefusesOtherComponentCounts) {
    SpaceFile f;
    f.stream(10, "/N 2", "profile").obj(20, "[/ICCBased 10 0 R]");
    f.obj(11, "<< /N 3 >>").obj(21, "[/ICCBased 11 0 R]");  // not a stream: no profile, still a space
    std::string m = f.failure(20);
    // N 2 fails, with the loader's record chained under the take's.
    EXPECT_NE(m.find("\n Syntax Error: ICCBased must have 1, 3 or 4 components at line"), std::string::npos) << m;
    Pdf_ResourceR r = f.take(21);
    ASSERT_TRUE(r);
    // A dictionary where a stream is expected still gives an ICCBased space, with a null profile.
    EXPECT_EQ(r.cast<Pdf_ICCBasedColorSpace>()->profile, nullptr);
}

TEST(ColorSpaceLoad, IndexedLookupFromStringsAndStreams) {
    SpaceFile f;
    f.obj(10, "[/Indexed /DeviceRGB 1 <FF000000FF80>]");
    f.obj(11, "[/Indexed /DeviceRGB 1 <FF000000FF>]");  // 5 bytes: not copied
    f.stream(12, "", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    f.obj(13, "[/I /G 3 12 0 R]");                      // a longer stream: the first 4 bytes
    f.obj(14, "[/Indexed /DeviceCMYK 2 12 0 R]");       // 12 bytes wanted, 8 given
    f.obj(15, "(\x10\x20\x30)").obj(16, "[/Indexed /DeviceRGB 0 15 0 R]");  // a string object
    f.obj(17, "[/Indexed 18 0 R 0 <0A0B0C>]").obj(18, "[/ICCBased 19 0 R]").stream(19, "/N 3", "p");

    struct Case {
        int num;
        int n;
        int hival;
        std::vector<int> lookup;
    };
    // n is the length of the lookup, (hival + 1) times the base's component count. For example,
    // 14: CMYK with hival 2 wants 4 x 3 = 12 bytes; the stream's 8 are copied and the last 4 stay
    // zero. 11: 5 bytes where 6 are wanted leaves the whole lookup zero. 13: gray with hival 3
    // takes 4 bytes of 8.
    const Case cases[] = {
        {10, 6, 1, {0xFF, 0, 0, 0, 0xFF, 0x80}},
        {11, 6, 1, {0, 0, 0, 0, 0, 0}},
        {13, 4, 3, {1, 2, 3, 4}},
        {14, 12, 2, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}},
        {16, 3, 0, {0x10, 0x20, 0x30}},
        {17, 3, 0, {0x0A, 0x0B, 0x0C}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.num);
        Pdf_ResourceR r = f.take(c.num);
        ASSERT_TRUE(r) << gf_GetError()->message;
        Pdf_ResourceR ix = r.asIndexedColorSpace();
        ASSERT_TRUE(ix);
        auto* space = ix.cast<Pdf_IndexedColorSpace>();
        EXPECT_STREQ(space->familyName, "Indexed");
        EXPECT_EQ(space->n, c.n);
        EXPECT_EQ(space->hival, c.hival);
        // Reads exactly n bytes, so a table larger or smaller than n would show up as a mismatch.
        std::vector<int> got(space->lookup, space->lookup + space->n);
        EXPECT_EQ(got, c.lookup);
    }
    // The base is the shared space when it is given by name, including the abbreviated /G.
    EXPECT_TRUE(f.take(10).cast<Pdf_IndexedColorSpace>()->getBase() == gDeviceRGB);
    EXPECT_TRUE(f.take(13).cast<Pdf_IndexedColorSpace>()->getBase() == gDeviceGray);
    auto* viaIcc = f.take(17).cast<Pdf_IndexedColorSpace>();
    // A base given by reference loads as its own space, here the ICCBased one of object 18.
    EXPECT_STREQ(cs(viaIcc->getBase())->familyName, "ICCBased");
}

TEST(ColorSpaceLoad, IndexedFailures) {
    SpaceFile f;
    f.obj(10, "[/Indexed /Nonsense 1 <>]");
    f.obj(11, "[/Indexed /DeviceRGB 0 99 0 R]");  // a lookup stream that is not there
    // An unknown base fails the whole Indexed space with a chained "Failed to load Color Space"
    // record.
    std::string m = f.failure(10);
    EXPECT_EQ(firstLine(m), "getColorSpace failed.");
    EXPECT_NE(m.find("\n Failed to load Color Space"), std::string::npos) << m;
    // A lookup reference to an object that is not there makes the take fail; the message is not
    // checked.
    EXPECT_FALSE(f.take(11));
}

// A type 2 function from one tint to the alternate's components.
std::string tintFunction(const std::string& c1) {
    // With exponent 1 and C0 all zero, the output is tint x C1. C1 must have four entries to match
    // C0, so [0 0.5 1 0] at tint 0.5 gives (0, 0.25, 0.5, 0).
    return "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 " + c1 + " /N 1 >>";
}

TEST(ColorSpaceLoad, SeparationAndDeviceN) {
    SpaceFile f;
    // The tint t maps to CMYK (0, 0.5t, t, 0).
    f.obj(10, "[/Separation /Spot /DeviceCMYK 11 0 R]").obj(11, tintFunction("[0 0.5 1 0]"));
    f.obj(12, "[/DeviceN [/Cyan /Spot] /DeviceRGB 13 0 R << /Subtype /NChannel >>]");
    // A PostScript calculator function from two inputs to three outputs: a b -> a b a b -> a b a+b
    // -> after the roll, a+b a b.
    f.stream(13, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 2 copy add 3 1 roll }");
    // A one-colorant DeviceN whose alternate is a four-component ICCBased space, reusing function
    // 11 with its four outputs.
    f.obj(14, "[/DeviceN [/One] 15 0 R 11 0 R]").obj(15, "[/ICCBased 16 0 R]").stream(16, "/N 4", "p");

    Pdf_ResourceR sep = f.take(10);
    ASSERT_TRUE(sep) << gf_GetError()->message;
    auto* s = sep.cast<Pdf_SeperationColorSpace>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->n, 1);
    EXPECT_STREQ(s->familyName, "Separation");
    EXPECT_TRUE(s->alternate == gDeviceCMYK);
    // The function's n is its output count, 4, matching the CMYK alternate.
    EXPECT_EQ(s->tintTransform.cast<Pdf_Function>()->n, 4);
    // A Separation space does not cast to the DeviceN class, while the one-colorant DeviceN below
    // casts to both.
    EXPECT_EQ(sep.cast<Pdf_DeviceNColorSpace>(), nullptr);

    Pdf_ResourceR dn = f.take(12);
    ASSERT_TRUE(dn) << gf_GetError()->message;
    EXPECT_NE(dn.cast<Pdf_DeviceNColorSpace>(), nullptr);
    // n is the number of colorant names in the array.
    EXPECT_EQ(cs(dn)->n, 2);
    EXPECT_STREQ(cs(dn)->familyName, "DeviceN");

    // A DeviceN of one colorant is named Separation.
    Pdf_ResourceR one = f.take(14);
    ASSERT_TRUE(one) << gf_GetError()->message;
    EXPECT_NE(one.cast<Pdf_DeviceNColorSpace>(), nullptr);
    EXPECT_STREQ(cs(one)->familyName, "Separation");
    EXPECT_STREQ(cs(one.cast<Pdf_SeperationColorSpace>()->alternate)->familyName, "ICCBased");
}

TEST(ColorSpaceLoad, SeparationFailures) {
    SpaceFile f;
    // 10 has an unknown alternate. The other three have a tint transform that cannot load: type 7,
    // no type at all, or no function entry.
    f.obj(10, "[/Separation /Spot /Nonsense 11 0 R]").obj(11, tintFunction("[1 1 1 1]"));
    f.obj(12, "[/Separation /Spot /DeviceCMYK 13 0 R]").obj(13, "<< /FunctionType 7 /Domain [0 1] >>");
    f.obj(14, "[/Separation /Spot /DeviceCMYK 15 0 R]").obj(15, "<< /Domain [0 1] >>");  // no FunctionType
    f.obj(16, "[/Separation /Spot /DeviceCMYK]");
    std::string m = f.failure(10);
    EXPECT_NE(m.find("\n Failed to load Color Space"), std::string::npos) << m;
    for (int num : {12, 14, 16}) {
        SCOPED_TRACE(num);
        m = f.failure(num);
        EXPECT_EQ(firstLine(m), "getColorSpace failed.");
        EXPECT_NE(m.find("\n Function loading error"), std::string::npos) << m;
    }
}

TEST(ColorSpaceTake, NullResultIsDescribed) {
    SpaceFile f;
    f.obj(10, "/DeviceRGB").obj(11, "[/DeviceCMYK]").obj(12, "<< /N 1 >>");
    // The file is opened while the shared spaces still exist.
    f.open();
    // Before the shared spaces exist the device names load to nothing.
    Pdf_ResourceR keep[4] = {gDeviceGray, gDeviceRGB, gDeviceCMYK, gLab};
    gDeviceGray.release();
    gDeviceRGB.release();
    gDeviceCMYK.release();
    gLab.release();
    struct Case {
        Gf_ObjectR key;
        const char* message;
    };
    // The message names the key: a name in parentheses, "Array" for a direct array, and "Ind-"
    // plus the family name for a reference, even when the referenced object is an array such as
    // object 11.
    const Case cases[] = {
        {Gf_ObjectR::newName("DeviceGray"), "Null ColorSpace is loaded for (DeviceGray)."},
        {f.open().object(11), "Null ColorSpace is loaded for (Array)."},
        {Gf_ObjectR::newIndirect(10, 0), "Null ColorSpace is loaded for (Ind-DeviceRGB)."},
        {Gf_ObjectR::newIndirect(11, 0), "Null ColorSpace is loaded for (Ind-DeviceCMYK)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_FALSE(f.take(c.key));
        EXPECT_STREQ(gf_GetError()->message, c.message);
    }
    gDeviceGray = keep[0];
    gDeviceRGB = keep[1];
    gDeviceCMYK = keep[2];
    gLab = keep[3];
    // With the shared spaces back, an empty object fails as a parse error, not as a null result.
    EXPECT_FALSE(f.take(Gf_ObjectR()));
    EXPECT_NE(std::string(gf_GetError()->message).find("could not parse color space"), std::string::npos);
    // None of the failures, including the one under the name DeviceGray, leaves an entry in either
    // cache.
    EXPECT_EQ(f.manager()->byRefCount(), 0u);
    EXPECT_EQ(f.manager()->byNameCount(), 0u);
}

TEST(ColorSpaceShared, SharedSpacesAreMadeOnceForEveryDocument) {
    // Init is called again after a document has been built and destroyed and while another is
    // alive; the references must stay the same instances, so neither init nor documents remake
    // them.
    pdf_InitColorSpaces();
    const Pdf_ResourceR before[4] = {gDeviceGray, gDeviceRGB, gDeviceCMYK, gLab};
    { Pdf_Document doc; }
    Pdf_Document second;
    pdf_InitColorSpaces();
    const Pdf_ResourceR after[4] = {gDeviceGray, gDeviceRGB, gDeviceCMYK, gLab};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(before[i] == after[i]) << i;
    EXPECT_EQ(cs(gDeviceGray)->n, 1);
    EXPECT_EQ(cs(gDeviceRGB)->n, 3);
    EXPECT_EQ(cs(gDeviceCMYK)->n, 4);
    EXPECT_EQ(cs(gLab)->n, 3);
    // RGB has a class of its own, while CMYK casts to the generic device class.
    EXPECT_NE(gDeviceRGB.cast<Pdf_DeviceRgbColorSpace>(), nullptr);
    EXPECT_NE(gLab.cast<Pdf_LabColorSpace>(), nullptr);
    EXPECT_NE(gDeviceCMYK.cast<Pdf_DeviceColorSpace>(), nullptr);

    // Destinations are compared with the shared spaces by identity: an RGB space that is not
    // the shared one is no destination of the direct paths and goes through the generic path
    // (clamping on the way), while a stray gray source still takes the direct path.
    Pdf_ResourceR strayRgb(new Pdf_DeviceRgbColorSpace());
    Pdf_ResourceR strayGray(new Pdf_DeviceGrayColorSpace());
    double out[3] = {-1, -1, -1};
    const double gray[1] = {0.25};
    // A gray source that is not the shared instance still fills R with the gray value, 0.25, as
    // the direct path does.
    cs(strayGray)->convertColor(gDeviceRGB, gray, out);
    EXPECT_DOUBLE_EQ(out[0], 0.25);
    const double rgb[3] = {1.5, -0.25, 0.5};
    // The destination is not the shared RGB, so the colour goes through the generic path and is
    // clamped: 1.5 becomes 1 and -0.25 becomes 0, while 0.5 is kept.
    cs(gDeviceRGB)->convertColor(strayRgb, rgb, out);  // clamped on the generic path
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 0.5);
    // Pixels are stored alpha first, then their components: four bytes with n 4 make one pixel
    // with alpha 200.
    Pix src({200, 10, 20, 30}, 4), dst = Pix::blank(1, 4);
    cs(strayRgb)->convertPixmap(gDeviceRGB, &src.pixmap, &dst.pixmap);
    // A stray RGB source into the shared RGB copies the bytes unchanged.
    EXPECT_EQ(dst.bytes, src.bytes);
}

// ---- single colours -----------------------------------------------------------------------------

TEST(ColorSpaceConvert, DeviceColours) {
    pdf_InitColorSpaces();
    struct Case {
        const Pdf_ResourceR* from;
        const Pdf_ResourceR* to;
        std::vector<double> in;
        std::vector<double> out;
    };
    // Worked out by hand. RGB to gray is 0.30r + 0.59g + 0.11b. RGB to CMYK takes c = 1 - r etc.,
    // then k = min(c, m, y) subtracted from each: (0.2, 0.5, 0.9) gives (0.7, 0.4, 0, 0.1). CMYK
    // to gray is 1 - min(1, 0.30c + 0.59m + 0.11y + k). CMYK to RGB uses pdf_CmykToRgb's black
    // corner.
    const Case cases[] = {
        {&gDeviceGray, &gDeviceRGB, {0.25}, {0.25, 0.25, 0.25}},
        {&gDeviceGray, &gDeviceCMYK, {0.25}, {0, 0, 0, 0.75}},
        {&gDeviceGray, &gDeviceGray, {1.5}, {1.5}},  // the same space: copied, not clamped
        {&gDeviceRGB, &gDeviceGray, {1, 0, 0}, {0.30}},
        {&gDeviceRGB, &gDeviceGray, {1, 1, 1}, {0.30 + 0.59 + 0.11}},  // not clamped
        {&gDeviceRGB, &gDeviceGray, {2, 0, 0}, {0.60}},
        {&gDeviceRGB, &gDeviceCMYK, {0.2, 0.5, 0.9}, {0.8 - 0.1, 0.5 - 0.1, 0.1 - 0.1, 1 - 0.9}},
        {&gDeviceRGB, &gDeviceCMYK, {1, 1, 1}, {0, 0, 0, 0}},
        {&gDeviceRGB, &gDeviceRGB, {0.1, -2, 3}, {0.1, -2, 3}},
        {&gDeviceCMYK, &gDeviceGray, {0.5, 0.5, 0, 0}, {1 - (0.30 * 0.5 + 0.59 * 0.5)}},
        {&gDeviceCMYK, &gDeviceGray, {0, 0, 0.5, 0.9}, {1 - std::min(1.0, 0.11 * 0.5 + 0.9)}},
        {&gDeviceCMYK, &gDeviceGray, {1, 1, 1, 0}, {0}},
        {&gDeviceCMYK, &gDeviceRGB, {0, 0, 0, 1}, {0.1373, 0.1216, 0.1255}},
        {&gDeviceCMYK, &gDeviceCMYK, {0.1, 0.2, 0.3, 0.4}, {0.1, 0.2, 0.3, 0.4}},
        // Generic paths: through RGB, then clamped (Lab's white and black within its matrices'
        // rounding).
        {&gDeviceCMYK, &gLab, {0, 0, 0, 0}, {1, 0.5, 0.5}},
        {&gLab, &gDeviceGray, {1, 0.5, 0.5}, {1}},
        {&gLab, &gDeviceRGB, {0, 0.5, 0.5}, {0, 0, 0}},
        {&gDeviceGray, &gLab, {1}, {1, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
        // Filled with -7, so any component the conversion does not write fails the check.
        std::vector<double> out(c.out.size(), -7);
        cs(*c.from)->convertColor(*c.to, c.in.data(), out.data());
        // The looser tolerance applies only to cases that pass through Lab's matrices.
        const bool lab = c.from == &gLab || c.to == &gLab;
        for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.out[i], lab ? 1e-6 : 1e-12) << i;
    }
    // The direct gray path is exact arithmetic, not an approximation.
    double g = -1;
    const double red[3] = {1, 0, 0};
    cs(gDeviceRGB)->convertColor(gDeviceGray, red, &g);
    // 0.30 x 1 plus zero terms gives exactly the double 0.30.
    EXPECT_EQ(g, 0.30);
}

TEST(ColorSpaceConvert, ColoursToBytes) {
    pdf_InitColorSpaces();
    struct Case {
        const Pdf_ResourceR* from;
        const Pdf_ResourceR* to;
        std::vector<double> in;
        std::vector<int> out;
    };
    // Bytes are the value clamped to [0, 1], times 255, plus 0.5, truncated. For example, RGB (1,
    // 0.5, 0) to CMYK gives (0, 0.5, 1, 0) and so bytes 0, 128, 255, 0.
    const Case cases[] = {
        {&gDeviceGray, &gDeviceGray, {0.5}, {128}},    // 128.0
        {&gDeviceGray, &gDeviceGray, {1.0}, {255}},    // 255.5 truncated
        {&gDeviceGray, &gDeviceGray, {0.0}, {0}},
        {&gDeviceGray, &gDeviceGray, {1.2}, {255}},  // clamped, not the low bits of 306
        {&gDeviceGray, &gDeviceGray, {1.5}, {255}},
        {&gDeviceGray, &gDeviceGray, {-0.5}, {0}},
        {&gDeviceRGB, &gDeviceRGB, {1.01, -3, 0.5}, {255, 0, 128}},
        {&gDeviceRGB, &gDeviceGray, {1, 1, 1}, {255}},  // 1.00 on the unclamped direct path
        {&gDeviceGray, &gDeviceRGB, {0.2}, {51, 51, 51}},  // 51.5 truncated
        {&gDeviceRGB, &gDeviceCMYK, {1, 0.5, 0}, {0, 128, 255, 0}},
        {&gDeviceCMYK, &gDeviceRGB, {0, 0, 0, 0}, {255, 255, 255}},
        {&gDeviceCMYK, &gDeviceRGB, {1, 1, 1, 1}, {0, 0, 0}},
        {&gDeviceCMYK, &gDeviceRGB, {0, 0, 1, 0}, {255, 242, 0}},  // 0.9490 x 255 + 0.5 = 242.495
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
        // Filled with 0xEE, so an unwritten byte would show.
        std::vector<unsigned char> out(c.out.size(), 0xEE);
        cs(*c.from)->convertColorToBytes(*c.to, c.in.data(), out.data());
        std::vector<int> got(out.begin(), out.end());
        EXPECT_EQ(got, c.out);
    }
    // Far outside any range the value still gives a byte, not undefined behaviour.
    unsigned char b = 0;
    const double huge[1] = {1e300};
    cs(gDeviceGray)->convertColorToBytes(gDeviceGray, huge, &b);
    // 1e300 clamps to 255, and NaN gives 0 instead of an undefined conversion.
    EXPECT_EQ(b, 255);
    const double nan[1] = {std::nan("")};
    cs(gDeviceGray)->convertColorToBytes(gDeviceGray, nan, &b);
    EXPECT_EQ(b, 0);
}

TEST(ColorSpaceConvert, CmykToRgbCorners) {
    // Every corner of the cube gives its colour exactly; between corners the weights mix them.
    const double corners[16][3] = {
        {1, 1, 1},           {0.1373, 0.1216, 0.1255}, {1, 0.9490, 0},      {0.1098, 0.1020, 0},
        {0.9255, 0, 0.5490}, {0.1412, 0, 0},           {0.9294, 0.1098, 0.1412}, {0.1333, 0, 0},
        {0, 0.6784, 0.9373}, {0, 0.0588, 0.1412},      {0, 0.6510, 0.3137}, {0, 0.0745, 0},
        {0.1804, 0.1922, 0.5725}, {0, 0, 0.0078},      {0.2118, 0.2119, 0.2235}, {0, 0, 0},
    };
    for (int i = 0; i < 16; ++i) {
        double rgb[3];
        // Bit 3 of i is c, bit 2 m, bit 1 y, bit 0 k: corner 1 is pure k and corner 8 pure c.
        pdf_CmykToRgb(i >> 3 & 1, i >> 2 & 1, i >> 1 & 1, i & 1, rgb);
        for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(rgb[c], corners[i][c]) << "corner " << i << " component " << c;
    }
    double rgb[3];
    pdf_CmykToRgb(0.5, 0, 0, 0, rgb);
    // c = 0.5 mixes corner 0 (1, 1, 1) and corner 8 (0, 0.6784, 0.9373) half and half, so R = 0.5.
    EXPECT_DOUBLE_EQ(rgb[0], 0.5);
    EXPECT_DOUBLE_EQ(rgb[1], (1 + 0.6784) / 2);
    EXPECT_DOUBLE_EQ(rgb[2], (1 + 0.9373) / 2);
    pdf_CmykToRgb(0.25, 0, 0, 0.5, rgb);  // four corners: 0000, 1000, 0001, 1001
    // The weights are (1-c)(1-k), c(1-k), (1-c)k and ck, that is 0.375, 0.125, 0.375 and 0.125,
    // applied to the green of corners 0, 8, 1 and 9.
    EXPECT_DOUBLE_EQ(rgb[1], 0.75 * 0.5 * 1 + 0.25 * 0.5 * 0.6784 + 0.75 * 0.5 * 0.1216 + 0.25 * 0.5 * 0.0588);
    // Inputs beyond the cube are clamped on the way out.
    pdf_CmykToRgb(-1, -1, -1, -1, rgb);
    // Only the range is checked for clamped inputs, not exact values.
    for (double v : rgb) EXPECT_TRUE(v >= 0 && v <= 1);
}

TEST(ColorSpaceConvert, Lab) {
    // L*a*b* under the space's white point to XYZ, adapted to D65, to sRGB; components are
    // L* / 100 and a*, b* over their ranges.
    SpaceFile f;
    // A D65 white with a* and b* ranges of -128..127.
    f.obj(10, "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -128 127] >>]");
    f.obj(11, "[/Lab << /WhitePoint [0.9642 1 0.8249] >>]");
    // The b* range runs from 10 down to -10.
    f.obj(12, "[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-20 20 10 -10] >>]");
    Pdf_ResourceR r10 = f.take(10), r11 = f.take(11), r12 = f.take(12);
    auto* lab = r10.cast<Pdf_LabColorSpace>();
    auto* d50 = r11.cast<Pdf_LabColorSpace>();
    auto* narrow = r12.cast<Pdf_LabColorSpace>();
    ASSERT_TRUE(lab && d50 && narrow);
    // Turns L*a*b* values into the space's components through toComponent.
    auto components = [](const Pdf_LabColorSpace* space, double L, double a, double b, double* c) {
        const double lab3[3] = {L, a, b};
        for (int k = 0; k < 3; ++k) c[k] = space->toComponent(k, lab3[k]);
    };
    struct Case {
        const Pdf_LabColorSpace* space;
        double L, a, b;
        int r, g, bl;
    } cases[] = {
        {lab, 50, -20, -60, 0, 134, 221},   // the blue other readers draw
        {lab, 100, 0, 0, 255, 255, 255},    // white is white under either white point
        {d50, 100, 0, 0, 255, 255, 255},
        {lab, 0, 0, 0, 0, 0, 0},
        {lab, 53.24, 80.09, 67.2, 255, 0, 0},  // sRGB red
    };
    auto bytesOf = [&](const Pdf_LabColorSpace* space, double L, double a, double b) {
        double comp[3];
        components(space, L, a, b, comp);
        unsigned char bytes[3];
        space->convertColorToBytes(gDeviceRGB, comp, bytes);
        return std::vector<int>(bytes, bytes + 3);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.L << " " << c.a << " " << c.b);
        const std::vector<int> got = bytesOf(c.space, c.L, c.a, c.b);
        EXPECT_NEAR(got[0], c.r, 1);
        EXPECT_NEAR(got[1], c.g, 1);
        EXPECT_NEAR(got[2], c.bl, 1);
    }
    // a* is held to its range, b* to its empty range's lower bound.
    EXPECT_EQ(bytesOf(narrow, 100, 90, 0), bytesOf(d50, 100, 20, 10));
    // d50 keeps the default a* range of -100..100, so 90 is not held to 20 and the colour differs.
    EXPECT_NE(bytesOf(d50, 100, 90, 0), bytesOf(d50, 100, 20, 10));
    // Components and L*a*b* values map back and forth over the ranges.
    EXPECT_DOUBLE_EQ(lab->toComponent(1, -128), 0);
    EXPECT_DOUBLE_EQ(lab->toComponent(2, 127), 1);
    EXPECT_DOUBLE_EQ(lab->fromComponent(1, lab->toComponent(1, -20)), -20);
    // L* is 100 times its component, so 0.5 gives 50.
    EXPECT_DOUBLE_EQ(lab->fromComponent(0, 0.5), 50);
    // fromRGB inverts toRGB.
    const double start[3] = {0.5, 0.3, 0.7};
    double rgb[3], back[3];
    lab->toRGB(start, rgb);
    lab->fromRGB(rgb, back);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], start[k], 1e-6) << k;

    // A Lab image's pixmap, sample by sample, gives what the colours give one by one; a sample
    // a colour key took out stays transparent. The shared space still copies Pattern pixmaps.
    const std::vector<unsigned char> samples = {255, 128, 108, 68, 255, 200, 128, 128, 255, 60, 200, 60, 0, 0, 0, 0};
    Pix src(samples, 4);
    Pix dst = Pix::blank(4, 4);
    lab->convertPixmap(gDeviceRGB, &src.pixmap, &dst.pixmap);
    for (int p = 0; p < 3; ++p) {
        const double c[3] = {samples[4 * p + 1] / 255.0, samples[4 * p + 2] / 255.0, samples[4 * p + 3] / 255.0};
        unsigned char one[3];
        lab->convertColorToBytes(gDeviceRGB, c, one);
        // Alpha is copied as it is.
        EXPECT_EQ(dst.bytes[4 * p], 255);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(dst.bytes[4 * p + 1 + k], one[k], 1) << p;
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(dst.bytes[12 + k], 0);
}

TEST(ColorSpaceConvert, ICCBasedSeparationAndDeviceNColours) {
    SpaceFile f;
    f.stream(10, "/N 4", "p").obj(11, "[/ICCBased 10 0 R]");
    f.obj(12, "[/Separation /Spot /DeviceCMYK 13 0 R]").obj(13, tintFunction("[0 0.5 1 0]"));
    f.obj(14, "[/DeviceN [/A /B] /DeviceGray 15 0 R]");
    // Gives (a + b) / 2 as the single gray output.
    f.stream(15, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ add 2 div }");
    f.obj(16, "[/Separation /Spot /DeviceGray 17 0 R]");
    f.stream(17, "/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ pop pop }");  // always fails

    Pdf_ResourceR icc = f.take(11), sep = f.take(12), dn = f.take(14), bad = f.take(16);
    ASSERT_TRUE(icc && sep && dn && bad) << gf_GetError()->message;

    double out[4], want[4];
    const double cmyk[4] = {0, 0, 1, 0};
    // A four-component ICCBased space converts as CMYK does, through pdf_CmykToRgb.
    cs(icc)->convertColor(gDeviceRGB, cmyk, out);
    pdf_CmykToRgb(0, 0, 1, 0, want);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(out[i], want[i]);
    cs(icc)->convertColor(gDeviceGray, cmyk, out);  // through RGB on the generic path
    // The yellow corner is (1, 0.9490, 0), so gray is 0.30 x 1 + 0.59 x 0.9490.
    EXPECT_DOUBLE_EQ(out[0], 0.30 * 1 + 0.59 * 0.9490);

    const double t[1] = {0.5};
    cs(sep)->convertColor(gDeviceRGB, t, out);
    // Tint 0.5 through the function gives CMYK (0, 0.25, 0.5, 0).
    pdf_CmykToRgb(0, 0.25, 0.5, 0, want);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(out[i], want[i]);
    cs(sep)->toRGB(t, out);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(out[i], want[i]);

    const double ab[2] = {0.2, 0.6};
    cs(dn)->convertColor(gDeviceRGB, ab, out);
    // (0.2 + 0.6) / 2 = 0.4 of gray gives 0.4 in each RGB component.
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(out[i], 0.4);
    unsigned char bytes[1];
    cs(dn)->convertColorToBytes(gDeviceGray, ab, bytes);  // generic: toRGB, gray, byte
    // 0.4 x (0.30 + 0.59 + 0.11) = 0.4, and 0.4 x 255 + 0.5 = 102.5 gives 102.
    EXPECT_EQ(bytes[0], static_cast<int>((0.30 + 0.59 + 0.11) * 0.4 * 255 + 0.5));

    // A failing tint transform is only warned about.
    gWarnings.clear();
    // The old sink is kept and put back once both calls are done.
    Gf_WarnSink old = gf_SetWarnSink(collectWarning);
    out[0] = out[1] = out[2] = 9;
    cs(bad)->toRGB(t, out);
    // A failed transform leaves zeros where the markers of 9 were.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 0);
    out[0] = 9;
    cs(bad)->convertColor(gDeviceRGB, t, out);
    EXPECT_EQ(out[0], 0);
    gf_SetWarnSink(old);
    // One warning per call, toRGB and convertColor.
    ASSERT_EQ(gWarnings.size(), 2u);
    EXPECT_EQ(gWarnings[0].rfind("separation: ", 0), 0u) << gWarnings[0];
}

// ---- pixmaps -------------------------------------------------------------------------------------

TEST(ColorSpacePixmap, DeviceFastPaths) {
    pdf_InitColorSpaces();
    struct Case {
        const Pdf_ResourceR* from;
        const Pdf_ResourceR* to;
        int inN, outN;
        std::vector<unsigned char> in;
        std::vector<unsigned char> out;
    };
    // Integer weights 77 + 150 + 28 = 255 with a bias of 255, shifted down 8 bits: red 255 gives
    // (19635 + 255) >> 8 = 77.
    auto rgbGray = [](int r, int g, int b) { return static_cast<unsigned char>((77 * r + 150 * g + 28 * b + 255) >> 8); };
    // Each weighted term is shifted on its own before k is added, and the sum is held at 0 from
    // below once it reaches 255.
    auto cmykGray = [](int c, int m, int y, int k) {
        int s = (78 * c >> 8) + (151 * m >> 8) + (29 * y >> 8) + k;
        return static_cast<unsigned char>(s < 255 ? 255 - s : 0);
    };
    // Each pixel keeps its alpha byte first. Gray to CMYK puts 255 - g in k: 200 gives 55. RGB to
    // CMYK inverts each component and moves the minimum into k: (50, 100, 200) inverts to (205,
    // 155, 55), giving (150, 100, 0, 55).
    const Case cases[] = {
        {&gDeviceGray, &gDeviceRGB, 2, 4, {255, 0, 128, 77, 0, 255}, {255, 0, 0, 0, 128, 77, 77, 77, 0, 255, 255, 255}},
        {&gDeviceGray, &gDeviceCMYK, 2, 5, {255, 0, 10, 200}, {255, 0, 0, 0, 255, 10, 0, 0, 0, 55}},
        {&gDeviceRGB, &gDeviceGray, 4, 2, {255, 255, 255, 255, 7, 255, 0, 0, 9, 0, 0, 0},
         {255, 255, 7, rgbGray(255, 0, 0), 9, 0}},  // (0 + 255) >> 8 = 0
        {&gDeviceRGB, &gDeviceCMYK, 4, 5, {255, 255, 0, 0, 3, 50, 100, 200},
         {255, 0, 255, 255, 0, 3, 150, 100, 0, 55}},
        {&gDeviceRGB, &gDeviceRGB, 4, 4, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {&gDeviceCMYK, &gDeviceGray, 5, 2, {255, 0, 0, 0, 255, 4, 255, 255, 255, 0, 6, 10, 20, 30, 40},
         {255, 0, 4, cmykGray(255, 255, 255, 0), 6, cmykGray(10, 20, 30, 40)}},
        {&gDeviceCMYK, &gDeviceRGB, 5, 4, {255, 0, 0, 0, 0, 9, 255, 255, 255, 255, 1, 0, 0, 0, 255},
         // 0.1373 x 255 = 35.01, 0.1216 x 255 = 31.008, 0.1255 x 255 = 32.0025: no rounding term
         {255, 255, 255, 255, 9, 0, 0, 0, 1, 35, 31, 32}},
        {&gLab, &gDeviceRGB, 4, 4, {10, 20, 30, 40}, {10, 20, 30, 40}},  // Pattern pixmaps are RGB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
        Pix src(c.in, c.inN);
        // The pixel count comes from the input size over its bytes per pixel.
        Pix dst = Pix::blank(static_cast<int>(c.in.size()) / c.inN, c.outN);
        cs(*c.from)->convertPixmap(*c.to, &src.pixmap, &dst.pixmap);
        std::vector<int> got(dst.bytes.begin(), dst.bytes.end()), want(c.out.begin(), c.out.end());
        EXPECT_EQ(got, want);
    }
    // White gives exactly 255, since 255 x 255 + 255 = 255 x 256.
    EXPECT_EQ(rgbGray(255, 255, 255), 255);
}

TEST(ColorSpacePixmap, CmykToRgbBands) {
    pdf_InitColorSpaces();
    struct Case {
        int height;
        std::vector<long> rows;
    };
    // Fewer than 128 rows make one job; 128 or more make four bands of height / 4 rows, the last
    // taking the remainder, so 130 gives 32, 32, 32, 34.
    const Case cases[] = {{1, {1}}, {127, {127}}, {128, {32, 32, 32, 32}}, {130, {32, 32, 32, 34}}};
    const int width = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        std::vector<unsigned char> in(static_cast<size_t>(width * c.height * 5));
        // A spread of byte values, taken modulo 256 by the cast.
        for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<unsigned char>(i * 37 + 11);
        Pix src(in, 5, c.height);
        Pix dst = Pix::blank(width * c.height, 4, c.height);
        Pdf_CmykToRgbJob jobs[4];
        // Returns the number of jobs it filled.
        int bands = pdf_SplitCmykToRgbJobs(&src.pixmap, &dst.pixmap, jobs);
        ASSERT_EQ(bands, static_cast<int>(c.rows.size()));
        long start = 0;
        for (int i = 0; i < bands; ++i) {
            EXPECT_EQ(jobs[i].pixels, c.rows[static_cast<size_t>(i)] * width) << i;
            // Each job starts at its band's first pixel, with strides of 5 source and 4
            // destination bytes.
            EXPECT_EQ(jobs[i].src, src.bytes.data() + start * 5);
            EXPECT_EQ(jobs[i].dst, dst.bytes.data() + start * 4);
            start += jobs[i].pixels;
        }
        // The banded conversion gives what the single colours give, truncated.
        cs(gDeviceCMYK)->convertPixmap(gDeviceRGB, &src.pixmap, &dst.pixmap);
        for (long p = 0; p < static_cast<long>(width) * c.height; ++p) {
            const unsigned char* s = &src.bytes[static_cast<size_t>(p * 5)];
            double rgb[3];
            pdf_CmykToRgb(s[1] / 255.0, s[2] / 255.0, s[3] / 255.0, s[4] / 255.0, rgb);
            ASSERT_EQ(dst.bytes[static_cast<size_t>(p * 4)], s[0]);
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(dst.bytes[static_cast<size_t>(p * 4 + 1 + k)], static_cast<int>(rgb[k] * 255)) << p;
        }
    }
}

TEST(ColorSpacePixmap, GenericAndDelegatedPaths) {
    SpaceFile f;
    f.stream(10, "/N 3", "p").obj(11, "[/ICCBased 10 0 R]");
    f.stream(12, "/N 4", "p").obj(13, "[/ICCBased 12 0 R]");
    f.obj(14, "[/Separation /Spot /DeviceCMYK 15 0 R]").obj(15, tintFunction("[0 0.5 1 0]"));
    f.obj(16, "[/DeviceN [/A /B] /DeviceGray 17 0 R]");
    f.stream(17, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ add 2 div }");
    Pdf_ResourceR icc3 = f.take(11), icc4 = f.take(13), sep = f.take(14), dn = f.take(16);
    ASSERT_TRUE(icc3 && icc4 && sep && dn) << gf_GetError()->message;

    // ICCBased with three components to RGB: the alternate's copy.
    Pix rgb({9, 1, 2, 3, 8, 4, 5, 6}, 4), out = Pix::blank(2, 4);
    cs(icc3)->convertPixmap(gDeviceRGB, &rgb.pixmap, &out.pixmap);
    EXPECT_EQ(out.bytes, rgb.bytes);

    // ICCBased with four components to gray: pixel by pixel through doubles.
    Pix cmyk({7, 0, 0, 255, 0, 6, 51, 102, 0, 0}, 5), gray = Pix::blank(2, 2);
    cs(icc4)->convertPixmap(gDeviceGray, &cmyk.pixmap, &gray.pixmap);
    for (int p = 0; p < 2; ++p) {
        double v[4], g[1];
        for (int k = 0; k < 4; ++k) v[k] = cmyk.bytes[static_cast<size_t>(p * 5 + 1 + k)] / 255.0;
        double viaRgb[3];
        pdf_CmykToRgb(v[0], v[1], v[2], v[3], viaRgb);
        cs(gDeviceGray)->fromRGB(viaRgb, g);
        EXPECT_EQ(gray.bytes[static_cast<size_t>(p * 2)], cmyk.bytes[static_cast<size_t>(p * 5)]);
        // The gray byte is clamped from above, scaled and rounded with + 0.5.
        EXPECT_EQ(gray.bytes[static_cast<size_t>(p * 2 + 1)], static_cast<int>(std::min(1.0, g[0]) * 255 + 0.5));
    }

    // Separation to RGB: tint bytes through the function into alternate bytes, then the
    // alternate's own fast path.
    Pix tints({200, 0, 100, 255}, 2), sepOut = Pix::blank(2, 4);
    cs(sep)->convertPixmap(gDeviceRGB, &tints.pixmap, &sepOut.pixmap);
    for (int p = 0; p < 2; ++p) {
        double t = tints.bytes[static_cast<size_t>(p * 2 + 1)] / 255.0;
        // The alternate bytes are rounded; the CMYK fast path then truncates.
        int m = static_cast<int>(0.5 * t * 255 + 0.5), y = static_cast<int>(t * 255 + 0.5);
        double want[3];
        pdf_CmykToRgb(0, m / 255.0, y / 255.0, 0, want);
        EXPECT_EQ(sepOut.bytes[static_cast<size_t>(p * 4)], tints.bytes[static_cast<size_t>(p * 2)]);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(sepOut.bytes[static_cast<size_t>(p * 4 + 1 + k)], static_cast<int>(want[k] * 255)) << p;
    }

    // DeviceN to RGB through a gray alternate.
    Pix two({255, 100, 200}, 3), dnOut = Pix::blank(1, 4);
    cs(dn)->convertPixmap(gDeviceRGB, &two.pixmap, &dnOut.pixmap);
    // (100 + 200) / 2 = 150 gives 150 in all three components.
    int g = static_cast<int>((100 + 200) / 2.0 / 255 * 255 + 0.5);
    EXPECT_EQ(std::vector<int>(dnOut.bytes.begin(), dnOut.bytes.end()), (std::vector<int>{255, g, g, g}));

    // One-component pixmaps carry the value alone (a gray space other than the shared one
    // takes the generic path).
    Pdf_ResourceR strayGray(new Pdf_DeviceGrayColorSpace());
    // With n 1 there is no alpha byte: each byte is the value itself.
    Pix one({0, 1, 127, 128, 254, 255}, 1), oneOut = Pix::blank(6, 1);
    cs(strayGray)->convertPixmap(gDeviceGray, &one.pixmap, &oneOut.pixmap);
    EXPECT_EQ(oneOut.bytes, one.bytes);
}

TEST(ColorSpacePixmap, TintTransformsOfWholeImagesMatchEachPixelOnItsOwn) {
    // Each distinct tint is run through the transform once; the result must be the pixel's own
    // whatever came before it. One colorant: all 256 tints, twice, in an order that jumps.
    // Two colorants: all 65536 pairs, so that pairs that share a slot of the cache follow each
    // other; then the same pairs again.
    SpaceFile f;
    f.obj(10, "[/Separation /Spot /DeviceRGB 11 0 R]");
    // t -> t t t -> t t 1-t -> t 1-t t -> t 1-t t/2, so RGB is (t, 1 - t, t / 2).
    f.stream(11, "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{ dup dup 1 exch sub exch 2 div }");
    f.obj(12, "[/DeviceN [/A /B] /DeviceRGB 13 0 R]");
    // a b -> a b a b -> a b a+b -> a b (a+b)/2, so RGB is (a, b, (a + b) / 2).
    f.stream(13, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 2 copy add 2 div }");
    Pdf_ResourceR sep = f.take(10), dn = f.take(12);
    ASSERT_TRUE(sep && dn) << gf_GetError()->message;
    auto byte = [](double v) { return static_cast<int>(v * 255 + 0.5); };

    std::vector<unsigned char> tints;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 256; ++i) {
            tints.push_back(static_cast<unsigned char>(i));  // alpha
            // 97 is odd, so i x 97 mod 256 visits every tint exactly once in each pass.
            tints.push_back(static_cast<unsigned char>((i * 97) % 256));
        }
    Pix one(tints, 2), oneOut = Pix::blank(512, 4);
    cs(sep)->convertPixmap(gDeviceRGB, &one.pixmap, &oneOut.pixmap);
    for (int p = 0; p < 512; ++p) {
        const double t = one.bytes[static_cast<size_t>(2 * p + 1)] / 255.0;
        const unsigned char* o = &oneOut.bytes[static_cast<size_t>(4 * p)];
        ASSERT_EQ(o[0], one.bytes[static_cast<size_t>(2 * p)]) << p;
        ASSERT_EQ(o[1], byte(t)) << p;
        ASSERT_EQ(o[2], byte(1 - t)) << p;
        ASSERT_EQ(o[3], byte(t / 2)) << p;
    }

    std::vector<unsigned char> pairs;
    for (int pass = 0; pass < 2; ++pass)
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) {
                // Alpha is 255 throughout; the second pass swaps the colorants, so b changes
                // slowest there.
                pairs.push_back(255);
                pairs.push_back(static_cast<unsigned char>(pass ? b : a));
                pairs.push_back(static_cast<unsigned char>(pass ? a : b));
            }
    // 131072 pixels in 512 rows give a width of 256.
    Pix two(pairs, 3, 512), twoOut = Pix::blank(2 * 65536, 4, 512);
    cs(dn)->convertPixmap(gDeviceRGB, &two.pixmap, &twoOut.pixmap);
    for (size_t p = 0; p < 2 * 65536; ++p) {
        const int a = two.bytes[3 * p + 1], b = two.bytes[3 * p + 2];
        const unsigned char* o = &twoOut.bytes[4 * p];
        // The first two outputs are the colorants themselves, so they must come back byte for
        // byte.
        ASSERT_EQ(o[1], a) << p;
        ASSERT_EQ(o[2], b) << p;
        ASSERT_EQ(o[3], byte((a / 255.0 + b / 255.0) / 2)) << p;
    }
}

}  // namespace
