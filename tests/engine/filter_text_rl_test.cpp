// ASCIIHex, ASCII85 and run-length decoders.
#include <gtest/gtest.h>

#include <string>

#include "filter_harness.h"
#include "filters/filters.h"

using namespace filterharness;
using namespace std::string_literals;

namespace {

struct Case {
    std::string input;
    std::string output;  // expected bytes when error is empty
    std::string error;   // expected failure text
    size_t unread = 0;
};

void checkCases(Constructor ctor, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE("input \"" + c.input + "\"");
        FilterRun r;
        ASSERT_TRUE(runsAgree(make(ctor), c.input, &r));
        if (c.error.empty()) {
            EXPECT_EQ(r.outcome, Outcome::Done) << r.message;
            EXPECT_EQ(r.output, c.output);
            EXPECT_EQ(r.unread, c.unread);
        } else {
            EXPECT_EQ(r.outcome, Outcome::Failed);
            EXPECT_EQ(r.message, c.error);
            EXPECT_EQ(r.output, c.output);
        }
    }
}

TEST(WhiteSpace, IsTheFiltersOwnSet) {
    std::string white;
    for (int c = 0; c < 256; ++c)
        if (gf_IsWhite(c)) white += static_cast<char>(c);
    EXPECT_EQ(white, std::string("\0\b\t\n\f\r \x7f", 8));
}

TEST(ASCIIHexDecode, Cases) {
    checkCases(gf_NewAHXDec, {
        {"4a4B 4>", "\x4a\x4b\x40", ""},
        {"4a4B4>", "\x4a\x4b\x40", ""},
        {std::string("41\0\b\t\n\f\r \x7f" "42>", 13), "AB", ""},
        {"", "", ""},
        {">", "", ""},
        // The bytes after the end marker belong to whatever follows.
        {"41>4243", "A", "", 4},
        // Without an end marker the data ends with the input, a lone digit included.
        {"414", "A\x40", ""},
        {"4142", "AB", ""},
        // A byte that is not printable is quoted as an escape: the data must not be able to
        // write control sequences to a terminal.
        {"41\v42>", "A", "ioerror: bad data in ahxd: '\\x0b'"},
        {"41\x8a>", "A", "ioerror: bad data in ahxd: '\\x8a'"},
        {"41\x1b[2J>", "A", "ioerror: bad data in ahxd: '\\x1b'"},
        {"41\\>", "A", "ioerror: bad data in ahxd: '\\\\'"},
        {"41G", "A", "ioerror: bad data in ahxd: 'G'"},
    });
}

TEST(ASCIIHexDecode, GhostscriptFixture) {
    EXPECT_TRUE(decodesTo(make(gf_NewAHXDec), fixture("mixed.ahx"), fixture("mixed.bin")));
}

TEST(ASCII85Decode, Cases) {
    checkCases(gf_NewA85Dec, {
        {"z~>", std::string(4, '\0'), ""},
        {"9jqo~>", "Man", ""},
        {"9jqo^F*2M7~>", "Man sure", ""},
        {"9jq o^F\n*2M7 ~>", "Man sure", ""},
        {"~>", "", ""},
        {"", "", ""},
        {"9jqo^~>rest", "Man ", "", 4},
        // "s8W-!" is the largest group that fits; two and three digits make one and two bytes.
        {"s8W-!~>", "\xff\xff\xff\xff", ""},
        {"9`~>", "M", ""},
        {"9jn~>", "Ma", ""},
        // Without the end marker the data ends with the input, the last group included.
        {"9jqo^F*2M7", "Man sure", ""},
        {"9jqo^F*.", "Man su", ""},
        {"9jqo~", "Man", ""},
        {"A~>", "", "ioerror: partial final byte in A85Dec"},
        {"9jqo^A", "Man ", "ioerror: partial final byte in A85Dec"},
        {"9jqo~x", "", "ioerror: bad eod marker in A85Dec"},
        {"9jz~>", "", "ioerror: bad data in A85Dec: 'z'"},
        {"9jqo^v", "Man ", "ioerror: bad data in A85Dec: 'v'"},
        {"9jqo^\x9b", "Man ", "ioerror: bad data in A85Dec: '\\x9b'"},
        // A leading "<~" is not recognised: its '<' is a digit.
        {"<~9jqo~>", "", "ioerror: bad eod marker in A85Dec"},
    });
}

TEST(ASCII85Decode, GhostscriptFixtures) {
    EXPECT_TRUE(decodesTo(make(gf_NewA85Dec), fixture("text.a85"), fixture("text.txt")));
    std::string mixed = fixture("mixed.a85");
    ASSERT_NE(mixed.find('z'), std::string::npos);
    EXPECT_TRUE(decodesTo(make(gf_NewA85Dec), mixed, fixture("mixed.bin")));
}

TEST(RunLengthDecode, Cases) {
    checkCases(gf_NewRLDec, {
        {"\x02" "abc" "\xfe" "x" "\x80", "abcxxx", ""},
        {"\x80", "", ""},
        {"", "", ""},
        {"\x00" "a" "\x80" "tail"s, "a", "", 4},
        {"\x81" "q\x80", std::string(128, 'q'), ""},
        {"\x7f" + std::string(128, 'L') + "\x80", std::string(128, 'L'), ""},
        // Without the end code, the data ends with the input; a run cut short is dropped.
        {"\x01" "ab", "ab", ""},
        {"\x01" "ab" "\x05" "cd", "ab", "", 3},
        {"\x01" "ab" "\xfe", "ab", "", 1},
    });
}

TEST(RunLengthDecode, GhostscriptFixture) {
    EXPECT_TRUE(decodesTo(make(gf_NewRLDec), fixture("mixed.rl"), fixture("mixed.bin")));
}

}  // namespace
