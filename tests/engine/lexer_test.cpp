/*
 * Checks pdf_Lex, the PDF tokenizer, against a shared table of inputs and the kinds and texts of
 * the tokens each gives. The table is read once from a single buffer and once through a filter
 * that passes one byte per step. Further tests check the character class tables before and after
 * their fill, error tokens that do or do not consume input, buffer limits that cut tokens in two,
 * and the clamping number conversions gf_Atoi and gf_Atof.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/stream.h"
#include "filters/filter.h"
#include "objects/lexer.h"

namespace {

// Kind and text are compared together, so a token of the right text but the wrong kind still fails
// a case.
struct Token {
    int kind;
    std::string text;
    bool operator==(const Token& o) const { return kind == o.kind && text == o.text; }
};

// Bytes outside 32–126 print as \x and their hex value, so 0xE9 prints as \xe9; std::dec restores
// decimal for the kind printed next.
std::ostream& operator<<(std::ostream& os, const Token& t) {
    os << "{" << t.kind << ", \"";
    for (unsigned char c : t.text) {
        if (c >= 32 && c < 127) os << c;
        else os << "\\x" << std::hex << int(c) << std::dec;
    }
    return os << "\"}";
}

// Every token up to the end of data (an error token ends the list: it may not consume).
std::vector<Token> lexAll(Gf_Stream* s, int size = 65536) {
    // size is the buffer limit handed to pdf_Lex; the buffer-limit tests pass small values here.
    std::vector<char> buf(static_cast<size_t>(size));
    std::vector<Token> out;
    for (;;) {
        // len starts at -1 so a call that never sets it fails the check below.
        int len = -1;
        int kind = pdf_Lex(s, buf.data(), size, &len);
        EXPECT_GE(len, 0);
        if (kind == PDF_TOK_EOF) break;
        out.push_back({kind, std::string(buf.data(), static_cast<size_t>(len))});
        // The list stops at an error token, which may leave the stream where it was, and after
        // 10000 tokens, so a lexer that stops advancing fails instead of looping.
        if (kind == PDF_TOK_ERROR || out.size() > 10000) break;
    }
    return out;
}

std::vector<Token> lexAll(const std::string& text, int size = 65536) {
    Gf_StreamRef<> in(new Gf_BufferInputStream(text.data(), static_cast<int>(text.size())));
    return lexAll(in.get(), size);
}

TEST(LexTables, HoldTheirValuesBeforeAnyFillAndAfterOne) {
    // Checked before any fill function runs in this process: the tables are ready from start-up.
    auto check = [] {
        for (int c = 0; c < 256; ++c) {
            bool white = c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
            bool number = c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9');
            EXPECT_EQ(pdf_WhiteTable[c] != 0, white) << c;
            EXPECT_EQ(pdf_NumberTable[c] != 0, number) << c;
            EXPECT_EQ(pdf_IsWhite(c), white) << c;
            EXPECT_EQ(pdf_IsNumberChar(c), number) << c;
        }
    };
    check();
    pdf_InitLexTables();
    check();
    // -1 and 256 lie outside the 256-entry tables and belong to no class.
    for (int c : {-1, 256}) {
        EXPECT_FALSE(pdf_IsWhite(c));
        EXPECT_FALSE(pdf_IsNumberChar(c));
        EXPECT_FALSE(pdf_IsRegular(c));
    }
    for (const char* p = "%()/<>[]{}"; *p; ++p) EXPECT_FALSE(pdf_IsRegular(*p)) << *p;
    // Regular bytes include '#', the number bytes, DEL and the high bytes; only the delimiters
    // tested above are excluded.
    for (int c : {int('a'), int('#'), int('!'), int('+'), int('0'), 0x7F, 0x80, 0xFF}) EXPECT_TRUE(pdf_IsRegular(c)) << c;
    // Of the control and space bytes, only vertical tab (11) is regular, which is why "\x0b7"
    // lexes as one keyword.
    for (int c : {0, 9, 10, 11, 12, 13, 32}) EXPECT_EQ(pdf_IsRegular(c), c == 11) << c;
}

struct LexCase {
    const char* name;
    std::string input;
    std::vector<Token> tokens;
};

// Builds a string from byte values where a literal would be unclear. For example, "\0053" takes
// three octal digits "005" for byte 5 and leaves '3' as a plain byte.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int c : list) s.push_back(static_cast<char>(c));
    return s;
}

const std::vector<LexCase>& lexCases() {
    // TokenTable and TokensAcrossRefills both use this table, so every input must give the same
    // tokens whether read whole or one byte at a time. In "(\9\18)", 8 and 9 act as octal digits:
    // \9 gives 9 and \18 gives 1×8+8 = 16. \777 is 511, of which the low byte 0xFF is kept. In
    // "<41x42>" the hex string ends at x, which it consumes, so "42" follows as an integer and ">"
    // as an error.
    static const std::vector<LexCase> cases = {
        {"delimiters", "[ ] { } << >>",
         {{PDF_TOK_OPEN_ARRAY, ""}, {PDF_TOK_CLOSE_ARRAY, ""}, {PDF_TOK_OPEN_BRACE, ""},
          {PDF_TOK_CLOSE_BRACE, ""}, {PDF_TOK_OPEN_DICT, ""}, {PDF_TOK_CLOSE_DICT, ""}}},
        {"adjacent tokens", "<</A[1]>>", {{PDF_TOK_OPEN_DICT, ""}, {PDF_TOK_NAME, "A"}, {PDF_TOK_OPEN_ARRAY, ""},
                                          {PDF_TOK_INT, "1"}, {PDF_TOK_CLOSE_ARRAY, ""}, {PDF_TOK_CLOSE_DICT, ""}}},
        {"white space of every kind", std::string("\0\t\n\f\r 7", 7), {{PDF_TOK_INT, "7"}}},
        {"vertical tab is no white space", "\x0b" "7", {{PDF_TOK_KEYWORD, "\x0b" "7"}}},
        {"comments up to LF or CR", "% one\n1 %two\r2 %end", {{PDF_TOK_INT, "1"}, {PDF_TOK_INT, "2"}}},
        {"name with hex escape", "/A#42C", {{PDF_TOK_NAME, "ABC"}}},
        {"name escape in lower case", "/a#2fb", {{PDF_TOK_NAME, "a/b"}}},
        {"name escape cut after one digit", "/A#4 /B", {{PDF_TOK_NAME, "A"}, {PDF_TOK_NAME, "B"}}},
        {"name escape without digits", "/A#zB", {{PDF_TOK_NAME, "A"}, {PDF_TOK_KEYWORD, "zB"}}},
        {"name escape with one bad digit", "/A#4zB", {{PDF_TOK_NAME, "A"}, {PDF_TOK_KEYWORD, "zB"}}},
        {"escaped NUL cuts the name", "/A#00B", {{PDF_TOK_NAME, "A"}}},
        {"name ends at a delimiter", "/Type/Page(x)",
         {{PDF_TOK_NAME, "Type"}, {PDF_TOK_NAME, "Page"}, {PDF_TOK_STRING, "x"}}},
        {"empty name", "/ 1", {{PDF_TOK_NAME, ""}, {PDF_TOK_INT, "1"}}},
        {"name with high bytes", "/\xe9t\xe9", {{PDF_TOK_NAME, "\xe9t\xe9"}}},
        {"octal escape", "(a\\101b)", {{PDF_TOK_STRING, "aAb"}}},
        {"balanced parentheses stay", "(a(b)c)", {{PDF_TOK_STRING, "a(b)c"}}},
        {"escaped parentheses", "(a\\)b\\(c)", {{PDF_TOK_STRING, "a)b(c"}}},
        {"named escapes", "(\\n\\r\\t\\b\\f\\\\\\$\\q)", {{PDF_TOK_STRING, "\n\r\t\b\f\\$q"}}},
        {"line continuations", "(a\\\nb\\\r\nc\\\rd)", {{PDF_TOK_STRING, "abcd"}}},
        {"short octal escapes", "(\\53x\\7)", {{PDF_TOK_STRING, "+x\x07"}}},
        {"octal escape of three digits only", "(\\0053)", {{PDF_TOK_STRING, bytes({5, '3'})}}},
        {"8 and 9 count as octal digits", "(\\9\\18)", {{PDF_TOK_STRING, bytes({9, 16})}}},
        {"octal escape keeps its low byte", "(\\777)", {{PDF_TOK_STRING, "\xff"}}},
        {"raw bytes are kept", std::string("(a\0\n\xff)", 6), {{PDF_TOK_STRING, std::string("a\0\n\xff", 4)}}},
        {"unclosed string ends at the end", "(abc", {{PDF_TOK_STRING, "abc"}}},
        {"backslash at the end", "(ab\\", {{PDF_TOK_STRING, "ab"}}},
        {"hex string with blanks", "<41 4 2>", {{PDF_TOK_STRING, "AB"}}},
        {"hex string with odd digits", "<414>", {{PDF_TOK_STRING, "A"}}},
        {"hex string in mixed case", "<aBcD>", {{PDF_TOK_STRING, "\xab\xcd"}}},
        {"empty hex string", "<>", {{PDF_TOK_STRING, ""}}},
        {"hex string ends at a bad byte", "<41x42>",
         {{PDF_TOK_STRING, "A"}, {PDF_TOK_INT, "42"}, {PDF_TOK_ERROR, ""}}},
        {"unclosed hex string", "<4142", {{PDF_TOK_STRING, "AB"}}},
        {"lone > is an error", "> 1", {{PDF_TOK_ERROR, ""}}},
        {"close paren is an error", ") 1", {{PDF_TOK_ERROR, ""}}},
        {"integers and reals", "42 -17 +5 1.5 -.5 4. 0",
         {{PDF_TOK_INT, "42"}, {PDF_TOK_INT, "-17"}, {PDF_TOK_INT, "+5"}, {PDF_TOK_REAL, "1.5"},
          {PDF_TOK_REAL, "-.5"}, {PDF_TOK_REAL, "4."}, {PDF_TOK_INT, "0"}}},
        {"odd number texts are one token", "1-2 1.2.3 --", {{PDF_TOK_INT, "1-2"}, {PDF_TOK_REAL, "1.2.3"},
                                                          {PDF_TOK_INT, "--"}}},
        {"number before a delimiter", "12/A", {{PDF_TOK_INT, "12"}, {PDF_TOK_NAME, "A"}}},
        {"number at the very end", "12", {{PDF_TOK_INT, "12"}}},
        {"keywords", "R true false null obj endobj stream endstream xref trailer startxref ID BT",
         {{PDF_TOK_R, "R"}, {PDF_TOK_TRUE, "true"}, {PDF_TOK_FALSE, "false"}, {PDF_TOK_NULL, "null"},
          {PDF_TOK_OBJ, "obj"}, {PDF_TOK_ENDOBJ, "endobj"}, {PDF_TOK_STREAM, "stream"},
          {PDF_TOK_ENDSTREAM, "endstream"}, {PDF_TOK_XREF, "xref"}, {PDF_TOK_TRAILER, "trailer"},
          {PDF_TOK_STARTXREF, "startxref"}, {PDF_TOK_KEYWORD, "ID"}, {PDF_TOK_KEYWORD, "BT"}}},
        {"keywords take name escapes", "tr#75e", {{PDF_TOK_TRUE, "true"}}},
        {"keyword ends at a delimiter", "endobj%c\n", {{PDF_TOK_ENDOBJ, "endobj"}}},
        {"number then keyword", "0 R", {{PDF_TOK_INT, "0"}, {PDF_TOK_R, "R"}}},
    };
    return cases;
}

TEST(Lexer, TokenTable) {
    // Here each input is read from one buffer holding all of it.
    for (const LexCase& c : lexCases()) EXPECT_EQ(lexAll(c.input), c.tokens) << c.name;
}

// A filter that passes one byte per step into a tiny buffer, so that every token of the table
// crosses refills and each peek may have to refill first.
Gf_Error* oneByteCopy(Gf_Filter*, Gf_Buffer* in, Gf_Buffer* out) {
    // Output is only produced while input remains. With no input left, gf_ioDone is returned only
    // once the source has reached its end; otherwise more input is asked for.
    if (in->rp == in->wp) return in->eof ? gf_ioDone : gf_ioNeedIn;
    if (out->wp == out->end) return gf_ioNeedOut;
    *out->wp++ = *in->rp++;
    // At most one byte moves per call, and gf_ioNeedOut makes the filter run again for the next
    // one.
    return gf_ioNeedOut;
}

TEST(Lexer, TokensAcrossRefills) {
    for (const LexCase& c : lexCases()) {
        Gf_Filter* f = nullptr;
        // A null Gf_Error means success; the Gf_FilterRef then takes f.
        ASSERT_EQ(gf_AllocFilter(&f, sizeof(Gf_Filter), "OneByte", oneByteCopy, nullptr), nullptr);
        Gf_FilterRef filter(f);
        Gf_StreamRef<> source(new Gf_BufferInputStream(c.input.data(), static_cast<int>(c.input.size())));
        // The filter stream gets a buffer of 2 bytes, so every peek of the lexer may need a refill
        // first.
        Gf_StreamRef<> in(new Gf_FilterInputStream(f, source.get(), 2));
        EXPECT_EQ(lexAll(in.get()), c.tokens) << c.name;
    }
}

TEST(Lexer, ErrorTokenAtCloseParenDoesNotConsume) {
    Gf_StreamRef<> in(new Gf_BufferInputStream(")", 1));
    char buf[16];
    int len;
    // A lone ")" is refused without being consumed: the position stays 0, and a caller must step
    // past it itself.
    EXPECT_EQ(pdf_Lex(in.get(), buf, sizeof buf, &len), PDF_TOK_ERROR);
    EXPECT_EQ(in->tell(), 0);
    // ">" then any byte: both consumed.
    Gf_StreamRef<> in2(new Gf_BufferInputStream(">x1", 3));
    // A ">" is consumed together with the byte after it, so the next token starts at "1".
    EXPECT_EQ(pdf_Lex(in2.get(), buf, sizeof buf, &len), PDF_TOK_ERROR);
    EXPECT_EQ(pdf_Lex(in2.get(), buf, sizeof buf, &len), PDF_TOK_INT);
}

TEST(Lexer, BufferLimitsCutTokensAndTheRestFollows) {
    struct Case {
        const char* name;
        std::string input;
        int size;
        std::vector<Token> tokens;
    } cases[] = {
        // Names and keywords keep size - 1 bytes.
        {"long name", "/ABCDEFGH", 6, {{PDF_TOK_NAME, "ABCDE"}, {PDF_TOK_KEYWORD, "FGH"}}},
        {"long keyword", "abcdefg", 6, {{PDF_TOK_KEYWORD, "abcde"}, {PDF_TOK_KEYWORD, "fg"}}},
        // Numbers keep size - 3 characters when the run reaches the limit.
        {"long number", "1234567", 8, {{PDF_TOK_INT, "12345"}, {PDF_TOK_INT, "67"}}},
        {"number of size - 2", "123456", 8, {{PDF_TOK_INT, "12345"}, {PDF_TOK_INT, "6"}}},
        {"number of size - 3", "12345 6", 8, {{PDF_TOK_INT, "12345"}, {PDF_TOK_INT, "6"}}},
        // Strings keep size bytes.
        {"long literal string", "(abcdefgh)", 6, {{PDF_TOK_STRING, "abcdef"}, {PDF_TOK_KEYWORD, "gh"}, {PDF_TOK_ERROR, ""}}},
        {"long hex string", "<41424344454647484950>", 8, {{PDF_TOK_STRING, "ABCDEFGH"}, {PDF_TOK_INT, "4950"}, {PDF_TOK_ERROR, ""}}},
    };
    for (const Case& c : cases) EXPECT_EQ(lexAll(c.input, c.size), c.tokens) << c.name;
}

TEST(Lexer, TinyBufferIsRefusedWithoutReading) {
    Gf_StreamRef<> in(new Gf_BufferInputStream("/A", 2));
    char buf[3];
    int len = 7;
    // A 3-byte buffer is refused before any byte is read: len is set to 0, over its 7, and the
    // position stays 0.
    EXPECT_EQ(pdf_Lex(in.get(), buf, 3, &len), PDF_TOK_ERROR);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(in->tell(), 0);
}

TEST(NumberText, ConvertsLikeTheCLibraryButClamps) {
    struct IntCase {
        const char* text;
        int value;
    } ints[] = {
        {"42", 42},   {"-17", -17}, {"+5", 5},  {"007", 7}, {"1-2", 1}, {"", 0}, {"-", 0}, {"--3", 0},
        {"2147483647", INT_MAX},  {"-2147483648", INT_MIN}, {"2147483648", INT_MAX},
        {"-2147483649", INT_MIN}, {"99999999999999999999999", INT_MAX}, {"-99999999999999999999", INT_MIN},
        {"12.9", 12},
    };
    // gf_Atoi reads a sign and the digits after it and stops at any other character, so "1-2"
    // gives 1 and "12.9" gives 12. With no digit it gives 0, so "--3" gives 0. Out-of-range values
    // clamp to INT_MAX or INT_MIN, so "2147483648" gives INT_MAX.
    for (const auto& c : ints) EXPECT_EQ(gf_Atoi(c.text), c.value) << c.text;

    struct RealCase {
        const char* text;
        double value;
    } reals[] = {
        {"1.5", 1.5}, {"-.5", -0.5}, {".5", 0.5},  {"+.25", 0.25}, {"4.", 4.0},     {"1.2.3", 1.2},
        {".", 0.0},   {"-", 0.0},    {"", 0.0},    {"12", 12.0},   {"0.00001", 1e-5}, {"1-2", 1.0},
        {"123456789.0", 123456789.0}, {"-0.000", 0.0},
    };
    // gf_Atof reads one decimal point and stops at the next non-digit, so "1.2.3" gives 1.2 and
    // "1-2" gives 1.0; a lone "." or "-" gives 0.
    for (const auto& c : reals) EXPECT_DOUBLE_EQ(gf_Atof(c.text), c.value) << c.text;
    std::string huge(400, '9');
    // 400 nines exceed the range of a double, so the result is HUGE_VAL with the text's sign.
    EXPECT_EQ(gf_Atof(huge.c_str()), HUGE_VAL);
    EXPECT_EQ(gf_Atof(("-" + huge).c_str()), -HUGE_VAL);
    std::string tiny = "0." + std::string(400, '0') + "1";
    // A 1 after 400 zeros is below the smallest double and comes out as 0.0.
    EXPECT_EQ(gf_Atof(tiny.c_str()), 0.0);
}

}  // namespace
