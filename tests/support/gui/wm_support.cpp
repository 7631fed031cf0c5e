/*
 * Starts and stops an openbox window manager and drives the X pointer and keyboard through xdotool
 * processes, each of which runs to its end before the program's events are pumped. A private Xlib
 * connection reads the screen's state: the window manager selection, the pointer, window geometry,
 * _NET_WM_PID and _NET_ACTIVE_WINDOW. The waiting helpers poll that state or xdotool searches at
 * intervals of about 100 ms, pumping the toolkit's events in between. When their time runs out
 * they return 0, false or the last value read. Programs under test are started with posix_spawnp
 * and reaped with waitpid.
 */
#include "wm_support.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/gdicmn.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/utils.h>

#include "gui_support.h"

// Last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace wmtest {

namespace {

// Starts a program (found on PATH unless named with a folder) with standard input and output
// on /dev/null and standard error into errorFile. The entries of environment ("NAME=value")
// take the place of the process's own of that name. -1 when it cannot start.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            const std::string& errorFile) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // name keeps the = so that only an entry with exactly that name is replaced: HOME=/x
        // replaces HOME but not HOMEDIR.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& mine : environment) replaced |= mine.compare(0, name.size(), name) == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp, argv;
    // envp and argv point into env and args, which live until the posix_spawnp call has returned.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The child creates or truncates the error file with mode 0644.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

pid_t spawnQuiet(const std::vector<std::string>& args) { return spawn(args, {}, "/dev/null"); }

int waitFor(pid_t pid) {
    int status = 0;
    // waitpid is retried when a signal interrupts it; any other error gives -1, and so does a
    // child that did not exit normally.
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

// A command's standard output (the command line goes to the shell).
std::string output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    // Without PATH the search falls back to /usr/bin and /bin; empty entries are skipped, and a
    // program counts only when it is executable.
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
    // The connection is opened from DISPLAY on first use and kept for the whole process; it is
    // null when no display can be opened, which every caller checks.
    static Display* d = XOpenDisplay(nullptr);
    return d;
}

}  // namespace

bool toolsPresent() { return onPath("openbox") && onPath("xdotool"); }

bool managerPresent() {
    Display* d = display();
    if (!d) return false;
    // A window manager owns the WM_S<n> selection of its screen, so any owner there means a
    // manager is running.
    const std::string name = "WM_S" + std::to_string(DefaultScreen(d));
    const Atom selection = XInternAtom(d, name.c_str(), False);
    return XGetSelectionOwner(d, selection) != 0;
}

bool WindowManager::start() {
    // Returns true at once when this object's own manager is already running.
    if (pid_ > 0) return true;
    if (managerPresent()) return false;  // someone else's; leave it alone
    pid_ = spawnQuiet({"openbox", "--sm-disable"});
    if (pid_ <= 0) return false;
    // Polls every 20 ms for up to 10 s; if openbox exits during the wait, it is reaped and start
    // fails.
    for (int waited = 0; waited < 10000 && !managerPresent(); waited += 20) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        wxMilliSleep(20);
    }
    // If there is still no owner after the wait, the started process is stopped and reaped.
    if (!managerPresent()) {
        stop();
        return false;
    }
    settle(5);
    return true;
}

void WindowManager::stop() {
    if (pid_ <= 0) return;
    // The process is terminated and reaped, and then stop waits up to 3 s for its selection to be
    // released.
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
    // xdotool's --sync waits for a move to be seen; for a pointer already there it would wait
    // for a move that never comes.
    if (Display* d = display()) {
        Window root, child;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int buttons = 0;
        if (XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &x, &y, &buttons) &&
            wxPoint(rootX, rootY) == screen)
            return;
    }
    xdotool({"mousemove", "--sync", std::to_string(screen.x), std::to_string(screen.y)});
}

void moveTo(wxWindow* window, const wxPoint& client) { moveTo(window->ClientToScreen(client)); }

void click(int count, int button) {
    std::vector<std::string> args{"click"};
    // Several clicks go into one xdotool call, spaced 60 ms apart.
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

void drag(wxWindow* window, const wxPoint& from, const wxPoint& to) {
    moveTo(window, from);
    xdotool({"mousedown", "1"});
    constexpr int kSteps = 4;
    // Four moves by integer steps: from (0,0) to (100,40) the pointer visits (25,10), (50,20),
    // (75,30) and (100,40) with button 1 held.
    for (int i = 1; i <= kSteps; ++i)
        moveTo(window, wxPoint(from.x + (to.x - from.x) * i / kSteps, from.y + (to.y - from.y) * i / kSteps));
    xdotool({"mouseup", "1"});
}

void scroll(int notches, bool settleEach) {
    if (notches == 0) return;
    // Positive notches use button 5 and negative ones button 4, the X wheel buttons for down and
    // up.
    const std::string button = notches > 0 ? "5" : "4";
    if (!settleEach) {
        xdotool({"click", "--repeat", std::to_string(std::abs(notches)), "--delay", "20", button});
        return;
    }
    // With settleEach, every notch is its own click followed by 5 rounds of pumping.
    for (int i = 0; i < std::abs(notches); ++i) xdotool({"click", button}, 5);
}

void type(const std::string& text) { xdotool({"type", "--delay", "30", "--", text}); }

void key(const std::string& name) { xdotool({"key", "--", name}); }

unsigned long waitForWindowOfClass(const std::string& wmClass, int timeoutMs) {
    for (int waited = 0;; waited += 100) {
        const std::string found = output("xdotool search --onlyvisible --classname '" + wmClass + "' 2>/dev/null");
        // strtoul reads only the first id in xdotool's list and gives 0 when nothing was found.
        const unsigned long window = std::strtoul(found.c_str(), nullptr, 10);
        if (window != 0) return window;
        // waited counts 100 ms per round (one pump round plus a 90 ms sleep), so the timeout is
        // approximate.
        if (waited >= timeoutMs) return 0;
        settle(1);
        wxMilliSleep(90);
    }
}

pid_t windowPid(unsigned long window) {
    Display* d = display();
    if (!d) return -1;
    const Atom property = XInternAtom(d, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = -1;
    // Only a single item of format 32 is accepted; Xlib returns such data as an array of long.
    if (XGetWindowProperty(d, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 1)
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}

wxRect windowScreenRect(unsigned long window) {
    Display* d = display();
    XWindowAttributes attributes;
    // Returns an empty rect when there is no display or the window's attributes cannot be read.
    if (!d || !XGetWindowAttributes(d, window, &attributes)) return wxRect();
    int x = 0, y = 0;
    Window child = 0;
    // Translating the origin (0,0) into root coordinates gives the window's position on the
    // screen.
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return wxRect(x, y, attributes.width, attributes.height);
}

std::vector<wxRect> stableScreenRects(const std::vector<unsigned long>& windows, int stableMs, int timeoutMs) {
    const auto read = [&] {
        std::vector<wxRect> rects;
        for (unsigned long window : windows) rects.push_back(windowScreenRect(window));
        return rects;
    };
    const auto start = std::chrono::steady_clock::now();
    auto since = start;
    std::vector<wxRect> last = read();
    while (true) {
        const auto now = std::chrono::steady_clock::now();
        // Returns the last rectangles read once they have stayed unchanged for stableMs, or once
        // timeoutMs has passed since the start.
        if (now - since >= std::chrono::milliseconds(stableMs) || now - start >= std::chrono::milliseconds(timeoutMs))
            return last;
        settle(1);
        wxMilliSleep(90);
        std::vector<wxRect> rects = read();
        // Any change restarts the stability clock.
        if (rects != last) {
            last = std::move(rects);
            since = std::chrono::steady_clock::now();
        }
    }
}

void activate(unsigned long window) { xdotool({"windowactivate", "--sync", std::to_string(window)}); }

namespace {

// Polls the condition every 100 ms, letting the program's own events through meanwhile.
bool pollFor(const std::function<bool()>& condition, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is checked before any wait, so one that is already true returns at once.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        settle(1);
        wxMilliSleep(90);
    }
    return true;
}

// The window manager's _NET_ACTIVE_WINDOW; 0 when none.
unsigned long activeWindow() {
    Display* d = display();
    if (!d) return 0;
    const Atom property = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long window = 0;
    if (XGetWindowProperty(d, DefaultRootWindow(d), property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count == 1)
        window = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return window;
}

}  // namespace

bool waitUntilActiveWindow(unsigned long window, int timeoutMs) {
    return pollFor([window] { return activeWindow() == window; }, timeoutMs);
}

unsigned long waitForOtherActiveWindow(const std::vector<unsigned long>& known, int timeoutMs) {
    unsigned long found = 0;
    // found stays 0 when no window outside known became active before the timeout.
    pollFor(
        [&] {
            const unsigned long active = activeWindow();
            if (active == 0 || std::find(known.begin(), known.end(), active) != known.end()) return false;
            found = active;
            return true;
        },
        timeoutMs);
    return found;
}

bool waitUntilGone(unsigned long window, int timeoutMs) {
    return pollFor(
        [window] {
            Display* d = display();
            // Without a display the window counts as gone.
            if (!d) return true;
            // A destroyed window's attributes are an X error: the default handler would end us.
            const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
            XWindowAttributes attributes;
            const Status ok = XGetWindowAttributes(d, window, &attributes);
            // XSync makes the server's reply, and any error, arrive while the ignoring handler is
            // installed, before the previous handler is restored.
            XSync(d, False);
            XSetErrorHandler(previous);
            // The window counts as gone when its attributes cannot be read or when it is no longer
            // viewable.
            return !ok || attributes.map_state != IsViewable;
        },
        timeoutMs);
}

unsigned long waitForWindow(const std::string& titlePattern, int timeoutMs) {
    for (int waited = 0;; waited += 100) {
        const std::string ids = output("xdotool search --onlyvisible --name '" + titlePattern + "' 2>/dev/null");
        // stoul reads the first id in the list.
        if (!ids.empty()) return std::stoul(ids);
        if (waited >= timeoutMs) return 0;
        wxMilliSleep(100);
        settle(1);
    }
}

void keyTo(unsigned long window, const std::string& name) {
    xdotool({"key", "--window", std::to_string(window), "--", name});
}

wxImage screenshotScreen(const wxRect& area, const std::string& name) {
    wxBitmap shot(std::max(1, area.width), std::max(1, area.height), 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(shot);
        // Copies the screen from the area's origin, so any other windows or decorations lying over
        // it are copied too.
        memory.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
    }
    const wxImage image = shot.ConvertToImage();
    image.SaveFile(wxString::FromUTF8(wxtest::screenshotDir() + "/" + name), wxBITMAP_TYPE_PNG);
    return image;
}

wxImage screenshotOnceDrawn(unsigned long window, const std::string& name, int timeoutMs) {
    // The area is read once, so a window moved afterwards is shot at its old place.
    const wxRect area = windowScreenRect(window);
    for (int waited = 0;; waited += 200) {
        const wxImage shot = screenshotScreen(area, name);
        // More than 8 distinct colours among the sampled pixels is taken to mean the window has
        // been drawn; at the timeout the last shot is returned either way.
        if (waited >= timeoutMs || wxtest::colourCount(shot, wxRect(0, 0, shot.GetWidth(), shot.GetHeight())) > 8)
            return shot;
        settle(1);
        wxMilliSleep(190);
    }
}

wxImage screenShot(const std::string& name) {
    // Pumps 10 rounds so that pending painting is done, then shoots the whole screen.
    settle(10);
    wxScreenDC screen;
    const wxSize size = screen.GetSize();
    return screenshotScreen(wxRect(0, 0, size.x, size.y), name);
}

pid_t startProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                   const std::string& stderrFile) {
    return spawn(args, environment, stderrFile);
}

int waitForProgram(pid_t pid, int timeoutMs) {
    int status = 0;
    // Polls every 50 ms without blocking; an interrupted waitpid is simply tried again in the next
    // round.
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0 && errno != EINTR) return -1;
        wxMilliSleep(50);
        settle(1);
    }
    // A program still running at the timeout is killed and reaped, and -1 is returned.
    kill(pid, SIGKILL);
    waitFor(pid);
    return -1;
}

wxRect screenRect(wxWindow* window) {
    // Gives the client area only; outerScreenRect is the whole window's rectangle as wx reports
    // it.
    return wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
}

wxRect outerScreenRect(wxWindow* window) { return window->GetScreenRect(); }

}  // namespace wmtest
