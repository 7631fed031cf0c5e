// Create PDF in the running main window: a text file and a gray JPEG chosen through the real
// file dialogs become PDF files in <build>/gui-output through the built Corvale.exe and
// Ghostscript, with the program's information and the watermark, and open in the viewer; so do
// a Korean text file, a document in Calibri through LibreOffice and a PNG picture, their text
// intact; a missing converter leaves an existing file alone; the document open meanwhile keeps
// its bytes. The results' windows are saved as screenshots/create-pdf-result.png,
// create-korean.png and create-calibri.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "../create_support.h"
#include "core/app_strings.h"
#include "core/commands.h"
#include "core/create_pdf.h"
#include "core/view.h"
#include "gui_support.h"
#include "main_window_fixture.h"
#include "ui/start_dialog.h"
#include "paths.h"

using namespace editor;
using namespace createtest;

namespace {

namespace fs = std::filesystem;
using platform::RegKey;
using platform::RegRoot;
using platform::RegStatus;

class CreatePdfWindow : public editortest::MainWindow {
protected:
    void SetUp() override {
        editortest::MainWindow::SetUp();
        if (IsSkipped()) return;
        RegKey product;
        ASSERT_EQ(registry->createKey(RegRoot::LocalMachine, kProductKey, &product), RegStatus::Ok);
        product.setString("File Path", testpaths::bin("Corvale.exe"));
        product.setString("GSLibPath", FOLIVANT_GS_LIB_PATH);
        product.setString("GSFontPath", FOLIVANT_GS_FONT_PATH);
        // Corvale.exe reads the same store as the window.
        env.set("BRINDLEWICK_REGISTRY_DIR", dir);

        // The program starts in its installation folder, which holds the watermark image.
        home = dir + "/install";
        fs::create_directories(home + "/StampData");
        fs::copy_file(testpaths::fixture("watermark/stamp.jpg"), home + "/StampData/watermark.jpg");
    }
    void launch(const std::vector<std::string>& args) {
        const fs::path cwd = fs::current_path();
        fs::current_path(home);
        start(args);
        fs::current_path(cwd);
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override {
        editortest::MainWindow::TearDown();
    }
    // The user chooses source and target in the two file dialogs of the command.
    void create(const std::string& source, const std::string& target, wxWindow* from = nullptr) {
        hook.filePaths = {source, target};
        command(ID_CREATE_PDF, from);
        pump(5);
    }
    // Our temporaries and Ghostscript's: none may stay.
    static std::vector<std::string> temporaries(const std::string& folder) {
        std::vector<std::string> out;
        for (const std::string& name : listing(folder))
            if (name.rfind(".folivant-", 0) == 0 || name.rfind(".Corvale-", 0) == 0 || name.find(".tmp") != std::string::npos ||
                name.find(".info") != std::string::npos)
                out.push_back(name);
        return out;
    }

    // A gray photograph of 400 x 300 pixels, large enough for the 145 x 30 point watermark.
    static void grayPhoto(const std::string& path) {
        ASSERT_EQ(runTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=jpeggray", "-g400x300", "-r72",
                           "-sOutputFile=" + path, "-c",
                           "0.8 setgray 0 0 400 300 rectfill 0.2 setgray 40 40 moveto 200 260 lineto 360 40 lineto "
                           "fill showpage"})
                      .status,
                  0);
    }

    ScopedEnv env;
    std::string home;
};

bool sameBytes(const std::string& a, const std::string& b) { return testpaths::readFile(a) == testpaths::readFile(b); }

void mouseClick(wxWindow* window) {
    for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(31, 31));
        event.m_leftDown = type == wxEVT_LEFT_DOWN;
        event.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(event);
        wxtest::pump(2);
    }
}

TEST_F(CreatePdfWindow, TextAndJpegBecomeStampedPdfFilesThatOpenInTheViewer) {
    const std::string out = wxtest::outputDir();
    const std::string text = out + "/create-text.txt", textPdf = out + "/create-text.pdf";
    const std::string jpeg = out + "/create-jpeg.jpg", jpegPdf = out + "/create-jpeg.pdf";
    for (const std::string& old : {textPdf, jpegPdf}) fs::remove(old);
    testpaths::writeFile(text, "Cr\xC3\xA9" "ation d'un fichier PDF\nSecond line\n");
    grayPhoto(jpeg);
    launch({editortest::nineteenPages()});

    // From the menu.
    create(text, textPdf);
    EXPECT_TRUE(hook.boxes.empty()) << ::testing::PrintToString(hook.boxTexts());
    ASSERT_GE(hook.fileDialogs.size(), 2u);
    EXPECT_EQ(hook.fileDialogs[0].title, "Documents");
    EXPECT_EQ(hook.fileDialogs[1].name, "create-text.pdf");
    EXPECT_TRUE(qpdfClean(textPdf));
    EXPECT_EQ(pdfInfo(textPdf, "Creator"), kCreatedCreator);
    EXPECT_EQ(pdfInfo(textPdf, "Producer"), kCreatedCreator);
    EXPECT_EQ(pdfInfo(textPdf, "Title"), "create-text.txt");
    EXPECT_NE(pdfText(textPdf).find("Cr\xC3\xA9" "ation d'un fichier PDF"), std::string::npos) << pdfText(textPdf);
    const std::string textImages = runTool({"pdfimages", "-list", textPdf}).out;
    EXPECT_NE(textImages.find("   1     0 image      58    12  rgb"), std::string::npos) << textImages;
    // The viewer shows the result; the window carries its path.
    EXPECT_EQ(frame->document().path(), textPdf);
    EXPECT_EQ(frame->GetTitle().utf8_string(), textPdf + ui::MainFrame::kTitleSuffix);
    EXPECT_EQ(model().GetPageCount(), 1);
    EXPECT_FALSE(app->IsCancelled());

    // From the File toolbar's button.
    create(jpeg, jpegPdf, frame->bar(0));
    EXPECT_TRUE(hook.boxes.empty()) << ::testing::PrintToString(hook.boxTexts());
    EXPECT_TRUE(qpdfClean(jpegPdf));
    EXPECT_EQ(pdfInfo(jpegPdf, "Title"), kCreatedDefaultTitle);
    EXPECT_EQ(pdfInfo(jpegPdf, "Creator"), kCreatedCreator);
    const std::string jpegImages = runTool({"pdfimages", "-list", jpegPdf}).out;
    EXPECT_NE(jpegImages.find("   1     0 image     400   300  gray    1   8  jpeg"), std::string::npos) << jpegImages;
    EXPECT_NE(jpegImages.find("   1     1 image      58    12  rgb"), std::string::npos) << jpegImages;
    EXPECT_EQ(frame->document().path(), jpegPdf);
    wxtest::pumpUntil([&] { return false; }, 600);
    wxtest::screenshot(frame, "create-pdf-result.png");

    EXPECT_TRUE(temporaries(out).empty()) << ::testing::PrintToString(temporaries(out));
}

// What a new user brings: a Korean text file, a letter in the Office default font and a PNG
// picture. Each becomes a stamped PDF file whose text reads back.
TEST_F(CreatePdfWindow, KoreanTextACalibriDocumentAndAPngKeepTheirTextAndGetTheWatermark) {
    const std::string out = wxtest::outputDir();
    const std::string korean = out + "/create-korean.txt", koreanPdf = out + "/create-korean.pdf";
    const std::string calibri = out + "/create-calibri.docx", calibriPdf = out + "/create-calibri.pdf";
    const std::string png = out + "/create-png.png", pngPdf = out + "/create-png.pdf";
    for (const std::string& old : {koreanPdf, calibriPdf, pngPdf}) fs::remove(old);
    const std::string koreanText =
        "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94 "
        "\xEB\xB0\x98\xEA\xB0\x91\xEC\x8A\xB5\xEB\x8B\x88\xEB\x8B\xA4";
    testpaths::writeFile(korean, koreanText + "\nPDF \xEB\xAC\xB8\xEC\x84\x9C\n");
    fs::copy_file(fixture("calibri.docx"), calibri, fs::copy_options::overwrite_existing);
    fs::copy_file(fixture("rgb.png"), png, fs::copy_options::overwrite_existing);
    launch({editortest::nineteenPages()});

    const struct {
        std::string source, pdf;
        std::vector<std::string> words;
    } cases[] = {
        {korean, koreanPdf, {koreanText, "PDF \xEB\xAC\xB8\xEC\x84\x9C"}},
        {calibri, calibriPdf, {"Quarterly report from the office", "The first figures fit the affine trend"}},
        {png, pngPdf, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        create(c.source, c.pdf);
        EXPECT_TRUE(hook.boxes.empty()) << ::testing::PrintToString(hook.boxTexts());
        EXPECT_TRUE(qpdfClean(c.pdf));
        EXPECT_EQ(pdfInfo(c.pdf, "Creator"), kCreatedCreator);
        const std::string text = pdfText(c.pdf);
        for (const std::string& words : c.words) EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;
        const std::string images = runTool({"pdfimages", "-list", c.pdf}).out;
        EXPECT_NE(images.find(" image      58    12  rgb"), std::string::npos) << images;
        EXPECT_EQ(frame->document().path(), c.pdf);
        if (c.pdf == koreanPdf) {
            wxtest::pumpUntil([&] { return false; }, 600);
            wxtest::screenshot(frame, "create-korean.png");
        } else if (c.pdf == calibriPdf) {
            wxtest::pumpUntil([&] { return false; }, 600);
            wxtest::screenshot(frame, "create-calibri.png");
        }
    }
    EXPECT_TRUE(temporaries(out).empty()) << ::testing::PrintToString(temporaries(out));
}

TEST_F(CreatePdfWindow, AMissingConverterLeavesAnExistingFileAsItWas) {
    const std::string out = wxtest::outputDir();
    const std::string text = out + "/create-kept.txt";
    const std::string kept = out + "/create-kept.pdf", orig = out + "/create-kept.orig.pdf";
    testpaths::writeFile(text, "never converted\n");
    fs::copy_file(editortest::nineteenPages(), orig, fs::copy_options::overwrite_existing);
    fs::copy_file(orig, kept, fs::copy_options::overwrite_existing);
    launch({editortest::nineteenPages()});
    RegKey product;
    ASSERT_EQ(registry->openKey(RegRoot::LocalMachine, kProductKey, platform::RegAccess::ReadWrite, &product),
              RegStatus::Ok);
    product.setString("File Path", dir + "/no such folder/Corvale.exe");
    const std::string before = frame->document().path();

    create(text, kept);
    EXPECT_EQ(hook.boxTexts(), std::vector<std::string>{kStrInvalidInstallation});
    EXPECT_EQ(testpaths::readFile(kept), testpaths::readFile(orig));
    EXPECT_EQ(frame->document().path(), before);
    EXPECT_TRUE(app->IsCancelled());
    EXPECT_TRUE(temporaries(out).empty()) << ::testing::PrintToString(temporaries(out));
}

// The document open in the viewer is saved during Create PDF and by Ctrl+S, but an unchanged
// one is not written at all: a signed file keeps its valid signature, a plain one its bytes.
TEST_F(CreatePdfWindow, TheOpenDocumentKeepsItsBytes) {
    const std::string out = wxtest::outputDir();
    // A copy of a signed file, never the file itself: the corpus's AES-128 signed file where the
    // corpus is beside the tree, else our own signed page.
    const std::string orig = out + "/create-signed-open.orig.pdf", open = out + "/create-signed-open.pdf";
    const std::string signedCorpusFile = testpaths::corpusDir() + "/098-aes128-minimal-signed-restricted.pdf";
    const bool fromCorpus = fs::exists(signedCorpusFile);
    fs::copy_file(fromCorpus ? signedCorpusFile : fixture("signed.pdf"), orig, fs::copy_options::overwrite_existing);
    fs::copy_file(orig, open, fs::copy_options::overwrite_existing);
    const std::string generatedOrig = out + "/create-generated-open.orig.pdf";
    const std::string generated = out + "/create-generated-open.pdf";
    ASSERT_EQ(runTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-sOutputFile=" + generatedOrig,
                       "-c", "/Helvetica 24 selectfont 72 700 moveto (Left as it was) show showpage"})
                  .status,
              0);
    fs::copy_file(generatedOrig, generated, fs::copy_options::overwrite_existing);
    const std::string text = out + "/create-while-open.txt", textPdf = out + "/create-while-open.pdf";
    testpaths::writeFile(text, "Made while another file was open\n");

    launch({open});
    ASSERT_EQ(frame->document().path(), open);
    ASSERT_EQ(model().GetPageCount(), fromCorpus ? 2 : 1);
    for (const auto& [file, before] : {std::pair{open, orig}, {generated, generatedOrig}}) {
        SCOPED_TRACE(file);
        if (frame->document().path() != file) {
            ASSERT_EQ(app->view()->OpenDocumentFile(file), CWendmereView::OpenOutcome::Opened);
            pump(5);
        }
        fs::remove(textPdf);
        create(text, textPdf);
        EXPECT_TRUE(hook.boxes.empty()) << ::testing::PrintToString(hook.boxTexts());
        EXPECT_TRUE(qpdfClean(textPdf));
        EXPECT_TRUE(sameBytes(file, before)) << "rewritten by Create PDF";
        // The result is open now; back to the file for Ctrl+S.
        ASSERT_EQ(app->view()->OpenDocumentFile(file), CWendmereView::OpenOutcome::Opened);
        pump(5);
        command(ID_FILE_SAVE);
        EXPECT_TRUE(hook.boxes.empty()) << ::testing::PrintToString(hook.boxTexts());
        EXPECT_TRUE(sameBytes(file, before)) << "rewritten by Ctrl+S";
    }
    const std::string signature = runTool({"pdfsig", open}).out;
    EXPECT_NE(signature.find("Signature is Valid"), std::string::npos) << signature;
    wxtest::screenshot(frame, "create-pdf-open-document-kept.png");
    EXPECT_TRUE(temporaries(out).empty()) << ::testing::PrintToString(temporaries(out));
}

// The start dialog's Create PDF button runs the same command: cancelled, the dialog stays;
// carried out, it closes and the viewer shows the new file.
TEST_F(CreatePdfWindow, TheStartDialogsButtonCreatesAndClosesTheDialog) {
    const std::string out = wxtest::outputDir();
    const std::string jpeg = out + "/create-start.jpg", pdf = out + "/create-start.pdf";
    fs::remove(pdf);
    grayPhoto(jpeg);
    bool stayedOpen = false, closed = false;
    hook.onDialog = [&](wxDialog* dialog) {
        auto* startDialog = dynamic_cast<ui::CStartDialog*>(dialog);
        if (!startDialog) return editortest::cancelDialog(dialog);
        startDialog->CallAfter([&, startDialog] {
            pump(5);
            ui::CBitmapButtonTrans* create = startDialog->button(1);
            hook.filePaths = {""};
            mouseClick(create);
            stayedOpen = startDialog->IsModal() && app->IsCancelled();
            hook.filePaths = {jpeg, pdf};
            mouseClick(create);
            closed = !startDialog->IsModal();
        });
    };
    launch({});
    ASSERT_TRUE(wxtest::pumpUntil([&] { return closed; }, 60000));
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(hook.boxes.empty()) << ::testing::PrintToString(hook.boxTexts());
    EXPECT_TRUE(qpdfClean(pdf));
    EXPECT_EQ(pdfInfo(pdf, "Creator"), kCreatedCreator);
    EXPECT_EQ(frame->document().path(), pdf);
    EXPECT_FALSE(app->IsCancelled());
    EXPECT_TRUE(temporaries(out).empty()) << ::testing::PrintToString(temporaries(out));
}

}  // namespace
