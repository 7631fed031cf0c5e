/*
 * Checks the update list's parsing helpers on their own: splitting a line into semicolon fields,
 * reading an entry from seven or more of them, refusing module files and folders that would leave
 * their folders, atoi-like integers, the part-by-part version test, and the reader that cuts long
 * lines into pieces. These helpers decide which lines of update.txt the update dialog ever sees.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/update_list.h"
#include "core/versions.h"
#include "paths.h"

using namespace updater;

namespace {

// Empty fields are dropped rather than kept as blanks, so fields shift left. Any line end stays on
// the last field, and a bare "\n" is a field by itself.
TEST(UpdateList, FieldsDropEmptiesAndKeepTheLineEnd) {
    struct Case {
        std::string line;
        std::vector<std::string> fields;
    } cases[] = {
        {"7;Folivant 4.5 Module;Folivant.exe;Folivant_4.5;N;M;4.5.2.0\n",
         {"7", "Folivant 4.5 Module", "Folivant.exe", "Folivant_4.5", "N", "M", "4.5.2.0\n"}},
        {";;a;;;b;", {"a", "b"}},
        {"", {}},
        {"\n", {"\n"}},
        {"x", {"x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitFields(c.line), c.fields) << c.line;
}

// Fields beyond the seventh are ignored, and placement and type are kept as their raw letters.
TEST(UpdateList, ParsesLinesOfSevenOrMoreFields) {
    UpdateEntry e;
    ASSERT_TRUE(ParseUpdateLine("7;Folivant 4.5 Module;Folivant.exe;Folivant_4.5;R;M;4.5.2.0;extra;fields\n", &e));
    EXPECT_EQ(e.kind, 7);
    EXPECT_EQ(e.name, "Folivant 4.5 Module");
    EXPECT_EQ(e.file, "Folivant.exe");
    EXPECT_EQ(e.folder, "Folivant_4.5");
    EXPECT_EQ(e.placement, "R");
    EXPECT_EQ(e.type, "M");
    EXPECT_EQ(e.version, "4.5.2.0");

    // The line end stays on the last field.
    ASSERT_TRUE(ParseUpdateLine("2;Folivant 4.5 Setup;x;y;N;S;4.6\n", &e));
    // The parser leaves the line end on the version, and WithoutLineEnd strips it before use.
    EXPECT_EQ(e.version, "4.6\n");
    EXPECT_EQ(WithoutLineEnd(e.version), "4.6");

    // These lines are refused: those with fewer than seven fields after empty ones are dropped,
    // and module lines whose file fails IsSafeFileName or whose folder fails IsSafeFolderName.
    const char* ignored[] = {
        "3;;Folivant 4.5 Free Setup;f;d;N;S\n",  // an empty field drops out: six fields left
        "7;a;b;c;d;e\n",
        "",
        // Module files and folders that would leave their folders.
        "7;Folivant 4.5 Module;../../etc/cron.d/x;Folivant_4.5;N;M;9\n",
        "7;Folivant 4.5 Module;Folivant.exe;../..;N;M;9\n",
        "1;Brindlewick Common Module;..;Common;N;M;9\n",
        "1;Brindlewick Common Module;a\\b.dll;Common;N;M;9\n",
        "11;Quillory Module;Quillory.exe;Quillory/../../x;N;M;9\n",
        "8;Folivant 4.5 Free Module;/etc/passwd;Free;N;M;9\n",
        "9;Folivant 4.5 Demo Module;Demo.dll;/abs;N;M;9\n",
    };
    for (const char* line : ignored) EXPECT_FALSE(ParseUpdateLine(line, &e)) << line;

    // Setup and edition lines name no local files: their fields are taken as they are.
    EXPECT_TRUE(ParseUpdateLine("2;Folivant 4.5 Setup;../x;..;N;S;4.6\n", &e));
    // Nested server folders are fine.
    EXPECT_TRUE(ParseUpdateLine("7;Folivant 4.5 Module;Folivant.exe;Folivant_4.5/bin;N;M;4.6\n", &e));
}

// A file name must be non-empty, not "." or "..", and free of slashes, backslashes, tabs and
// newlines. A folder must be relative, with no empty, "." or ".." parts, and nesting with "/" is
// allowed.
TEST(UpdateList, SafeNames) {
    for (const char* good : {"Folivant.exe", "User Guide.pdf", "a..b", ".hidden", "x y z"}) EXPECT_TRUE(IsSafeFileName(good)) << good;
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "tab\there", "nl\n"}) EXPECT_FALSE(IsSafeFileName(bad)) << bad;
    for (const char* good : {"Folivant_4.5", "Folivant 4.5 Form", "a/b/c"}) EXPECT_TRUE(IsSafeFolderName(good)) << good;
    for (const char* bad : {"", "/a", "a/", "a//b", "a/../b", "..", "./a"}) EXPECT_FALSE(IsSafeFolderName(bad)) << bad;
}

// ParseInt skips leading whitespace, takes an optional sign and stops at the first non-digit, so
// "12.5" gives 12. Out-of-range values clamp to INT_MAX or INT_MIN, and no digits give 0.
TEST(UpdateList, IntegersReadLikeAtoi) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"7", 7}, {" 11", 11}, {"\t-3x", -3}, {"+4", 4}, {"abc", 0}, {"", 0}, {"0\n", 0},
                 {"12.5", 12}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}};
    for (const Case& c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
}

// CompareVersions returns 1 only when the installed version is older. It compares parts as
// numbers, the first differing part decides, and the walk stops when either side runs out. For
// example, "4..5" against "4.6" compares 4 with 4, then 5 with 6, and gives 1.
TEST(Versions, InstalledOlderOnlyWhenAPartIsSmaller) {
    struct Case {
        const char* installed;
        const char* listed;
        int older;
    } cases[] = {
        {"4.5.1.9", "4.5.2.0", 1},
        {"4.5.2.0", "4.5.2.0", 0},
        {"4.5.2.1", "4.5.2.0", 0},
        {"4.5", "4.5.1", 0},  // either running out ends the walk
        {"4.5.1", "4.5", 0},
        {"4.9", "4.10", 1},   // parts compare as numbers
        {"4.10", "4.9", 0},
        {"4..5", "4.6", 1},   // empty parts are dropped
        {"4.5.2.0", "4.5.2.1\n", 1},
        {"", "1", 0},
        {"4.5", "4.5b.1", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CompareVersions(c.installed, c.listed), c.older) << c.installed << " vs " << c.listed;
}

// The reader turns CRLF into "\n" and hands out at most 1023 bytes per piece. The 1500-byte line
// arrives as 1023 bytes flagged incomplete, then 477 bytes plus "\n". An unterminated last line
// counts as complete.
TEST(UpdateList, ReaderGivesLinePiecesOfAtMost1023Bytes) {
    const std::string path = testpaths::tempDir() + "/lines.txt";
    const std::string longLine(1500, 'x');
    testpaths::writeFile(path, "one\r\ntwo\n\n" + longLine + "\nlast");
    TextLineReader reader(path);
    ASSERT_TRUE(reader.isOpen());
    std::vector<std::pair<std::string, bool>> pieces;
    std::string piece;
    bool complete = false;
    while (reader.next(&piece, &complete)) pieces.emplace_back(piece, complete);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"one\n", true}, {"two\n", true}, {"\n", true}, {std::string(1023, 'x'), false},
        {std::string(477, 'x') + "\n", true}, {"last", true}};
    EXPECT_EQ(pieces, expected);

    // A missing file reports isOpen false, and next then yields nothing.
    TextLineReader missing(path + ".none");
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(missing.next(&piece));
}

}  // namespace
