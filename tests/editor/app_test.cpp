// Start-up in order, registration, and the save prompt before the program closes.
#include <gtest/gtest.h>

#include <deque>
#include <unistd.h>

#include "core/app.h"
#include "fakes.h"
#include "core/app_strings.h"
#include "paths.h"
#include "platform/paths.h"
#include "viewer/recording_control.h"
#include "viewer/viewer_model.h"
#include "../viewer/sample_pdf.h"

using namespace editor;
using namespace platform;

namespace {

using editortest::ScriptedPrompts;

// Logs each start-up step the application asks of its host in call order. The three flags make
// socket setup, OLE setup or shell command processing fail.
struct RecordingHost : AppHost {
    std::vector<std::string> log;
    bool sockets = true, ole = true, shellOk = true;
    bool initSockets() override {
        log.push_back("sockets");
        return sockets;
    }
    bool initOle() override {
        log.push_back("ole");
        return ole;
    }
    bool processShellCommand(const CommandLineInfo& info) override {
        log.push_back("shell " + info.fileName);
        return shellOk;
    }
    void placeMainWindow(const PlacementDecision& d) override {
        log.push_back(d.maximised ? "maximise" : "place");
    }
    void loadBarState(const std::string& section) override { log.push_back("bars " + section); }
    void acceptDroppedFiles() override { log.push_back("drop"); }
};

// Each test gets a fresh registry in a temporary folder and a fixed program path containing a
// space, so registration values are predictable; TearDown clears that path. app is built from reg
// and prompts, which are declared before it and so outlive it.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testpaths::tempDir();
        reg = std::make_unique<Registry>(RegistryFiles{dir + "/HKLM.reg", dir + "/HKCU.reg"});
        setOwnExecutablePath("/opt/Folivant Tessaly/Folivant.exe");
        app = std::make_unique<WendmereApp>(*reg, prompts);
    }
    void TearDown() override { setOwnExecutablePath(""); }
    std::string classes(const std::string& subkey) { return ReadRegString(*reg, subkey, "", "<none>", RegRoot::ClassesRoot); }

    std::string dir;
    std::unique_ptr<Registry> reg;
    ScriptedPrompts prompts;
    RecordingHost host;
    std::unique_ptr<WendmereApp> app;
};

TEST_F(AppTest, StartUpRunsInOrderAndRemembersTheFile) {
    RegKey key;
    ASSERT_EQ(reg->createKey(RegRoot::LocalMachine, kProductKey, &key), RegStatus::Ok);
    // The expected order is sockets, OLE, the shell command with the file, placement (here
    // maximised), the bar state under "CommandBars\\BarState", and finally accepting dropped
    // files.
    ASSERT_EQ(app->InitInstance(host, {"/docs/a.pdf"}), WendmereApp::StartResult::Running);
    EXPECT_EQ(host.log, (std::vector<std::string>{"sockets", "ole", "shell /docs/a.pdf", "maximise",
                                                   "bars CommandBars\\BarState", "drop"}));
    // The file enters the recent list only when the shell's document opening succeeds.
    EXPECT_TRUE(app->recentFiles().files().empty());
    // The host's shell step only logs, so the file is added to the recent list by hand for the
    // restart check below.
    app->recentFiles().add("/docs/a.pdf");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // workingFolder is the process's current folder at start-up.
    EXPECT_EQ(app->workingFolder(), cwd);
    EXPECT_FALSE(app->IsCancelled());
    app->SetCancelled(true);
    EXPECT_TRUE(app->IsCancelled());

    // The file type and the server are registered for the program file.
    EXPECT_EQ(classes(".pdf"), "BrindlewickReader.Document");
    // Both the program path, which contains a space, and %1 are quoted in the open command.
    EXPECT_EQ(classes("BrindlewickReader.Document\\shell\\open\\command"),
              "\"/opt/Folivant Tessaly/Folivant.exe\" \"%1\"");
    EXPECT_EQ(classes(std::string("CLSID\\") + kServerClsid + "\\LocalServer32"), "/opt/Folivant Tessaly/Folivant.exe");

    // The framework's exit writes the recent files; the next start reads them.
    app->ExitInstance();
    WendmereApp next(*reg, prompts);
    RecordingHost nextHost;
    ASSERT_EQ(next.InitInstance(nextHost, {}), WendmereApp::StartResult::Running);
    EXPECT_EQ(nextHost.log[2], "shell ");
    EXPECT_EQ(next.recentFiles().files(), std::vector<std::string>{"/docs/a.pdf"});
}

// /Embedding and -Automation, accepted with either a slash or a dash, end start-up after sockets
// and OLE without registering; /Register registers the server class. The CLSID tree is cleared
// before each case so the check sees only that case's work.
TEST_F(AppTest, SwitchesThatNeedNoWindow) {
    const struct {
        std::vector<std::string> args;
        bool registered;
    } cases[] = {
        {{"/Embedding"}, false},
        {{"-Automation"}, false},
        {{"/Register"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        reg->deleteTree(RegRoot::ClassesRoot, "CLSID");
        RecordingHost h;
        WendmereApp a(*reg, prompts);
        EXPECT_EQ(a.InitInstance(h, c.args), WendmereApp::StartResult::NoWindow);
        EXPECT_EQ(h.log, (std::vector<std::string>{"sockets", "ole"})) << "no window is made";
        EXPECT_EQ(classes(std::string("CLSID\\") + kServerClsid) != "<none>", c.registered);
    }
}

// Both print switches fail start-up after sockets and OLE, with the message on standard error and
// no window made.
TEST_F(AppTest, PrintSwitchesSayPrintingIsNotAvailable) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/p", "/docs/a.pdf"}, std::vector<std::string>{"/pt", "/docs/a.pdf", "printer"}}) {
        SCOPED_TRACE(args[0]);
        RecordingHost h;
        WendmereApp a(*reg, prompts);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(a.InitInstance(h, args), WendmereApp::StartResult::Failed);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Printing is not available.\n");
        EXPECT_EQ(h.log, (std::vector<std::string>{"sockets", "ole"})) << "no window is made";
    }
}

// A normal start registers everything. A second application started with /Unregister then removes
// the extension, the ProgID, the server class and the type library's version key.
TEST_F(AppTest, UnregisterRemovesTheEntries) {
    ASSERT_EQ(app->InitInstance(host, {}), WendmereApp::StartResult::Running);
    ASSERT_EQ(classes(".pdf"), "BrindlewickReader.Document");
    RecordingHost h;
    WendmereApp a(*reg, prompts);
    EXPECT_EQ(a.InitInstance(h, {"/Unregister"}), WendmereApp::StartResult::NoWindow);
    EXPECT_EQ(classes(".pdf"), "<none>");
    EXPECT_EQ(classes("BrindlewickReader.Document"), "<none>");
    EXPECT_EQ(classes(std::string("CLSID\\") + kServerClsid), "<none>");
    EXPECT_EQ(classes(std::string("TypeLib\\") + kTypeLibId + "\\1.0"), "<none>");
}

// The extension was pointed at another ProgID after registering, and unregistering leaves it as it
// is.
TEST_F(AppTest, UnregisterLeavesAnExtensionThatAnotherProgramTook) {
    app->RegisterShellFileTypes("/opt/f");
    RegKey key;
    ASSERT_EQ(reg->createKey(RegRoot::ClassesRoot, ".pdf", &key), RegStatus::Ok);
    key.setString("", "Other.Document");
    app->UnregisterShellFileTypes();
    EXPECT_EQ(classes(".pdf"), "Other.Document");
}

// The same application is started three times. Socket and OLE failures each put one message
// through the prompts, while a failed shell command adds none, so the log holds exactly two
// entries.
TEST_F(AppTest, PlatformFailuresEndStartUpWithTheirMessage) {
    host.sockets = false;
    EXPECT_EQ(app->InitInstance(host, {}), WendmereApp::StartResult::Failed);
    RecordingHost oleHost;
    oleHost.ole = false;
    EXPECT_EQ(app->InitInstance(oleHost, {}), WendmereApp::StartResult::Failed);
    RecordingHost shellHost;
    shellHost.shellOk = false;
    EXPECT_EQ(app->InitInstance(shellHost, {}), WendmereApp::StartResult::Failed);
    EXPECT_EQ(prompts.log, (std::vector<std::string>{std::string("message: ") + kStrSocketsInitFailed,
                                                      std::string("message: ") + kStrOleInitFailed}));
}

// ConfirmClose asks only when the control reports a modification. No allows closing, Cancel keeps
// the program open, and Yes followed by an empty save path keeps it open without SaveFileAs ever
// being called.
TEST_F(AppTest, ClosePromptWithTheRecordingControl) {
    using A = Prompts::Answer;
    struct Case {
        const char* what;
        int modified;
        std::vector<A> answers;
        std::vector<std::string> paths;
        bool mayClose;
        std::vector<std::string> prompts;
        bool savedAs;
    };
    const std::string ask = std::string("ask: ") + kStrDoYouWantToSave;
    const Case cases[] = {
        {"unmodified", 0, {}, {}, true, {}, false},
        {"No", 1, {A::No}, {}, true, {ask}, false},
        {"Cancel", 1, {A::Cancel}, {}, false, {ask}, false},
        // Yes and then cancelling the save dialog keeps the program open: nothing is lost.
        {"Yes, dialog cancelled", 1, {A::Yes}, {""}, false, {ask, "save dialog"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewer::RecordingControl control;
        control.modified = c.modified;
        // A fresh control and wrapper per case keep the recorded calls from mixing between cases.
        COstrel wrapper(&control);
        prompts.log.clear();
        prompts.answers.assign(c.answers.begin(), c.answers.end());
        prompts.savePaths.assign(c.paths.begin(), c.paths.end());
        EXPECT_EQ(app->ConfirmClose(wrapper), c.mayClose);
        EXPECT_EQ(prompts.log, c.prompts);
        bool savedAs = false;
        // A save is detected by finding the SaveFileAs dispid anywhere among the control's
        // recorded calls.
        for (const auto& call : control.calls()) savedAs |= call.dispid == viewer::dispid::SaveFileAs;
        EXPECT_EQ(savedAs, c.savedAs);
    }
}

// Uses a real model with a two-page sample file. Saving into a missing folder adds a message as
// the third prompt entry, keeps the modified flag and refuses to close. A valid path clears the
// flag, moves the model's path to the new file and passes qpdf's structural check.
TEST_F(AppTest, YesSavesThroughTheControlAndAFailedSaveKeepsTheProgramOpen) {
    const std::string source = dir + "/in.pdf";
    testpaths::writeFile(source, viewertest::samplePdf({{200, 200}, {200, 200}}));
    viewer::ViewerModel model;
    model.OpenFile(source);
    ASSERT_EQ(model.IsDocumentOpen(), 1);
    model.setModified(true);
    COstrel wrapper(&model);

    prompts.answers = {Prompts::Answer::Yes};
    prompts.savePaths = {dir + "/missing/folder/out.pdf"};
    EXPECT_FALSE(app->ConfirmClose(wrapper));
    ASSERT_EQ(prompts.log.size(), 3u);
    EXPECT_EQ(prompts.log[2].rfind("message: ", 0), 0u);
    EXPECT_EQ(model.GetModified(), 1);

    prompts.log.clear();
    prompts.answers = {Prompts::Answer::Yes};
    prompts.savePaths = {dir + "/out.pdf"};
    EXPECT_TRUE(app->ConfirmClose(wrapper));
    EXPECT_EQ(model.GetModified(), 0);
    EXPECT_EQ(model.path(), dir + "/out.pdf");
    EXPECT_EQ(std::system(("qpdf --check '" + dir + "/out.pdf' >/dev/null 2>&1").c_str()), 0);
}

// Without a control, every call does nothing, every getter returns zero and GetVersions leaves its
// outputs as they were. Attaching a control and then null detaches it again.
TEST_F(AppTest, AnUnattachedWrapperDoesNothingAndReturnsZero) {
    COstrel wrapper;
    ASSERT_FALSE(wrapper.isAttached());
    wrapper.OpenFile("/docs/a.pdf");
    wrapper.GoNextPage();
    wrapper.SaveFileAs("/docs/b.pdf");
    wrapper.SetZoom(2.0f);
    wrapper.SetRotation(90);
    std::string v1 = "kept", v2 = "kept";
    wrapper.GetVersions(&v1, &v2);
    EXPECT_EQ(v1 + v2, "keptkept");
    EXPECT_EQ(wrapper.IsDocumentOpen(), 0);
    EXPECT_EQ(wrapper.GetPageCount(), 0);
    EXPECT_EQ(wrapper.GetCurrentPage(), 0);
    EXPECT_EQ(wrapper.GetZoom(), 0.0f);
    EXPECT_EQ(wrapper.GetRotation(), 0);
    EXPECT_EQ(wrapper.GetModified(), 0);
    EXPECT_EQ(wrapper.GetDocumentFlag(), 0u);
    EXPECT_EQ(wrapper.PrintDocument(0, 0, "", 0, 0, 0, 0), 0);
    EXPECT_EQ(wrapper.SetSecurity(1), 0);
    // A control attached and let go again: back to nothing.
    viewer::RecordingControl control;
    wrapper.attach(&control);
    wrapper.attach(nullptr);
    wrapper.GoNextPage();
    EXPECT_TRUE(control.texts().empty());
}

// Calls reach the control with their arguments unchanged, -1 included, and texts() lists them in
// call order. GetVersions fills v1 from the control's version.
TEST_F(AppTest, WrapperPassesArgumentsOnUnchanged) {
    viewer::RecordingControl control;
    COstrel wrapper;
    EXPECT_FALSE(wrapper.isAttached());
    wrapper.attach(&control);
    EXPECT_STREQ(COstrel::GetClsid(), "{D4208276-31A2-4ADF-A857-D2919199624D}");
    wrapper.SetPagePart(-1);
    wrapper.SetZoomMode(1);
    wrapper.SetSecurity(1);
    wrapper.PrintDocument(0, 0, "", 0, 0, 0, 0);
    std::string v1, v2;
    wrapper.GetVersions(&v1, &v2);
    EXPECT_EQ(v1, control.controlVersion);
    EXPECT_EQ(control.texts(), (std::vector<std::string>{"SetPagePart(-1)", "SetZoomMode(1)", "SetSecurity(1)",
                                                          "PrintDocument(0, 0, \"\", 0, 0, 0, 0)", "GetVersions"}));
}

}  // namespace
