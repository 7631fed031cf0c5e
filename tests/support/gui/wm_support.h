// Driving the program from outside, as a user at the screen does: a window manager (openbox)
// on the display for the length of a test, and the real pointer and keyboard moved through
// xdotool (XTEST), with the program's events pumped after each step so that it has seen the
// step before the next one comes.
#pragma once

#include <string>
#include <vector>
#include <sys/types.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/window.h>

namespace wmtest {

// True when openbox and xdotool are installed.
bool toolsPresent();

// openbox on $DISPLAY: started by start(), which returns once it manages the screen, and
// stopped by stop() or the destructor, which return once it has let the screen go.
class WindowManager {
public:
    WindowManager() = default;
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    ~WindowManager() { stop(); }

    bool start();
    void stop();
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// True while some window manager owns the screen's manager selection.
bool managerPresent();

// Runs pending events for a while after a step (rounds of 10 ms).
void settle(int rounds = 10);

// The pointer: moved to a screen point, or to a point of a window's client area.
void moveTo(const wxPoint& screen);
void moveTo(wxWindow* window, const wxPoint& client);
// Button 1 (left) pressed and released count times where the pointer is.
void click(int count = 1, int button = 1);
void clickAt(wxWindow* window, const wxPoint& client, int count = 1);
void clickCentre(wxWindow* window, int count = 1);
// Button 1 pressed at one point of a window's client area, moved to another while held (in a
// few steps, as a hand does) and released there.
void drag(wxWindow* window, const wxPoint& from, const wxPoint& to);
// The wheel turned where the pointer is: notches > 0 towards the user (down), < 0 away (up).
// settleEach false: the notches go out in one burst and the events are let through after it.
void scroll(int notches, bool settleEach = true);
// Text typed as keystrokes to the window that has the keyboard focus.
void type(const std::string& text);
// A key or chord by its X name ("Return", "Tab", "space", "Escape", "ctrl+o").
void key(const std::string& name);

// Another program's top-level window, found by its class (the WM_CLASS name) once it is shown;
// 0 when none is shown within timeoutMs.
unsigned long waitForWindowOfClass(const std::string& wmClass, int timeoutMs);
// A window of any program whose title matches the regular expression, once shown: its X id,
// or 0 when none came within the time.
unsigned long waitForWindow(const std::string& titlePattern, int timeoutMs);
// The process that shows the window (its _NET_WM_PID); -1 when the window does not say.
pid_t windowPid(unsigned long window);
// The window's area on the screen (its decorations are outside it).
wxRect windowScreenRect(unsigned long window);
// The windows' areas once none of them has changed for stableMs: a window manager on a busy
// machine may still be placing or resizing them when they first show. After timeoutMs, the
// last seen.
std::vector<wxRect> stableScreenRects(const std::vector<unsigned long>& windows, int stableMs = 2000,
                                      int timeoutMs = 60000);
// Gives the window the focus as the window manager would on a click, and waits until it has it.
void activate(unsigned long window);
// The window the window manager makes active next, other than those given (a program's new
// dialog, once it has the focus; pop-ups such as an entry's completion list never are); 0 when
// none is within timeoutMs.
unsigned long waitForOtherActiveWindow(const std::vector<unsigned long>& known, int timeoutMs);
// Waits until the window manager names the window as the active one; false after timeoutMs.
bool waitUntilActiveWindow(unsigned long window, int timeoutMs);
// Waits until the window is no longer shown (unmapped or destroyed); false after timeoutMs.
bool waitUntilGone(unsigned long window, int timeoutMs);
// Keys sent to one X window (xdotool key --window), for windows of other programs.
void keyTo(unsigned long window, const std::string& name);
// The screen's pixels in area, whichever program's windows show there, saved as
// screenshots/<name>.
wxImage screenshotScreen(const wxRect& area, const std::string& name);
// The window's area once it shows more than a plain background (another program draws in its
// own time; until then the screen may hold what was there before), saved as
// screenshots/<name>. After timeoutMs, what it shows then.
wxImage screenshotOnceDrawn(unsigned long window, const std::string& name, int timeoutMs = 10000);
// The whole screen, saved as screenshots/<name>; for windows of other programs.
wxImage screenShot(const std::string& name);

// A program of the build started on the display: its standard error goes to a file, the
// given variables ("NAME=value") replace those of the environment. -1 when it cannot start.
pid_t startProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                   const std::string& stderrFile);
// Waits up to timeoutMs for the program to end: its exit status, or -1 when it was killed
// (it is then ended with SIGKILL).
int waitForProgram(pid_t pid, int timeoutMs);

// A window's client area on the screen, as the X server places it.
wxRect screenRect(wxWindow* window);
// The whole window, frame included (the window manager's decorations are outside it).
wxRect outerScreenRect(wxWindow* window);

}  // namespace wmtest
