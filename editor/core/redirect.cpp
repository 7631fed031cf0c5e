/*
 * Starts the argv program as a child with standard error merged into its output and null input,
 * then polls that pipe without blocking. Each chunk read goes through SinkText to the sink or,
 * with no sink, is only watched for "Writing". Run works in one loop: read when poll reports data,
 * else check whether the child ended, then the cancel flag, then run the message pump and sleep
 * intervalMs_. The cancel and running flags are atomics, so a pump callback can call Cancel or
 * IsRunning while Run is under way.
 */
#include "core/redirect.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "platform/process.h"

namespace editor {

// A negative interval becomes 0, and the loop then does not sleep between turns.
CRedirect::CRedirect(std::vector<std::string> argv, std::string workingDir, RedirectSink* sink, int intervalMs)
    : argv_(std::move(argv)), workingDir_(std::move(workingDir)), sink_(sink), intervalMs_(intervalMs < 0 ? 0 : intervalMs) {}

std::string CRedirect::SinkText(std::string chunk) {
    for (char& c : chunk)
        if (c == '\b') c = ' ';
    // Everything from the prompt on is dropped, including text after it in the same chunk.
    const std::size_t cut = chunk.find(kPressAnyKey);
    if (cut != std::string::npos) chunk.erase(cut);
    std::string out;
    out.reserve(chunk.size() + chunk.size() / 8);
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        // A CR LF that the child wrote itself stays one line end.
        if (chunk[i] == '\n' && (i == 0 || chunk[i - 1] != '\r')) out += '\r';
        out += chunk[i];
    }
    // The marker is looked for after the conversion, and "Done." is added to the end of the same
    // chunk.
    if (out.find(kWarningMarker) != std::string::npos) out += "Done.\r\n\r\n";
    return out;
}

void CRedirect::append(const std::string& text) {
    if (!sink_) return;
    sink_->appendText(text);
    sink_->scrollToEnd();
}

void CRedirect::showError(const char* text, int error) {
    char buffer[256];
    const char* message = ::strerror_r(error, buffer, sizeof buffer);
    // A null or empty message text falls back to the fixed wording.
    if (message && *message) append(std::string(text) + ": " + message + "\r\n");
    else append(std::string(text) + ": No status because FormatMessage failed.\r\n");
}

void CRedirect::onChunk(std::string chunk) {
    if (!sink_) {
        // Without a window the text is only watched: "Writing" after the first character ends
        // the running state.
        const std::size_t at = chunk.find(kWritingMarker);
        // A marker at position 0 leaves the flag set, and a marker split across two chunks is not
        // found.
        if (at != std::string::npos && at > 0) running_ = false;
        return;
    }
    append(SinkText(std::move(chunk)));
}

void CRedirect::Run() {
    // Both flags are reset on each Run, so a Cancel left over from an earlier run does not end the
    // new child.
    running_ = true;
    cancel_ = false;
    platform::ChildProcess child;
    platform::ChildOptions options;
    options.stderrToOutput = true;
    options.nullInput = true;
    options.workingDir = workingDir_;
    int error = 0;
    // An empty argv or a failed start reports the error; an error of 0 is shown as ENOENT, and the
    // descriptor limits EMFILE and ENFILE are labelled as a pipe error.
    if (argv_.empty() || !child.start(argv_, options, &error)) {
        showError(error == EMFILE || error == ENFILE ? "Error creating pipe" : "Error creating process",
                  error ? error : ENOENT);
        running_ = false;
        return;
    }
    const int fd = child.outputFd();
    // One buffer is reused for every read, and only the n bytes actually read are passed on.
    std::string chunk(kReadUnits, '\0');
    bool atEnd = false;  // every writer closed the pipe
    for (;;) {
        bool data = false;
        if (!atEnd) {
            pollfd p{fd, POLLIN, 0};
            // A zero timeout keeps poll from blocking; the wait between turns is the sleep at the
            // end of the loop.
            const int r = ::poll(&p, 1, 0);
            if (r < 0 && errno != EINTR) {
                showError("PeekNamedPipe fialed", errno);
                break;
            }
            // POLLHUP counts as readable, so the read can see end of file (n == 0) and set atEnd.
            data = r > 0 && (p.revents & (POLLIN | POLLHUP));
        }
        if (data) {
            const ssize_t n = ::read(fd, chunk.data(), kReadUnits);
            // An interrupted read (EINTR) reads nothing and falls through to the child check.
            if (n < 0 && errno != EINTR) {
                showError("ReadFile failed", errno);
                break;
            }
            if (n > 0) {
                onChunk(chunk.substr(0, static_cast<std::size_t>(n)));
                // After data the loop continues without sleeping, so a busy child's output drains
                // at full speed while the pump keeps windows answering.
                if (pump_) pump_();
                continue;
            }
            // Once at end of file the pipe is no longer polled; the loop then only waits for the
            // child's end or a cancel.
            if (n == 0) atEnd = true;
        }
        if (child.tryWait()) {
            // What the child wrote between the look at the pipe and its end is still shown.
            for (;;) {
                pollfd p{fd, POLLIN, 0};
                // This final drain stops at end of file, when nothing is readable, or on a failed
                // read, and does not run the pump.
                if (atEnd || ::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP))) break;
                const ssize_t n = ::read(fd, chunk.data(), kReadUnits);
                if (n <= 0) break;
                onChunk(chunk.substr(0, static_cast<std::size_t>(n)));
            }
            append("\r\nProcess terminated successfully.\r\n");
            break;
        }
        if (cancel_) {
            // Waiting after the kill collects the ended child before Run returns.
            child.kill();
            child.wait();
            append("\r\nCancelled.\r\n\r\nProcess terminated successfully.\r\n");
            break;
        }
        if (pump_) pump_();
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs_));
    }
    // Every path after the start clears the flag here, so a watcher of IsRunning also sees
    // failures and cancels end.
    running_ = false;
}

}  // namespace editor
