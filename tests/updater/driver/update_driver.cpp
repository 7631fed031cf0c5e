// update_driver: the update manager's logic without a window, as a program, so that tests can
// run it the way users do: as another user, with another PATH, from an installation.
//
//   update_driver SERVER_URL [--root DIR] [--own PATH]
//
// It fetches the list from SERVER_URL, ticks every row, runs the update and fetches again, with
// the registry of the environment (BRINDLEWICK_REGISTRY_DIR). --root puts the special folders
// below DIR; --own is the path the manager runs from (its installation). Every message box goes
// to standard output as "box: TEXT" (line breaks as "\n"), every question as "ask: TEXT"
// (answered Yes); each row as "row: NAME". It lists no processes, so it never ends a program
// of the machine it runs on; programs it starts are real.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/download_files.h"
#include "core/processes.h"
#include "core/services.h"
#include "core/update_dialog.h"
#include "platform/paths.h"
#include "platform/registry.h"

using namespace updater;

namespace {

std::mutex outputMutex;

void say(const char* kind, const std::string& text) {
    std::string line;
    for (char c : text) line += c == '\n' ? std::string("\\n") : std::string(1, c);
    std::lock_guard<std::mutex> lock(outputMutex);
    std::printf("%s: %s\n", kind, line.c_str());
    std::fflush(stdout);
}

class PrintedPrompts : public Prompts {
public:
    void info(const std::string& text, const std::string&) override { say("box", text); }
    bool askYesNo(const std::string& text, const std::string&) override {
        say("ask", text);
        return true;
    }
};

class NoListing : public ProcessControl {
public:
    std::vector<platform::ProcessInfo> list() override { return {}; }
    std::string nameOf(pid_t) override { return {}; }
    bool terminate(pid_t, const std::string&) override { return false; }
    std::string pathOf(pid_t) override { return {}; }
    bool signal(pid_t, const std::string&, int) override { return false; }
    bool spawn(const std::vector<std::string>& argv) override { return SystemProcesses().spawn(argv); }
    int run(const std::vector<std::string>& argv, int timeoutMs) override { return RunAndWait(argv, timeoutMs); }
};

class Progress : public DownloadView {
public:
    void setProgressRange(int) override {}
    void setProgressPos(int) override {}
    void startTimer(int) override { timer = true; }
    void killTimer() override { timer = false; }
    void endDialog(int r) override {
        result = r;
        ended = true;
    }
    bool timer = false;
    bool ended = false;
    int result = kIdCancel;
};

class Rows : public UpdateDlgView {
public:
    void deleteAllRows() override { rows.clear(); }
    int insertRow(const std::string& name, const std::string&, const std::string&) override {
        say("row", name);
        rows.push_back({name, false});
        return static_cast<int>(rows.size()) - 1;
    }
    int rowCount() const override { return static_cast<int>(rows.size()); }
    std::string rowName(int row) const override { return rows.at(row).first; }
    bool isRowChecked(int row) const override { return rows.at(row).second; }
    void setRowChecked(int row, bool checked) override {
        const bool was = rows.at(row).second;
        rows.at(row).second = checked;
        if (checked && !was && logic) logic->OnItemChangedList(row);
    }
    void enableList(bool) override {}
    void setBlockedReason(const std::string&) override {}
    void setHistoryText(const std::string&) override {}
    int runDownloadDialog(CDownloadFiles& files) override {
        Progress view;
        files.OnInitDialog(view);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!view.ended && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (view.timer) files.OnTimer();
        }
        say("run", view.ended ? "ended" : "did not end");
        return view.result;
    }
    void showAbout() override {}
    void exitProgram(int code) override { say("exit", std::to_string(code)); }

    CFolivantUpdateDlg* logic = nullptr;
    std::vector<std::pair<std::string, bool>> rows;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: update_driver SERVER_URL [--root DIR] [--own PATH]\n", stderr);
        return 2;
    }
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--root") platform::setFilesystemRoot(argv[i + 1]);
        else if (option == "--own") platform::setOwnExecutablePath(argv[i + 1]);
        else {
            std::fprintf(stderr, "update_driver: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    const platform::Registry registry = platform::Registry::fromEnvironment();
    NoListing processes;
    PrintedPrompts prompts;
    Services services;
    services.registry = &registry;
    services.processes = &processes;
    services.prompts = &prompts;
    services.workerPrompts = &prompts;
    services.serverUrl = argv[1];
    services.download.connectTimeoutMs = 5000;
    services.download.lowSpeedSeconds = 10;
    services.timing = Timing{1, 1, 1, 0};

    Rows rows;
    CFolivantUpdateDlg logic(services, rows, false);
    rows.logic = &logic;
    if (!logic.OnInitDialog()) return 1;
    for (int row = 0; row < rows.rowCount(); ++row) rows.setRowChecked(row, true);
    if (rows.rowCount() > 0) logic.OnUpdate();
    return 0;
}
