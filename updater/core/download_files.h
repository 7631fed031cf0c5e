// One download run: the progress dialog's logic, and the worker that replaces the update
// manager, hands a product setup to the file-replacing program, or closes the suite's programs
// and copies new module files into place.
#pragma once

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/services.h"
#include "core/update_list.h"

namespace updater {

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

inline constexpr const char* kSwaplingProgram = "Swapling.exe";
// Registrations run the one in the update manager's own folder, never one found through PATH.
inline constexpr const char* kRegistrationProgram = "regsvr32";
inline constexpr int kRegistrationTimeoutMs = 60000;

// The progress dialog as the logic sees it.
class DownloadView {
public:
    virtual ~DownloadView() = default;
    virtual void setProgressRange(int upper) = 0;  // 0..upper
    virtual void setProgressPos(int pos) = 0;
    virtual void startTimer(int periodMs) = 0;
    virtual void killTimer() = 0;
    virtual void endDialog(int result) = 0;
};

// The state one run shares between the dialog and its worker. The counters are atomics: the
// worker writes them while the dialog's timer reads them. Everything else is written before the
// worker starts and only read while it runs.
struct DownloadRun {
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    std::atomic<int> success{1};
    std::vector<UpdateEntry> downloadList;
    std::string selfUpdateTarget;
    std::string selfUpdateVersion;  // the listed version of the update manager, "" when unknown
    std::string setupFile;
    std::string setupFolder;
    std::string ownPath;
    std::string workFolder;
    Services services;
};

// The workers; each returns 0.
int SelfUpdateThread(DownloadRun& run);
int SetupThread(DownloadRun& run);
int ModuleDownloadThread(DownloadRun& run);

// Copies source over destination (through a temporary file in the destination's folder, so the
// destination is either the old or the whole new file). An existing destination keeps its
// permissions. The destination's folder has to exist.
bool CopyFileOver(const std::string& source, const std::string& destination);

class CDownloadFiles {
public:
    // Product setups in the order of the row table.
    static constexpr int kSetupCount = 5;
    // Module groups: 0 for kind 1, 1-5 for kinds 7-11.
    static constexpr int kModuleGroupCount = 6;

    CDownloadFiles(Services services, std::string workFolder, std::string ownPath, const std::vector<UpdateEntry>* pending);
    // Waits for the worker: the dialog cannot end while it runs (see CanClose).
    ~CDownloadFiles();
    CDownloadFiles(const CDownloadFiles&) = delete;
    CDownloadFiles& operator=(const CDownloadFiles&) = delete;

    bool selfUpdate = false;
    std::array<bool, kSetupCount> setups{};
    std::array<bool, kModuleGroupCount> modules{};

    void OnInitDialog(DownloadView& view);
    void OnTimer();
    // OK and Cancel are refused until the run has finished: a worker left running unwatched
    // would go on replacing files with nobody told how it ended.
    bool CanClose() const { return finished_; }

    const DownloadRun& run() const { return run_; }
    // Whether the chosen module groups take entries of this kind.
    bool selectsKind(int kind) const;
    // The folders the chosen update writes into: the manager's own for a self-update, those of
    // the module files for a module run.
    std::vector<std::string> foldersToWrite() const;
    // The installation folders a module run updates, whose running suite programs are closed
    // first: those of the products whose modules are copied and, for the shared system
    // modules, of every installed product that uses them.
    std::vector<std::string> installationsToClose() const;

    static const char* SetupFileName(int setup);
    static const char* SetupFolderName(int setup);

private:
    void start(int (*worker)(DownloadRun&));

    DownloadRun run_;
    const std::vector<UpdateEntry>* pending_;
    DownloadView* view_ = nullptr;
    bool guard_ = true;
    bool finished_ = false;
    std::thread worker_;
};

}  // namespace updater
