// The Create PDF command without a display: its steps in order over recording fakes of the
// image library, the print library, the converter, the pause and the window; the installation
// messages; the cancel flag; every failure leaving the folders and an existing target as they
// were; the document information; and the watermark on every page.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "core/app.h"
#include "core/app_strings.h"
#include "core/commands.h"
#include "core/create_pdf.h"
#include "core/libmerrow.h"
#include "core/libvesk.h"
#include "create_support.h"
#include "fakes.h"
#include "minipdf.h"
#include "paths.h"
#include "platform/paths.h"

using namespace editor;
using namespace createtest;

namespace {

namespace fs = std::filesystem;
using platform::RegKey;
using platform::RegRoot;
using platform::RegStatus;

// One page of 200 x 100 points; infoEntries fill the Info dictionary (none when empty).
std::string onePagePdf(const std::string& infoEntries = "", int pages = 1) {
    // Each page is object 10+i and all of them share content stream 3, so pages=3 lists "10 0 R 11
    // 0 R 12 0 R " with /Count 3. Object 4 and the /Info trailer entry exist only when entries are
    // given. The content is a filled rectangle and holds no image, so any image found in a result
    // later must come from the stamping step.
    minipdf::Builder b;
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(10 + i) + " 0 R ";
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i)
        b.obj(10 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 3 0 R >>");
    b.stream(3, "0 0 1 rg 10 10 50 50 re f\n");
    if (!infoEntries.empty()) {
        b.obj(4, "<< " + infoEntries + " >>");
        b.trailer("/Root 1 0 R /Info 4 0 R");
    } else {
        b.trailer("/Root 1 0 R");
    }
    return b.build();
}

// Every call is appended to the shared log. A file is written to the target only when result is 0.
// The default of 1 reports failure without output; in the document test, that failure is followed
// by the print path in the log.
struct FakeLibvesk : Libvesk {
    std::vector<std::string>& log;
    int result = 1;
    std::string pdf = onePagePdf();
    explicit FakeLibvesk(std::vector<std::string>& l) : log(l) {}
    int libimage2pdf(const std::string& source, const std::string& target) override {
        log.push_back("libimage2pdf " + source);
        if (result == 0) testpaths::writeFile(target, pdf);
        return result;
    }
};

// Each setter only logs its argument, so the tests see the order and values the command passes in.
struct FakeLibmerrow : Libmerrow {
    std::vector<std::string>& log;
    std::string cause;  // what ConvertToPS answers
    std::string psPath;
    explicit FakeLibmerrow(std::vector<std::string>& l) : log(l) {}
    void SetGSLIBPath(const std::string& p) override { log.push_back("SetGSLIBPath " + p); }
    void SetGSFONTPath(const std::string& p) override { log.push_back("SetGSFONTPath " + p); }
    void SetHWPVWPath(const std::string& p) override { log.push_back("SetHWPVWPath " + p); }
    void SwitchToFolivant() override { log.push_back("SwitchToFolivant"); }
    // An empty cause means success: a minimal PostScript file is written at the given path and the
    // empty string is returned. Any other cause is returned unchanged as the failure text, with no
    // file written.
    std::string ConvertToPS(const std::string& source, const std::string& ps) override {
        log.push_back("ConvertToPS " + source);
        psPath = ps;
        if (cause.empty()) testpaths::writeFile(ps, "%!PS\nshowpage\n");
        return cause;
    }
    void ReturnToDefPrinter() override { log.push_back("ReturnToDefPrinter"); }
};

// Only a four-argument command (program, target, "/source", PostScript path) gets output written
// to its second argument. psExisted records whether the PostScript file existed at the moment of
// the spawn. That lets a test tell that the file was there while the converter ran and gone
// afterwards.
struct FakeRunner : ProcessRunner {
    std::vector<std::string>& log;
    std::vector<std::string> argv;
    platform::SpawnOptions options;
    bool start = true;
    bool exited = true;  // false: ended by the signal exitCode - 128
    int exitCode = 0;
    std::string output = onePagePdf();  // written to the target argument
    bool psExisted = false;
    explicit FakeRunner(std::vector<std::string>& l) : log(l) {}
    platform::SpawnResult spawn(const std::vector<std::string>& a, const platform::SpawnOptions& o) override {
        log.push_back("spawn");
        argv = a;
        options = o;
        platform::SpawnResult r;
        // A refusal to start is reported as error ENOENT with started left false. The "could not
        // be started: No such file or directory" message comes from that error.
        if (!start) {
            r.error = ENOENT;
            return r;
        }
        psExisted = a.size() == 4 && fs::exists(a[3]);
        if (a.size() == 4) testpaths::writeFile(a[1], output);
        r.started = true;
        r.exited = exited;
        r.exitCode = exitCode;
        return r;
    }
};

// The pause is logged as "sleep <ms>" rather than taken, so the expected logs contain "sleep 1000"
// and the tests do not wait.
struct FakeSleeper : Sleeper {
    std::vector<std::string>& log;
    explicit FakeSleeper(std::vector<std::string>& l) : log(l) {}
    void sleep(int ms) override { log.push_back("sleep " + std::to_string(ms)); }
};

// The window's steps are logged in call order. openDocument reports success for any path.
struct FakeWindow : CreatePdfWindow {
    std::vector<std::string>& log;
    explicit FakeWindow(std::vector<std::string>& l) : log(l) {}
    void beginWait() override { log.push_back("beginWait"); }
    void endWait() override { log.push_back("endWait"); }
    void saveDocument() override { log.push_back("save"); }
    bool openDocument(const std::string& path) override {
        log.push_back("open " + path);
        return true;
    }
    void setTitle(const std::string& title) override { log.push_back("title " + title); }
};

// The application with the fakes, a product key holding the converter settings, and a start-up
// folder that holds the watermark image.
class CreatePdf : public ::testing::Test {
protected:
    // Creates or opens the product key, writes the three converter settings and removes HwpvwPath,
    // so a default run logs no SetHWPVWPath. The loops call it again before each case to undo an
    // earlier case that deleted the key or changed a value.
    void SetUpProductKey() {
        RegKey product;
        ASSERT_EQ(w.registry.createKey(RegRoot::LocalMachine, kProductKey, &product), RegStatus::Ok);
        product.setString("GSLibPath", "/gs/lib");
        product.setString("GSFontPath", "/gs/fonts");
        product.setString("File Path", converter);
        product.deleteValue("HwpvwPath");
    }
    // The converter script must exist and be executable before any run. The watermark is copied
    // into home/StampData before InitInstance runs with home as the current folder, which is how
    // the app learns its start-up folder. The folder is restored afterwards so other paths in the
    // test stay as they were.
    void SetUp() override {
        SetUpProductKey();
        testpaths::writeFile(converter, "#!/bin/sh\nexit 0\n");
        ::chmod(converter.c_str(), 0755);

        // The start-up folder is the current folder when the program starts.
        fs::create_directories(home + "/StampData");
        fs::copy_file(testpaths::fixture("watermark/stamp.jpg"), home + "/StampData/watermark.jpg");
        const fs::path cwd = fs::current_path();
        fs::current_path(home);
        // The host accepts any shell command and ignores window placement, so InitInstance can
        // report Running with an empty command line.
        struct Host : AppHost {
            bool processShellCommand(const CommandLineInfo&) override { return true; }
            void placeMainWindow(const PlacementDecision&) override {}
        } host;
        ASSERT_EQ(w.app.InitInstance(host, {}), WendmereApp::StartResult::Running);
        fs::current_path(cwd);

        fs::create_directories(docs);
        fs::create_directories(out);
        CreatePdfServices services;
        services.libvesk = &libvesk;
        services.libmerrow = &libmerrow;
        services.runner = &runner;
        services.sleeper = &sleeper;
        services.window = &window;
        // The 60000 ms limit is passed to the runner unchanged, as the document test checks
        // through runner.options.timeoutMs.
        services.converterTimeoutMs = 60000;
        w.app.setCreatePdfServices(services);
        // The flag starts out set, so a successful run shows that it clears the flag, and a failed
        // run in the failure test shows that it sets the flag again.
        w.app.SetCancelled(true);
    }
    // The user picks source in the open dialog and target in the save dialog.
    void run(const std::string& source, const std::string& target) {
        // The fake prompts answer the open dialog and then the save dialog with these paths, one
        // each.
        w.prompts.openPaths = {source};
        w.prompts.savePaths = {target};
        ASSERT_TRUE(w.app.OnCommand(ID_CREATE_PDF));
    }
    // Keeps only the log lines that the app's message boxes add, cutting the 9-character prefix
    // "message: ".
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.rfind("message: ", 0) == 0) out.push_back(line.substr(9));
        return out;
    }

    editortest::Window w;
    // The reference is bound after w is built, because members are initialized in declaration
    // order. The fakes below are built after it and share the same log. Dialogs, messages and
    // library calls therefore interleave in one record, in the order they happened.
    std::vector<std::string>& log = w.prompts.log;
    FakeLibvesk libvesk{log};
    FakeLibmerrow libmerrow{log};
    FakeRunner runner{log};
    FakeSleeper sleeper{log};
    FakeWindow window{log};
    const std::string home = w.dir + "/install";
    const std::string converter = w.dir + "/Corvale.exe";
    const std::string docs = w.dir + "/docs";
    const std::string out = w.dir + "/out";
};

TEST_F(CreatePdf, AnImageGoesThroughTheImageLibraryAlone) {
    testpaths::writeFile(docs + "/photo.jpg", "image");
    libvesk.result = 0;
    run(docs + "/photo.jpg", out + "/photo.pdf");
    // libimage2pdf succeeds here, so no print, PostScript or converter steps follow it. The
    // document is saved before the one-second pause, and the pause comes before the result is
    // opened and titled. endWait comes last.
    const std::vector<std::string> expected = {
        "open dialog", "save dialog", "beginWait", "SetGSLIBPath /gs/lib", "SetGSFONTPath /gs/fonts",
        "libimage2pdf " + docs + "/photo.jpg", "save", "sleep 1000", "open " + out + "/photo.pdf",
        "title " + out + "/photo.pdf", "endWait"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(w.app.IsCancelled());

    // The dialogs: the documents filter, then the proposed name with the PDF filter.
    ASSERT_EQ(w.prompts.dialogs.size(), 2u);
    EXPECT_EQ(w.prompts.dialogs[0].title, "Documents");
    EXPECT_EQ(w.prompts.dialogs[0].filter, kDocumentsFilter);
    // The open dialog proposes no extension; the save dialog proposes "pdf".
    EXPECT_EQ(w.prompts.dialogs[0].defaultExt, "");
    EXPECT_EQ(w.prompts.dialogs[1].proposedName, "photo.pdf");
    EXPECT_EQ(w.prompts.dialogs[1].filter, "PDF Files (*.pdf)|*.pdf||");
    EXPECT_EQ(w.prompts.dialogs[1].defaultExt, "pdf");
    // An existing file of the chosen name is replaced only once the user says so.
    EXPECT_TRUE(w.prompts.dialogs[1].overwritePrompt);

    // The result: the program's information and the watermark; no temporaries beside it.
    const std::string pdf = out + "/photo.pdf";
    // The result must pass qpdf's check. The fake writes no Creator or Producer, and the title is
    // empty, so all three values come from the command's own rewrite.
    EXPECT_TRUE(qpdfClean(pdf));
    EXPECT_EQ(pdfInfo(pdf, "Creator"), kCreatedCreator);
    EXPECT_EQ(pdfInfo(pdf, "Producer"), kCreatedCreator);
    EXPECT_EQ(pdfInfo(pdf, "Title"), kCreatedDefaultTitle);
    // onePagePdf holds no image, so a 58 x 12 rgb image in the listing shows that the watermark
    // was stamped.
    EXPECT_NE(runTool({"pdfimages", "-list", pdf}).out.find("   58    12  rgb"), std::string::npos);
    EXPECT_EQ(listing(out), std::vector<std::string>{"photo.pdf"});
    struct stat st;
    ASSERT_EQ(::stat(pdf.c_str(), &st), 0);
    // Mask 0044 tests the group-read and other-read bits: 0644 passes and 0600 fails.
    EXPECT_EQ(st.st_mode & 0044, 0044u) << "readable like any new file, not private to the user";
}

TEST_F(CreatePdf, ADocumentIsPrintedToPostScriptAndConvertedByTheConverter) {
    RegKey product;
    ASSERT_EQ(w.registry.openKey(RegRoot::LocalMachine, kProductKey, platform::RegAccess::ReadWrite, &product),
              RegStatus::Ok);
    // The viewer path contains a space, and the expected log shows it passed as one value.
    product.setString("HwpvwPath", "/opt/hwp viewer");
    testpaths::writeFile(docs + "/notes.txt", "text");
    // The converter's title is UTF-16BE "Notes" with a zero byte in every character.
    runner.output = onePagePdf("/Title <FEFF004E006F007400650073> /Author (Me)");
    run(docs + "/notes.txt", out + "/notes.pdf");
    // The fake image library keeps its default result of 1, so the text file first goes to
    // libimage2pdf. After that failure the log shows the printer switch, the PostScript print, the
    // return to the default printer and the converter spawn, in that order.
    const std::vector<std::string> expected = {
        "open dialog", "save dialog", "beginWait", "SetGSLIBPath /gs/lib", "SetGSFONTPath /gs/fonts",
        "SetHWPVWPath /opt/hwp viewer", "libimage2pdf " + docs + "/notes.txt", "SwitchToFolivant",
        "ConvertToPS " + docs + "/notes.txt", "ReturnToDefPrinter", "spawn", "save", "sleep 1000",
        "open " + out + "/notes.pdf", "title " + out + "/notes.pdf", "endWait"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(w.app.IsCancelled());

    // The converter's command: program, a temporary beside the target, "/source", the
    // PostScript file in a private folder (not beside the source), waited for without windows.
    ASSERT_EQ(runner.argv.size(), 4u);
    EXPECT_EQ(runner.argv[0], converter);
    EXPECT_EQ(fs::path(runner.argv[1]).parent_path(), fs::path(out));
    EXPECT_NE(runner.argv[1], out + "/notes.pdf");
    EXPECT_EQ(runner.argv[2], "/source");
    EXPECT_EQ(fs::path(runner.argv[3]).filename(), "notes.txt.ps");
    EXPECT_NE(fs::path(runner.argv[3]).parent_path(), fs::path(docs));
    // The PostScript file existed while the converter ran. Both it and its private folder are gone
    // once the command ends.
    EXPECT_TRUE(runner.psExisted);
    EXPECT_FALSE(fs::exists(runner.argv[3]));
    EXPECT_FALSE(fs::exists(fs::path(runner.argv[3]).parent_path()));
    EXPECT_TRUE(runner.options.wait);
    EXPECT_TRUE(runner.options.nullStdio);
    EXPECT_EQ(runner.options.timeoutMs, 60000);

    const std::string pdf = out + "/notes.pdf";
    // The converter's non-empty Title and its Author survive, while Creator is replaced, which
    // matches the rewrite test below.
    EXPECT_EQ(pdfInfo(pdf, "Title"), "Notes");
    EXPECT_EQ(pdfInfo(pdf, "Author"), "Me");
    EXPECT_EQ(pdfInfo(pdf, "Creator"), kCreatedCreator);
    EXPECT_EQ(listing(out), std::vector<std::string>{"notes.pdf"});
    // Neither folder keeps a temporary; only the target and the source remain.
    EXPECT_EQ(listing(docs), std::vector<std::string>{"notes.txt"});
}

// Each case restores or removes the product key and counts the installation messages. "GSFontPath"
// at 1024 characters gives one message while "GSLibPath" at 1023 gives none, so 1023 is the
// longest value accepted. An empty gsLib expects "SetGSLIBPath " with nothing after it, so the
// missing value is still passed on, as empty.
TEST_F(CreatePdf, EachMissingInstallationValueIsReportedAndTheCommandGoesOn) {
    const struct {
        const char* label;
        std::function<void(RegKey&)> change;
        int boxes;
        const char* gsLib;
    } cases[] = {
        {"no product key", nullptr, 3, ""},
        {"no GSLibPath", [](RegKey& k) { k.deleteValue("GSLibPath"); }, 1, ""},
        {"GSFontPath too long", [](RegKey& k) { k.setString("GSFontPath", std::string(1024, 'f')); }, 1, "/gs/lib"},
        {"GSLibPath just fits", [](RegKey& k) { k.setString("GSLibPath", std::string(1023, 'l')); }, 0, nullptr},
    };
    testpaths::writeFile(docs + "/photo.jpg", "image");
    libvesk.result = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Clearing the log makes messages() count only this case's boxes.
        log.clear();
        // A null change means the whole key tree is deleted. The next case rebuilds the key
        // through SetUpProductKey before changing it.
        if (!c.change) {
            ASSERT_EQ(w.registry.deleteTree(RegRoot::LocalMachine, kProductKey), RegStatus::Ok);
        } else {
            SetUpProductKey();
            RegKey product;
            ASSERT_EQ(w.registry.openKey(RegRoot::LocalMachine, kProductKey, platform::RegAccess::ReadWrite, &product),
                      RegStatus::Ok);
            c.change(product);
        }
        run(docs + "/photo.jpg", out + "/photo.pdf");
        EXPECT_EQ(messages(), std::vector<std::string>(c.boxes, kStrInvalidInstallation));
        if (c.gsLib) {
            EXPECT_NE(std::find(log.begin(), log.end(), std::string("SetGSLIBPath ") + c.gsLib), log.end());
        }
        // HwpvwPath is absent in every case, either removed by SetUpProductKey or gone with the
        // key, so no viewer path may be set.
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("SetHWPVWPath", 0) == 0; }), 0);
        EXPECT_FALSE(w.app.IsCancelled());
        EXPECT_TRUE(fs::exists(out + "/photo.pdf"));
    }
}

// An empty answer cancels a dialog. The first pair stops at the open dialog; the second gives a
// source but stops at the save dialog. In both the cleared flag is set again and nothing is
// written to out, and a later full run clears it.
TEST_F(CreatePdf, CancellingEitherDialogSetsTheFlagAndSuccessClearsIt) {
    testpaths::writeFile(docs + "/photo.jpg", "image");
    libvesk.result = 0;
    for (const auto& answers : {std::pair<std::string, std::string>{"", ""}, {docs + "/photo.jpg", ""}}) {
        w.app.SetCancelled(false);
        log.clear();
        w.prompts.openPaths = {answers.first};
        w.prompts.savePaths = {answers.second};
        w.app.OnCreatePdf();
        EXPECT_TRUE(w.app.IsCancelled());
        EXPECT_EQ(log.back(), answers.first.empty() ? "open dialog" : "save dialog");
    }
    EXPECT_TRUE(listing(out).empty());
    run(docs + "/photo.jpg", out + "/photo.pdf");
    EXPECT_FALSE(w.app.IsCancelled());
}

// ---- failures ----

TEST_F(CreatePdf, EveryFailureIsReportedAndLeavesTheFoldersAndTheTargetAsTheyWere) {
    // The real libraries are given an office program name that does not exist, which yields
    // "soffice is not installed" for the office and .pcx cases.
    LibveskStandIn realVesk;
    LibmerrowStandIn realMerrow;
    realMerrow.officeProgram = "folivant-no-such-soffice";
    // An office program that never finishes, held to a short limit, on a profile of its own.
    const ScopedEnv cache("XDG_CACHE_HOME", w.dir + "/cache");
    LibmerrowStandIn hangingMerrow;
    hangingMerrow.officeProgram = w.dir + "/hanging-soffice";
    // The script starts a 60-second sleep in the background and waits for it, so it outlives the
    // 300 ms limit and is ended by it.
    hangingMerrow.timeoutMs = 300;
    testpaths::writeFile(hangingMerrow.officeProgram, "#!/bin/sh\nsleep 60 &\nwait\n");
    ::chmod(hangingMerrow.officeProgram.c_str(), 0755);
    LibmerrowStandIn killedMerrow;
    killedMerrow.officeProgram = w.dir + "/killed-soffice";
    // The script kills itself with SIGKILL, so its status is signal 9.
    testpaths::writeFile(killedMerrow.officeProgram, "#!/bin/sh\nkill -KILL $$\n");
    ::chmod(killedMerrow.officeProgram.c_str(), 0755);
    const struct {
        const char* label;
        const char* source;  // below docs
        const char* target;  // below out
        std::function<void()> arrange;
        std::string message;  // the box's text, or its first two lines' start
    } cases[] = {
        {"converter missing", "a.txt", "kept.pdf",
         [&] { ::unlink(converter.c_str()); }, kStrInvalidInstallation},
        {"converter ends with 1", "a.txt", "kept.pdf", [&] { runner.exitCode = 1; },
         CreateFailedText("the converter ended with status 1")},
        {"converter killed", "a.txt", "kept.pdf",
         [&] {
             // 128 + SIGKILL is 137; the runner reports it with exited false, and the expected
             // message names signal 9.
             runner.exited = false;
             runner.exitCode = 128 + SIGKILL;
         },
         CreateFailedText("the converter was stopped by signal 9 (SIGKILL: Killed)")},
        {"converter crashed", "a.txt", "kept.pdf",
         [&] {
             // 128 + SIGSEGV is 139, reported as signal 11.
             runner.exited = false;
             runner.exitCode = 128 + SIGSEGV;
         },
         CreateFailedText("the converter was stopped by signal 11 (SIGSEGV: Segmentation fault)")},
        {"office program killed", "a.docx", "kept.pdf",
         [&] {
             // The values follow the services' field order: image library, print library, runner,
             // sleeper, window, timeout. Only the print library differs from the default set.
             w.app.setCreatePdfServices({&realVesk, &killedMerrow, &runner, &sleeper, &window, 60000});
         },
         CreateFailedText("soffice was stopped by signal 9 (SIGKILL: Killed)")},
        {"converter ran past its time limit", "a.txt", "kept.pdf",
         [&] { runner.exitCode = platform::kConversionTimedOutStatus; },
         CreateFailedText("the converter did not finish within the time limit and was ended")},
        {"office program never finishes", "a.docx", "kept.pdf",
         [&] {
             w.app.setCreatePdfServices({&realVesk, &hangingMerrow, &runner, &sleeper, &window, 60000});
         },
         CreateFailedText("soffice did not finish within the time limit and was ended")},
        {"converter not started", "a.txt", "kept.pdf", [&] { runner.start = false; },
         CreateFailedText("the converter could not be started: No such file or directory")},
        {"garbage output", "a.txt", "kept.pdf", [&] { runner.output = "this is no PDF file"; },
         CreateFailedText("the result is not a PDF file")},
        {"no PostScript printed", "a.txt", "kept.pdf", [&] { libmerrow.cause = "the printer is out of paper"; },
         CreateFailedText("the printer is out of paper")},
        {"source missing", "missing.txt", "kept.pdf", nullptr,
         CreateFailedText(docs + "/missing.txt: No such file or directory")},
        {"target folder missing", "a.txt", "none/kept.pdf", nullptr, CreateFailedText("the folder ")},
        {".pcx", "a.pcx", "kept.pdf",
         [&] {
             w.app.setCreatePdfServices({&realVesk, &realMerrow, &runner, &sleeper, &window, 60000});
         },
         CreateFailedText("the image cannot be read, or images of its kind cannot be converted")},
        {"office without soffice", "a.docx", "kept.pdf",
         [&] {
             w.app.setCreatePdfServices({&realVesk, &realMerrow, &runner, &sleeper, &window, 60000});
         },
         CreateFailedText("soffice is not installed")},
    };
    // Every case starts from the same state: product key, converter script, runner and
    // print-library answers, default services, the three sources, and a kept.pdf holding the
    // user's text. arrange runs only after that reset. The listings are taken after arrange, so
    // its own changes, such as removing the converter, are part of the baseline.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SetUpProductKey();
        testpaths::writeFile(converter, "#!/bin/sh\nexit 0\n");
        ::chmod(converter.c_str(), 0755);
        runner.start = true;
        runner.exited = true;
        runner.exitCode = 0;
        runner.output = onePagePdf();
        libmerrow.cause.clear();
        w.app.setCreatePdfServices({&libvesk, &libmerrow, &runner, &sleeper, &window, 60000});
        for (const char* name : {"a.txt", "a.pcx", "a.docx"}) testpaths::writeFile(docs + "/" + name, "contents");
        testpaths::writeFile(out + "/kept.pdf", "the user's own file");
        if (c.arrange) c.arrange();
        const auto docsBefore = listing(docs), outBefore = listing(out);
        log.clear();
        w.app.SetCancelled(false);

        run(docs + "/" + c.source, out + "/" + c.target);
        // Exactly one box is expected, and the full log is printed when the count differs.
        ASSERT_EQ(messages().size(), 1u) << ::testing::PrintToString(log);
        // Only a prefix is compared, because some texts continue with a path, such as "the folder
        // " followed by the missing folder.
        EXPECT_EQ(messages()[0].substr(0, c.message.size()), c.message);
        EXPECT_TRUE(w.app.IsCancelled());
        EXPECT_EQ(listing(docs), docsBefore);
        EXPECT_EQ(listing(out), outBefore);
        EXPECT_EQ(testpaths::readFile(out + "/kept.pdf"), "the user's own file");
        // A failure must never save the document or open any absolute path in the window.
        for (const std::string& line : log) {
            EXPECT_NE(line, "save");
            EXPECT_EQ(line.rfind("open /", 0), std::string::npos);
        }
        // The wait cursor is ended even when the command fails.
        EXPECT_EQ(log.back(), "endWait");
    }
}

// ---- the information and the watermark ----

TEST(RewriteDocumentInfo, SetsCreatorAndProducerAndOnlyAnEmptyTitle) {
    // pdfinfo shows the title, except for the FEFF case, whose bytes are compared directly.
    const struct {
        const char* info;
        const char* title;  // as pdfinfo shows it
    } cases[] = {
        {"", kCreatedDefaultTitle},
        {"/Title ()", kCreatedDefaultTitle},
        {"/Title (Quarterly report) /Creator (Someone)", "Quarterly report"},
        {"/Title <FEFF00410000004200E9>", "A\xE2\x90\x80" "B\xC3\xA9"},  // a zero character inside
        {"/Title 42", kCreatedDefaultTitle},
    };
    const std::string dir = testpaths::tempDir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info);
        testpaths::writeFile(dir + "/in.pdf", onePagePdf(c.info));
        // 0 means the rewrite succeeded. Each output must also pass qpdf's check and carry the
        // program's Creator and Producer.
        ASSERT_EQ(RewriteDocumentInfo(dir + "/in.pdf", dir + "/out.pdf"), 0);
        EXPECT_TRUE(qpdfClean(dir + "/out.pdf"));
        EXPECT_EQ(pdfInfo(dir + "/out.pdf", "Creator"), kCreatedCreator);
        EXPECT_EQ(pdfInfo(dir + "/out.pdf", "Producer"), kCreatedCreator);
        const std::string title = pdfInfo(dir + "/out.pdf", "Title");
        // For the FEFF title the case's c.title is not used. qpdf's QDF output must contain the
        // hex string unchanged, so the rewrite keeps the title's exact bytes, zero included.
        if (std::string(c.info).find("FEFF") != std::string::npos) {
            // The bytes themselves, zero included, as the converter wrote them.
            EXPECT_NE(runTool({"qpdf", "--qdf", "--object-streams=disable", dir + "/out.pdf", "-"}).out.find("<feff00410000004200e9>"),
                      std::string::npos);
        } else {
            EXPECT_EQ(title, c.title);
        }
    }
    testpaths::writeFile(dir + "/bad.pdf", "not a PDF file");
    // A file that is not a PDF makes the rewrite return -1 and leaves no output file behind.
    EXPECT_EQ(RewriteDocumentInfo(dir + "/bad.pdf", dir + "/never.pdf"), -1);
    EXPECT_FALSE(fs::exists(dir + "/never.pdf"));
}

TEST_F(CreatePdf, TheWatermarkGoesOnEveryPageOrTheFileStaysAsItWas) {
    const std::string pdf = out + "/three.pdf";
    testpaths::writeFile(pdf, onePagePdf("", 3));
    w.app.StampWatermark(pdf);
    EXPECT_TRUE(qpdfClean(pdf));
    // pdfimages -list right-aligns the page number, so a row for each of pages 1 to 3 starts with
    // a newline and three spaces.
    const std::string images = runTool({"pdfimages", "-list", pdf}).out;
    for (const char* page : {"\n   1 ", "\n   2 ", "\n   3 "}) EXPECT_NE(images.find(page), std::string::npos) << images;
    // Stamping works in place and leaves no temporary file in the folder.
    EXPECT_EQ(listing(out), std::vector<std::string>{"three.pdf"});

    // The file stays byte for byte when the stamp cannot be made.
    const std::string original = onePagePdf("", 2);
    const struct {
        const char* label;
        std::function<void()> arrange;
        std::string file;
    } cases[] = {
        {"no watermark", [&] { fs::remove(home + "/StampData/watermark.jpg"); }, original},
        {"gray watermark",
         [&] { fs::copy_file(fixture("gray.jpg"), home + "/StampData/watermark.jpg", fs::copy_options::overwrite_existing); },
         original},
        {"target unreadable", [] {}, "not a PDF file at all"},
    };
    // arrange's effects build up in order: the gray image replaces the removed one, and the
    // unreadable-target case still runs with the gray image in place. Each case writes the file
    // afresh and expects it back byte for byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.arrange();
        testpaths::writeFile(pdf, c.file);
        w.app.StampWatermark(pdf);
        EXPECT_EQ(testpaths::readFile(pdf), c.file);
        EXPECT_EQ(listing(out), std::vector<std::string>{"three.pdf"});
    }
}

// The start-up folder's image comes first; a program started elsewhere (from a desktop menu)
// finds the one its installation put beside it.
TEST_F(CreatePdf, TheWatermarkIsLookedForInTheStartFolderThenBesideTheProgram) {
    // The two folders model an installation folder that holds its own StampData and a folder
    // elsewhere that holds none.
    const std::string installed = w.dir + "/installed";
    const std::string elsewhere = w.dir + "/elsewhere";
    fs::create_directories(installed + "/StampData");
    fs::create_directories(elsewhere);
    const std::string program = installed + "/Folivant.exe";
    const struct {
        const char* label;
        bool inStart, beside;
        std::string programFile, expected;
    } cases[] = {
        {"both", true, true, program, home + "/StampData/watermark.jpg"},
        {"start folder only", true, false, program, home + "/StampData/watermark.jpg"},
        {"beside the program only", false, true, program, installed + "/StampData/watermark.jpg"},
        {"neither", false, false, program, home + "/StampData/watermark.jpg"},
        {"no program path", false, true, "", home + "/StampData/watermark.jpg"},
    };
    const std::string image = testpaths::readFile(home + "/StampData/watermark.jpg");
    // As the cases show, the start folder's image is used whenever it exists. The image beside the
    // program is used only when the start folder lacks one and a program path is given. In every
    // other case, the start-folder path is returned even though no file exists there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both images are removed first, so each case holds exactly the files it asks for.
        fs::remove(home + "/StampData/watermark.jpg");
        fs::remove(installed + "/StampData/watermark.jpg");
        if (c.inStart) testpaths::writeFile(home + "/StampData/watermark.jpg", image);
        if (c.beside) testpaths::writeFile(installed + "/StampData/watermark.jpg", image);
        EXPECT_EQ(WatermarkImagePath(home, c.programFile), c.expected);
    }

    // The whole command, started in a folder without the image: the result still carries it.
    fs::remove(home + "/StampData/watermark.jpg");
    testpaths::writeFile(installed + "/StampData/watermark.jpg", image);
    // The app finds the image beside this program path. The path is reset to empty after the run
    // so later tests see no program path.
    platform::setOwnExecutablePath(program);
    testpaths::writeFile(docs + "/photo.jpg", "image");
    libvesk.result = 0;
    run(docs + "/photo.jpg", out + "/photo.pdf");
    platform::setOwnExecutablePath("");
    EXPECT_TRUE(messages().empty()) << ::testing::PrintToString(messages());
    const std::string images = runTool({"pdfimages", "-list", out + "/photo.pdf"}).out;
    // The 58 x 12 rgb row for page 1 shows that the image found beside the program was stamped.
    EXPECT_NE(images.find("\n   1     0 image      58    12  rgb"), std::string::npos) << images;
}

// The real view: the control opens the result, the window's title is its path.
TEST_F(CreatePdf, TheResultOpensInTheViewer) {
    // Clearing the window in a copy of the current services makes the command use the view set
    // below. documentOpen = 1 prepares the control used by that view.
    CreatePdfServices services = w.app.createPdfServices();
    services.window = nullptr;
    w.app.setCreatePdfServices(services);
    w.app.setView(&w.view);
    w.control.documentOpen = 1;
    testpaths::writeFile(docs + "/photo.jpg", "image");
    libvesk.result = 0;
    run(docs + "/photo.jpg", out + "/photo.pdf");
    // The control's recorded calls must include a save and an open of the result path. The
    // document's title becomes that path.
    const std::vector<std::string> calls = w.control.texts();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SaveFile"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "OpenFile(\"" + out + "/photo.pdf\")"), calls.end());
    EXPECT_EQ(w.doc.title(), out + "/photo.pdf");
    EXPECT_FALSE(w.app.IsCancelled());
}

}  // namespace
