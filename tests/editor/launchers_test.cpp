// Starting the sibling programs and the user guide, and telling the user when that cannot be.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "core/app_strings.h"
#include "core/launchers.h"
#include "fakes.h"
#include "paths.h"
#include "platform/paths.h"
#include "scoped_env.h"

using namespace editor;
using namespace platform;

namespace {

namespace fs = std::filesystem;

// Stands in for the desktop's opener: it records each target instead of opening it and returns the
// preset answer, where an empty answer means started and any other text is the reason the launcher
// puts into its box. It keeps the last call's LateFailure, so a test can report a later failure
// afterwards.
struct RecordingOpener : ShellOpener {
    std::vector<std::string> targets;
    std::string answer;  // what open says: "" for started
    LateFailure late;    // the last open's way to report a later failure
    // Each call replaces the callback kept in late, so only the most recent open can still report
    // a later failure.
    std::string open(const std::string& target, LateFailure failed) override {
        targets.push_back(target);
        late = std::move(failed);
        return answer;
    }
};

using testenv::ScopedEnv;

// Mode 0755 makes the script executable. The default script exits at once, which is enough to pass
// the launchers' checks for existing, runnable program files.
void makeProgram(const std::string& path, const std::string& script = "#!/bin/sh\nexit 0\n") {
    testpaths::writeFile(path, script);
    ::chmod(path.c_str(), 0755);
}

// Keeps only prompt log entries that begin with "message: " and cuts that 9-character prefix, so
// "message: X" gives "X" and every other kind of prompt entry is dropped. rfind with position 0 is
// a prefix test.
std::vector<std::string> messages(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.rfind("message: ", 0) == 0) out.push_back(line.substr(9));
    return out;
}

}  // namespace

// Every exact, case-sensitive occurrence of the converter's name is replaced, even inside a folder
// name. Other letter cases are left alone, and an empty path stays empty.
TEST(Launchers, SiblingPathReplacesEveryExactConverterName) {
    const struct {
        const char* filePath;
        const char* expected;
    } cases[] = {
        {"/opt/Folivant/Corvale.exe", "/opt/Folivant/Tarnwick.exe"},
        {"/opt/Corvale.exe/bin/Corvale.exe", "/opt/Tarnwick.exe/bin/Tarnwick.exe"},
        // Another letter case is left alone: the converter itself is started.
        {"/opt/Folivant/corvale.exe", "/opt/Folivant/corvale.exe"},
        {"/opt/Folivant/CORVALE.EXE", "/opt/Folivant/CORVALE.EXE"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SiblingProgramPath(c.filePath, "Tarnwick.exe"), c.expected) << c.filePath;
}

// Each command starts its program next to the converter when that program can run; otherwise
// a box says which program and why, and nothing is started.
TEST(Launchers, EditAndBatchStartOnlyProgramsThatCanRunAndSayWhyNot) {
    // The folder name holds a space, so every path the launchers handle here contains one.
    const std::string dir = testpaths::tempDir() + "/Folivant Tessaly";
    fs::create_directories(dir);
    // The registry is kept in two files inside the temp folder. Each case sets or deletes "File
    // Path" under the product key.
    Registry reg(RegistryFiles{dir + "/HKLM.reg", dir + "/HKCU.reg"});
    RegKey key;
    ASSERT_EQ(reg.createKey(RegRoot::LocalMachine, kProductKey, &key), RegStatus::Ok);
    const std::string tarnwick = dir + "/Tarnwick.exe", ombrel = dir + "/Ombrel.exe";

    // The cases run in order on the same files: "not installed" removes what "both installed"
    // made, and "the start fails" must first clear the folder the case before it left.
    const struct {
        const char* label;
        std::function<void()> arrange;
        std::string filePath;
        std::string openerAnswer;
        std::vector<std::string> opened;
        std::vector<std::string> boxes;
    } cases[] = {
        {"both installed", [&] { makeProgram(tarnwick), makeProgram(ombrel); }, dir + "/Corvale.exe", "",
         {tarnwick, ombrel}, {}},
        {"no File Path", [] {}, "", "", {},
         {"Tarnwick.exe could not be opened.\nThe installation does not say where the suite's programs are "
          "(\"File Path\" is not set).",
          "Ombrel.exe could not be opened.\nThe installation does not say where the suite's programs are "
          "(\"File Path\" is not set)."}},
        {"not installed", [&] { fs::remove(tarnwick), fs::remove(ombrel); }, dir + "/Corvale.exe", "", {},
         {tarnwick + " could not be opened.\nIt is not installed: " + tarnwick + " does not exist.",
          ombrel + " could not be opened.\nIt is not installed: " + ombrel + " does not exist."}},
        {"not executable, a folder",
         [&] {
             // The file exists but has mode 0644, so it is refused as not allowed to run. A folder
             // at the Ombrel path is refused as not a program file.
             testpaths::writeFile(tarnwick, "#!/bin/sh\n");
             ::chmod(tarnwick.c_str(), 0644);
             fs::create_directories(ombrel);
         },
         dir + "/Corvale.exe", "", {},
         {tarnwick + " could not be opened.\nIt is not allowed to run (the file is not executable).",
          ombrel + " could not be opened.\nIt is not a program file."}},
        {"the start fails",
         [&] {
             // remove_all is needed because Ombrel's path is still a folder from the previous
             // case; writing a file there would otherwise fail.
             fs::remove_all(ombrel);
             makeProgram(tarnwick), makeProgram(ombrel);
         },
         dir + "/Corvale.exe", "It could not be started: Exec format error.", {tarnwick, ombrel},
         {tarnwick + " could not be opened.\nIt could not be started: Exec format error.",
          ombrel + " could not be opened.\nIt could not be started: Exec format error."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.arrange();
        // Deleting the value gives the '"File Path" is not set' box for both programs.
        if (c.filePath.empty()) key.deleteValue("File Path");
        else key.setString("File Path", c.filePath);
        // A fresh opener and prompt log for each case, so the expectations see only that case's
        // targets and boxes.
        RecordingOpener opener;
        opener.answer = c.openerAnswer;
        editortest::ScriptedPrompts prompts;
        // Both commands run in every case, so each expected list holds Tarnwick's entry first and
        // Ombrel's second, in call order.
        OnEditPdfPage(reg, opener, prompts);
        OnBulkConversion(reg, opener, prompts);
        EXPECT_EQ(opener.targets, c.opened);
        EXPECT_EQ(messages(prompts.log), c.boxes);
    }
}

// The Korean guide is chosen only for code page 949 and only once it exists. Otherwise the English
// one is returned.
TEST(Launchers, TheKoreanGuideWhenItIsThereTheEnglishOneOtherwise) {
    const std::string dir = testpaths::tempDir();
    const std::string program = dir + "/Folivant.exe";
    fs::create_directories(dir + "/Help");
    const std::string english = dir + "/Help/User Guide_e.pdf", korean = dir + "/Help/User Guide.pdf";
    testpaths::writeFile(english, "%PDF english");
    EXPECT_EQ(UserGuidePath(program, CodePage::Cp1252), english);
    EXPECT_EQ(UserGuidePath(program, CodePage::Cp949), english);
    testpaths::writeFile(korean, "%PDF korean");
    EXPECT_EQ(UserGuidePath(program, CodePage::Cp1252), english);
    EXPECT_EQ(UserGuidePath(program, CodePage::Cp949), korean);
}

// Help opens the guide for the user's language, says so when there is none, and tells a
// failure the desktop's opener reports later.
TEST(Launchers, HelpOpensTheGuideOrSaysWhyNot) {
    const std::string dir = testpaths::tempDir();
    // Points the guide lookup at the temp folder. It is reset to "" at the end so later tests do
    // not inherit it.
    setOwnExecutablePath(dir + "/Folivant.exe");
    const std::string english = dir + "/Help/User Guide_e.pdf", korean = dir + "/Help/User Guide.pdf";
    ScopedEnv env;
    // LC_ALL and LC_MESSAGES outrank LANG in POSIX locale lookup, so they are emptied to let LANG
    // pick the language.
    env.set("LC_ALL", "");
    env.set("LC_MESSAGES", "");
    env.set("LANG", "ko_KR.UTF-8");

    RecordingOpener opener;
    editortest::ScriptedPrompts prompts;
    // There is no Help folder yet: the box names the English path even under a Korean LANG, and
    // the opener is never called.
    OnHelpUserGuide(opener, prompts);
    EXPECT_TRUE(opener.targets.empty());
    EXPECT_EQ(messages(prompts.log), std::vector<std::string>{english + " could not be opened.\nIt does not exist."});

    fs::create_directories(dir + "/Help");
    testpaths::writeFile(english, "%PDF english");
    testpaths::writeFile(korean, "%PDF korean");
    prompts.log.clear();
    // The first call opens the Korean guide. After LANG changes, the second opens the English one,
    // and opener.late now holds that second call's callback.
    OnHelpUserGuide(opener, prompts);
    env.set("LANG", "en_US.UTF-8");
    OnHelpUserGuide(opener, prompts);
    EXPECT_EQ(opener.targets, (std::vector<std::string>{korean, english}));
    EXPECT_TRUE(prompts.log.empty());

    // The opener ends later without having opened it.
    ASSERT_TRUE(opener.late);
    // Calling the stored callback shows a box with the given reason after the English guide's
    // path.
    opener.late("No application to open it is installed.");
    EXPECT_EQ(messages(prompts.log),
              std::vector<std::string>{english + " could not be opened.\nNo application to open it is installed."});
    setOwnExecutablePath("");
}

TEST(Launchers, TheRealOpenerStartsTheProgramWithoutAShell) {
    // The folder name holds spaces and shell syntax. Started without a shell, the path stays
    // literal and no file x is made in that folder.
    const std::string dir = testpaths::tempDir() + "/Folivant $(touch x) Tessaly";
    fs::create_directories(dir);
    const std::string log = dir + "/started.log";
    const std::string program = dir + "/Tarnwick.exe";
    // The script writes its own path and its argument count into started.log beside itself, so the
    // test can check that it got exactly its path and no arguments.
    makeProgram(program, "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > \"$(dirname \"$0\")/started.log\"\n");

    Registry reg(RegistryFiles{dir + "/HKLM.reg", dir + "/HKCU.reg"});
    RegKey key;
    ASSERT_EQ(reg.createKey(RegRoot::LocalMachine, kProductKey, &key), RegStatus::Ok);
    key.setString("File Path", dir + "/Corvale.exe");
    PlatformShellOpener opener;
    editortest::ScriptedPrompts prompts;
    OnEditPdfPage(reg, opener, prompts);
    // Waits up to 500 × 10 ms = 5 s for the log. The shell creates the file on redirection before
    // printf writes to it, so the extra 20 ms lets the text arrive before it is read.
    for (int i = 0; i < 500 && !fs::exists(log); ++i) usleep(10000);
    usleep(20000);
    EXPECT_EQ(testpaths::readFile(log), program + "|0");
    EXPECT_FALSE(fs::exists(dir + "/x"));
    EXPECT_TRUE(prompts.log.empty());
}

// The guide goes to xdg-open: a missing one is told at once, one that ends with a failure is
// told through the user-interface thread's queue.
TEST(Launchers, TheRealOpenerTellsWhatXdgOpenReports) {
    const std::string dir = testpaths::tempDir();
    setOwnExecutablePath(dir + "/Folivant.exe");
    fs::create_directories(dir + "/Help");
    const std::string guide = dir + "/Help/User Guide_e.pdf";
    testpaths::writeFile(guide, "%PDF english");
    ScopedEnv env;
    // LC_ALL=C makes the English guide the one to open.
    env.set("LC_ALL", "C");

    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    PlatformShellOpener opener;
    // The lock lets the opener post work from a thread other than the test's while runPosted
    // drains the queue.
    opener.setPoster([&](std::function<void()> work) {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(std::move(work));
    });
    // Runs what was posted, as the user-interface thread would, until there is something.
    auto runPosted = [&] {
        // Each round swaps the queue out under the lock and runs the work outside it. It returns
        // true after the first round that ran anything, and gives up after 500 rounds of 10 ms,
        // about 5 s.
        for (int i = 0; i < 500; ++i) {
            std::deque<std::function<void()>> ready;
            {
                std::lock_guard<std::mutex> lock(mutex);
                ready.swap(queue);
            }
            for (auto& work : ready) work();
            if (!ready.empty()) return true;
            usleep(10000);
        }
        return false;
    };

    const struct {
        const char* label;
        const char* xdgOpen;  // null: none on PATH
        std::string box;
    } cases[] = {
        {"no opener installed", nullptr, guide + " could not be opened.\nThe desktop's opener (xdg-open) is not installed."},
        {"no application", "#!/bin/sh\nexit 3\n", guide + " could not be opened.\nNo application to open it is installed."},
        {"application failed", "#!/bin/sh\nexit 4\n",
         guide + " could not be opened.\nThe application that opens it failed."},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own folder, bin1 to bin3, and PATH is set to that folder alone, so
        // the first case finds no xdg-open at all.
        const std::string bin = dir + "/bin" + std::to_string(++n);
        fs::create_directories(bin);
        if (c.xdgOpen) makeProgram(bin + "/xdg-open", c.xdgOpen);
        env.set("PATH", bin);
        editortest::ScriptedPrompts prompts;
        OnHelpUserGuide(opener, prompts);
        // With an xdg-open present, nothing is told during the call; the box appears only when the
        // posted work runs. Without one, the box is already in the log.
        if (c.xdgOpen) {
            EXPECT_TRUE(prompts.log.empty());
            EXPECT_TRUE(runPosted());
        }
        EXPECT_EQ(messages(prompts.log), std::vector<std::string>{c.box});
    }
    // Clears the path set above so later tests do not see it.
    setOwnExecutablePath("");
}
