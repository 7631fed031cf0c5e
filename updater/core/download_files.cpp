#include "core/download_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_version.h"
#include "core/installed.h"
#include "core/processes.h"
#include "core/server.h"
#include "core/strings.h"
#include "core/versions.h"
#include "platform/files.h"

namespace updater {

namespace {

constexpr int kCopyAttempts = 7;
constexpr int kClosePasses = 6;

struct SetupRow {
    const char* file;
    const char* folder;
};
const SetupRow kSetups[CDownloadFiles::kSetupCount] = {
    {"Folivant_4.5.exe", "Folivant_4.5"},
    {"Folivant_4.5_Free.exe", "Folivant_4.5_Free"},
    {"Folivant_4.5_Demo.exe", "Folivant_4.5_Demo"},
    {"Folivant 4.5 Form.exe", "Folivant 4.5 Form"},
    {"Quillory.exe", "Quillory"},
};

void pause(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A failed step of a worker: the message in a box without owner, and the run has failed.
int fail(DownloadRun& run, const std::string& message) {
    run.services.workerPrompts->info(message, kCaptionManager);
    run.success = 0;
    return 0;
}

std::string failedDownloadText(const DownloadRun& run) { return LoadString(IDS_NO_LIST, run.services.language); }

// Downloads relativePath from the server to localPath; false (with the message shown and the
// run failed) when that does not work.
bool download(DownloadRun& run, const std::string& relativePath, const std::string& localPath) {
    std::string message;
    if (DownloadFile(run.services, ServerUrl(run.services.serverUrl, relativePath), localPath, &message) == 0) return true;
    fail(run, message);
    return false;
}

// Downloads a program that is going to be run: it has to be one.
bool downloadProgram(DownloadRun& run, const std::string& relativePath, const std::string& localPath) {
    if (!download(run, relativePath, localPath)) return false;
    if (PrepareDownloadedProgram(localPath)) return true;
    ::unlink(localPath.c_str());
    fail(run, failedDownloadText(run));
    return false;
}

bool downloadSwapling(DownloadRun& run, const std::string& swapling) {
    return downloadProgram(run, kSwaplingProgram, swapling);
}

// Up to seven copies, a box naming boxName after each of the first six failures.
bool copyWithRetries(DownloadRun& run, const std::string& source, const std::string& destination, const std::string& boxName) {
    for (int attempt = 1; attempt <= kCopyAttempts; ++attempt) {
        if (CopyFileOver(source, destination)) return true;
        if (attempt < kCopyAttempts)
            run.services.workerPrompts->info(boxName + LoadString(IDS_FILE_IN_USE, run.services.language), kCaptionManager);
    }
    return false;
}

// The registration program beside the running manager, waited for: true when it registered.
bool registerModule(DownloadRun& run, const std::string& module) {
    const std::string program = platform::folderOf(run.ownPath) + "/" + kRegistrationProgram;
    return run.services.processes->run({program, "/s", "/c", module}, kRegistrationTimeoutMs) == 0;
}

// The product's help folder: "help" below the installation, found in whatever letter case the
// installation gave it (a Windows folder name is not case-sensitive; ours is "Help").
std::string helpFolderOf(const std::string& installation) {
    const std::string plain = installation + "help";
    std::error_code ec;
    if (std::filesystem::is_directory(plain, ec)) return plain;
    for (const auto& entry : std::filesystem::directory_iterator(installation, ec)) {
        std::string name = entry.path().filename().string();
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (name == "help" && entry.is_directory(ec)) return entry.path().string();
    }
    return plain;
}

bool makeFolders(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

bool CopyFileOver(const std::string& source, const std::string& destination) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat srcStat;
    if (::fstat(in, &srcStat) != 0 || !S_ISREG(srcStat.st_mode)) {
        ::close(in);
        return false;
    }
    mode_t mode = srcStat.st_mode & 07777;
    struct stat dstStat;
    if (::stat(destination.c_str(), &dstStat) == 0) {
        // A folder (or anything else that is not a file) in the way is not replaced.
        if (!S_ISREG(dstStat.st_mode)) {
            ::close(in);
            return false;
        }
        mode = dstStat.st_mode & 07777;
    }
    std::string temp;
    const int out = platform::openTemporaryBeside(destination, platform::baseName(destination) + ".new-", "", &temp);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t off = 0; ok && off < n;) {
            const ssize_t w = ::write(out, buffer + off, static_cast<std::size_t>(n - off));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) ok = false;
            else off += w;
        }
    }
    ::close(in);
    ok = ok && ::fchmod(out, mode) == 0 && ::fsync(out) == 0;
    if (::close(out) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), destination.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

int SelfUpdateThread(DownloadRun& run) {
    const std::string swapling = run.workFolder + "/" + kSwaplingProgram;
    ::unlink(swapling.c_str());
    run.done = 1;
    if (!downloadSwapling(run, swapling)) return 0;

    run.done = 2;
    const std::string manager = run.workFolder + "/" + kManagerProgram;
    ::unlink(manager.c_str());
    if (!downloadProgram(run, kManagerProgram, manager)) return 0;
    // The new manager has to be one of ours, and not older than the list announced: anything
    // else would be handed over to replace the running program.
    std::string version;
    if (!GetFileVersionString(manager, &version) ||
        (!run.selfUpdateVersion.empty() && CompareVersions(version, run.selfUpdateVersion) == 1)) {
        ::unlink(manager.c_str());
        return fail(run, failedDownloadText(run));
    }

    run.done = 3;
    if (RunCommandLine(*run.services.processes, {swapling, "u", manager, run.selfUpdateTarget}) != 0) {
        // Nothing is replaced when the program that replaces files does not start.
        run.success = 0;
        return 0;
    }
    run.done = 4;
    return 0;
}

int SetupThread(DownloadRun& run) {
    run.done = 1;
    const std::string swapling = run.workFolder + "/" + kSwaplingProgram;
    ::unlink(swapling.c_str());
    if (!downloadSwapling(run, swapling)) return 0;

    run.done = 2;
    const std::string folder = run.workFolder + "/Setup/" + run.setupFolder;
    makeFolders(folder);
    const std::string setup = folder + "/" + run.setupFile;
    if (!downloadProgram(run, "Setup/" + run.setupFile, setup)) return 0;

    run.done = 3;
    if (RunCommandLine(*run.services.processes, {swapling, "s", setup, run.ownPath}) != 0) {
        run.success = 0;
        return 0;
    }
    run.done = 4;
    return 0;
}

int ModuleDownloadThread(DownloadRun& run) {
    int previousKind = -1;
    for (const UpdateEntry& entry : run.downloadList) {
        const std::string localFolder = run.workFolder + "/" + entry.folder;
        makeFolders(localFolder);
        const std::string local = localFolder + "/" + entry.file;
        if (!download(run, entry.folder + "/" + entry.file, local)) return 0;
        // Registration loads the module into a program: it has to be a real module. Any other
        // program file is made executable like the one it replaces.
        if (!PrepareDownloadedProgram(local) && entry.placement == "R") {
            ::unlink(local.c_str());
            return fail(run, failedDownloadText(run));
        }

        const bool copied = copyWithRetries(run, local, entry.destination, entry.file);
        bool registered = true;
        if (entry.placement == "R") {
            registered = registerModule(run, entry.destination);
            pause(run.services.timing.registrationPauseMs);
        }
        if (!copied) {
            run.success = 0;
            return 0;
        }
        // A module copied but not registered is not usable: the run has not done its work.
        if (!registered) return fail(run, entry.file + kRegistrationFailed);

        if (entry.kind != previousKind && entry.kind != 1) {
            const std::string help = entry.kind == 11 ? "Help.chm" : "User Guide.pdf";
            const std::string localHelp = localFolder + "/" + help;
            if (!download(run, entry.folder + "/" + help, localHelp)) return 0;
            if (!copyWithRetries(run, localHelp, helpFolderOf(entry.helpFolder) + "/" + help, entry.file)) {
                run.success = 0;
                return 0;
            }
            previousKind = entry.kind;
        }
        ++run.done;
    }
    return 0;
}

bool CDownloadFiles::selectsKind(int kind) const {
    const int group = kind == 1 ? 0 : (kind >= 7 && kind <= 11 ? kind - 6 : -1);
    return group >= 0 && modules[group];
}

std::vector<std::string> CDownloadFiles::foldersToWrite() const {
    std::vector<std::string> out;
    auto add = [&](const std::string& folder) {
        if (std::find(out.begin(), out.end(), folder) == out.end()) out.push_back(folder);
    };
    if (selfUpdate) {
        add(platform::folderOf(run_.ownPath));
        return out;
    }
    for (bool setup : setups)
        if (setup) return out;
    if (pending_) {
        for (const UpdateEntry& e : *pending_)
            if (selectsKind(e.kind) && !e.destination.empty()) add(platform::folderOf(e.destination));
    }
    return out;
}

std::vector<std::string> CDownloadFiles::installationsToClose() const {
    std::vector<std::string> out;
    auto add = [&](std::string folder) {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        // Only a full path says where an installation is; "/" would take in every program.
        if (folder.size() < 2 || folder[0] != '/') return;
        if (std::find(out.begin(), out.end(), folder) == out.end()) out.push_back(folder);
    };
    bool shared = false;
    for (const UpdateEntry& e : run_.downloadList) {
        if (!e.helpFolder.empty()) add(e.helpFolder);
        if (e.kind == 1) shared = true;
    }
    if (shared && run_.services.registry) {
        for (const char* product : kCommonModuleProducts)
            add(ReadInstallDirectory(*run_.services.registry, product, "Directory", "", platform::RegRoot::LocalMachine));
    }
    return out;
}

const char* CDownloadFiles::SetupFileName(int setup) {
    return setup >= 0 && setup < kSetupCount ? kSetups[setup].file : "";
}

const char* CDownloadFiles::SetupFolderName(int setup) {
    return setup >= 0 && setup < kSetupCount ? kSetups[setup].folder : "";
}

CDownloadFiles::CDownloadFiles(Services services, std::string workFolder, std::string ownPath,
                               const std::vector<UpdateEntry>* pending)
    : pending_(pending) {
    run_.services = std::move(services);
    run_.workFolder = std::move(workFolder);
    run_.ownPath = std::move(ownPath);
}

CDownloadFiles::~CDownloadFiles() {
    if (worker_.joinable()) worker_.join();
}

void CDownloadFiles::start(int (*worker)(DownloadRun&)) {
    DownloadRun* run = &run_;
    worker_ = std::thread([worker, run] { worker(*run); });
}

void CDownloadFiles::OnInitDialog(DownloadView& view) {
    view_ = &view;
    run_.total = 4;
    run_.done = 0;
    run_.success = 1;
    guard_ = true;
    finished_ = false;
    view.startTimer(run_.services.timing.timerPeriodMs);
    run_.downloadList.clear();
    const Services& s = run_.services;
    s.prompts->info(LoadString(IDS_PROGRAMS_CLOSED, s.language), kCaptionManager);

    if (selfUpdate) {
        // The program to replace is the running manager itself, wherever its line stands in
        // the list.
        run_.selfUpdateTarget = run_.ownPath;
        if (pending_) {
            for (const UpdateEntry& e : *pending_) {
                if (e.kind == 0) {
                    run_.selfUpdateTarget = e.destination;
                    run_.selfUpdateVersion = WithoutLineEnd(e.version);
                    break;
                }
            }
        }
        view.setProgressRange(run_.total & 0xFFFF);
        start(SelfUpdateThread);
        return;
    }
    for (int i = 0; i < kSetupCount; ++i) {
        if (!setups[i]) continue;
        run_.setupFile = kSetups[i].file;
        run_.setupFolder = kSetups[i].folder;
        start(SetupThread);
        return;
    }

    if (pending_) {
        for (const UpdateEntry& e : *pending_)
            if (selectsKind(e.kind)) run_.downloadList.push_back(e);
    }
    run_.total = static_cast<int>(run_.downloadList.size());
    view.setProgressRange(run_.total & 0xFFFF);
    const std::vector<std::string> installations = installationsToClose();
    std::vector<std::string> closed;
    for (int pass = 0; pass < kClosePasses; ++pass) {
        const bool all = CloseSuitePrograms(*s.processes, installations, s.timing.closeGraceMs, &closed);
        if (all) {
            if (!closed.empty()) {
                std::string names;
                for (const std::string& name : closed) names += (names.empty() ? "" : ", ") + name;
                s.prompts->info(kProgramsWereClosed + names + ".", kCaptionManager);
            }
            start(ModuleDownloadThread);
            return;
        }
        pause(s.timing.closeRetryMs);
    }
    run_.success = 0;
    s.prompts->info(LoadString(IDS_UPDATE_FAILED, s.language), kCaptionManager);
}

void CDownloadFiles::OnTimer() {
    if (!view_) return;
    view_->setProgressRange(run_.total & 0xFFFF);
    view_->setProgressPos(run_.done);
    if (!guard_) return;
    // Cleared while the closing box is open, so that ticks arriving meanwhile do nothing.
    guard_ = false;
    const int success = run_.success;
    if (success == 0 || run_.done >= run_.total) {
        // The worker has nothing left to do once the run failed or completed; it only returns.
        if (worker_.joinable()) worker_.join();
        const Services& s = run_.services;
        s.prompts->info(LoadString(success ? IDS_UPDATE_DONE : IDS_UPDATE_FAILED, s.language), kCaptionManager);
        view_->killTimer();
        pause(s.timing.finishPauseMs);
        finished_ = true;
        view_->endDialog(kIdOk);
    }
    guard_ = true;
}

}  // namespace updater
