// The Create PDF stand-ins on real files: our image converter (each image format rendered back
// by pdftoppm and compared with the image's colours and resolution), the text-to-PostScript
// writer, Corvale.exe over Ghostscript, and office documents through LibreOffice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>

#include "core/libmerrow.h"
#include "core/libvesk.h"
#include "core/text_postscript.h"
#include "create_support.h"
#include "paths.h"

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

TEST(TextPostScript, DecodingTakesUtf8ElseTheWindowsCodePage) {
    const struct {
        std::string bytes;
        std::u32string text;
    } cases[] = {
        {"caf\xC3\xA9", U"caf\u00E9"},
        {"\xEF\xBB\xBFhi", U"hi"},                      // the byte-order mark goes
        {"caf\xE9", U"caf\u00E9"},                      // not UTF-8: Latin-1 byte
        {"\x80 \x93q\x94", U"\u20AC \u201Cq\u201D"},    // CP1252's own characters
        {"\xC0\xAF", U"\u00C0\u00AF"},                  // an overlong form is no UTF-8
        {"\xED\xA0\x80", U"\u00ED\u00A0\u20AC"},        // nor is a surrogate
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"a\xC3", U"a\u00C3"},                          // cut sequence
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeText(c.bytes), c.text) << c.bytes;
}

TEST(TextPostScript, WrappingTabsAndFormFeeds) {
    const std::u32string longLine = U"aaaa bbbb cccc dddd";
    EXPECT_EQ(WrapText(longLine, 10), (std::vector<std::u32string>{U"aaaa bbbb", U"cccc dddd"}));
    EXPECT_EQ(WrapText(U"abcdefghijklmnop", 6), (std::vector<std::u32string>{U"abcdef", U"ghijkl", U"mnop"}));
    EXPECT_EQ(WrapText(U"a\tb\r\nc\rd\n", 80), (std::vector<std::u32string>{U"a       b", U"c", U"d"}));
    EXPECT_EQ(WrapText(U"one\fx\n\ntwo", 80), (std::vector<std::u32string>{U"one", U"\f", U"x", U"", U"two"}));
    EXPECT_EQ(WrapText(U"bell\a!", 80), (std::vector<std::u32string>{U"bell!"}));
    EXPECT_TRUE(WrapText(U"", 80).empty());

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

TEST(TextPostScript, CharactersOutsideLatin1PrintAsQuestionMarksAndStringsAreEscaped) {
    const std::string ps = TextToPostScript("(a\\b) \xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD", "r\xC3\xA9sum\xC3\xA9.txt");
    EXPECT_NE(ps.find("(\\(a\\\\b\\) \\351 ? ?) "), std::string::npos) << ps;
    EXPECT_NE(ps.find("/Title <FEFF007200E900730075006D00E9002E007400780074> /DOCINFO pdfmark"), std::string::npos);
}

// ---- through Ghostscript ----

class Converter : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testpaths::tempDir();
        // Corvale.exe reads an empty registry: Ghostscript runs with its own folders.
        const char* old = std::getenv("BRINDLEWICK_REGISTRY_DIR");
        saved = old ? old : "";
        hadRegistry = old != nullptr;
        fs::create_directories(dir + "/registry");
        setenv("BRINDLEWICK_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
    }
    void TearDown() override {
        if (hadRegistry) setenv("BRINDLEWICK_REGISTRY_DIR", saved.c_str(), 1);
        else unsetenv("BRINDLEWICK_REGISTRY_DIR");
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

    std::string dir, saved;
    bool hadRegistry = false;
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

TEST_F(Converter, OfficeDocumentsConvertThroughLibreOffice) {
    // Each conversion has a LibreOffice of its own, so the three run side by side.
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
