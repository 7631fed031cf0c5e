#include "ctxmenu_support.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "paths.h"

// The process environment that runTool copies before applying its changes.
extern char** environ;

using namespace minicom;

namespace ctxtest {

// Answers no interface and does not count references: its first Release counts the release, frees
// the drop and deletes itself, so each medium must be released exactly once.
class FakeDataObject::MediumOwner final : public IUnknown {
public:
    MediumOwner(FakeDataObject* owner, DropFiles* drop) : owner_(owner), drop_(drop) {}
    HRESULT QueryInterface(const IID&, void** object) override {
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    // A fixed non-zero value, so the medium's lifetime rests on the single Release.
    ULONG AddRef() override { return 2; }
    ULONG Release() override {
        ++owner_->released_;
        delete drop_;
        delete this;
        return 0;
    }

private:
    FakeDataObject* owner_;
    DropFiles* drop_;
};

FakeDataObject::FakeDataObject(std::vector<std::string> paths, bool hasDrop)
    : paths_(std::move(paths)), hasDrop_(hasDrop) {}

HRESULT FakeDataObject::QueryInterface(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Only IUnknown and IDataObject are answered; the added reference shows up in references(), so
    // a test can check that the extension released what it queried.
    if (iid != IID_IUnknown && iid != IID_IDataObject) return E_NOINTERFACE;
    *object = static_cast<IDataObject*>(this);
    AddRef();
    return S_OK;
}

ULONG FakeDataObject::AddRef() { return ++refs_; }
// Nothing is deleted at zero, so references() stays readable after the extension has let go;
// starting from 1, a balanced caller leaves it at 1.
ULONG FakeDataObject::Release() { return --refs_; }

HRESULT FakeDataObject::GetData(const FORMATETC* format, STGMEDIUM* medium) {
    if (!format || !medium) return E_INVALIDARG;
    // Only a whole-content CF_HDROP request with lindex -1 that allows an HGLOBAL medium is
    // served; with hasDrop false every request is refused.
    if (!hasDrop_ || format->cfFormat != CF_HDROP || format->dwAspect != DVASPECT_CONTENT || format->lindex != -1 ||
        !(format->tymed & TYMED_HGLOBAL))
        return DV_E_FORMATETC;
    // Each call builds its own copy of the paths, which only that medium's MediumOwner frees.
    auto* drop = new DropFiles{paths_};
    medium->tymed = TYMED_HGLOBAL;
    medium->hDrop = drop;
    medium->pUnkForRelease = new MediumOwner(this, drop);
    ++given_;
    return S_OK;
}

void installWorkerStub(const std::string& dir) {
    std::filesystem::create_directories(dir);
    const std::string target = dir + "/Quenlow.exe";
    std::filesystem::copy_file(testpaths::fixture("ctxmenu/quenlow-stub.sh"), target,
                               std::filesystem::copy_options::overwrite_existing);
    // Makes the copied script executable under the worker's name.
    std::filesystem::permissions(target, std::filesystem::perms::owner_all);
}

std::optional<std::vector<std::string>> waitForWorkerLog(const std::string& dir, int timeoutMs) {
    const std::string log = dir + "/argv.log";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!std::filesystem::exists(log)) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string data = testpaths::readFile(log);
    std::vector<std::string> args;
    std::size_t start = 0;
    // Arguments are NUL-terminated in the log: "a\0b\0" gives {"a", "b"}, and text after the last
    // NUL is dropped.
    for (std::size_t i = 0; i < data.size(); ++i)
        if (data[i] == '\0') {
            args.push_back(data.substr(start, i - start));
            start = i + 1;
        }
    return args;
}

ToolRun runTool(const std::string& program, const std::vector<std::string>& args,
                const std::map<std::string, std::optional<std::string>>& env) {
    ToolRun run;
    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envText;
    // Any variable named in env is left out of the inherited set; it comes back only with a value,
    // so {"LC_ALL", nullopt} removes LC_ALL.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!env.count(name)) envText.push_back(entry);
    }
    for (const auto& [name, value] : env)
        if (value) envText.push_back(name + "=" + *value);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    // O_CLOEXEC keeps the child from inheriting the raw pipe ends; the dup2 onto 1 and 2 gives it
    // working copies. On failure the run reports exit code -1.
    if (::pipe2(out, O_CLOEXEC) != 0) return run;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    pid_t pid = -1;
    // argv[0] is used as the path, with no PATH search.
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(err[1]);
    // The parent's write ends are closed above, so the reads see end of file once the child closes
    // its copies.
    if (rc == 0) {
        pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        int open = 2;
        while (open > 0) {
            // Sixty seconds with no output ends the loop with pipes still open, and the child is
            // then killed.
            const int ready = ::poll(p, 2, 60000);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            for (int i = 0; i < 2; ++i) {
                // Hang-up and error are read too: a read of 0 or less retires the pipe, and fd -1
                // makes poll skip the entry.
                if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char buf[4096];
                const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
                if (n <= 0) {
                    p[i].fd = -1;
                    --open;
                } else {
                    (i == 0 ? run.out : run.err).append(buf, static_cast<std::size_t>(n));
                }
            }
        }
        if (open > 0) ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A child ended by a signal, including the kill above, reports -1.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(out[0]);
    ::close(err[0]);
    return run;
}

// Path fixed at build time through CTXMENU_MODULE.
std::string modulePath() { return CTXMENU_MODULE; }

}  // namespace ctxtest
