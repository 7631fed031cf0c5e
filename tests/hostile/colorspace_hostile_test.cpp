// Hand-crafted colour spaces: bases and alternates that lead back to themselves, long chains,
// Indexed tables with wrong sizes and out-of-range hival, DeviceN with hundreds of colorants,
// ICCBased with bad component counts, truncated arrays, and conversions of spaces whose
// transforms do not fit. Each ends with a space or an error record, quickly and cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../engine/colorspace_fixture.h"

using cstest::cs;
using cstest::firstLine;
using cstest::Pix;
using cstest::SpaceFile;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void dropWarning(const char*) {}

TEST(ColorSpaceHostile, SpacesThatReferToThemselves) {
    SpaceFile f;
    f.obj(10, "[/Indexed 10 0 R 1 <000000FFFFFF>]");
    f.obj(11, "[/Separation /Spot 11 0 R 20 0 R]");
    f.obj(12, "[/Indexed 13 0 R 0 <00>]").obj(13, "[/DeviceN [/A] 12 0 R 20 0 R]");
    f.obj(14, "[/Indexed 14 0 R 0 <00>]");
    f.obj(20, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>");
    for (int num : {10, 11, 12, 13, 14}) {
        SCOPED_TRACE(num);
        std::string m = f.failure(num);
        EXPECT_EQ(firstLine(m), "getColorSpace failed.");
        // The guard's record survives under the loaders' own messages.
        EXPECT_TRUE(contains(m, "Syntax Error: resource refers to itself") ||
                    contains(m, "Syntax Error: resources nested too deeply"))
            << m;
        EXPECT_TRUE(contains(m, "Failed to load Color Space")) << m;
    }
    // Nothing half-loaded was cached, and the guard let go of every key.
    EXPECT_EQ(f.manager()->byRefCount(), 0u);
    EXPECT_FALSE(f.manager()->isLoading(Gf_ObjectR::newIndirect(10, 0)));
    EXPECT_TRUE(f.take(Gf_ObjectR::newName("DeviceRGB")));
}

TEST(ColorSpaceHostile, LongChainsOfBases) {
    // Each Separation's alternate is the next object: the nested takes stop at their limit.
    SpaceFile f;
    const int first = 100, last = 400;
    for (int i = first; i < last; ++i) f.obj(i, "[/Separation /S" + std::to_string(i) + " " + std::to_string(i + 1) + " 0 R 20 0 R]");
    f.obj(last, "/DeviceGray");
    f.obj(20, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>");
    std::string m = f.failure(first);
    EXPECT_TRUE(contains(m, "Syntax Error: resources nested too deeply")) << m.substr(0, 300);
    // A chain within the limit loads, and the record stays bounded however deep the chain.
    EXPECT_LT(m.size(), sizeof(Gf_Error::message));
    EXPECT_TRUE(f.take(last - 10)) << gf_GetError()->message;
}

TEST(ColorSpaceHostile, IndexedTablesOfTheWrongSize) {
    SpaceFile f;
    f.obj(10, "[/Indexed /DeviceRGB 255 <FF00FF>]");  // 3 bytes for 768
    f.stream(11, "", "\x11\x22");
    f.obj(12, "[/Indexed /DeviceRGB 255 11 0 R]");  // a 2-byte stream for 768
    f.obj(13, "[/Indexed /DeviceRGB 1 <00112233445566778899>]");  // too long: not copied either
    f.obj(14, "[/Indexed /DeviceRGB 1 /Table]");
    f.obj(15, "[/Indexed /DeviceRGB 1]");
    for (int num : {10, 12, 13, 14, 15}) {
        SCOPED_TRACE(num);
        Pdf_ResourceR r = f.take(num);
        ASSERT_TRUE(r) << gf_GetError()->message;
        auto* ix = r.cast<Pdf_IndexedColorSpace>();
        ASSERT_NE(ix->lookup, nullptr);
        std::vector<int> table(ix->lookup, ix->lookup + ix->n);
        std::vector<int> want(static_cast<size_t>(ix->n), 0);
        if (num == 12) want[0] = 0x11, want[1] = 0x22;
        EXPECT_EQ(table, want);  // what the file did not give reads as zero
    }
    EXPECT_EQ(cs(f.take(10))->n, 768);
}

TEST(ColorSpaceHostile, IndexedHivalOutOfRange) {
    SpaceFile f;
    const char* hivals[] = {"-1", "256", "100000", "2147483647", "-2147483648", "4294967296", "-99999999999.5"};
    int num = 10;
    for (const char* h : hivals) f.obj(num++, std::string("[/Indexed /DeviceCMYK ") + h + " <00>]");
    num = 10;
    for (const char* h : hivals) {
        SCOPED_TRACE(h);
        std::string m = f.failure(num++);
        EXPECT_TRUE(contains(m, "RangeCheck: Indexed hival")) << m;
    }
    // Not a number: hival 0, one entry.
    SpaceFile g;
    g.obj(30, "[/Indexed /DeviceGray /Many <7F>]").obj(31, "[/Indexed /DeviceGray 255.4 <>]");
    Pdf_ResourceR r = g.take(30);
    ASSERT_TRUE(r) << gf_GetError()->message;
    EXPECT_EQ(r.cast<Pdf_IndexedColorSpace>()->hival, 0);
    EXPECT_EQ(r.cast<Pdf_IndexedColorSpace>()->lookup[0], 0x7F);
    EXPECT_TRUE(g.take(31));
}

TEST(ColorSpaceHostile, IndexedBasesThatAreNoColourRow) {
    SpaceFile f;
    // An Indexed base whose "n" is its table length, nested until it would grow without end.
    f.obj(10, "[/Indexed /DeviceCMYK 255 <>]").obj(11, "[/Indexed 10 0 R 255 <>]").obj(12, "[/Indexed 11 0 R 255 <>]");
    f.obj(13, "[/Indexed /Pattern 3 <>]");
    EXPECT_TRUE(f.take(10));
    EXPECT_TRUE(contains(f.failure(11), "RangeCheck: Indexed base with 1024 components"));
    EXPECT_FALSE(f.take(12));
    Pdf_ResourceR pattern = f.take(13);  // the shared Lab stands for Pattern: three bytes an entry
    ASSERT_TRUE(pattern);
    EXPECT_EQ(cs(pattern)->n, 12);
}

std::string names(int count) {
    std::string s = "[";
    for (int i = 0; i < count; ++i) s += " /C" + std::to_string(i);
    return s + "]";
}

TEST(ColorSpaceHostile, DeviceNWithHundredsOfColorants) {
    SpaceFile f;
    f.obj(20, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>");
    f.obj(10, "[/DeviceN " + names(300) + " /DeviceGray 20 0 R]");
    f.obj(11, "[/DeviceN " + names(33) + " /DeviceGray 20 0 R]");
    f.obj(12, "[/DeviceN [] /DeviceGray 20 0 R]");
    f.obj(13, "[/DeviceN " + names(32) + " /DeviceRGB 20 0 R]");
    for (int num : {10, 11, 12}) {
        SCOPED_TRACE(num);
        EXPECT_TRUE(contains(f.failure(num), "RangeCheck:"));
    }

    // The most the conversions hold, with a transform that takes one input: every conversion
    // warns and goes on with zeros.
    Pdf_ResourceR dn = f.take(13);
    ASSERT_TRUE(dn) << gf_GetError()->message;
    EXPECT_EQ(cs(dn)->n, 32);
    Gf_WarnSink old = gf_SetWarnSink(dropWarning);
    double in[32];
    for (double& v : in) v = 0.5;
    double out[32] = {};
    unsigned char bytes[32] = {};
    cs(dn)->convertColor(gDeviceRGB, in, out);
    cs(dn)->convertColor(gDeviceCMYK, in, out);
    cs(dn)->convertColor(dn, in, out);
    cs(dn)->convertColorToBytes(gDeviceGray, in, bytes);
    cs(dn)->convertColorToBytes(dn, in, bytes);
    cs(dn)->toRGB(in, out);
    EXPECT_EQ(out[0], 0);
    std::vector<unsigned char> pixels(33 * 4, 200);
    Pix src(pixels, 33), rgb = Pix::blank(4, 4), gray = Pix::blank(4, 1);
    cs(dn)->convertPixmap(gDeviceRGB, &src.pixmap, &rgb.pixmap);
    cs(dn)->convertPixmap(gDeviceGray, &src.pixmap, &gray.pixmap);
    gf_SetWarnSink(old);
    EXPECT_EQ(rgb.bytes[0], 200);  // alpha kept
    EXPECT_EQ(rgb.bytes[1], 0);
}

TEST(ColorSpaceHostile, ICCBasedWithBadN) {
    SpaceFile f;
    const char* entries[] = {"/N 0", "/N 2", "/N 5", "/N -1", "/N 2147483647", "/N /Three", "", "/N 99 0 R"};
    int num = 10;
    for (const char* e : entries) {
        f.stream(num, e, "profile");
        f.obj(num + 100, "[/ICCBased " + std::to_string(num) + " 0 R]");
        ++num;
    }
    f.obj(200, "[/ICCBased]").obj(201, "[/ICCBased 999 0 R]").obj(202, "[/ICCBased -3 0 R]");
    f.obj(203, "[/ICCBased 5]");
    for (int i = 0; i < num - 10; ++i) {
        SCOPED_TRACE(entries[i]);
        std::string m = f.failure(110 + i);
        EXPECT_TRUE(contains(m, "Syntax Error: ICCBased must have 1, 3 or 4 components")) << m;
    }
    for (int n : {200, 201, 202, 203}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(f.take(n));
    }
    // N given through a reference is read through it.
    SpaceFile g;
    g.obj(300, "3").stream(301, "/N 300 0 R", "p").obj(302, "[/ICCBased 301 0 R]");
    Pdf_ResourceR r = g.take(302);
    ASSERT_TRUE(r) << gf_GetError()->message;
    EXPECT_EQ(cs(r)->n, 3);
}

TEST(ColorSpaceHostile, TruncatedAndMistypedArrays) {
    SpaceFile f;
    const char* spaces[] = {
        "[/Separation]",
        "[/Separation /Spot]",
        "[/Separation /Spot /DeviceRGB]",
        "[/Separation /Spot /DeviceRGB 5]",
        "[/Separation /Spot /DeviceRGB << /FunctionType 2 >>]",
        "[/Separation /Spot /DeviceRGB << /FunctionType 0 /Domain [0 1] >>]",
        "[/DeviceN]",
        "[/DeviceN (names) /DeviceRGB null]",
        "[/Indexed]",
        "[/I null 1 <>]",
        "[/Separation /Spot 999 0 R 20 0 R]",
        "[/Separation /Spot /DeviceRGB 999 0 R]",
    };
    f.obj(20, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>");
    int num = 100;
    for (const char* s : spaces) f.obj(num++, s);
    num = 100;
    for (const char* s : spaces) {
        SCOPED_TRACE(s);
        std::string m = f.failure(num++);
        EXPECT_EQ(firstLine(m), "getColorSpace failed.");
    }
}

TEST(ColorSpaceHostile, PixmapsOfUnexpectedShapes) {
    pdf_InitColorSpaces();
    // Destination pixmaps of another size or component count than the fast paths expect fall
    // back to the generic path, which never reads or writes past either pixmap.
    std::vector<unsigned char> rgbBytes(4 * 6, 90);
    Pix rgb(rgbBytes, 4);
    Pix small = Pix::blank(2, 2), wide = Pix::blank(6, 7), one = Pix::blank(6, 1);
    const Pdf_ResourceR* spaces[] = {&gDeviceGray, &gDeviceRGB, &gDeviceCMYK, &gLab};
    for (const Pdf_ResourceR* from : spaces)
        for (const Pdf_ResourceR* to : spaces) {
            cs(*from)->convertPixmap(*to, &rgb.pixmap, &small.pixmap);
            cs(*from)->convertPixmap(*to, &rgb.pixmap, &wide.pixmap);
            cs(*from)->convertPixmap(*to, &rgb.pixmap, &one.pixmap);
            cs(*from)->convertPixmap(*to, &one.pixmap, &rgb.pixmap);
            cs(*from)->convertPixmap(*to, nullptr, &rgb.pixmap);
        }
    Gf_Pixmap empty;
    cs(gDeviceCMYK)->convertPixmap(gDeviceRGB, &empty, &empty);
    cs(gDeviceRGB)->convertPixmap(Pdf_ResourceR(), &rgb.pixmap, &wide.pixmap);
}

}  // namespace
