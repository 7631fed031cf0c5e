// Runs a console program as a hidden child whose standard output and error go into one pipe,
// and streams what it writes into a text sink (an edit control in a window) while the caller's
// window messages keep running. The program is given as an argv vector, never as a command
// line that a shell would split.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace editor {

// Where the child's text goes: appended at the end, then scrolled to the last line.
class RedirectSink {
public:
    virtual ~RedirectSink() = default;
    virtual void appendText(const std::string& text) = 0;
    virtual void scrollToEnd() {}
};

class CRedirect {
public:
    static constexpr std::size_t kReadUnits = 8191;
    static constexpr const char* kPressAnyKey = "Press any key to continue . . .";
    static constexpr const char* kWarningMarker = "WARNING: could not properly";
    static constexpr const char* kWritingMarker = "Writing";

    // sink may be null: the redirector then only watches the text for "Writing".
    CRedirect(std::vector<std::string> argv, std::string workingDir, RedirectSink* sink, int intervalMs = 100);

    // Runs pending window messages between reads (nothing by default).
    void setMessagePump(std::function<void()> pump) { pump_ = std::move(pump); }

    // Starts the child and streams its text until it ends or is cancelled.
    void Run();
    // From a window message while Run goes on: the child is ended at the next turn.
    void Cancel() { cancel_ = true; }
    // Set while Run goes on; without a sink it is cleared once the text says "Writing".
    bool IsRunning() const { return running_; }

    // One chunk as the sink gets it: backspaces become spaces, the text ends before "Press any
    // key to continue . . .", line feeds become CR LF, and "Done." follows the warning text.
    static std::string SinkText(std::string chunk);

private:
    void append(const std::string& text);
    void showError(const char* text, int error);
    void onChunk(std::string chunk);

    std::vector<std::string> argv_;
    std::string workingDir_;
    RedirectSink* sink_;
    int intervalMs_;
    std::function<void()> pump_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> running_{false};
};

}  // namespace editor
