/*
 * Exercises the template packer and its plain-text parser. packobj builds an object from a format
 * string whose % specifiers consume the variadic arguments in order, and parseobj reads one object
 * from a C string and moves the caller's cursor past it. Results are compared through tight(),
 * which prints objects in compact form, so expectations are written as serialised text. Error
 * cases check the message, the function that reported it, and that a failed parse leaves the
 * output handle null.
 */
#include <gtest/gtest.h>

#include <string>

#include "objects/packobj.h"
#include "objects/serialize.h"

namespace {

// Two-pass print: a null buffer of size 0 returns the needed length n, the second call writes into
// n+1 bytes so the terminator fits, and the resize drops that terminator again.
std::string tight(const Gf_ObjectR& o) {
    int n = gf_SprintObject(nullptr, 0, o, true);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    gf_SprintObject(&s[0], n + 1, o, true);
    s.resize(static_cast<size_t>(n));
    return s;
}

TEST(Packobj, TemplatesFromTheEngine) {
    Gf_ObjectR trailer;
    // %r consumes two ints, object number then generation, so the arguments 4, 1, 0 feed %i and
    // then %r to give Size 4 and Root 1 0 R.
    ASSERT_EQ(packobj(trailer, "<<\n /Size %i /Root %r >>", 4, 1, 0), nullptr);
    EXPECT_EQ(gf_ToInt(trailer.getItem("Size")), 4);
    Gf_ObjectR root = trailer.getItem("Root");
    ASSERT_TRUE(root.isType(GF_INDIRECT));
    EXPECT_EQ(root.toObjNum(), 1);
    EXPECT_EQ(root.toGenNum(), 0);

    Gf_ObjectR gs;
    ASSERT_EQ(packobj(gs, "<< /Type /ExtGState\n /ca %f\n /CA %f\n >>", 0.5, 0.25), nullptr);
    EXPECT_TRUE(gs.getItem("ca").isReal());
    EXPECT_EQ(gf_ToReal(gs.getItem("ca")), 0.5);
    EXPECT_EQ(gf_ToReal(gs.getItem("CA")), 0.25);
    EXPECT_STREQ(gf_ToName(gs.getItem("Type")), "ExtGState");
}

TEST(Packobj, EverySpecifierInOrderAcrossNesting) {
    int marker = 0;
    const unsigned char bytes[] = {0, 1, 0xff};
    Gf_ObjectR o;
    // Arguments line up with specifiers left to right, through the nested containers: %n takes
    // "Key" as the key for the array, %b takes the ints 1 and 0 as booleans, %# takes the byte
    // pointer and then its length 3, %p the pointer, %r the pair 9 2 and %f the double 1.5.
    ASSERT_EQ(packobj(o, "<< %n [%i %b %b] /S %s /B %# /P %p /R [%r %f] >>", "Key", 7, 1, 0, "t(x)", bytes, 3,
                      static_cast<void*>(&marker), 9, 2, 1.5),
              nullptr);
    EXPECT_EQ(tight(o.getItem("B")), "<0001FF>");
    EXPECT_EQ(tight(o.getItem("Key")), "[7 true false]");
    // The string's own parentheses come back escaped in the printed form.
    EXPECT_EQ(tight(o.getItem("S")), "(t\\(x\\))");
    EXPECT_EQ(o.getItem("P").toPointer(), &marker);
    EXPECT_EQ(tight(o.getItem("R")), "[9 2 R 1.5]");
}

TEST(Packobj, PlainSyntax) {
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"!12 0", "12 0 R"},
        {"[!3 0 ! 4 1]", "[3 0 R 4 1 R]"},
        {"(a(b)c\\)\\n\\101\\0539)", "(a\\(b\\)c\\)\\nA+9)"},
        {"(\\9)", "<09>"},  // 9 taken as an octal digit
        {"<41 42 4>", "(AB)"},
        {"<4x>", "(@)"},  // a non-hex byte counts as 0
        {"[1 -2 .5 3.25 -]", "[1 -2 0.5 3.25 0]"},
        {"/Na#me", "/Na#23me"},  // no number-sign escapes in templates
        {"[true false null]", "[true false null]"},
        {"<< /A << /B [1] >> >>", "<</A<</B[1]>>>>"},
        {"  [1 2]  trailing text", "[1 2]"},
        {"[1 2", "[1 2]"},        // the end of the text ends containers quietly
        {"<< /A 1", "<</A 1>>"},
        {"(abc", "(ab)"},         // a cut string loses its last byte
        {"(ab\\", "(a)"},
        {"+5", nullptr},
    };
    // A null expected result marks input that must be rejected; the handle is not inspected then.
    for (const Case& c : cases) {
        Gf_ObjectR o;
        const char* p = c.text;
        Gf_Error* e = parseobj(o, &p, nullptr);
        if (!c.result) {
            EXPECT_NE(e, nullptr) << c.text;
            continue;
        }
        EXPECT_EQ(e, nullptr) << c.text << ": " << (e ? e->message : "");
        EXPECT_EQ(tight(o), c.result) << c.text;
    }
}

TEST(Parseobj, MovesTheCursorPastOneObject) {
    const char* text = "/A [1 2] (s) rest";
    const char* p = text;
    Gf_ObjectR o;
    ASSERT_EQ(parseobj(o, &p, nullptr), nullptr);
    // The cursor stops right after each object and leaves the following space unread: after "/A"
    // at 2, after "[1 2]" at 8, after "(s)" at 12.
    EXPECT_EQ(p, text + 2);
    ASSERT_EQ(parseobj(o, &p, nullptr), nullptr);
    EXPECT_EQ(p, text + 8);
    ASSERT_EQ(parseobj(o, &p, nullptr), nullptr);
    EXPECT_EQ(p, text + 12);
}

TEST(Parseobj, LongLiteralIsCutAtTheLimit) {
    std::string text = "(" + std::string(40000, 'x') + ")";
    const char* p = text.c_str();
    Gf_ObjectR o;
    ASSERT_EQ(parseobj(o, &p, nullptr), nullptr);
    // Of 40000 bytes, 32766 are kept, while the cursor moves past the opening parenthesis and
    // 32767 content bytes; the rest of the literal stays unread.
    EXPECT_EQ(o.toStrLen(), 32766);
    EXPECT_EQ(p, text.c_str() + 1 + 32767);
}

TEST(Parseobj, Errors) {
    struct Case {
        const char* text;
        const char* function;
        const char* message;
    } cases[] = {
        {"", "parseobj", "Syntax Error: in parseobj: end-of-string"},
        {"   \n ", "parseobj", "Syntax Error: in parseobj: end-of-string"},
        {"<< /A 1 >", "parsedict", "Syntax Error: in parsedict"},
        {"<< /A 1 > >>", "parsedict", "Syntax Error: in parsedict"},
        {"<< (key) 1 >>", "parsedict", "Syntax Error: in parsedict"},
        {"<< /A >>", "parseobj", "Syntax Error: in parseobj"},
        {"[1 ) 2]", "parseobj", "Syntax Error: in parseobj"},
        {"maybe", "parseobj", "Syntax Error: in parseobj: undefined keyword maybe"},
        {"[1 R]", "parseobj", "Syntax Error: in parseobj: undefined keyword R"},
        {"%i", "parseobj", "Syntax Error: in parseobj"},  // no specifiers without arguments
        {"<< /A", "parseobj", "Syntax Error: in parseobj: end-of-string"},
    };
    for (const Case& c : cases) {
        // The handle starts as a non-null integer so that the final isNull check proves each
        // failure reset it.
        Gf_ObjectR o = Gf_ObjectR::newInt(1);
        const char* p = c.text;
        Gf_Error* e = parseobj(o, &p, nullptr);
        ASSERT_NE(e, nullptr) << c.text;
        EXPECT_STREQ(e->message, c.message) << c.text;
        EXPECT_STREQ(e->function, c.function) << c.text;
        EXPECT_TRUE(o.isNull()) << c.text;  // a failing container leaves the handle null
    }
}

TEST(Packobj, UnknownSpecifierAndDepthLimit) {
    Gf_ObjectR o;
    Gf_Error* e = packobj(o, "<< /A %q >>", 1);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "unknown format specifier in packobj: 'q'");
    EXPECT_TRUE(o.isNull());

    // Unclosed brackets end quietly at the end of the text, so the failure here comes from the 600
    // levels of nesting; no variadic arguments are passed.
    std::string deep(600, '[');
    e = packobj(o, deep.c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(o.isNull());
}

}  // namespace
