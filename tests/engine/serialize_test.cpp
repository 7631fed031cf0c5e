/*
 * Tests the text serializer of objects: what gf_SprintObject writes for numbers, booleans, null,
 * references, pointers, strings, names and containers, in tight and loose form, and what it
 * returns when the buffer is short. Many cases parse text with pdf_ParseStreamObject, print the
 * result, and then check that the printed text parses back to the same text. The stream writer
 * writeObject and gf_PrintObject are compared against the sprinted text. Numbers are also checked
 * under a decimal-comma locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/buffer.h"
#include "base/stream.h"
#include "objects/lexer.h"
#include "objects/packobj.h"
#include "objects/parser.h"
#include "objects/serialize.h"
#include "locale_helpers.h"
#include "paths.h"

namespace {

// Measures first by calling with a null buffer and size 0. The second call, into n + 1 bytes, must
// return the same n and store a NUL at index n, which the resize then drops.
std::string sprint(const Gf_ObjectR& o, bool tight = true) {
    int n = gf_SprintObject(nullptr, 0, o, tight);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    EXPECT_EQ(gf_SprintObject(&s[0], n + 1, o, tight), n);
    EXPECT_EQ(s[static_cast<size_t>(n)], '\0');
    s.resize(static_cast<size_t>(n));
    return s;
}

// Passes the length explicitly so that embedded NUL bytes stay part of the string, as in the
// "a\0bc" case below.
Gf_ObjectR str(const std::string& bytes) {
    return Gf_ObjectR::newString(bytes.data(), static_cast<int>(bytes.size()));
}

// Parses one object using a 64 KiB scratch buffer. A parse error becomes a test failure that shows
// the input and the message, and whatever object results is still returned.
Gf_ObjectR parseText(const std::string& text) {
    Gf_StreamRef<> in(new Gf_BufferInputStream(text.data(), static_cast<int>(text.size())));
    std::vector<char> buf(65536);
    Gf_ObjectR o;
    Gf_Error* e = pdf_ParseStreamObject(o, in.get(), buf.data(), 65536);
    EXPECT_EQ(e, nullptr) << text << ": " << (e ? e->message : "");
    return o;
}

// The expected spellings cover several cases. 3 and 612 print bare, while 1e6 and 123456789.0 keep
// ".0". Tiny magnitudes get eight places, so 0.00001 prints as 0.00001000, and 1234.5678 rounds to
// 1234.57. Infinities and NaN print as 0.
TEST(Sprint, Reals) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.5, "0.5"},
        {0.00001, "0.00001000"},
        {123456789.0, "123456789.0"},
        {1234.5678, "1234.57"},
        {-2.25, "-2.25"},
        {3.0, "3"},
        {0.0, "0"},
        {1e6, "1000000.0"},
        {-1e20, "-100000000000000000000.0"},
        {1.0000001e-7, "0.00000010"},
        // Zeros of any sign, and values whose places are all zeros: any other spelling reads
        // back as another number and is then written differently.
        {-0.5e-9, "0"},
        {0.4e-8, "0"},
        {-0.0, "0"},
        {612.0, "612"},
        {0.1, "0.1"},
        {std::numeric_limits<double>::infinity(), "0"},
        {-std::numeric_limits<double>::infinity(), "0"},
        {std::nan(""), "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(sprint(Gf_ObjectR::newReal(c.value)), c.text) << c.value;
}

// Negative zeros and values too small for eight places normalize to 0. The second check shows that
// printed text is a fixed point: parsing it and printing it again gives it back unchanged.
TEST(Sprint, NumbersReadBackAsWritten) {
    const char* cases[][2] = {
        {"[-0.0 -.0 -.- -0 0.0 .0]", "[0 0 0 0 0 0]"},
        {"[0.000000001 -0.000000001 -0.00000001]", "[0 0 -0.00000001]"},
        {"[-0.5 -1 1.5]", "[-0.5 -1 1.5]"},
    };
    for (const auto& c : cases) {
        std::string once = sprint(parseText(c[0]));
        EXPECT_EQ(once, c[1]) << c[0];
        EXPECT_EQ(sprint(parseText(once)), once) << c[0];
    }
}

TEST(Sprint, ScalarsAndReferences) {
    EXPECT_EQ(sprint(Gf_ObjectR::newInt(0)), "0");
    EXPECT_EQ(sprint(Gf_ObjectR::newInt(-17)), "-17");
    EXPECT_EQ(sprint(Gf_ObjectR::newInt(std::numeric_limits<int>::min())), "-2147483648");
    EXPECT_EQ(sprint(Gf_ObjectR::newBool(true)), "true");
    EXPECT_EQ(sprint(Gf_ObjectR::newBool(false)), "false");
    EXPECT_EQ(sprint(Gf_ObjectR::newNull()), "null");
    EXPECT_EQ(sprint(Gf_ObjectR::newIndirect(12, 3)), "12 3 R");
    // A null handle never puts the debug marker into a file.
    EXPECT_EQ(sprint(Gf_ObjectR(), true), "null");
    // The loose form marks a null handle visibly as <NULL>, unlike the tight form above.
    EXPECT_EQ(sprint(Gf_ObjectR(), false), "<NULL>");

    int x;
    char want[64];
    // A pointer object prints as '$' followed by the C library's %p spelling, so the expected text
    // is built with that same call.
    std::snprintf(want, sizeof want, "$%p", static_cast<void*>(&x));
    EXPECT_EQ(sprint(Gf_ObjectR::newPointer(&x)), want);

    // Type code 42 is one the printer does not handle, so the fallback text is written.
    struct Odd : Gf_Object {
        Odd() : Gf_Object(42) {}
    };
    EXPECT_EQ(sprint(Gf_ObjectR(new Odd)), "<unknown object type 42>");
}

// Hex is chosen when the escape cost is not below the string's length, as the inline notes show;
// the empty string gives "<>". In literal form '(', ')', '\\' and '$' get a backslash, and
// newline, CR, tab, BS and FF use their letter escapes. NUL and other control bytes are written
// raw.
TEST(Sprint, StringsChooseLiteralOrHexByEscapeCost) {
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"abc", "(abc)"},
        {"\x80\x81\x82\x83", "<80818283>"},
        {"a$b", "(a\\$b)"},
        {"$", "<24>"},
        {"", "<>"},
        {"a(b)c\\", "(a\\(b\\)c\\\\)"},
        {"ab\ncd\r", "(ab\\ncd\\r)"},
        {"x\ty\bz\f", "(x\\ty\\bz\\f)"},
        {"\n\r\t\b\f", "<0A0D09080C>"},  // cost 5 is not below length 5
        {std::string("a\0bc", 4), std::string("(a\0bc)", 6)},
        {"ab\x01\x07", "(ab\x01\x07)"},
        {"ab\x1f", "(ab\x1f)"},                  // cost 2 < 3
        {"\x1f\x1f", "<1F1F>"},                    // cost 4 is not below 2
        {"abcd\xe9", "(abcd\xe9)"},                // cost 3 < 5
        {"abcd\x7f\x7f", "<616263647F7F>"},        // cost 6 is not below 6
    };
    for (const auto& c : cases) EXPECT_EQ(sprint(str(c.bytes)), c.text) << c.bytes;
}

// Space, tab, '#', delimiters, '%' and bytes from 0x7f upward become '#' plus two lower-case hex
// digits. Printable characters such as '~' and '!' stay as they are.
TEST(Sprint, NamesEscapeWithLowerCaseHex) {
    struct Case {
        std::string name;
        const char* text;
    } cases[] = {
        {"Type", "/Type"},
        {"A B", "/A#20B"},
        {"A\tB", "/A#09B"},
        {"a#b", "/a#23b"},
        {"(x)/<>[]{}%", "/#28x#29#2f#3c#3e#5b#5d#7b#7d#25"},
        {"caf\xe9", "/caf#e9"},
        {"\x7f~!", "/#7f~!"},
    };
    for (const auto& c : cases) EXPECT_EQ(sprint(Gf_ObjectR::newName(c.name.c_str())), c.text) << c.name;
}

// In the tight form a space appears only between tokens that would otherwise merge: numbers,
// keywords, the parts of a reference, and an empty name before a number. No space goes before '/',
// '(', '[' or '<<'. Dictionary keys come out sorted, so Count precedes Type.
TEST(Sprint, TightContainers) {
    struct Case {
        const char* input;
        const char* text;
    } cases[] = {
        {"[1 2 3]", "[1 2 3]"},
        {"[/A /B]", "[/A/B]"},
        {"[(a) (b)]", "[(a)(b)]"},
        {"[1 0 R 2 0 R]", "[1 0 R 2 0 R]"},
        {"[ ]", "[]"},
        {"[[1] [2] 3 [4]]", "[[1][2]3[4]]"},
        {"[true false null 0.5]", "[true false null 0.5]"},
        {"<< /Type /Page /Count 3 >>", "<</Count 3/Type/Page>>"},
        {"<</Type/Pages/Kids[4 0 R]/Count 3>>", "<</Count 3/Kids[4 0 R]/Type/Pages>>"},
        {"<< >>", "<<>>"},
        {"<< /A << /B (x) >> /C [/D 1] >>", "<</A<</B(x)>>/C[/D 1]>>"},
        {"<< /A#20B 1 >>", "<</A#20B 1>>"},
        // An empty name must not swallow what follows it.
        {"<< / 3 /B / >>", "<</ 3/B/>>"},
        {"[/ /A / 1 / (s)]", "[//A/ 1/(s)]"},
    };
    for (const auto& c : cases) {
        std::string out = sprint(parseText(c.input));
        EXPECT_EQ(out, c.text) << c.input;
        EXPECT_EQ(sprint(parseText(out)), out) << "round trip of " << c.input;
    }
}

// The loose form pads brackets with spaces. A dictionary puts each key on its own line, indented
// two spaces per depth. A nested dictionary's closing line is followed by a blank line.
TEST(Sprint, LooseForm) {
    EXPECT_EQ(sprint(parseText("[1 2 /A]"), false), "[ 1 2 /A ]");
    EXPECT_EQ(sprint(parseText("<< /Type /Page /Kids [1 0 R] /D << /X 1 >> >>"), false),
              "<<\n"
              "  /D <<\n"
              "    /X 1\n"
              "  >>\n"
              "\n"
              "  /Kids [ 1 0 R ]\n"
              "  /Type /Page\n"
              ">>\n");
    // Long arrays wrap once the column passes 60, indented by the depth (arrays in a dictionary
    // are one level deeper).
    std::string nums = "[";
    // Worked wrap: "[ " is 2 columns and each "1xx " adds 4. After 14 numbers the column is 58,
    // which is still not past 60. After the 15th (114) it reaches 62, so a newline comes before
    // 115; that is exactly 64 characters.
    for (int i = 0; i < 30; ++i) nums += std::to_string(100 + i) + " ";
    nums += "]";
    std::string flat = sprint(parseText(nums), false);
    EXPECT_EQ(flat.substr(0, 64), "[ 100 101 102 103 104 105 106 107 108 109 110 111 112 113 114 \n1");
    std::string inDict = sprint(parseText("<< /W " + nums + " >>"), false);
    // Inside a dictionary the array is at depth 2, so its continuation line starts with four
    // spaces.
    EXPECT_NE(inDict.find(" \n    1"), std::string::npos) << inDict;
    // An array's separator keeps a following regular token apart.
    EXPECT_EQ(sprint(parseText("[[1] 2]"), false), "[ [ 1 ] 2 ]");
}

// The return value is the full length, 11, whatever the size. Only size 12 leaves room for the
// NUL; sizes 4 and 11 fill the buffer without one. A null buffer or size 0 writes nothing.
TEST(Sprint, SmallBufferGetsAPrefixAndTheFullLength) {
    Gf_ObjectR o = parseText("[1 2 3 4 5]");  // 11 characters
    char buf[16];
    // The 'x' filler shows exactly which bytes each call wrote.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(gf_SprintObject(buf, 4, o, true), 11);
    EXPECT_EQ(std::string(buf, 5), "[1 2x");  // no NUL stored
    EXPECT_EQ(gf_SprintObject(buf, 11, o, true), 11);
    EXPECT_EQ(std::string(buf, 12), "[1 2 3 4 5]x");
    EXPECT_EQ(gf_SprintObject(buf, 12, o, true), 11);
    EXPECT_EQ(buf[11], '\0');
    EXPECT_EQ(gf_SprintObject(nullptr, 100, o, true), 11);
    EXPECT_EQ(gf_SprintObject(buf, 0, o, true), 11);
}

// Writes through an output stream into a growable buffer that starts at 16 bytes. The return of
// writeObject must equal the sprinted length. The inner scope releases the stream before the
// buffer's contents are read, while keep holds the buffer until return.
std::string writeThroughStream(const Gf_ObjectR& o, bool tight) {
    Gf_Buffer* b = nullptr;
    EXPECT_EQ(gf_NewBuffer(&b, 16), nullptr);
    Gf_BufferRef keep(b);
    {
        Gf_StreamRef<Gf_BufferOutputStream> out(new Gf_BufferOutputStream(b));
        EXPECT_EQ(out->writeObject(o, tight), static_cast<int>(sprint(o, tight).size()));
    }
    // The written bytes lie between base and the write pointer wp.
    return std::string(reinterpret_cast<char*>(b->base), b->wp - b->base);
}

TEST(WriteObject, ShortAndLongObjectsMatchTheSprintedText) {
    Gf_ObjectR small = parseText("<</Type/Page/Count 3>>");
    EXPECT_EQ(writeThroughStream(small, true), "<</Count 3/Type/Page>>");
    EXPECT_EQ(writeThroughStream(small, false), sprint(small, false));

    // 2000 names make the text well over 1024 bytes, which the assertion below checks, so a long
    // object is compared as well as a short one.
    std::string text = "[";
    for (int i = 0; i < 2000; ++i) text += "/Name" + std::to_string(i) + " ";
    text += "]";
    Gf_ObjectR big = parseText(text);
    ASSERT_GT(sprint(big).size(), 1024u);
    EXPECT_EQ(writeThroughStream(big, true), sprint(big));
    EXPECT_EQ(writeThroughStream(Gf_ObjectR(), true), "null");
}

TEST(PrintObject, WritesTheLooseFormToStandardOutput) {
    Gf_ObjectR o = parseText("<</A [1 2]>>");
    ::testing::internal::CaptureStdout();
    gf_PrintObject(o);
    // Flushing before the capture ends makes stdio's buffered output part of the captured text.
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), sprint(o, false));
}

TEST(Locale, NumbersIgnoreADecimalCommaLocale) {
    // The probe confirms that the C library itself now writes a decimal comma, so a passing test
    // really ran under that locale.
    if (!testlocale::useDecimalComma()) GTEST_SKIP() << "no decimal-comma locale available";
    char probe[32];
    std::snprintf(probe, sizeof probe, "%g", 0.5);
    bool comma = std::string(probe) == "0,5";
    Gf_ObjectR o = parseText("[0.5 -1.25 1234.5678 0.00001 123456789.0 .5 7]");
    Gf_ObjectR packed;
    Gf_Error* e = packobj(packed, "<< /ca %f /W [1.5 2] >>", 0.25);
    std::string text = sprint(o);
    std::string packedText = sprint(packed);
    // The locale is restored before the assertions, because a failing ASSERT returns from the test
    // and would otherwise leave the comma locale set.
    std::setlocale(LC_ALL, "C");
    ASSERT_TRUE(comma) << "the locale did not switch to a decimal comma: " << probe;
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(text, "[0.5 -1.25 1234.57 0.00001000 123456789.0 0.5 7]");
    EXPECT_EQ(packedText, "<</W[1.5 2]/ca 0.25>>");
}

}  // namespace
