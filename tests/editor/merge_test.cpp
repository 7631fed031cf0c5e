// The merge dialog: page options, the source list's rules, the profile values and whole runs
// over real files, checked with poppler as an independent reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "core/app_strings.h"
#include "core/merge_dialog.h"
#include "core/prompts.h"
#include "minipdf.h"
#include "paths.h"

using namespace editor;
using namespace platform;

namespace {

struct ScriptedPrompts : MergePrompts {
    std::vector<std::string> messages;
    std::vector<std::string> asked;  // files the password dialog was shown for
    std::string password;
    std::vector<std::string> questions;
    bool replace = true;  // the answer to every question
    void message(const std::string& text) override { messages.push_back(text); }
    bool askYesNo(const std::string& question) override {
        questions.push_back(question);
        return replace;
    }
    std::string ownerPassword(const std::string& fileName) override {
        asked.push_back(fileName);
        return password;
    }
};

struct MergeFixture : ::testing::Test {
    std::string dir = testpaths::tempDir();
    Registry reg{RegistryFiles{dir + "/HKLM.reg", dir + "/HKCU.reg"}};
    ScriptedPrompts prompts;
    CPDFMerge merge{reg, prompts};

    void addRow(const std::string& path, const std::string& option = "") {
        merge.rows().push_back(MergeRow{path, option, false});
    }
};

std::string letters() { return testpaths::fixture("save/letters.pdf"); }

std::string capture(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
    return out;
}

// The "letter N" numbers the pages show, in order, as poppler reads them.
std::string pageLetters(const std::string& path) {
    std::string text = capture("pdftotext -q '" + path + "' - 2>/dev/null");
    std::string out;
    for (size_t at = text.find("letter "); at != std::string::npos; at = text.find("letter ", at + 1)) {
        if (!out.empty()) out += ' ';
        out += text.substr(at + 7, 1);
    }
    return out;
}

std::string infoLine(const std::string& path, const std::string& key) {
    std::string info = capture("pdfinfo '" + path + "' 2>/dev/null");
    size_t at = info.find(key + ":");
    if (at == std::string::npos) return "";
    size_t start = info.find_first_not_of(' ', at + key.size() + 1);
    return info.substr(start, info.find('\n', start) - start);
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(MergePageRange, ParsesEachRangeOfAnOption) {
    struct Case {
        const char* text;
        bool ok;
        int first, last;
        int stop;  // offset of the rest
    } cases[] = {
        {"3", true, 3, 3, 1},      {"2-5", true, 2, 5, 3},    {"8-", true, 8, 10, 2},
        {"-4", true, 1, 4, 2},     {"7-20", true, 7, 10, 4},  {"5-2", false, 0, 0, 3},
        {"1,3-4", true, 1, 1, 2},  {"2;3", false, 0, 0, 1},   {"", true, 1, 10, 0},
        {",3", true, 1, 10, 1},    {"1 2", true, 12, 10, 3},  {"0", true, 1, 0, 1},
        {"99", true, 99, 10, 2},   {"-", true, 1, 10, 1},     {"1--2", false, 0, 0, 2},
        {"99999999999999999999", true, 1000000000, 10, 20},  // no overflow on long digit runs
    };
    for (const Case& c : cases) {
        const char* rest = nullptr;
        int first = 0, last = 0;
        bool ok = ParsePageRange(c.text, &rest, &first, &last, 1, 10);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(rest - c.text, c.stop) << c.text;
        if (ok && c.ok) {
            EXPECT_EQ(first, c.first) << c.text;
            EXPECT_EQ(last, c.last) << c.text;
        }
    }
}

TEST(MergeHelpers, PermissionBitAndMessageLookup) {
    EXPECT_TRUE(CanModify(-4));
    EXPECT_FALSE(CanModify(-3392));
    EXPECT_TRUE(CanModify(8));
    EXPECT_FALSE(CanModify(0));

    Gf_Error err{};
    struct {
        const char* message;
        const char* text;
    } cases[] = {
        {"IOError: cannot open", kStrNoPdfFile},
        {"Syntax Error: missing Root", kStrNotCorrectPdf},
        {"Wrong password.", kStrWrongPassword},
        {"Unsupported encryption algorithm", kStrUnsupportedEncryption},
        {"Permission denied", kStrNotAuthorized},
        {"File locked", kStrFileLocked},
        {"File opening failed.", ""},
    };
    for (const auto& c : cases) {
        std::snprintf(err.message, sizeof err.message, "%s", c.message);
        EXPECT_EQ(ErrorMessageId(&err), c.text) << c.message;
    }
    EXPECT_EQ(ErrorMessageId(nullptr), "");
}

TEST_F(MergeFixture, ListRulesForDeleteMoveEditAndDrop) {
    for (const char* p : {"/a.pdf", "/b.pdf", "/c.pdf", "/d.pdf"}) addRow(p);
    auto paths = [&] {
        std::string s;
        for (const MergeRow& r : merge.rows()) s += r.path.substr(1, 1);
        return s;
    };
    merge.rows()[0].selected = true;
    merge.OnUp();  // first row: nothing
    EXPECT_EQ(paths(), "abcd");
    merge.OnDown();
    EXPECT_EQ(paths(), "bacd");
    EXPECT_TRUE(merge.rows()[1].selected);
    merge.rows()[3].selected = true;  // two selected: neither moves
    merge.OnUp();
    merge.OnDown();
    EXPECT_EQ(paths(), "bacd");
    merge.rows()[1].selected = false;
    merge.OnDown();  // last row: nothing
    EXPECT_EQ(paths(), "bacd");
    merge.OnUp();
    EXPECT_EQ(paths(), "badc");

    merge.OnEndLabelEdit(0, 1, "2-3");
    merge.OnEndLabelEdit(0, 1, nullptr);  // Escape keeps the text
    EXPECT_EQ(merge.rows()[0].option, "2-3");
    merge.OnDown();  // options travel with their rows
    EXPECT_EQ(merge.rows()[0].option, "2-3");

    merge.rows()[0].selected = true;
    merge.OnDelete();
    EXPECT_EQ(paths(), "ac");

    // Drops: PDF files only, trimmed; folders and other extensions add nothing.
    std::string folder = dir + "/folder.pdf";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    merge.OnDropFiles({"  /x/One.PDF ", folder, "/x/notes.txt", "/x/pdf", "/x/two.pdf"});
    ASSERT_EQ(merge.rows().size(), 4u);
    EXPECT_EQ(merge.rows()[2].path, "/x/One.PDF");
    EXPECT_EQ(merge.rows()[3].path, "/x/two.pdf");
}

TEST_F(MergeFixture, ProfileKeepsTheSourceFolderAndTheOutputPath) {
    merge.OnInitDialog();
    EXPECT_EQ(merge.outputPath(), "");
    EXPECT_EQ(merge.initialDir(), "");
    merge.AddSourceFiles({"/docs/in/a.pdf", "/docs/in/b.pdf"});
    EXPECT_EQ(merge.rows().size(), 2u);
    EXPECT_EQ(merge.initialDir(), "/docs/in/");
    merge.outputPath() = "/out/merged.pdf";
    merge.OnOK();

    ScriptedPrompts other;
    CPDFMerge again(reg, other);
    again.OnInitDialog();
    EXPECT_EQ(again.outputPath(), "/out/merged.pdf");
    EXPECT_EQ(again.initialDir(), "/docs/in/");
}

TEST_F(MergeFixture, OutputPathIsTrimmedAndGetsTheExtension) {
    merge.outputPath() = "   ";
    EXPECT_FALSE(merge.OnRun());
    EXPECT_EQ(prompts.messages, std::vector<std::string>{kStrNoOutputPath});

    struct {
        std::string given, saved;
    } cases[] = {
        {" " + dir + "/plain ", dir + "/plain.pdf"},
        {dir + "/upper.PDF", dir + "/upper.PDF"},
        {".pdf", ".pdf.pdf"},  // fewer than five characters, relative to the folder below
    };
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    addRow(letters(), "2");
    for (const auto& c : cases) {
        merge.outputPath() = c.given;
        EXPECT_TRUE(merge.OnRun()) << c.given;
        EXPECT_EQ(merge.outputPath(), c.saved);
        EXPECT_TRUE(exists(c.saved)) << c.saved;
        EXPECT_FALSE(exists(c.saved + ".info"));
    }
    ASSERT_EQ(::chdir(cwd), 0);
}

// Without rows there is nothing to merge: the run says so and writes nothing, not even over an
// existing file.
TEST_F(MergeFixture, NoRowsGiveTheNoFileTextAndWriteNothing) {
    merge.outputPath() = dir + "/empty.pdf";
    EXPECT_FALSE(merge.OnRun());
    EXPECT_EQ(prompts.messages, std::vector<std::string>{kStrNoPdfFile});
    EXPECT_FALSE(exists(dir + "/empty.pdf"));
}

// The information is rewritten through a temporary of its own: a user's file that happens to
// bear the old ".info" name survives the run, and nothing else is left beside the output.
TEST_F(MergeFixture, TheInformationRewriteLeavesOtherFilesAlone) {
    testpaths::writeFile(dir + "/out.pdf.info", "mine");
    addRow(letters(), "1");
    merge.outputPath() = dir + "/out.pdf";
    ASSERT_TRUE(merge.OnRun());
    EXPECT_EQ(testpaths::readFile(dir + "/out.pdf.info"), "mine");
    EXPECT_EQ(infoLine(dir + "/out.pdf", "Creator"), kMergedCreator);
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) entries += e.path().filename().string().rfind(".merge", 0) == 0;
    EXPECT_EQ(entries, 0);
}

// The rewrite keeps any title the file has, bytes and encoding as they are (a UTF-16BE title
// holds zero bytes), and gives a file without one the default title.
TEST_F(MergeFixture, TheInformationRewriteKeepsAWholeTitleAndDefaultsAMissingOne) {
    const struct {
        const char* info;   // the Info dictionary's entries, "" for a file without Info
        const char* title;  // as pdfinfo shows it
        const char* bytes;  // the title string as qpdf writes it, "" when not looked at
    } cases[] = {
        {"", kMergedDefaultTitle, ""},
        {"/Title ()", kMergedDefaultTitle, ""},
        {"/Title 42", kMergedDefaultTitle, ""},
        {"/Title 5 0 R", "Kept by reference", ""},
        {"/Title <FEFF00410000004200E9> /Creator (Someone)", "", "<feff00410000004200e9>"},
        {"/Title <FEFF00480069>", "Hi", "<feff00480069>"},  // the last one: the run below merges it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info);
        minipdf::Builder b;
        b.obj(1, minipdf::catalog(2)).obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
        b.obj(5, "(Kept by reference)");
        if (*c.info) b.obj(4, std::string("<< ") + c.info + " >>").trailer("/Root 1 0 R /Info 4 0 R");
        else b.trailer("/Root 1 0 R");
        testpaths::writeFile(dir + "/in.pdf", b.build());
        ASSERT_EQ(RewriteMergedInfo(dir + "/in.pdf", dir + "/out.pdf"), nullptr);
        EXPECT_EQ(std::system(("qpdf --check '" + dir + "/out.pdf' >/dev/null 2>&1").c_str()), 0);
        EXPECT_EQ(infoLine(dir + "/out.pdf", "Creator"), kMergedCreator);
        EXPECT_EQ(infoLine(dir + "/out.pdf", "Producer"), kMergedCreator);
        if (*c.title) { EXPECT_EQ(infoLine(dir + "/out.pdf", "Title"), c.title); }
        if (*c.bytes) {
            EXPECT_NE(capture("qpdf --qdf --object-streams=disable '" + dir + "/out.pdf' - 2>/dev/null").find(c.bytes),
                      std::string::npos);
        }
    }

    testpaths::writeFile(dir + "/bad.pdf", "not a PDF file");
    EXPECT_NE(RewriteMergedInfo(dir + "/bad.pdf", dir + "/never.pdf"), nullptr);
    EXPECT_FALSE(exists(dir + "/never.pdf"));

    // A run's output is a new document: the pages come over, a source's information does not.
    addRow(dir + "/in.pdf");
    merge.outputPath() = dir + "/run.pdf";
    ASSERT_TRUE(merge.OnRun());
    EXPECT_EQ(infoLine(dir + "/run.pdf", "Title"), kMergedDefaultTitle);
}

TEST_F(MergeFixture, MergesPagesInRowOrderWithTheirOptions) {
    addRow(letters(), "4-");
    addRow(letters(), "1,,3");
    addRow(letters(), "0,99");
    addRow(letters());
    merge.outputPath() = dir + "/merged.pdf";
    ASSERT_TRUE(merge.OnRun()) << (prompts.messages.empty() ? "" : prompts.messages.back());
    EXPECT_EQ(prompts.messages, std::vector<std::string>{kStrSucceedMerge});
    EXPECT_EQ(pageLetters(dir + "/merged.pdf"), "4 5 1 1 2 3 4 5 3 1 5 1 2 3 4 5");
    EXPECT_EQ(infoLine(dir + "/merged.pdf", "Pages"), "16");
    EXPECT_EQ(infoLine(dir + "/merged.pdf", "Creator"), kMergedCreator);
    EXPECT_EQ(infoLine(dir + "/merged.pdf", "Producer"), kMergedCreator);
    EXPECT_EQ(infoLine(dir + "/merged.pdf", "Title"), kMergedDefaultTitle);
    EXPECT_FALSE(exists(dir + "/merged.pdf.info"));
    EXPECT_EQ(std::system(("qpdf --check '" + dir + "/merged.pdf' >/dev/null 2>&1").c_str()), 0);

    // A second run builds from scratch.
    merge.rows().resize(1);
    ASSERT_TRUE(merge.OnRun());
    EXPECT_EQ(pageLetters(dir + "/merged.pdf"), "4 5");
}

// An XFA source counts as one page (its form) but holds three: every page of its page tree is
// merged, with or without a page option.
TEST_F(MergeFixture, XfaSourceMergesEveryPageOfItsTree) {
    const std::string xfa = testpaths::fixture("xref/xfa-3pages.pdf");
    addRow(xfa);
    addRow(xfa, "3");
    merge.outputPath() = dir + "/xfa.pdf";
    ASSERT_TRUE(merge.OnRun()) << (prompts.messages.empty() ? "" : prompts.messages.back());
    EXPECT_EQ(infoLine(dir + "/xfa.pdf", "Pages"), "4");
    std::string text = capture("pdftotext -q '" + dir + "/xfa.pdf' - 2>/dev/null");
    for (const char* page : {"XFA page 1", "XFA page 2", "XFA page 3"})
        EXPECT_NE(text.find(page), std::string::npos) << page;
    EXPECT_NE(text.rfind("XFA page 3"), text.find("XFA page 3"));
}

// A source page that cannot be loaded is left out of the merged file, and the success text says
// which one and why, so that a file shorter than its sources is never taken for whole.
TEST_F(MergeFixture, SourcePagesThatCannotBeLoadedAreNamedAfterTheSuccess) {
    std::string data;
    {
        std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(letters().c_str(), "rb"), std::fclose);
        ASSERT_TRUE(in);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in.get())) > 0) data.append(buf, n);
    }
    const size_t at = data.find("\n4 0 obj");
    ASSERT_NE(at, std::string::npos);
    data.replace(at, 8, "\n4 0 oXj");  // same length: the table still points at it
    const std::string damaged = dir + "/damaged.pdf";
    {
        std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(damaged.c_str(), "wb"), std::fclose);
        ASSERT_TRUE(out);
        ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), out.get()), data.size());
    }
    addRow(letters(), "1");
    addRow(damaged);
    merge.outputPath() = dir + "/merged.pdf";
    ASSERT_TRUE(merge.OnRun()) << (prompts.messages.empty() ? "" : prompts.messages.back());
    ASSERT_EQ(prompts.messages.size(), 1u);
    const std::string& said = prompts.messages[0];
    const std::string head = std::string(kStrSucceedMerge) + "\n\n" + kStrMergeLeftOut + "\n" + damaged + ": page 2: ";
    EXPECT_EQ(said.rfind(head, 0), 0u) << said;
    EXPECT_EQ(said.find('\n', head.size()), std::string::npos) << said;  // one page, one line
    EXPECT_EQ(pageLetters(dir + "/merged.pdf"), "1 1 3 4 5");

    // A second run over sound sources says nothing of the first run's pages.
    prompts.messages.clear();
    merge.rows().resize(1);
    ASSERT_TRUE(merge.OnRun());
    EXPECT_EQ(prompts.messages, std::vector<std::string>{kStrSucceedMerge});
}

// Objects a source page reaches but its file lost (its table rebuilt by scanning, which did not
// find the font) are written as null: the success text names them after the pages left out, in
// the same list a save shows; a node that does not load is named by the range of pages it stands
// for.
TEST_F(MergeFixture, SourceObjectsWrittenAsNullAreNamedAfterTheSuccess) {
    const std::string content = "BT /F1 24 Tf 20 100 Td (letter 7) Tj ET";
    minipdf::Builder nulls;
    nulls.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 9 0 R >> >> "
                "/Contents 4 0 R >>")
        .stream(4, content)
        .trailer("/Root 1 0 R");
    const std::string missingFont = dir + "/missing-font.pdf";
    const std::string built = nulls.build();
    testpaths::writeFile(missingFont, built.substr(0, built.rfind("startxref\n")) + "startxref\n7\n%%EOF\n");
    // Count 3 over a page and a node that is not in the table: it stands for pages 2 and 3.
    minipdf::Builder node;
    node.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .obj(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 >>")
        .obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 4 0 R >>")
        .stream(4, "0 0 m 10 10 l S")
        .trailer("/Root 1 0 R");
    const std::string lostNode = dir + "/lost-node.pdf";
    testpaths::writeFile(lostNode, node.build());

    addRow(letters(), "1");
    addRow(missingFont);
    addRow(lostNode);
    merge.outputPath() = dir + "/merged.pdf";
    ASSERT_TRUE(merge.OnRun()) << (prompts.messages.empty() ? "" : prompts.messages.back());
    ASSERT_EQ(prompts.messages.size(), 1u);
    const std::string said = prompts.messages[0];
    const std::string head = std::string(kStrSucceedMerge) + "\n\n" + kStrMergeLeftOut + "\n" + lostNode +
                             ": pages 2\u20133: ";
    EXPECT_EQ(said.rfind(head, 0), 0u) << said;
    const std::string tail = std::string("\n\n") + kPdfNullObjectsHead + "\n" + missingFont + ": object 9 0: not in the file";
    ASSERT_GT(said.size(), tail.size());
    EXPECT_EQ(said.substr(said.size() - tail.size()), tail) << said;
    EXPECT_EQ(infoLine(dir + "/merged.pdf", "Pages"), "3");
}

// The file merges whole, with its page 2 left out and named; a page range over that page fails,
// and the failure says after its text which file, which page and why, in the engine's words.
TEST_F(MergeFixture, AFailedPageRangeNamesTheFileThePageAndTheReason) {
    const std::string damaged = dir + "/page2-damaged.pdf";
    testpaths::writeFile(damaged, testpaths::readFile(testpaths::fixture("viewer/page2-damaged.pdf")));
    addRow(damaged);
    merge.outputPath() = dir + "/whole.pdf";
    ASSERT_TRUE(merge.OnRun()) << prompts.messages.back();
    for (const char* option : {"2", "1-3", "3,2"}) {
        SCOPED_TRACE(option);
        prompts.messages.clear();
        merge.rows().assign({MergeRow{letters(), "1", false}, MergeRow{damaged, option, false}});
        merge.outputPath() = dir + "/range.pdf";
        if (merge.OnRun()) {
            // An engine that leaves the page out of a range names it as for a whole file.
            ASSERT_EQ(prompts.messages.size(), 1u);
            EXPECT_NE(prompts.messages[0].find(damaged + ": page 2: "), std::string::npos) << prompts.messages[0];
            continue;
        }
        ASSERT_EQ(prompts.messages.size(), 1u);
        const std::string& said = prompts.messages[0];
        EXPECT_EQ(said.rfind(std::string(kStrFailedMerge) + "\nCode: ", 0), 0u) << said;
        const std::size_t gap = said.find("\n\n");
        ASSERT_NE(gap, std::string::npos) << said;
        const std::string where = said.substr(gap + 2);
        EXPECT_EQ(where.rfind(damaged + ": page 2: ", 0), 0u) << said;
        EXPECT_NE(where.find("6 0"), std::string::npos) << "the engine's reason: " << said;
        EXPECT_EQ(where.find('\n'), std::string::npos) << said;
        EXPECT_FALSE(exists(dir + "/range.pdf"));
    }
}

// The kid-shape fixtures merged whole and by one page, as the driver merges them: pages without a
// Type are pages; a lost node before the last page stands for both its pages, so that page 4 is
// one of them and fails naming the node, and page 5 is PAGE 5; a Count that claims more than
// the tree holds is said after the success, in the words of the driver's warning.
TEST_F(MergeFixture, TheKidShapeFixturesMergeAsTheDriverDoes) {
    const struct {
        const char* fixture;
        const char* option;
        std::string text;  // the merged file's pages, or "" when the run fails
        std::string said;  // after the success text, or the failure's line after the file's name
    } cases[] = {
        {"four-all-untyped", "", "PAGE 1 PAGE 2 PAGE 3 PAGE 4", ""},
        {"four-all-untyped", "4-4", "PAGE 4", ""},
        {"five-lost-node", "", "PAGE 1 PAGE 2 PAGE 5", "pages 3\u20134: object 14 0"},
        {"five-lost-node", "4-4", "", "page 4: object 14 0"},
        {"five-lost-node", "5-5", "PAGE 5", ""},
        {"three-of-five", "", "PAGE 1 PAGE 2 PAGE 3", "the page tree holds 3 of the 5 pages its Count claims"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.option);
        const std::string source = testpaths::fixture(std::string("viewer/") + c.fixture + ".pdf");
        const std::string out = dir + "/" + c.fixture + "-" + c.option + ".pdf";
        prompts.messages.clear();
        merge.rows().assign({MergeRow{source, c.option, false}});
        merge.outputPath() = out;
        ASSERT_EQ(merge.OnRun(), !c.text.empty()) << (prompts.messages.empty() ? "" : prompts.messages.back());
        ASSERT_EQ(prompts.messages.size(), 1u);
        const std::string& said = prompts.messages[0];
        if (c.text.empty()) {
            EXPECT_EQ(said.rfind(std::string(kStrFailedMerge) + "\nCode: ", 0), 0u) << said;
            EXPECT_NE(said.find("\n\n" + source + ": " + c.said), std::string::npos) << said;
            EXPECT_FALSE(exists(out));
            continue;
        }
        if (c.said.empty()) {
            EXPECT_EQ(said, kStrSucceedMerge);
        } else {
            const std::string head =
                std::string(kStrSucceedMerge) + "\n\n" + kStrMergeLeftOut + "\n" + source + ": " + c.said;
            EXPECT_EQ(said.rfind(head, 0), 0u) << said;
            EXPECT_EQ(said.find('\n', head.size()), std::string::npos) << "one line: " << said;
        }
        std::string text = capture("pdftotext -q '" + out + "' - 2>/dev/null");
        std::string words;
        for (size_t at = text.find("PAGE "); at != std::string::npos; at = text.find("PAGE ", at + 1))
            words += (words.empty() ? "" : " ") + text.substr(at, 6);
        EXPECT_EQ(words, c.text);
    }
}

TEST_F(MergeFixture, FailuresEndTheRunWithCodeAndUserText) {
    struct {
        std::string path, option, password, text;
    } cases[] = {
        {letters(), "5-2", "", ""},                                   // bad page option
        {dir + "/missing.pdf", "", "", ""},                           // cannot be opened
        {testpaths::fixture("crypt/rc4-128.pdf"), "", "nope", kStrWrongPassword},
        {testpaths::fixture("crypt/rc4-128-restricted.pdf"), "", "user", kStrNotAuthorized},
    };
    for (const auto& c : cases) {
        ScriptedPrompts p;
        p.password = c.password;
        CPDFMerge m(reg, p);
        m.rows().push_back(MergeRow{letters(), "", false});
        m.rows().push_back(MergeRow{c.path, c.option, false});
        const std::string out = dir + "/failed.pdf";
        m.outputPath() = out;
        EXPECT_FALSE(m.OnRun()) << c.path;
        ASSERT_EQ(p.messages.size(), 1u);
        const std::string& msg = p.messages[0];
        EXPECT_EQ(msg.rfind(std::string(kStrFailedMerge) + "\nCode: ", 0), 0u) << msg;
        // The user text, then the file that failed and the engine's reason.
        const std::size_t text = msg.find('\n', msg.find("\nCode: ") + 1) + 1;
        const std::string where = c.text + "\n\n" + c.path + ": ";
        EXPECT_EQ(msg.substr(text, where.size()), where) << msg;
        EXPECT_GT(msg.size(), text + where.size()) << msg;
        EXPECT_FALSE(exists(out)) << c.path;
    }
}

// A source of which no page loads, merged whole beside a sound one, fails the run, and the
// failure says after its text which file, which page and why.
TEST_F(MergeFixture, AFailedWholeFileNamesTheFileAndTheReason) {
    minipdf::Builder b;
    b.obj(1, minipdf::catalog(2)).obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");  // object 3 is missing
    b.trailer("/Root 1 0 R");
    const std::string broken = dir + "/no-page.pdf";
    testpaths::writeFile(broken, b.build());
    addRow(letters());
    addRow(broken);
    merge.outputPath() = dir + "/whole.pdf";
    EXPECT_FALSE(merge.OnRun());
    ASSERT_EQ(prompts.messages.size(), 1u);
    const std::string& said = prompts.messages[0];
    EXPECT_EQ(said.rfind(std::string(kStrFailedMerge) + "\nCode: ", 0), 0u) << said;
    const std::size_t gap = said.find("\n\n");
    ASSERT_NE(gap, std::string::npos) << said;
    EXPECT_EQ(said.substr(gap + 2).rfind(broken + ": page 1: ", 0), 0u) << said;
    EXPECT_NE(said.find("3 0", gap), std::string::npos) << "the engine's reason: " << said;
    EXPECT_FALSE(exists(dir + "/whole.pdf"));
}

// An output file that exists is replaced only when the user says so: typed into the box, the run
// asks as Save As does; chosen through the save dialog (which asked) or written by an earlier run
// of the dialog, it does not ask again. No writes nothing and says nothing.
TEST_F(MergeFixture, AnExistingOutputIsReplacedOnlyWhenTheUserAgrees) {
    const std::string out = dir + "/out.pdf";
    testpaths::writeFile(out, "the user's own file");
    addRow(letters(), "2");
    merge.outputPath() = dir + "/out";  // typed without the extension
    prompts.replace = false;
    EXPECT_FALSE(merge.OnRun());
    EXPECT_EQ(prompts.questions, std::vector<std::string>{ReplaceFileQuestion("out.pdf")});
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(testpaths::readFile(out), "the user's own file");

    prompts.replace = true;
    ASSERT_TRUE(merge.OnRun());
    EXPECT_EQ(prompts.questions.size(), 2u);
    EXPECT_EQ(pageLetters(out), "2");
    // The dialog's own file: replaced again without a question.
    ASSERT_TRUE(merge.OnRun());
    EXPECT_EQ(prompts.questions.size(), 2u);

    // Chosen through the save dialog, which asked.
    const std::string chosen = dir + "/chosen.pdf";
    testpaths::writeFile(chosen, "another file");
    merge.OnOutputChosen(chosen);
    ASSERT_TRUE(merge.OnRun());
    EXPECT_EQ(prompts.questions.size(), 2u);
    EXPECT_EQ(pageLetters(chosen), "2");
    // A name typed afresh is asked about again.
    merge.outputPath() = out;
    ASSERT_TRUE(merge.OnRun());
    EXPECT_EQ(prompts.questions.size(), 3u);
}

// An output that is one of the sources, under any of its names, is asked about on every run,
// saying so, even when the save dialog chose it; No keeps every page of it.
TEST_F(MergeFixture, AnOutputThatIsASourceIsAskedAboutSayingSo) {
    const std::string source = dir + "/source.pdf";
    testpaths::writeFile(source, testpaths::readFile(letters()));
    std::filesystem::create_symlink(source, dir + "/link.pdf");
    addRow(source, "5");
    addRow(letters(), "1");
    for (const std::string& given : {source, dir + "/source", dir + "/link.pdf", dir + "/./source.pdf"}) {
        SCOPED_TRACE(given);
        prompts.questions.clear();
        prompts.replace = false;
        merge.OnOutputChosen(given);
        EXPECT_FALSE(merge.OnRun());
        ASSERT_EQ(prompts.questions.size(), 1u);
        const std::string name = std::filesystem::path(merge.outputPath()).filename().string();
        EXPECT_EQ(prompts.questions[0].rfind("The file \"" + name + "\" is one of the files being merged", 0), 0u)
            << prompts.questions[0];
        EXPECT_TRUE(prompts.messages.empty());
        EXPECT_EQ(pageLetters(source), "1 2 3 4 5");
    }
    // Yes replaces it with the merge, and the next run asks again.
    prompts.replace = true;
    merge.outputPath() = source;
    ASSERT_TRUE(merge.OnRun()) << prompts.messages.back();
    EXPECT_EQ(pageLetters(source), "5 1");
    prompts.questions.clear();
    EXPECT_TRUE(merge.OnRun());
    EXPECT_EQ(prompts.questions.size(), 1u);
}

TEST_F(MergeFixture, EncryptedSourcesAskForThePassword) {
    // The owner password lifts the restriction; the user password of a permissive file is enough.
    struct {
        const char* file;
        const char* password;
    } cases[] = {{"crypt/rc4-128-restricted.pdf", "owner"}, {"crypt/rc4-128.pdf", "user"},
                 {"crypt/rc4-128-latin1.pdf", "own\u00e9r"}};  // typed as UTF-8, compared as Latin-1
    for (const auto& c : cases) {
        ScriptedPrompts p;
        p.password = c.password;
        CPDFMerge m(reg, p);
        const std::string src = testpaths::fixture(c.file);
        m.rows().push_back(MergeRow{letters(), "2", false});
        m.rows().push_back(MergeRow{src, "", false});
        m.outputPath() = dir + "/enc.pdf";
        ASSERT_TRUE(m.OnRun()) << c.file << ": " << p.messages.back();
        EXPECT_EQ(p.asked, std::vector<std::string>{src});
        std::string text = capture("pdftotext -q '" + dir + "/enc.pdf' - 2>/dev/null");
        EXPECT_NE(text.find("letter 2"), std::string::npos);
        EXPECT_NE(text.find("Encrypted hello"), std::string::npos) << c.file;
        EXPECT_EQ(infoLine(dir + "/enc.pdf", "Encrypted"), "no");
    }

    // A closed password dialog loads with the empty password, which this file does not take.
    ScriptedPrompts p;
    CPDFMerge m(reg, p);
    m.rows().push_back(MergeRow{testpaths::fixture("crypt/rc4-128.pdf"), "", false});
    m.outputPath() = dir + "/closed.pdf";
    EXPECT_FALSE(m.OnRun());
    EXPECT_EQ(p.asked.size(), 1u);
}
