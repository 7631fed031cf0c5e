/*
 * Checks minicom's GUID text conversion, the well-known interface ids it defines, and its HRESULT
 * and resource-id macros. GUIDs parse with or without braces and in either letter case, and print
 * back braced in upper case. Each malformed text is rejected and leaves the output untouched.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/minicom.h"

using namespace minicom;

namespace {

TEST(Guid, TextBothWays) {
    GUID handler;
    // The text splits into data1 (eight hex digits) and data2 and data3 (four each), and the last
    // two groups fill the eight data4 bytes, so data4[0] is the first byte of the fourth group.
    ASSERT_TRUE(guidFromString("{88354576-F947-47E0-B671-C1A80E2A04EA}", &handler));
    EXPECT_EQ(handler.data1, 0x88354576u);
    EXPECT_EQ(handler.data2, 0xF947);
    EXPECT_EQ(handler.data3, 0x47E0);
    EXPECT_EQ(handler.data4[0], 0xB6);
    EXPECT_EQ(handler.data4[7], 0xEA);
    EXPECT_EQ(guidToString(handler), "{88354576-F947-47E0-B671-C1A80E2A04EA}");

    GUID lower;
    ASSERT_TRUE(guidFromString("88354576-f947-47e0-b671-c1a80e2a04ea", &lower));
    EXPECT_EQ(lower, handler);
    EXPECT_NE(lower, IID_IUnknown);

    // Each breaks one rule: a brace on one side only, a non-hex digit, a misplaced hyphen,
    // trailing text, the wrong brackets, or a sign before the digits.
    const char* bad[] = {
        "",
        "{88354576-F947-47E0-B671-C1A80E2A04EA",
        "88354576-F947-47E0-B671-C1A80E2A04EA}",
        "{88354576-F947-47E0-B671-C1A80E2A04EG}",
        "{88354576F947-47E0-B671-C1A80E2A04EA0}",
        "{88354576-F947-47E0-B671-C1A80E2A04EA}x",
        "(88354576-F947-47E0-B671-C1A80E2A04EA)",
        "{+8354576-F947-47E0-B671-C1A80E2A04EA}",
    };
    for (const char* text : bad) {
        // Seeding g with handler shows that a failed parse writes nothing.
        GUID g = handler;
        EXPECT_FALSE(guidFromString(text, &g)) << text;
        EXPECT_EQ(g, handler) << text;
    }
}

TEST(Guid, WellKnownInterfaces) {
    EXPECT_EQ(guidToString(IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
    EXPECT_EQ(guidToString(IID_IClassFactory), "{00000001-0000-0000-C000-000000000046}");
    EXPECT_EQ(guidToString(IID_IDataObject), "{0000010E-0000-0000-C000-000000000046}");
    EXPECT_EQ(guidToString(IID_IContextMenu), "{000214E4-0000-0000-C000-000000000046}");
    EXPECT_EQ(guidToString(IID_IShellExtInit), "{000214E8-0000-0000-C000-000000000046}");
}

TEST(Results, CodesAndVerbs) {
    EXPECT_TRUE(SUCCEEDED(S_OK));
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    for (HRESULT h : {E_FAIL, E_NOINTERFACE, E_OUTOFMEMORY, CLASS_E_NOAGGREGATION, CLASS_E_CLASSNOTAVAILABLE,
                      SELFREG_E_CLASS})
        EXPECT_TRUE(FAILED(h));
    EXPECT_EQ(static_cast<std::uint32_t>(SELFREG_E_CLASS), 0x80040201u);
    EXPECT_EQ(static_cast<std::uint32_t>(CLASS_E_CLASSNOTAVAILABLE), 0x80040111u);
    // Values up to 0xFFFF count as integer resource ids, while a real string pointer does not.
    EXPECT_TRUE(IS_INTRESOURCE(MAKEINTRESOURCE(0)));
    EXPECT_TRUE(IS_INTRESOURCE(MAKEINTRESOURCE(0xFFFF)));
    EXPECT_FALSE(IS_INTRESOURCE("open"));
}

}  // namespace
