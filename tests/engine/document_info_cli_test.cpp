// corran info: the document facts as "key: value" lines, and its failures.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli.h"
#include "paths.h"

namespace {

using CliRun = testcli::Result;

CliRun corranInfo(const std::vector<std::string>& args) {
    std::vector<std::string> all{"info"};
    all.insert(all.end(), args.begin(), args.end());
    return testcli::run("corran", all);
}

std::string fixture(const char* name) { return testpaths::fixture(std::string("document/") + name); }

const char kInfoLines[] =
    "Info.Producer: Fixture maker\n"
    "Info.Title: Document fixture \xC3\xA9t\xC3\xA9 \xE2\x80\x94 \xE4\xB8\xAD\n";

}  // namespace

TEST(CorranInfoTest, PrintsTheDocumentFacts) {
    struct Case {
        std::vector<std::string> args;
        std::string head;
    };
    const std::vector<Case> cases = {
        {{fixture("plain.pdf")}, "version: 1.7\npages: 3\nencrypted: no\nowner: yes\npermissions: 0\n"},
        {{fixture("rc4-128.pdf"), "--password", "user"},
         "version: 1.7\npages: 3\nencrypted: yes\nowner: no\npermissions: -4\n"},
        {{"--password", "owner", fixture("rc4-128.pdf")},
         "version: 1.7\npages: 3\nencrypted: yes\nowner: yes\npermissions: -4\n"},
        {{fixture("aes-128.pdf")}, "version: 1.7\npages: 3\nencrypted: yes\nowner: no\npermissions: -4\n"},
        {{fixture("owner-empty.pdf"), "--password", "secret"},
         "version: 1.7\npages: 3\nencrypted: yes\nowner: no\npermissions: -3904\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        CliRun r = corranInfo(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.head + kInfoLines);
        EXPECT_EQ(r.err, "");
    }
}

TEST(CorranInfoTest, FailuresGoToStderr) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{fixture("rc4-128.pdf")}, "corran: Wrong password.\n"},
        {{fixture("rc4-128.pdf"), "--password", "nope"}, "corran: Wrong password.\n"},
        {{fixture("owner-empty.pdf")}, "corran: Wrong password.\n"},
        {{testpaths::fixture("crypt/aes-256.pdf"), "--password", "user"}, ""},  // unsupported: any message
        {{fixture("missing.pdf")}, "corran: File opening failed.\n"},
        {{}, "corran: missing FILE\n"},
        {{fixture("plain.pdf"), "extra"}, "corran: unexpected argument 'extra'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
        CliRun r = corranInfo(c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out, "");
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        } else {
            EXPECT_NE(r.err, "");
        }
    }
}

// A save that meets an object it cannot load writes it as null, finishes, and says which
// objects those were with status 3; the output keeps all three pages. (The row of object 9
// leads to object 8, and 9's own header is damaged: the scan does not find it either.)
TEST(CorranSaveTest, UnloadableObjectsAreWrittenAsNullWithStatus3) {
    std::string in = testpaths::fixture("xref/content-row-lost.pdf");
    for (const char* command : {"resave", "rewrite"}) {
        SCOPED_TRACE(command);
        std::string out = testpaths::tempDir() + "/" + command + "-nulled.pdf";
        CliRun r = testcli::run("corran", {command, in, out});
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find("corran: warning: object 9 0 cannot be loaded (Syntax Error: found wrong object); "
                             "written as null\n"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("corran: " + out + ": written with objects that cannot be loaded stored as null: 9\n"),
                  std::string::npos)
            << r.err;
        CliRun info = corranInfo({out});
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find("pages: 3\n"), std::string::npos);
        CliRun shown = testcli::run("corran", {"show", out, "9"});
        EXPECT_EQ(shown.out, "null\n") << shown.err;
    }
}

// Rows that do not lead to their intact objects (an offset holding another object, offset 0, a
// damaged type letter, an offset inside another object) and a row whose generation the
// references do not use: every writer finds the objects where the scan finds them and exits 0,
// and what it writes opens with every page's content, each object under the generation its
// references use.
TEST(CorranSaveTest, ObjectsTheTableMissesAreWrittenFromWhereTheyAre) {
    const std::string dir = testpaths::tempDir();
    for (const char* name : {"content-row-wrong.pdf", "rows-damaged.pdf", "content-row-inside.pdf"}) {
        const std::string in = testpaths::fixture(std::string("xref/") + name);
        for (const char* command : {"resave", "rewrite", "merge"}) {
            SCOPED_TRACE(std::string(name) + " " + command);
            const std::string out = dir + "/" + command + "-" + name;
            std::vector<std::string> args{command, in, out};
            if (std::string(command) == "merge") args = {command, out, in};
            CliRun r = testcli::run("corran", args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.err.find("corran: warning: cross-reference damaged; objects its rows do not lead to are "
                                 "found by scanning\n"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(r.err.find("null"), std::string::npos) << r.err;
            CliRun info = corranInfo({out});
            EXPECT_EQ(info.status, 0) << info.err;
            EXPECT_NE(info.out.find("pages: 3\n"), std::string::npos) << info.out;
            // Read back without any repair: every row of the written table is sound.
            EXPECT_EQ(info.err, "");
            EXPECT_EQ(testpaths::readFile(out).find("30000"), std::string::npos);
            // The objects the rows miss are pages' (page 1's content row leads inside page 1's
            // own dictionary); each page shows its text, "Page N" as character codes.
            for (const char* pageNo : {"1", "2", "3"}) {
                CliRun content = testcli::run("corran", {"content", out, pageNo});
                EXPECT_EQ(content.status, 0) << content.err;
                EXPECT_NE(content.out.find(std::string(": 80 97 103 101 32 ") + std::to_string(48 + std::stoi(pageNo))),
                          std::string::npos)
                    << pageNo << "\n" << content.out;
            }
        }
    }
}

// Objects whose rows give no place in the table: an object that an update moved into an object
// stream, whose row's type byte was damaged (the stream's newer definition is written, not the
// older revision's), and an object that no section gives a row: found where the file holds it,
// by every writer, with exit 0. One with no row that the file does not hold either was never in
// it: null as a free row is, with exit 0 and no word. In a copy whose table is rebuilt by
// scanning it may be what the damage lost: named, and the save exits 3, as for a number past the
// table.
TEST(CorranSaveTest, ObjectsWithoutAUsableRowAreFoundOrNamed) {
    const std::string dir = testpaths::tempDir();
    struct Case {
        const char* fixture;
        bool tableLost;  // startxref leads nowhere: the table is rebuilt by scanning
        int status;
        const char* written;  // the font the output holds ("" for none), or what stderr says
    };
    const Case cases[] = {
        {"objstm-update-row-type.pdf", false, 0, "/BaseFont/Courier"},
        {"no-row.pdf", false, 0, "/BaseFont/Helvetica"},
        {"no-row-missing.pdf", false, 0, ""},
        {"no-row-missing.pdf", true, 3,
         "corran: warning: object 3 0 is not in the file; references to it are written as null\n"},
    };
    for (const Case& c : cases) {
        std::string in = testpaths::fixture(std::string("xref/") + c.fixture);
        const std::string label = std::string(c.tableLost ? "rebuilt-" : "") + c.fixture;
        if (c.tableLost) {
            const std::string bytes = testpaths::readFile(in);
            in = dir + "/" + label;
            testpaths::writeFile(in, bytes.substr(0, bytes.rfind("startxref\n")) + "startxref\n7\n%%EOF\n");
        }
        for (const char* command : {"resave", "rewrite", "merge"}) {
            SCOPED_TRACE(label + " " + command);
            const std::string out = dir + "/" + command + "-" + label;
            std::vector<std::string> args{command, in, out};
            if (std::string(command) == "merge") args = {command, out, in};
            CliRun r = testcli::run("corran", args);
            EXPECT_EQ(r.status, c.status) << r.err;
            if (c.status == 0) {
                const std::string saved = testpaths::readFile(out);
                const std::string font = c.written;
                EXPECT_EQ(saved.find("/BaseFont/Helvetica") != std::string::npos, font == "/BaseFont/Helvetica");
                EXPECT_EQ(saved.find("/BaseFont/Courier") != std::string::npos, font == "/BaseFont/Courier");
                EXPECT_EQ(r.err.find("null"), std::string::npos) << r.err;
            } else {
                EXPECT_NE(r.err.find(c.written), std::string::npos) << r.err;
                EXPECT_NE(r.err.find("stored as null: 3\n"), std::string::npos) << r.err;
            }
        }
    }
}
