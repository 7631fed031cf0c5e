// The real program ended by SIGTERM while Create PDF waits for a converter, as a session that
// logs out ends it: once during the office step (a Word document through soffice) and once
// during the PostScript step (a text file through Corvale.exe and Ghostscript); then killed
// outright during the PostScript step. Stand-ins for soffice and gs found in PATH leave a
// temporary of their own in their temporary folder (as LibreOffice and Ghostscript do), start a
// child and wait. Afterwards no converter runs, nothing of the run is left beside the target
// after SIGTERM, and the temporary folder is empty (after SIGKILL, once the next start's sweep
// has run).
// Source and target are chosen in the real file dialogs with the keyboard; the save dialog is
// saved as screenshots/wm-create-save-<step>.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../../viewer/sample_pdf.h"
#include "core/app_strings.h"
#include "gui_support.h"
#include "paths.h"
#include "platform/leftovers.h"
#include "platform/registry.h"
#include "process_state.h"
#include "scoped_env.h"
#include "wm_fixture.h"
#include "wm_support.h"

namespace {

namespace fs = std::filesystem;
using wmtest::UnderWindowManager;

std::vector<std::string> listing(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A stand-in converter: it runs leave (which leaves something in its temporary folder), starts a
// child that would outlive it, says "<its pid> <its parent's pid> <the child's pid>" in the file
// pids, and waits.
void standIn(const std::string& path, const std::string& leave, const std::string& pids) {
    testpaths::writeFile(path, "#!/bin/sh\n" + leave + "\nsleep 300 &\necho \"$$ $PPID $!\" > \"" + pids +
                                   ".part\"\nmv \"" + pids + ".part\" \"" + pids + "\"\nwait\n");
    ::chmod(path.c_str(), 0755);
}

TEST_F(UnderWindowManager, EndedDuringAConversionItLeavesNoConverterAndNoFiles) {
    const std::string bin = dir + "/bin", files = dir + "/files", tmp = dir + "/tmp", registry = dir + "/registry";
    for (const std::string& folder : {bin, files, tmp, registry, dir + "/cache"}) fs::create_directories(folder);
    {
        const platform::Registry store({registry + "/HKLM.reg", registry + "/HKCU.reg"});
        platform::RegKey key;
        ASSERT_EQ(store.createKey(platform::RegRoot::LocalMachine, editor::kProductKey, &key), platform::RegStatus::Ok);
        key.setString("File Path", testpaths::bin("Corvale.exe"));
        key.setString("GSLibPath", dir);
        key.setString("GSFontPath", dir);
    }
    const std::string open = files + "/open.pdf";
    testpaths::writeFile(open, viewertest::textPdf("open", 1));
    testpaths::writeFile(files + "/letter.txt", "A letter\n");
    testpaths::writeFile(files + "/report.docx", "not really a document: the stand-in never reads it");
    const std::string pids = dir + "/pids";
    standIn(bin + "/soffice", "mkdir \"${TMPDIR:-/tmp}/lu$$abc.tmp\"", pids);
    standIn(bin + "/gs", "mktemp \"${TMPDIR:-/tmp}/gs_XXXXXX\" >/dev/null", pids);

    struct Step {
        const char* name;
        const char* source;
        bool converterIsCorvale;  // the stand-in's parent is Corvale.exe, which has to end too
        int sig;
    };
    for (const Step& step : {Step{"office", "report.docx", false, SIGTERM},
                             Step{"postscript", "letter.txt", true, SIGTERM},
                             Step{"postscript-killed", "letter.txt", true, SIGKILL}}) {
        SCOPED_TRACE(step.name);
        fs::remove(pids);
        for (const std::string& name : listing(files))
            if (name[0] == '.') fs::remove(files + "/" + name);
        const std::string target = files + "/" + step.name + ".pdf";
        const std::string errors = dir + "/stderr.txt";
        const pid_t program = wmtest::startProgram(
            {testpaths::bin("Folivant.exe"), open},
            {"BRINDLEWICK_REGISTRY_DIR=" + registry, "TMPDIR=" + tmp, "XDG_CACHE_HOME=" + dir + "/cache",
             "PATH=" + bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"), "LANG=en_US.UTF-8"},
            errors);
        ASSERT_GT(program, 0);
        struct Ender {
            pid_t pid;
            ~Ender() {
                if (pid > 0) wmtest::waitForProgram(pid, 0);
            }
        } ender{program};
        const unsigned long window = wmtest::waitForWindow("^open\\.pdf - Folivant Tessaly$", 120000);
        ASSERT_NE(window, 0u) << "no main window: " << testpaths::readFile(errors);
        wmtest::activate(window);
        ASSERT_TRUE(wmtest::waitUntilActiveWindow(window, 30000));
        wmtest::settle(30);
        // Create PDF, the first command of the PDF menu (its Ctrl+C is a text box's copy when
        // one has the focus), then the source in the open dialog and the target in the save
        // dialog.
        wmtest::key("alt+p");
        wmtest::settle(50);
        wmtest::key("Return");
        const unsigned long openDialog = wmtest::waitForWindow("^Documents$", 60000);
        if (!openDialog) wmtest::screenShot(std::string("wm-create-no-open-dialog-") + step.name + ".png");
        ASSERT_NE(openDialog, 0u) << "no open dialog";
        ASSERT_TRUE(wmtest::choosePathAndAccept(openDialog, files + "/" + step.source, false)) << "the open dialog stayed";
        const unsigned long saveDialog = wmtest::waitForWindow("^Save As$", 60000);
        if (!saveDialog) wmtest::screenShot(std::string("wm-create-no-save-dialog-") + step.name + ".png");
        ASSERT_NE(saveDialog, 0u) << "no save dialog";
        wmtest::choosePath(saveDialog, target, true);
        // Given a moment to draw what was typed: until then the screen may show an earlier picture.
        for (int i = 0; i < 10; ++i) {
            wmtest::settle(1);
            usleep(100000);
        }
        wmtest::screenshotOnceDrawn(saveDialog, std::string("wm-create-save-") + step.name + ".png");
        wmtest::key("Return");
        // Again, should the keys have come before the entry was ready.
        for (int attempt = 0; attempt < 2 && !wmtest::waitUntilGone(saveDialog, 20000); ++attempt)
            wmtest::choosePathAndAccept(saveDialog, target, true);

        // The converter is at work: the program is ended.
        for (int waited = 0; waited < 120000 && !fs::exists(pids); waited += 100) wmtest::settle(10);
        if (!fs::exists(pids)) wmtest::screenShot(std::string("wm-create-no-converter-") + step.name + ".png");
        ASSERT_TRUE(fs::exists(pids)) << "the converter never started: " << testpaths::readFile(errors);
        std::istringstream in(testpaths::readFile(pids));
        pid_t converter = 0, parent = 0, child = 0;
        in >> converter >> parent >> child;
        ASSERT_GT(child, 0);
        EXPECT_EQ(!step.converterIsCorvale, parent == program) << parent;
        ASSERT_EQ(::kill(program, step.sig), 0);
        int status = 0;
        for (int waited = 0; waited < 60000 && ::waitpid(program, &status, WNOHANG) == 0; waited += 50)
            wmtest::settle(5);
        ender.pid = -1;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == step.sig) << "status " << status;

        EXPECT_TRUE(testproc::endsWithin(converter, 60000)) << "the converter runs on";
        EXPECT_TRUE(testproc::endsWithin(child, 60000)) << "the converter's child runs on";
        if (step.converterIsCorvale) {
            EXPECT_TRUE(testproc::endsWithin(parent, 60000)) << "Corvale.exe runs on";
        }
        if (step.sig == SIGKILL) {
            // Nothing of the program could remove its folder; the next start's sweep does.
            const testenv::ScopedEnv scoped("TMPDIR", tmp);
            platform::removeSuiteLeftovers();
        } else {
            EXPECT_EQ(listing(files), (std::vector<std::string>{"letter.txt", "open.pdf", "report.docx"}));
        }
        EXPECT_EQ(listing(tmp), std::vector<std::string>{});
        // What a test that failed left running goes here.
        for (const pid_t pid : {converter, child}) ::kill(pid, SIGKILL);
    }
}

}  // namespace
