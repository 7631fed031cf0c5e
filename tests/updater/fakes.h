// Stand-ins shared by the update manager's tests: recording message boxes, a product list
// without a window, a download dialog driven by a loop instead of a timer, process control
// narrowed to the processes a test started, and a scene with a temporary file system root,
// registry and loopback update server.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/download_files.h"
#include "core/processes.h"
#include "core/services.h"
#include "core/strings.h"
#include "core/update_dialog.h"
#include "http_server.h"
#include "paths.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace updatertest {

namespace fs = std::filesystem;
using namespace updater;

// One recorded prompt. question separates askYesNo from info. fromMainThread compares the calling
// thread with the id given to RecordingPrompts, so a test can check which thread showed the box.
struct Box {
    std::string text;
    std::string caption;
    bool question = false;
    bool fromMainThread = true;
};

// Records every box; questions are answered from a queue (then with defaultAnswer).
class RecordingPrompts : public Prompts {
public:
    // The main thread defaults to the thread that constructs the object, so a Scene built on the
    // test thread treats that thread as main and worker threads as not.
    explicit RecordingPrompts(std::thread::id mainThread = std::this_thread::get_id()) : main_(mainThread) {}

    void info(const std::string& text, const std::string& caption) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // The box is stored before onInfo runs, and mutex_ is still held. onInfo must therefore
        // not call boxes, texts, answer or clear, since std::mutex is not recursive.
        boxes_.push_back({text, caption, false, std::this_thread::get_id() == main_});
        if (onInfo) onInfo(text);
    }
    bool askYesNo(const std::string& text, const std::string& caption) override {
        std::lock_guard<std::mutex> lock(mutex_);
        boxes_.push_back({text, caption, true, std::this_thread::get_id() == main_});
        // Queued answers are used in order, one per question. Once the queue is empty, every
        // further question gets defaultAnswer: after answer(true), with defaultAnswer false, two
        // questions get true and then false.
        if (answers_.empty()) return defaultAnswer;
        const bool a = answers_.front();
        answers_.pop_front();
        return a;
    }
    void answer(bool yes) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.push_back(yes);
    }
    // Returns a copy taken under the lock, so a test can read it while a worker thread keeps
    // adding boxes.
    std::vector<Box> boxes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return boxes_;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Box& b : boxes()) out.push_back(b.text);
        return out;
    }
    // Only recorded boxes are dropped; queued answers stay for later questions.
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        boxes_.clear();
    }

    bool defaultAnswer = false;
    std::function<void(const std::string&)> onInfo;  // called with the lock held

private:
    std::thread::id main_;
    mutable std::mutex mutex_;
    std::vector<Box> boxes_;
    std::deque<bool> answers_;
};

// Plays the download dialog: calls the timer handler every few milliseconds until the run
// ends the dialog (bounded).
class LoopDownloadView : public DownloadView {
public:
    void setProgressRange(int upper) override { range = upper; }
    // positionsWentBack latches as soon as any position is lower than the one before. lastPos
    // starts at 0, so a negative first position sets it too.
    void setProgressPos(int pos) override {
        if (pos < lastPos) positionsWentBack = true;
        lastPos = pos;
    }
    // A period of zero or less counts as stopping the timer, so run then stops calling OnTimer.
    void startTimer(int periodMs) override { timerRunning = periodMs > 0; }
    void killTimer() override { timerRunning = false; }
    void endDialog(int r) override {
        result = r;
        ended = true;
    }

    // OnInitDialog comes first because it is what may start the timer. The loop then advances the
    // download only through OnTimer, every 2 ms while the timer runs. It stops on endDialog or
    // after 60 seconds, and then records a failed expectation and returns result, which is 0 if
    // the dialog never ended.
    int run(CDownloadFiles& files) {
        files.OnInitDialog(*this);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (timerRunning) files.OnTimer();
        }
        EXPECT_TRUE(ended) << "the download dialog never ended";
        return result;
    }

    int range = -1;
    int lastPos = 0;
    bool positionsWentBack = false;
    bool timerRunning = false;
    bool ended = false;
    int result = 0;
};

// The product list without a window. Ticking a row calls back like the list control does.
class FakeDialogView : public UpdateDlgView {
public:
    struct Row {
        std::string name, version, type;
        bool checked = false;
    };

    void deleteAllRows() override { rows.clear(); }
    int insertRow(const std::string& name, const std::string& version, const std::string& type) override {
        rows.push_back({name, version, type, false});
        return static_cast<int>(rows.size()) - 1;
    }
    int rowCount() const override { return static_cast<int>(rows.size()); }
    std::string rowName(int row) const override { return rows.at(row).name; }
    bool isRowChecked(int row) const override { return rows.at(row).checked; }
    // Only a change from unticked to ticked notifies the logic. Unticking, or ticking a row that
    // is already ticked, stays silent, and nothing is notified until logic is set. rows.at throws
    // on a row out of range.
    void setRowChecked(int row, bool checked) override {
        const bool was = rows.at(row).checked;
        rows.at(row).checked = checked;
        if (checked && !was && logic) logic->OnItemChangedList(row);
    }
    void enableList(bool enable) override { listEnabled = enable; }
    void setBlockedReason(const std::string& reason) override { blockedReason = reason; }
    void setHistoryText(const std::string& text) override { history = text; }
    // Counts the run and lets a test act on the files through beforeRun before the dialog starts.
    // Afterwards it keeps the view's last range and position and whether files.run() reports
    // success (1 or 0).
    int runDownloadDialog(CDownloadFiles& files) override {
        ++downloadRuns;
        if (beforeRun) beforeRun(files);
        LoopDownloadView view;
        const int r = view.run(files);
        lastRange = view.range;
        lastPos = view.lastPos;
        lastSuccess = files.run().success;
        return r;
    }
    void showAbout() override { ++aboutShown; }
    void exitProgram(int code) override { exitCodes.push_back(code); }

    // The user ticks a row.
    void tick(int row) { setRowChecked(row, true); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Row& r : rows) out.push_back(r.name);
        return out;
    }

    CFolivantUpdateDlg* logic = nullptr;
    std::vector<Row> rows;
    bool listEnabled = true;
    // "unset" lets a test tell that setBlockedReason was never called, as distinct from being
    // called with an empty reason.
    std::string blockedReason = "unset";
    std::string history;
    int downloadRuns = 0;
    // -1 in each of these means no download dialog has run yet.
    int lastRange = -1, lastPos = -1, lastSuccess = -1;
    int aboutShown = 0;
    std::vector<int> exitCodes;
    std::function<void(CDownloadFiles&)> beforeRun;
};

// The system's process operations, but listing only the processes a test registered, so that
// nothing else on the machine is ever counted or ended. Fakes stand for processes of any user
// and program file: a fake asked to end goes from the listing on SIGKILL, and on SIGTERM unless
// it ignores that. Listing and termination can be forced to fail; spawns can be refused.
class ScopedProcesses : public ProcessControl {
public:
    // A listed process that exists only in this object. uid defaults to the test's own user.
    // file() yields path, or "/fake/NAME" when path is empty, and signal matches against that.
    struct Fake {
        pid_t pid;
        std::string name;
        std::string path = std::string();  // "" : "/fake/" + name
        uid_t uid = ::getuid();
        bool ignoresTerm = false;
        std::string file() const { return path.empty() ? "/fake/" + name : path; }
    };
    struct Sent {
        pid_t pid;
        int sig;
        bool operator==(const Sent& o) const { return pid == o.pid && sig == o.sig; }
    };

    // Real pids are looked up in the system on each call, so a process that has exited may come
    // back with empty fields. Their uid is always the test's own user, and fakes follow after all
    // real entries.
    std::vector<platform::ProcessInfo> list() override {
        std::vector<platform::ProcessInfo> out;
        for (pid_t pid : real) {
            platform::ProcessInfo info;
            info.pid = pid;
            info.path = platform::processPath(pid);
            info.name = platform::processName(pid);
            info.uid = ::getuid();
            out.push_back(info);
        }
        for (const Fake& f : fakes) {
            platform::ProcessInfo info;
            info.pid = f.pid;
            info.name = f.name;
            info.path = f.file();
            info.uid = f.uid;
            out.push_back(info);
        }
        return out;
    }
    // Fakes are searched first, so a fake with the same pid as a real process hides it. A pid that
    // is not registered gives an empty name.
    std::string nameOf(pid_t pid) override {
        for (const Fake& f : fakes)
            if (f.pid == pid) return f.name;
        return real.count(pid) ? platform::processName(pid) : std::string();
    }
    std::string pathOf(pid_t pid) override {
        for (const Fake& f : fakes)
            if (f.pid == pid) return f.file();
        return real.count(pid) ? platform::processPath(pid) : std::string();
    }
    // Every call is logged, even a refused one. Only pids in real reach the system; a fake cannot
    // be ended this way and gets false.
    bool terminate(pid_t pid, const std::string& name) override {
        terminateCalls.push_back(pid);
        if (refuseTerminate) return false;
        if (!real.count(pid)) return false;
        return platform::terminateProcess(pid, name);
    }
    // The signal is logged before anything else. A fake matches only when path equals its file();
    // otherwise false is returned and the fake stays. SIGKILL always removes the fake, and any
    // other signal removes it unless ignoresTerm is set. Either way true is returned: a fake "x"
    // with ignoresTerm, sent SIGTERM with "/fake/x", stays listed, while SIGKILL removes it.
    bool signal(pid_t pid, const std::string& path, int sig) override {
        signals.push_back({pid, sig});
        if (refuseTerminate) return false;
        for (std::size_t i = 0; i < fakes.size(); ++i) {
            if (fakes[i].pid != pid) continue;
            if (fakes[i].file() != path) return false;
            if (sig == SIGKILL || !fakes[i].ignoresTerm) fakes.erase(fakes.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        // A pid that matches no fake goes to the system only if the test registered it in real.
        return real.count(pid) && platform::signalProcess(pid, path, sig);
    }
    // Locks because the update can spawn from a worker thread. argv is logged before the refusal
    // check, so refused spawns also show up in spawns().
    bool spawn(const std::vector<std::string>& argv) override {
        std::lock_guard<std::mutex> lock(mutex);
        spawned.push_back(argv);
        if (refuseSpawn) return false;
        return platform::spawnProcess(argv).started;
    }
    // The lock covers only the logging, so spawns() is not blocked while RunAndWait waits up to
    // timeoutMs.
    int run(const std::vector<std::string>& argv, int timeoutMs) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            spawned.push_back(argv);
            if (refuseSpawn) return -1;
        }
        return RunAndWait(argv, timeoutMs);
    }
    std::vector<std::vector<std::string>> spawns() {
        std::lock_guard<std::mutex> lock(mutex);
        return spawned;
    }
    // The processes that were sent a signal, in order, each once.
    std::vector<pid_t> signalled() const {
        std::vector<pid_t> out;
        // Keeps the first occurrence of each pid: signals to 5, 7, 5 give {5, 7}.
        for (const Sent& s : signals)
            if (std::find(out.begin(), out.end(), s.pid) == out.end()) out.push_back(s.pid);
        return out;
    }

    // Pids a test started itself. Only these are ever passed to the system's process calls.
    std::set<pid_t> real;
    std::vector<Fake> fakes;
    std::vector<pid_t> terminateCalls;
    std::vector<Sent> signals;
    bool refuseTerminate = false;
    // Atomic because a test may flip it while a worker thread spawns.
    std::atomic<bool> refuseSpawn{false};
    std::mutex mutex;
    std::vector<std::vector<std::string>> spawned;
};

// Polls until cond holds (bounded).
template <typename Cond>
bool eventually(Cond cond, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    // cond is checked before the deadline, so one that already holds returns true at once.
    // Otherwise it is polled every 10 ms, and false is returned once the limit has passed with
    // cond still false.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Splits at every '\x1f' byte and keeps empty fields: "a\x1f\x1fb" gives {"a", "", "b"}, and an
// empty line gives a single empty field.
inline std::vector<std::string> splitUnit(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t sep = line.find('\x1f', start);
        out.push_back(line.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (sep == std::string::npos) return out;
        start = sep + 1;
    }
}

// The argv lines the stub logged.
inline std::vector<std::vector<std::string>> stubLog(const std::string& path) {
    std::vector<std::vector<std::string>> out;
    if (!fs::exists(path)) return out;
    const std::string all = testpaths::readFile(path);
    std::size_t start = 0;
    // Only lines ended by '\n' are taken, so a last line without a newline is dropped. A missing
    // file gives an empty list.
    while (start < all.size()) {
        const std::size_t nl = all.find('\n', start);
        if (nl == std::string::npos) break;
        out.push_back(splitUnit(all.substr(start, nl - start)));
        start = nl + 1;
    }
    return out;
}

// Fixed file system root, registry, update server folder, services and fakes for one test.
class Scene {
public:
    // setFilesystemRoot moves the special folders below root, so the system folder and the own
    // program are created there. The server serves the served folder, so files written by serve
    // under "Update" answer requests to "/Update/". The registry lives in its own temporary files.
    // UPDATER_STUB_LOG is set in this process's environment, so programs started by the test
    // inherit the path that stubLog reads.
    Scene() {
        root = testpaths::tempDir();
        platform::setFilesystemRoot(root);
        fs::create_directories(root + "/usr/lib/brindlewick/system");
        served = testpaths::tempDir();
        fs::create_directories(served + "/Update");
        server = std::make_unique<testhttp::LoopbackHttpServer>(served);
        EXPECT_TRUE(server->ok());
        const std::string regDir = testpaths::tempDir();
        registry = std::make_unique<platform::Registry>(platform::RegistryFiles{regDir + "/HKLM.reg", regDir + "/HKCU.reg"});
        // The running manager: a file with version 4.5.2.17.
        ownPath = root + "/opt/brindlewick/" + kManagerProgram;
        fs::create_directories(root + "/opt/brindlewick");
        fs::copy_file(testpaths::fixture("platform/version32.exe"), ownPath);
        platform::setOwnExecutablePath(ownPath);
        stubLogPath = testpaths::tempDir() + "/stub.log";
        ::setenv("UPDATER_STUB_LOG", stubLogPath.c_str(), 1);

        services.registry = registry.get();
        services.processes = &processes;
        services.prompts = &prompts;
        services.workerPrompts = &prompts;
        services.serverUrl = server->url("/Update/");
        services.language = platform::UiLanguage::English;
        services.download.connectTimeoutMs = 5000;
        services.download.lowSpeedSeconds = 10;
        services.timing = Timing{1, 1, 1, 0};
    }
    // Resets the process-wide root, own path and environment, so that a later test does not
    // inherit this scene's redirection.
    ~Scene() {
        platform::setFilesystemRoot("");
        platform::setOwnExecutablePath("");
        ::unsetenv("UPDATER_STUB_LOG");
    }

    std::string workFolder() const { return root + "/var/lib/Brindlewick/Update"; }
    std::string systemDir() const { return root + "/usr/lib/brindlewick/system"; }

    // Parent folders are created first, so a relative path such as "a/b.txt" can be served.
    void serve(const std::string& relative, const std::string& data) {
        const std::string path = served + "/Update/" + relative;
        fs::create_directories(fs::path(path).parent_path());
        testpaths::writeFile(path, data);
    }
    void serveCopy(const std::string& relative, const std::string& source) {
        const std::string path = served + "/Update/" + relative;
        fs::create_directories(fs::path(path).parent_path());
        // overwrite_existing lets a test replace a served file during the test.
        fs::copy_file(source, path, fs::copy_options::overwrite_existing);
    }
    void serveList(const std::string& text) { serve("update.txt", text); }

    // An installed product: HKLM "SOFTWARE\Brindlewick\<product>" with version subkeys and,
    // when directory is given, "Directory".
    void install(const std::string& product, const std::vector<std::string>& versions, const std::string& directory = "") {
        platform::RegKey key;
        ASSERT_EQ(registry->createKey(platform::RegRoot::LocalMachine, "SOFTWARE\\Brindlewick\\" + product, &key),
                  platform::RegStatus::Ok);
        // The directory is also created on disk, so the product's folder exists, not only its
        // registry value. A failing ASSERT returns from install and leaves the later keys
        // unwritten.
        if (!directory.empty()) {
            ASSERT_EQ(key.setString("Directory", directory), platform::RegStatus::Ok);
            fs::create_directories(directory);
        }
        for (const std::string& v : versions) {
            platform::RegKey sub;
            ASSERT_EQ(registry->createKey(platform::RegRoot::LocalMachine, "SOFTWARE\\Brindlewick\\" + product + "\\" + v, &sub),
                      platform::RegStatus::Ok);
        }
    }

    // Requests that reached the server, below "/Update/".
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        // rfind with position 0 is a prefix test: "/Update/update.txt" becomes "update.txt" after
        // 8 characters are removed, and any other target is kept whole.
        for (const std::string& t : server->requestTargets()) out.push_back(t.rfind("/Update/", 0) == 0 ? t.substr(8) : t);
        return out;
    }

    // Looks the string up in the scene's language, English, so a test can compare it with recorded
    // box texts.
    std::string text(int id) const { return LoadString(id, services.language); }

    std::string root, served, ownPath, stubLogPath;
    std::unique_ptr<testhttp::LoopbackHttpServer> server;
    std::unique_ptr<platform::Registry> registry;
    ScopedProcesses processes;
    RecordingPrompts prompts;
    Services services;
};

// The version-32 fixture: a file whose version resource says 4.5.2.17.
inline std::string versionFixture() { return testpaths::fixture("platform/version32.exe"); }
inline std::string stubProgram() { return testpaths::bin("updater_stub"); }

}  // namespace updatertest
