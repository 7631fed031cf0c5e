#include "wm_support.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/utils.h>

#include "gui_support.h"

// Last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

extern char** environ;

namespace wmtest {

namespace {

// Starts a program found on PATH with its output thrown away; -1 when it cannot start.
pid_t spawnQuiet(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One xdotool command, run to its end; the program's events are then let through.
void xdotool(std::vector<std::string> args, int settleRounds = 10) {
    args.insert(args.begin(), "xdotool");
    const pid_t pid = spawnQuiet(args);
    if (pid > 0) waitFor(pid);
    settle(settleRounds);
}

bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// A connection of our own for looking at the screen's state, apart from the toolkit's.
Display* display() {
    static Display* d = XOpenDisplay(nullptr);
    return d;
}

}  // namespace

bool toolsPresent() { return onPath("openbox") && onPath("xdotool"); }

bool managerPresent() {
    Display* d = display();
    if (!d) return false;
    const std::string name = "WM_S" + std::to_string(DefaultScreen(d));
    const Atom selection = XInternAtom(d, name.c_str(), False);
    return XGetSelectionOwner(d, selection) != 0;
}

bool WindowManager::start() {
    if (pid_ > 0) return true;
    if (managerPresent()) return false;  // someone else's; leave it alone
    pid_ = spawnQuiet({"openbox", "--sm-disable"});
    if (pid_ <= 0) return false;
    for (int waited = 0; waited < 10000 && !managerPresent(); waited += 20) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        wxMilliSleep(20);
    }
    if (!managerPresent()) {
        stop();
        return false;
    }
    settle(5);
    return true;
}

void WindowManager::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitFor(pid_);
    pid_ = -1;
    // The toolkit takes note that its windows are unmanaged again.
    for (int waited = 0; waited < 3000 && managerPresent(); waited += 20) wxMilliSleep(20);
    if (wxTheApp) settle(5);
}

void settle(int rounds) {
    if (wxTheApp) wxtest::pump(rounds);
}

void moveTo(const wxPoint& screen) {
    xdotool({"mousemove", "--sync", std::to_string(screen.x), std::to_string(screen.y)});
}

void moveTo(wxWindow* window, const wxPoint& client) { moveTo(window->ClientToScreen(client)); }

void click(int count, int button) {
    std::vector<std::string> args{"click"};
    if (count > 1) args.insert(args.end(), {"--repeat", std::to_string(count), "--delay", "60"});
    args.push_back(std::to_string(button));
    xdotool(args);
}

void clickAt(wxWindow* window, const wxPoint& client, int count) {
    moveTo(window, client);
    click(count);
}

void clickCentre(wxWindow* window, int count) {
    const wxSize size = window->GetClientSize();
    clickAt(window, wxPoint(size.x / 2, size.y / 2), count);
}

void scroll(int notches) {
    if (notches == 0) return;
    const int button = notches > 0 ? 5 : 4;
    for (int i = 0; i < std::abs(notches); ++i) xdotool({"click", std::to_string(button)}, 5);
}

void type(const std::string& text) { xdotool({"type", "--delay", "30", "--", text}); }

void key(const std::string& name) { xdotool({"key", "--", name}); }

wxRect screenRect(wxWindow* window) {
    return wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
}

wxRect outerScreenRect(wxWindow* window) { return window->GetScreenRect(); }

}  // namespace wmtest
