// The Create PDF stand-ins on real files: our image converter (each image format rendered back
// by pdftoppm and compared with the image's colours and resolution), the text-to-PostScript
// writer, Corvale.exe over Ghostscript, and office documents through LibreOffice.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <sstream>
#include <unistd.h>

#include "convert.h"
#include "core/font_unicode_ps.h"
#include "core/libmerrow.h"
#include "core/libvesk.h"
#include "core/office_profile.h"
#include "core/text_postscript.h"
#include "create_support.h"
#include "minipdf.h"
#include "platform/leftovers.h"
#include "platform/process.h"
#include "paths.h"
#include "process_state.h"

using namespace editor;
using namespace createtest;

namespace {

namespace fs = std::filesystem;

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

::testing::AssertionResult near(const Rgb& got, const Rgb& want, int tolerance) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                         << want.r << ", " << want.g << ", " << want.b << ")";
}

std::pair<double, double> pageSize(const std::string& pdf) {
    double w = 0, h = 0;
    std::sscanf(pdfInfo(pdf, "Page size").c_str(), "%lf x %lf", &w, &h);
    return {w, h};
}

// The image listing's colour and filter columns of the first image ("gray jpeg").
std::string imageKind(const std::string& pdf) {
    const Output o = runTool({"pdfimages", "-list", pdf});
    const std::size_t line = o.out.find("\n", o.out.find("----"));
    if (line == std::string::npos) return o.out;
    char type[32] = {}, color[32] = {}, enc[32] = {};
    int page = 0, num = 0, width = 0, height = 0, comp = 0, bpc = 0;
    std::sscanf(o.out.c_str() + line, " %d %d %31s %d %d %31s %d %d %31s", &page, &num, type, &width, &height, color,
                &comp, &bpc, enc);
    return std::string(color) + " " + enc + " " + std::to_string(width) + "x" + std::to_string(height);
}

struct ImageCase {
    const char* file;
    double pageW, pageH;  // points, from the stored resolution
    Rgb quadrants[4];     // top left, top right, bottom left, bottom right
    int tolerance;
    const char* listed;   // pdfimages: colour, encoding, size
};

const ImageCase kImages[] = {
    {"rgb.jpg", 32, 24, {kRed, kGreen, kBlue, kWhite}, 40, "rgb jpeg 64x48"},
    {"gray.jpg", 64, 48, {{0, 0, 0}, {77, 77, 77}, {178, 178, 178}, kWhite}, 20, "gray jpeg 64x48"},
    // Cyan, magenta and yellow as poppler shows them; inverted data would show their opposites.
    {"cmyk.jpg", 64, 48, {{0, 172, 239}, {236, 0, 139}, {255, 241, 0}, kWhite}, 30, "cmyk jpeg 64x48"},
    {"rgb.png", 30.72, 23.04, {kRed, kGreen, kBlue, kWhite}, 2, "rgb image 64x48"},
    {"alpha.png", 64, 48, {kRed, kWhite, kWhite, kWhite}, 2, "rgb image 64x48"},
    {"rgb.bmp", 23.04, 17.28, {kRed, kGreen, kBlue, kWhite}, 2, "rgb image 64x48"},
    {"rgb.tif", 15.36, 11.52, {kRed, kGreen, kBlue, kWhite}, 2, "rgb image 64x48"},
    {"rgb.gif", 64, 48, {kRed, kGreen, kBlue, kWhite}, 2, "rgb image 64x48"},
};

TEST(Libvesk, EachImageFormatBecomesOnePageInItsColoursAndResolution) {
    for (const ImageCase& c : kImages) {
        SCOPED_TRACE(c.file);
        const std::string pdf = testpaths::tempDir() + "/out.pdf";
        LibveskStandIn libvesk;
        ASSERT_EQ(libvesk.libimage2pdf(fixture(c.file), pdf), 0) << libvesk.lastError();
        EXPECT_TRUE(qpdfClean(pdf));
        EXPECT_EQ(pdfInfo(pdf, "Pages"), "1");
        const auto [w, h] = pageSize(pdf);
        EXPECT_NEAR(w, c.pageW, 0.02);
        EXPECT_NEAR(h, c.pageH, 0.02);
        EXPECT_EQ(imageKind(pdf), c.listed);
        const Raster page = render(pdf, 64, 48);
        ASSERT_EQ(page.width, 64);
        const int xs[4] = {16, 48, 16, 48}, ys[4] = {12, 12, 36, 36};
        for (int q = 0; q < 4; ++q) EXPECT_TRUE(near(page.at(xs[q], ys[q]), c.quadrants[q], c.tolerance)) << "quadrant " << q;
    }
}

TEST(Libvesk, TruncatedAndForeignFilesAreRefusedAndTheTargetStays) {
    const std::string dir = testpaths::tempDir();
    std::vector<std::string> inputs;
    for (const ImageCase& c : kImages) {
        const std::string bytes = testpaths::readFile(fixture(c.file));
        for (const std::size_t keep : {bytes.size() / 2, std::size_t{40}, std::size_t{3}}) {
            const std::string cut = dir + "/cut" + std::to_string(keep) + "-" + c.file;
            testpaths::writeFile(cut, bytes.substr(0, keep));
            inputs.push_back(cut);
        }
    }
    testpaths::writeFile(dir + "/notes.txt", "plain text, not an image\n");
    testpaths::writeFile(dir + "/empty.png", "");
    inputs.insert(inputs.end(), {dir + "/notes.txt", dir + "/empty.png", dir + "/missing.jpg"});
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        const std::string target = dir + "/target.pdf";
        testpaths::writeFile(target, "old contents");
        LibveskStandIn libvesk;
        EXPECT_EQ(libvesk.libimage2pdf(input, target), 1);
        EXPECT_FALSE(libvesk.lastError().empty());
        EXPECT_EQ(testpaths::readFile(target), "old contents");
    }
}

// ---- the text writer ----

TEST(TextPostScript, DecodingTakesUtf8ElseTheLocalesCodePage) {
    using platform::CodePage;
    const struct {
        std::string bytes;
        CodePage page;
        std::u32string text;
    } cases[] = {
        {"caf\xC3\xA9", CodePage::Cp1252, U"caf\u00E9"},
        {"\xEF\xBB\xBFhi", CodePage::Cp1252, U"hi"},                    // the byte-order mark goes
        {"caf\xE9", CodePage::Cp1252, U"caf\u00E9"},                     // not UTF-8: Latin-1 byte
        {"\x80 \x93q\x94", CodePage::Cp1252, U"\u20AC \u201Cq\u201D"},   // CP1252's own characters
        {"\xC0\xAF", CodePage::Cp1252, U"\u00C0\u00AF"},                 // an overlong form is no UTF-8
        {"\xED\xA0\x80", CodePage::Cp1252, U"\u00ED\u00A0\u20AC"},       // nor is a surrogate
        {"\xF0\x9F\x98\x80", CodePage::Cp1252, U"\U0001F600"},
        {"a\xC3", CodePage::Cp1252, U"a\u00C3"},                         // cut sequence
        {"\xC7\xD1\xB1\xDB \xB9\xAE\xBC\xAD", CodePage::Cp949, U"\uD55C\uAE00 \uBB38\uC11C"},
        {"\xED\x95\x9C", CodePage::Cp949, U"\uD55C"},                    // UTF-8 first, whatever the locale
        {"caf\xE9", CodePage::Cp949, U"caf\uFFFD"},                      // no CP949 character
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeText(c.bytes, c.page), c.text) << c.bytes;

    // Without a code page given, the locale's: Korean under a Korean locale, else Western.
    const std::string korean = "\xC7\xD1\xB1\xDB";
    {
        const ScopedEnv locale("LC_ALL", "ko_KR.UTF-8");
        EXPECT_EQ(DecodeText(korean), U"\uD55C\uAE00");
    }
    const ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(DecodeText(korean), U"\u00C7\u00D1\u00B1\u00DB");
}

TEST(TextPostScript, WrappingTabsAndFormFeeds) {
    const std::u32string longLine = U"aaaa bbbb cccc dddd";
    EXPECT_EQ(WrapText(longLine, 10), (std::vector<std::u32string>{U"aaaa bbbb", U"cccc dddd"}));
    EXPECT_EQ(WrapText(U"abcdefghijklmnop", 6), (std::vector<std::u32string>{U"abcdef", U"ghijkl", U"mnop"}));
    EXPECT_EQ(WrapText(U"a\tb\r\nc\rd\n", 80), (std::vector<std::u32string>{U"a       b", U"c", U"d"}));
    EXPECT_EQ(WrapText(U"one\fx\n\ntwo", 80), (std::vector<std::u32string>{U"one", U"\f", U"x", U"", U"two"}));
    EXPECT_EQ(WrapText(U"bell\a!", 80), (std::vector<std::u32string>{U"bell!"}));
    EXPECT_TRUE(WrapText(U"", 80).empty());
    // Wide characters take two columns, for the width and for the tab stops.
    const std::u32string hangul(41, U'\uD55C');
    EXPECT_EQ(WrapText(hangul, 80), (std::vector<std::u32string>{hangul.substr(0, 40), hangul.substr(40)}));
    EXPECT_EQ(WrapText(U"\uAC00\uB098 \uB2E4\uB77C", 6), (std::vector<std::u32string>{U"\uAC00\uB098", U"\uB2E4\uB77C"}));
    EXPECT_EQ(WrapText(U"\u65E5\tx", 80), (std::vector<std::u32string>{U"\u65E5      x"}));
    EXPECT_EQ(WrapText(U"\u0416\u0416\u0416", 2), (std::vector<std::u32string>{U"\u0416\u0416", U"\u0416"}));

    // Pages: 64 lines each, a form feed ends its page, and an empty text still prints a page.
    auto pages = [](const std::string& text) {
        const std::string ps = TextToPostScript(text, "t.txt");
        std::size_t n = 0;
        for (std::size_t at = 0; (at = ps.find("showpage", at)) != std::string::npos; ++at) ++n;
        return n;
    };
    EXPECT_EQ(pages(""), 1u);
    EXPECT_EQ(pages("a\fb"), 2u);
    EXPECT_EQ(pages("a\f"), 1u);
    EXPECT_EQ(pages(std::string(64, '\n') + "x"), 2u);
}

TEST(TextPostScript, CharactersBeyondLatin1PrintInFontsThatNameThemAndStringsAreEscaped) {
    // Latin-1, the euro sign, an ideograph and a character no font has.
    const std::string ps = TextToPostScript("(a\\b) \xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD \xF3\xB0\x80\x80",
                                            "r\xC3\xA9sum\xC3\xA9.txt");
    EXPECT_NE(ps.find("(\\(a\\\\b\\) \\351 ) 57.5 800 M\n"), std::string::npos) << ps.substr(0, 2000);
    // Each run starts at its column: the euro sign at 8, the ideograph at 10, taking two.
    EXPECT_NE(ps.find("selectfont\n<01> 105.5 800 M\n"), std::string::npos);
    EXPECT_NE(ps.find(" 117.5 800 M\n"), std::string::npos);
    EXPECT_NE(ps.find("( ?) 129.5 800 M\n"), std::string::npos);
    // The glyph names say which character each glyph is.
    EXPECT_NE(ps.find("/uni20AC 8364 def"), std::string::npos);
    EXPECT_NE(ps.find("/uni4E2D 20013 def"), std::string::npos);
    EXPECT_NE(ps.find("/FontType 42 def"), std::string::npos);
    EXPECT_NE(ps.find("/Title <FEFF007200E900730075006D00E9002E007400780074> /DOCINFO pdfmark"), std::string::npos);

    // A Latin-1 page is printed as it always was: one Courier string a line, no other font.
    const std::string latin = TextToPostScript("Caf\xC3\xA9 (cr\xC3\xA8me)\n", "a.txt");
    EXPECT_NE(latin.find("/Courier-FolivantLatin1 10 selectfont\n(Caf\\351 \\(cr\\350me\\)) 800 L\nshowpage"),
              std::string::npos)
        << latin;
    EXPECT_EQ(latin.find("FontType 42"), std::string::npos);
}

// ---- through Ghostscript ----

class Converter : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testpaths::tempDir();
        // Corvale.exe reads an empty registry: Ghostscript runs with its own folders.
        fs::create_directories(dir + "/registry");
        env.set("BRINDLEWICK_REGISTRY_DIR", dir + "/registry");
    }
    Output corvale(const std::string& target, const std::string& ps) {
        return runTool({testpaths::bin("Corvale.exe"), target, "/source", ps});
    }
    // The document through the print library and the converter; "" on success, else the cause.
    std::string convert(const std::string& source, const std::string& pdf) {
        LibmerrowStandIn merrow;
        const std::string ps = dir + "/" + fs::path(source).filename().string() + ".ps";
        const std::string why = merrow.ConvertToPS(source, ps);
        if (!why.empty()) return why;
        const Output o = corvale(pdf, ps);
        return o.status == 0 ? std::string() : "Corvale.exe: " + o.out;
    }

    std::string dir;
    ScopedEnv env;
};

TEST_F(Converter, TextKeepsAccentsWrappingFormFeedsAndItsNameAsTitle) {
    const std::string source = dir + "/notes \xC3\xA9t\xC3\xA9.txt";
    std::string text = "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e -- it's `quoted`\n";
    for (int i = 0; i < 30; ++i) text += "word" + std::to_string(i) + " ";
    text += "\n\tindented\fSecond page\n";
    testpaths::writeFile(source, text);
    const std::string pdf = dir + "/notes.pdf";
    ASSERT_EQ(convert(source, pdf), "");
    EXPECT_TRUE(qpdfClean(pdf));
    EXPECT_EQ(pdfInfo(pdf, "Pages"), "2");
    EXPECT_EQ(pdfInfo(pdf, "Title"), "notes \xC3\xA9t\xC3\xA9.txt");
    EXPECT_EQ(pdfInfo(pdf, "Page size").substr(0, 14), "595 x 842 pts ");
    const std::string out = pdfText(pdf);
    EXPECT_NE(out.find("Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e -- it's `quoted`"), std::string::npos) << out;
    // The long line breaks after a whole word, and the rest follows on the next line.
    EXPECT_NE(out.find("word12\nword13"), std::string::npos) << out;
    EXPECT_NE(out.find("\nindented\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Second page"), out.find('\f') + 1) << out;
}

TEST_F(Converter, CorvaleWritesPercentNamesExactlyAndLeavesNothingAfterAnError) {
    const std::string ps = dir + "/page.ps";
    testpaths::writeFile(ps, "%!PS\n/Helvetica 20 selectfont 72 720 moveto (Percent) show showpage\n");
    const std::string target = dir + "/a 100%d.pdf";
    ASSERT_EQ(corvale(target, ps).status, 0);
    EXPECT_TRUE(qpdfClean(target));
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"a 100%d.pdf", "page.ps", "registry"}));
    EXPECT_NE(pdfText(target).find("Percent"), std::string::npos);

    // A PostScript error half-way: gs has begun the file, which must not stay.
    const std::string bad = dir + "/bad.ps";
    testpaths::writeFile(bad, "%!PS\n/Helvetica 20 selectfont 72 720 moveto (One) show showpage\nundefinedoperator\n");
    const std::string failed = dir + "/failed.pdf";
    EXPECT_NE(corvale(failed, bad).status, 0);
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"a 100%d.pdf", "bad.ps", "page.ps", "registry"}));
    // An existing target stays as it was.
    EXPECT_NE(corvale(target, bad).status, 0);
    EXPECT_TRUE(qpdfClean(target));

    EXPECT_EQ(runTool({testpaths::bin("Corvale.exe"), target, ps}).status, 2);
    EXPECT_EQ(runTool({testpaths::bin("Corvale.exe"), target, "/dest", ps}).status, 2);
    EXPECT_NE(corvale(dir + "/nofolder/x.pdf", ps).status, 0);
}

TEST_F(Converter, TextInEveryScriptReadsBackFromThePdf) {
    const std::vector<std::string> lines = {
        "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xED\x85\x8D\xEC\x8A\xA4\xED\x8A\xB8",  // Korean
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88",  // Japanese
        "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE6\x9C\xAC",  // Chinese
        "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9 \xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82",  // Russian
        "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCF\x8C \xCE\xBA\xCE\xB5\xCE\xAF\xCE\xBC\xCE\xB5\xCE\xBD\xCE\xBF",  // Greek
        "Caf\xC3\xA9 cr\xC3\xA8me and \xED\x95\x9C\xEA\xB8\x80 mixed",
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const std::string source = dir + "/scripts.txt", pdf = dir + "/scripts.pdf";
    testpaths::writeFile(source, text);
    ASSERT_EQ(convert(source, pdf), "");
    EXPECT_TRUE(qpdfClean(pdf));
    const std::string out = pdfText(pdf);
    for (const std::string& line : lines) EXPECT_NE(out.find(line + "\n"), std::string::npos) << line << "\n" << out;
    // Real glyphs: every font is embedded, none left for a viewer to guess.
    const std::string fonts = runTool({"pdffonts", pdf}).out;
    std::istringstream rows(fonts.substr(std::min(fonts.size(), fonts.find("----"))));
    std::string row;
    std::getline(rows, row);
    int trueType = 0;
    while (std::getline(rows, row)) {
        std::vector<std::string> words;
        std::istringstream split(row);
        for (std::string w; split >> w;) words.push_back(w);
        ASSERT_GE(words.size(), 6u) << row;
        EXPECT_EQ(words[words.size() - 5], "yes") << row;
        trueType += row.find("TrueType") != std::string::npos;
    }
    EXPECT_GE(trueType, 1) << fonts;

    // A file that is not UTF-8 is read in the locale's code page: CP949 under a Korean locale.
    std::string cp949;
    ASSERT_TRUE(platform::utf8ToCodePage(platform::CodePage::Cp949, lines[0] + "\n", &cp949, platform::Conversion::Strict));
    testpaths::writeFile(source, cp949);
    {
        const ScopedEnv locale("LC_ALL", "ko_KR.UTF-8");
        ASSERT_EQ(convert(source, pdf), "");
    }
    EXPECT_EQ(pdfText(pdf).substr(0, lines[0].size()), lines[0]);
}

TEST_F(Converter, OfficeDocumentsConvertThroughLibreOffice) {
    // Three at once: one runs on the shared profile, the others each on a private one.
    const std::vector<std::string> names = {"sample.rtf", "sample.docx", "sample.xlsx"};
    std::vector<std::future<std::string>> runs;
    for (const std::string& name : names)
        runs.push_back(std::async(std::launch::async, [this, name] { return convert(fixture(name), dir + "/" + name + ".pdf"); }));
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::string pdf = dir + "/" + names[i] + ".pdf";
        ASSERT_EQ(runs[i].get(), "");
        EXPECT_TRUE(qpdfClean(pdf));
        EXPECT_NE(pdfText(pdf).find("Folivant office sample"), std::string::npos) << pdfText(pdf);
    }
}

// Documents in TrueType fonts keep their text through PostScript, ligatures included. One test
// per document, so that each conversion has the whole time limit of a test; those that run after
// the first find the profile it made (their times are logged).
struct OfficeText {
    const char* name;
    std::vector<std::string> words;
};
void PrintTo(const OfficeText& text, std::ostream* out) { *out << text.name; }

class OfficeTextKept : public Converter, public ::testing::WithParamInterface<OfficeText> {};

TEST_P(OfficeTextKept, InTrueTypeFontsThroughPostScript) {
    const OfficeText& c = GetParam();
    const std::string pdf = dir + "/" + c.name + ".pdf";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(convert(fixture(c.name), pdf), "");
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s converted in %.1f s\n", c.name, seconds);
    EXPECT_TRUE(qpdfClean(pdf));
    const std::string text = pdfText(pdf);
    for (const std::string& words : c.words) EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;
}

INSTANTIATE_TEST_SUITE_P(
    Converter, OfficeTextKept,
    ::testing::Values(
        OfficeText{"calibri.docx", {"Quarterly report from the office", "The first figures fit the affine trend"}},
        OfficeText{"korean.docx", {"\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEB\xAC\xB8\xEC\x84\x9C\xEC\x9D\x98 "
                                   "\xEB\xB3\xB8\xEB\xAC\xB8\xEC\x9E\x85\xEB\x8B\x88\xEB\x8B\xA4",
                                   "Korean document body"}},
        OfficeText{"calibri.xlsx", {"Budget for the office", "1250", "Staff figures"}},
        OfficeText{"calibri.pptx", {"Slide about the office", "Five findings in brief"}}),
    [](const ::testing::TestParamInfo<OfficeText>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// Ended, or a zombie waiting for whoever adopted it; a signal takes a moment to arrive, longer
// on a busy machine.
bool processEnded(const std::string& pid) { return testproc::endsWithin(std::atoi(pid.c_str()), 60000); }

// A stand-in office program: it notes its profile argument, says whether it found the profile
// made by an earlier run, and writes a one-page PDF where LibreOffice would.
class OfficeStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testpaths::tempDir();
        fs::create_directories(dir + "/tmp");
        testpaths::writeFile(dir + "/doc.docx", "a document");
        minipdf::Builder page;
        page.obj(1, minipdf::catalog(2)).obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        page.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>").trailer("/Root 1 0 R");
        testpaths::writeFile(dir + "/one.pdf", page.build());
        program = dir + "/soffice";
        testpaths::writeFile(program,
                             "#!/bin/sh\n"
                             "log=\"$(dirname \"$0\")/runs\"\n"
                             "ulimit -t > \"$(dirname \"$0\")/cpu-limit\"\n"
                             "profile=$(echo \"$1\" | sed 's|^-env:UserInstallation=file://||')\n"
                             "if [ -e \"$profile/made\" ]; then echo \"reused $profile\" >> \"$log\"; "
                             "else mkdir -p \"$profile\" && touch \"$profile/made\" && echo \"new $profile\" >> \"$log\"; fi\n"
                             "while [ $# -gt 2 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
                             "mkdir -p \"$out\" && cp \"" + dir + "/one.pdf\" \"$out/doc.pdf\"\n");
        ::chmod(program.c_str(), 0755);
    }
    std::vector<std::string> runs() {
        std::vector<std::string> out;
        std::istringstream lines(fs::exists(dir + "/runs") ? testpaths::readFile(dir + "/runs") : "");
        for (std::string line; std::getline(lines, line);) out.push_back(line);
        return out;
    }
    std::string convert() {
        LibmerrowStandIn merrow;
        merrow.officeProgram = program;
        return merrow.ConvertToPS(dir + "/doc.docx", dir + "/doc.ps");
    }

    std::string dir, program;
};

// What the office suite starts outlives it when this process is killed outright; a CPU-time
// limit, which its processes inherit, ends them all the same.
TEST_F(OfficeStandIn, TheOfficeSuiteRunsUnderACpuTimeLimit) {
    const ScopedEnv cache("XDG_CACHE_HOME", dir + "/cache"), tmp("TMPDIR", dir + "/tmp");
    ASSERT_EQ(convert(), "");
    EXPECT_EQ(testpaths::readFile(dir + "/cpu-limit"), std::to_string(2 * platform::kConversionTimeLimitMs / 1000) + "\n");
}

TEST_F(OfficeStandIn, OneProfilePerUserIsMadeOnceAndReusedWhileAConversionInUseGetsItsOwn) {
    const ScopedEnv cache("XDG_CACHE_HOME", dir + "/cache"), tmp("TMPDIR", dir + "/tmp");
    const std::string shared = dir + "/cache/brindlewick/libreoffice-profile";
    EXPECT_EQ(OfficeProfile::sharedPath(), shared);
    ASSERT_EQ(convert(), "");
    ASSERT_EQ(convert(), "");
    EXPECT_EQ(runs(), (std::vector<std::string>{"new " + shared, "reused " + shared}));
    for (const std::string& folder : {dir + "/cache/brindlewick", shared}) {
        struct stat st;
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_TRUE(fs::exists(dir + "/doc.ps"));

    // While the profile is in use, a conversion makes a private one, removed with its work.
    {
        OfficeProfile inUse(dir + "/unused");
        ASSERT_TRUE(inUse.shared());
        ASSERT_EQ(convert(), "");
    }
    ASSERT_EQ(runs().size(), 3u);
    EXPECT_EQ(runs()[2].rfind("new " + dir + "/tmp/folivant-office-", 0), 0u) << runs()[2];
    EXPECT_TRUE(fs::is_empty(dir + "/tmp"));
    ASSERT_EQ(convert(), "");
    EXPECT_EQ(runs().back(), "reused " + shared);

    // Without a usable cache folder every conversion has a private profile, as before.
    const ScopedEnv noCache("XDG_CACHE_HOME", "relative/cache");
    const ScopedEnv noHome("HOME", dir + "/doc.docx");
    ASSERT_EQ(convert(), "");
    EXPECT_EQ(runs().back().rfind("new " + dir + "/tmp/folivant-office-", 0), 0u) << runs().back();
}

// The profile stays locked while anything started on it runs, even after the conversion that
// started it is over (an office program that leaves a process behind, or a parent that was
// killed): the next conversion then takes a private profile. LibreOffice's own lock file in the
// profile is its own and stays.
TEST_F(OfficeStandIn, TheProfileStaysLockedWhileAProgramStartedOnItRunsAndItsOwnLockFileStays) {
    const ScopedEnv cache("XDG_CACHE_HOME", dir + "/cache"), tmp("TMPDIR", dir + "/tmp");
    const std::string shared = dir + "/cache/brindlewick/libreoffice-profile";
    const auto ownLock = [&] {
        return fs::exists(shared + "/.lock") ? testpaths::readFile(shared + "/.lock") : std::string("(removed)");
    };
    ASSERT_EQ(convert(), "");
    testpaths::writeFile(shared + "/.lock", "LibreOffice's own");

    const std::string lingering = dir + "/lingering.pid";
    const std::string standIn = program;
    program = dir + "/soffice-lingers";
    testpaths::writeFile(program, "#!/bin/sh\n\"" + standIn + "\" \"$@\" || exit 1\nsleep 300 &\necho $! > \"" +
                                      lingering + ".part\"\nmv \"" + lingering + ".part\" \"" + lingering + "\"\n");
    ::chmod(program.c_str(), 0755);
    ASSERT_EQ(convert(), "");
    EXPECT_EQ(runs().back(), "reused " + shared);
    EXPECT_EQ(ownLock(), "LibreOffice's own");
    ASSERT_TRUE(fs::exists(lingering));
    const std::string pid = testpaths::readFile(lingering).substr(0, testpaths::readFile(lingering).find('\n'));
    {
        OfficeProfile probe(dir + "/unused");
        EXPECT_FALSE(probe.shared()) << "the profile's lock went with the conversion";
    }
    program = standIn;
    ASSERT_EQ(convert(), "");
    EXPECT_EQ(runs().back().rfind("new " + dir + "/tmp/folivant-office-", 0), 0u) << runs().back();

    ::kill(std::stoi(pid), SIGKILL);
    ASSERT_TRUE(processEnded(pid));
    OfficeProfile free(dir + "/unused");
    EXPECT_TRUE(free.shared());
    EXPECT_EQ(ownLock(), "LibreOffice's own");
}

// The office program, pdftops and Ghostscript in Corvale.exe are each ended, with everything
// they started, when they run past the limit; nothing half-made stays behind, nor what they
// kept in their temporary folder.
TEST_F(OfficeStandIn, ProgramsThatNeverFinishAreEndedWithTheirChildren) {
    const ScopedEnv cache("XDG_CACHE_HOME", dir + "/cache"), tmp("TMPDIR", dir + "/tmp");
    // Each hanging program leaves a child of its own and notes its number.
    const std::string children = testpaths::tempDir() + "/";
    const auto hanging = [&](const std::string& name, const std::string& before) {
        const std::string path = dir + "/" + name;
        testpaths::writeFile(path, "#!/bin/sh\n" + before + "sleep 60 &\necho $! > \"" + children + name + "\"\nwait\n");
        ::chmod(path.c_str(), 0755);
        return path;
    };
    const auto childEnded = [&](const std::string& program) {
        const std::string pid = testpaths::readFile(children + fs::path(program).filename().string());
        return processEnded(pid.substr(0, pid.find('\n')));
    };

    LibmerrowStandIn merrow;
    merrow.timeoutMs = 1500;
    // It leaves its certificate databases in its temporary folder, as LibreOffice does.
    merrow.officeProgram = hanging("soffice-hangs", "mkdir -p \"${1#-env:UserInstallation=file://}/half\"\n"
                                                    "mkdir \"${TMPDIR:-/tmp}/lu$$abc.tmp\"\n");
    ASSERT_EQ(convert(), "");  // a profile made before
    EXPECT_EQ(merrow.ConvertToPS(dir + "/doc.docx", dir + "/hung.ps"),
              "soffice did not finish within the time limit and was ended");
    EXPECT_TRUE(childEnded(merrow.officeProgram));
    EXPECT_FALSE(fs::exists(dir + "/hung.ps"));
    EXPECT_TRUE(fs::is_empty(dir + "/tmp"));
    // The profile the ended program was using is not trusted again.
    EXPECT_TRUE(fs::is_empty(OfficeProfile::sharedPath()));

    // Time enough for the stand-in office program, however busy the machine.
    merrow.timeoutMs = 5000;
    merrow.officeProgram = program;
    merrow.pdftopsProgram = hanging("pdftops-hangs", "echo partial > \"$2\"\n");
    EXPECT_EQ(merrow.ConvertToPS(dir + "/doc.docx", dir + "/hung.ps"),
              "pdftops did not finish within the time limit and was ended");
    EXPECT_TRUE(childEnded(merrow.pdftopsProgram));
    EXPECT_FALSE(fs::exists(dir + "/hung.ps"));
    EXPECT_TRUE(fs::is_empty(dir + "/tmp"));

    corvale::Settings settings;
    settings.timeLimitMs = 1500;
    settings.ghostscript = hanging("gs-hangs", "for a; do case $a in -sOutputFile=*) echo partial > \"${a#-sOutputFile=}\";; esac; done\n");
    testpaths::writeFile(dir + "/out.pdf", "the user's own file");
    const auto before = listing(dir);
    EXPECT_EQ(corvale::ConvertPostScript(dir + "/out.pdf", dir + "/doc.ps", settings), platform::kConversionTimedOutStatus);
    EXPECT_TRUE(childEnded(settings.ghostscript));
    EXPECT_EQ(testpaths::readFile(dir + "/out.pdf"), "the user's own file");
    EXPECT_EQ(listing(dir), before);
}

// Corvale.exe ended by a signal while Ghostscript runs: a stand-in "gs" found in PATH that
// leaves a child of its own and a temporary file in its temporary folder, as Ghostscript does,
// and waits. SIGTERM, SIGINT and SIGHUP, sent to Corvale's group (as a terminal or a session
// does) or to it alone, end Ghostscript with its child and leave no temporary beside the target
// or in the temporary folder; SIGKILL, which nothing can catch, still takes Ghostscript itself,
// and what it leaves the next start's sweep removes.
TEST(CorvaleEnded, BySignalLeavesNoGhostscriptAndNoTemporary) {
    const std::string dir = testpaths::tempDir();
    for (const char* sub : {"/bin", "/registry", "/out", "/tmp"}) fs::create_directories(dir + sub);
    testpaths::writeFile(dir + "/doc.ps", "%!PS\nshowpage\n");
    testpaths::writeFile(dir + "/bin/gs", "#!/bin/sh\nmktemp \"${TMPDIR:-/tmp}/gs_XXXXXX\" >/dev/null\nsleep 300 &\n"
                                          "echo \"$$ $!\" > \"" + dir + "/pids.part\"\nmv \"" + dir + "/pids.part\" \"" +
                                              dir + "/pids\"\nwait\n");
    ::chmod((dir + "/bin/gs").c_str(), 0755);
    const std::string corvale = testpaths::bin("Corvale.exe");
    const std::string path = "PATH=" + dir + "/bin:" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    const std::string registry = "BRINDLEWICK_REGISTRY_DIR=" + dir + "/registry";
    const std::string tmp = "TMPDIR=" + dir + "/tmp";

    struct Case {
        const char* name;
        int sig;
        bool group;
    };
    for (const Case& c : {Case{"SIGTERM to the group", SIGTERM, true}, Case{"SIGTERM alone", SIGTERM, false},
                          Case{"SIGINT to the group", SIGINT, true}, Case{"SIGHUP alone", SIGHUP, false},
                          Case{"SIGKILL alone", SIGKILL, false}}) {
        SCOPED_TRACE(c.name);
        fs::remove(dir + "/pids");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setpgid(0, 0);
            const char* argv[] = {corvale.c_str(), (dir + "/out/out.pdf").c_str(), "/source", (dir + "/doc.ps").c_str(),
                                  nullptr};
            const char* envp[] = {path.c_str(), registry.c_str(), tmp.c_str(), nullptr};
            ::execve(argv[0], const_cast<char* const*>(argv), const_cast<char* const*>(envp));
            ::_exit(127);
        }
        ::setpgid(pid, pid);
        // Ghostscript has started and left its child.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(dir + "/pids") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(dir + "/pids")) << "the stand-in gs did not start";
        std::istringstream pids(testpaths::readFile(dir + "/pids"));
        std::string gs, sleeper;
        pids >> gs >> sleeper;

        ASSERT_EQ(::kill(c.group ? -pid : pid, c.sig), 0);
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << "status " << status;
        EXPECT_TRUE(processEnded(gs)) << "gs " << gs;
        if (c.sig == SIGKILL) {
            // What Ghostscript started is past reach then: ended here, with what Corvale wrote.
            ::kill(-std::stoi(gs), SIGKILL);
            for (const std::string& name : listing(dir + "/out")) fs::remove(dir + "/out/" + name);
            const ScopedEnv scoped("TMPDIR", dir + "/tmp");
            platform::removeSuiteLeftovers();
            EXPECT_EQ(listing(dir + "/tmp"), std::vector<std::string>{});
            continue;
        }
        EXPECT_TRUE(processEnded(sleeper)) << "the stand-in's child " << sleeper;
        EXPECT_EQ(listing(dir + "/out"), std::vector<std::string>{});
        EXPECT_EQ(listing(dir + "/tmp"), std::vector<std::string>{});
    }
}

// Corvale.exe killed outright leaves its temporary beside the target, which nothing in it can
// remove; the next run into that folder removes it, and each run removes from the temporary
// folder what dead runs of the suite left there. A temporary of a run still going stays.
TEST(CorvaleEnded, ByKillTheNextRunRemovesWhatItLeft) {
    const std::string dir = testpaths::tempDir();
    for (const char* sub : {"/bin", "/registry", "/out", "/tmp"}) fs::create_directories(dir + sub);
    testpaths::writeFile(dir + "/doc.ps", "%!PS\nshowpage\n");
    // A stand-in "gs" that leaves a temporary file as Ghostscript does and waits until it is
    // ended; the second run's fails at once.
    testpaths::writeFile(dir + "/bin/gs", "#!/bin/sh\n[ -e \"" + dir + "/fail\" ] && exit 1\n"
                                          "mktemp \"${TMPDIR:-/tmp}/gs_XXXXXX\" >/dev/null\necho $$ > \"" + dir +
                                              "/pids.part\"\nmv \"" + dir + "/pids.part\" \"" + dir + "/pids\"\nexec sleep 300\n");
    ::chmod((dir + "/bin/gs").c_str(), 0755);
    const std::vector<std::string> environment = {
        "PATH=" + dir + "/bin:" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
        "BRINDLEWICK_REGISTRY_DIR=" + dir + "/registry", "TMPDIR=" + dir + "/tmp"};
    const auto corvale = [&] {
        std::vector<std::string> argv = {"env"};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.insert(argv.end(), {testpaths::bin("Corvale.exe"), dir + "/out/out.pdf", "/source", dir + "/doc.ps"});
        return argv;
    };

    const platform::SpawnResult killed = platform::spawnProcess(corvale());
    ASSERT_TRUE(killed.started);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(dir + "/pids") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(dir + "/pids")) << "the stand-in gs did not start";
    const std::string gs = testpaths::readFile(dir + "/pids");
    ASSERT_EQ(::kill(killed.pid, SIGKILL), 0);
    EXPECT_TRUE(processEnded(gs.substr(0, gs.find('\n'))));
    ::kill(-std::stoi(gs), SIGKILL);  // its group, should anything of it be left
    const std::vector<std::string> left = listing(dir + "/out");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".Corvale-", 0), 0u) << left[0];

    // What dead runs of the suite left in the temporary folder, and one of a run still going
    // (this test's), beside the target and in the temporary folder.
    const pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string dead = platform::processMark(child);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    fs::create_directories(dir + "/tmp/folivant-create-" + dead + "-Ab12Cd/out");
    fs::create_directories(dir + "/tmp/folivant-office-" + dead + "-Ab12Cd");
    const std::string running = ".Corvale-" + platform::creatorMark() + "-Ab12Cd.pdf";
    testpaths::writeFile(dir + "/out/" + running, "");
    fs::create_directories(dir + "/tmp/folivant-create-" + platform::creatorMark() + "-Ab12Cd");

    testpaths::writeFile(dir + "/fail", "");
    const platform::SpawnResult next = platform::spawnProcess(corvale(), [] {
        platform::SpawnOptions o;
        o.wait = true;
        o.timeoutMs = 60000;
        return o;
    }());
    EXPECT_TRUE(next.exited && next.exitCode == 1) << next.exitCode;
    EXPECT_EQ(listing(dir + "/out"), std::vector<std::string>{running});
    EXPECT_EQ(listing(dir + "/tmp"), std::vector<std::string>{"folivant-create-" + platform::creatorMark() + "-Ab12Cd"});
}

// pdftops's fonts get the characters of their glyph names from the PDF fonts' ToUnicode maps.
TEST(GlyphUnicode, EachFontOfThePdfGetsItsCharactersByGlyphName) {
    const std::string dir = testpaths::tempDir();
    minipdf::Builder b;
    b.obj(1, minipdf::catalog(2)).obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.stream(8,
             "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
             "1 begincodespacerange <00> <FF> endcodespacerange\n"
             "3 beginbfchar <01> <0051> <16> <00660069> <05> <D83DDE00> endbfchar\n"
             "1 beginbfrange <02> <03> <0061> endbfrange\n"
             "2 beginbfchar <06> <0078> <07> <0079> endbfchar\n"
             "endcmap CMapName currentdict /CMap defineresource pop end end\n");
    b.obj(9, "<< /Type /Font /Subtype /TrueType /BaseFont /BAAAAA+Sans /ToUnicode 8 0 R >>");
    b.obj(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
    b.trailer("/Root 1 0 R");
    testpaths::writeFile(dir + "/doc.pdf", b.build());

    const std::string printed =
        "%!PS\n/F9_0 /BAAAAA+Sans 1 1\n[ /c00/c01/c02/c03/c04/c05/same/same\n  /c08]\npdfMakeFont\n"
        "/F10_0 /Times-Roman 1 1\n[ /a/b]\npdfMakeFont\n"
        "/F77_0 /Missing 1 1\n[ /a/b]\npdfMakeFont\n(text) show\n";
    std::string ps = printed;
    EXPECT_EQ(AddGlyphUnicodeTables(ps, dir + "/doc.pdf"), 1);
    const std::string table = "/F9_0 dup findfont dup length 1 add dict begin\n";
    const std::size_t at = ps.find(table);
    ASSERT_EQ(at, printed.find("/F10_0")) << ps;
    const std::string added = ps.substr(at, ps.find("/F10_0") - at);
    // A number for one character, UTF-16 bytes for more (a ligature, a character beyond the
    // BMP); a name shown for two codes of different text says neither.
    for (const char* entry : {"/c01 81\n", "/c02 97\n", "/c03 98\n", "/c05 <D83DDE00>\n"})
        EXPECT_NE(added.find(entry), std::string::npos) << entry << "\n" << added;
    EXPECT_EQ(added.find("/same"), std::string::npos) << added;
    EXPECT_EQ(added.find("/c00"), std::string::npos) << added;
    EXPECT_EQ(ps.substr(ps.find("/F10_0")), printed.substr(printed.find("/F10_0")));

    // The ligature code is beyond this array: a wider one maps it.
    std::string wide = "/F9_0 /BAAAAA+Sans 1 1\n[";
    for (int code = 0; code < 256; ++code) wide += " /g" + std::to_string(code);
    wide += "]\npdfMakeFont\n";
    ASSERT_EQ(AddGlyphUnicodeTables(wide, dir + "/doc.pdf"), 1);
    EXPECT_NE(wide.find("/g22 <00660069>\n"), std::string::npos) << wide;

    // Nothing changes when the PDF cannot be read.
    std::string unread = printed;
    EXPECT_EQ(AddGlyphUnicodeTables(unread, dir + "/missing.pdf"), 0);
    EXPECT_EQ(unread, printed);
}

TEST(Libmerrow, RefusesWhatItCannotPrintWithAReason) {
    const std::string dir = testpaths::tempDir();
    testpaths::writeFile(dir + "/a.pcx", "x");
    testpaths::writeFile(dir + "/a.pdf", "x");
    testpaths::writeFile(dir + "/noext", "x");
    testpaths::writeFile(dir + "/a.docx", "x");
    LibmerrowStandIn merrow;
    EXPECT_EQ(merrow.ConvertToPS(dir + "/a.pcx", dir + "/o.ps"),
              "the image cannot be read, or images of its kind cannot be converted");
    EXPECT_EQ(merrow.ConvertToPS(dir + "/a.pdf", dir + "/o.ps"), "files of type .pdf cannot be converted");
    EXPECT_EQ(merrow.ConvertToPS(dir + "/noext", dir + "/o.ps"), "files without an extension cannot be converted");
    EXPECT_EQ(merrow.ConvertToPS(dir + "/missing.txt", dir + "/o.ps").rfind("the text file cannot be read", 0), 0u);
    merrow.officeProgram = "folivant-no-such-soffice";
    EXPECT_EQ(merrow.ConvertToPS(dir + "/a.docx", dir + "/o.ps"), "soffice is not installed");
    EXPECT_FALSE(fs::exists(dir + "/o.ps"));
    // The printer is never touched: its calls are only recorded.
    merrow.SwitchToFolivant();
    merrow.ReturnToDefPrinter();
    EXPECT_EQ(merrow.calls().back(), "ReturnToDefPrinter");
}

}  // namespace
