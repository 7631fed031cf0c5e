// Scripted stand-ins for the windows the editor's logic talks to: the prompts, the frame's
// window side and its dialogs, and a whole main window (application, document, frame and view)
// over the recording control.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/document.h"
#include "core/launchers.h"
#include "core/main_frame.h"
#include "core/view.h"
#include "paths.h"
#include "platform/registry.h"
#include "viewer/recording_control.h"

namespace editortest {

using editor::Prompts;

// Each prompt is appended to log in call order, and every dialog also records its spec in dialogs,
// so tests can check both what was asked and with which filter.
struct ScriptedPrompts : Prompts {
    std::vector<std::string> log;
    // The answer queue is shared by askYesNoCancel and askYesNo, so answers are used in call
    // order: {Cancel, No} gives Cancel to the first prompt and No to the second.
    std::deque<Answer> answers;
    std::deque<std::string> savePaths;  // "" cancels the dialog
    std::deque<std::string> openPaths;  // "" cancels the dialog
    std::vector<editor::FileDialogSpec> dialogs;

    void message(const std::string& text) override { log.push_back("message: " + text); }
    Answer askYesNoCancel(const std::string& text) override {
        log.push_back("ask: " + text);
        // With no scripted answer left, Cancel comes back, so a prompt the test did not expect
        // stops the action that asked.
        Answer a = answers.empty() ? Answer::Cancel : answers.front();
        if (!answers.empty()) answers.pop_front();
        return a;
    }
    // Yes unless the next scripted answer says otherwise.
    bool askYesNo(const std::string& text) override {
        log.push_back("ask: " + text);
        const Answer a = answers.empty() ? Answer::Yes : answers.front();
        if (!answers.empty()) answers.pop_front();
        return a == Answer::Yes;
    }
    // Takes one entry from the queue: an empty queue or a "" entry returns false and leaves *path
    // unchanged. For example, savePaths {""} pops the "" and returns false, leaving the queue
    // empty.
    static bool next(std::deque<std::string>& queue, std::string* path) {
        if (queue.empty()) return false;
        const std::string front = queue.front();
        queue.pop_front();
        if (front.empty()) return false;
        *path = front;
        return true;
    }
    bool chooseOpenPath(const editor::FileDialogSpec& spec, std::string* path) override {
        log.push_back("open dialog");
        dialogs.push_back(spec);
        return next(openPaths, path);
    }
    // Takes one path per call from the same openPaths queue as chooseOpenPath, so the
    // multiple-file dialog always yields a single path.
    bool chooseOpenPaths(const editor::FileDialogSpec& spec, std::vector<std::string>* paths) override {
        log.push_back("open dialog (multiple)");
        dialogs.push_back(spec);
        std::string path;
        if (!next(openPaths, &path)) return false;
        paths->assign({path});
        return true;
    }
    bool chooseSavePath(const editor::FileDialogSpec& spec, std::string* path) override {
        log.push_back("save dialog");
        dialogs.push_back(spec);
        return next(savePaths, path);
    }
};

// The page and zoom boxes keep only the last text set; timers, theme and close are logged as
// "timer id ms", "kill id", "theme n" and "close". Toolbars start out shown.
struct FakeShell : editor::FrameShell {
    std::vector<std::string> log;
    std::string pageText, zoomText;
    bool toolbars = true;
    void setPageBoxText(const std::string& text) override { pageText = text; }
    void setZoomBoxText(const std::string& text) override { zoomText = text; }
    void startTimer(int id, int ms) override { log.push_back("timer " + std::to_string(id) + " " + std::to_string(ms)); }
    void killTimer(int id) override { log.push_back("kill " + std::to_string(id)); }
    void applyTheme(int kitTheme) override { log.push_back("theme " + std::to_string(kitTheme)); }
    bool toolbarsShown() override { return toolbars; }
    void showToolbars(bool show) override { toolbars = show; }
    void closeWindow() override { log.push_back("close"); }
};

// merge returns mergeResult, false unless a test sets it, which the merge command treats as not
// ended with OK.
struct FakeDialogs : editor::FrameDialogs {
    std::vector<std::string> log;
    bool mergeResult = false;
    void notice() override { log.push_back("notice"); }
    void start() override { log.push_back("start"); }
    bool merge() override {
        log.push_back("merge");
        return mergeResult;
    }
    void about(const std::string& control, const std::string& library) override {
        log.push_back("about " + control + " " + library);
    }
};

// Records each target and returns an empty string; the LateFailure argument is ignored.
struct RecordingOpener : editor::ShellOpener {
    std::vector<std::string> targets;
    std::string open(const std::string& target, LateFailure) override {
        targets.push_back(target);
        return std::string();
    }
};

// The main window's logic put together as the shell puts it together, over the recording
// control, with a registry in a temporary folder.
struct Window {
    // Members are built in declaration order, so dir must precede registry, whose two files are
    // placed in it.
    std::string dir = testpaths::tempDir();
    platform::Registry registry{platform::RegistryFiles{dir + "/HKLM.reg", dir + "/HKCU.reg"}};
    ScriptedPrompts prompts;
    FakeShell shell;
    FakeDialogs dialogs;
    RecordingOpener opener;
    viewer::RecordingControl control;
    // The wrapper starts on this control; a test can attach another, such as one whose saves
    // succeed.
    editor::COstrel wrapper{&control};
    editor::WendmereApp app{registry, prompts};
    editor::CWendmereDoc doc{prompts};
    editor::CMainFrame frame{app, registry, shell, dialogs};
    editor::CWendmereView view{app, frame, doc, wrapper, prompts, registry};

    // The frame is attached to the document and view, the app gets the frame and opener, and the
    // control's events go to the view.
    Window() {
        frame.attach(&doc, &view);
        app.setMainFrame(&frame);
        app.setShellOpener(&opener);
        control.setEventSink(&view);
    }
};

}  // namespace editortest
