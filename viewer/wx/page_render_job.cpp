/*
 * Runs the render program for one page on the job's own thread and reads its picture back. The
 * constructor starts run(), which builds the arguments, starts the child under the mutex that
 * cancel() also takes, writes the password to the child's input and closes it. readPicture() then
 * collects a binary PPM header and its RGB samples from the child's output until end of file or
 * the deadline. The exit code and what was read decide result_, and finished_ is set last.
 */
#include "viewer/wx/page_render_job.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace viewer {

namespace {

// The render program's picture is at most this many pixels a side (it lowers the resolution
// of larger ones), plus one for rounding.
constexpr int kMaxSide = 4097;
// The header is looked for only within this many bytes; a longer one counts as no picture.
constexpr std::size_t kMaxHeader = 64;

// The render program's exit codes.
enum ProgramExit { kCannotOpen = 2, kCannotDraw = 3, kNoMemory = 4, kNoSuchPage = 6 };

std::string zoomText(double zoom) {
    // Shortest round-trip form, the same under every locale.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, zoom);
    return std::string(buf, r.ptr);
}

// "P6", whitespace, width, whitespace, height, whitespace, "255", one whitespace character.
// Returns the header's length, 0 while it is incomplete, -1 when it is not such a header.
int parseHeader(const std::vector<unsigned char>& in, int* width, int* height) {
    // pos is shared by the number lambda and the checks after it, and it ends on the whitespace
    // after the max value. For "P6 10 20 255\n" pos ends at 12, so 13 is returned.
    std::size_t pos = 0;
    auto space = [](unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    auto number = [&](int* out) -> int {
        while (pos < in.size() && space(in[pos])) ++pos;
        const std::size_t start = pos;
        long long value = 0;
        while (pos < in.size() && in[pos] >= '0' && in[pos] <= '9') {
            value = value * 10 + (in[pos] - '0');
            // A run of digits past 1000000 is refused at once, which keeps value from overflowing.
            if (value > 1000000) return -1;
            ++pos;
        }
        // Running out of bytes inside or just after a number means more may still come: 0, not -1.
        if (pos == in.size()) return 0;
        if (pos == start || !space(in[pos])) return -1;
        *out = static_cast<int>(value);
        return 1;
    };
    if (in.size() < 2) return 0;
    if (in[0] != 'P' || in[1] != '6') return -1;
    pos = 2;
    if (pos == in.size()) return 0;
    if (!space(in[pos])) return -1;
    int maxValue = 0;
    for (int* out : {width, height, &maxValue}) {
        const int r = number(out);
        if (r <= 0) return r;
    }
    // Only 8-bit samples and sides from 1 to kMaxSide are taken, which bounds the width * height *
    // 3 buffer the caller allocates.
    if (maxValue != 255 || *width < 1 || *height < 1 || *width > kMaxSide || *height > kMaxSide) return -1;
    return static_cast<int>(pos + 1);
}

// When the program did not exit, code is compared with 128 plus a signal number. Exit codes with
// no meaning of their own read as a general failure.
std::string describeEnd(int code, bool exited) {
    if (exited) {
        switch (code) {
        case kCannotOpen: return "the file cannot be opened";
        case kCannotDraw: return "the page cannot be drawn";
        case kNoMemory: return "it needs too much memory";
        case kNoSuchPage: return "the drawing library does not take this page's object for one of the file's pages";
        default: return "the page drawer failed on it";
        }
    }
    // CPU time runs out with SIGXCPU; SIGKILL follows when that is caught.
    if (code == 128 + SIGXCPU || code == 128 + SIGKILL) return "it takes too long to draw";
    return "the page drawer failed on it";
}

}  // namespace

// The thread starts only after request_ has been moved in. The destructor's cancel and join are
// what end it.
PageRenderJob::PageRenderJob(RenderRequest request) : request_(std::move(request)) {
    thread_ = std::thread([this] { run(); });
}

PageRenderJob::~PageRenderJob() {
    cancel();
    if (thread_.joinable()) thread_.join();
}

// cancelled_ is set before the lock is taken. A run() that has not started the program yet sees it
// under the lock and never starts one. Once the program has started, the kill reaches it.
void PageRenderJob::cancel() {
    cancelled_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    child_.kill();
}

void PageRenderJob::run() {
    const std::vector<std::string> argv = {request_.program,
                                           request_.file,
                                           std::to_string(request_.pageNum),
                                           std::to_string(request_.pageGen),
                                           zoomText(request_.zoom),
                                           std::to_string(request_.rotation)};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (cancelled_) {
            result_.reason = "cancelled";
            finished_ = true;
            return;
        }
        int error = 0;
        if (!child_.start(argv, request_.limits, false, &error)) {
            result_.reason = "the page drawer cannot be started (" + std::string(std::strerror(error)) + ")";
            finished_ = true;
            return;
        }
        childPid_ = child_.pid();
    }
    // The password goes in and the input is closed before any output is read, so the program is
    // never left waiting for input while the job waits for its picture.
    child_.writeInput(request_.password);
    child_.closeInput();
    const bool complete = readPicture(child_.outputFd());
    bool exited = false;
    const int code = child_.wait(&exited);
    childPid_ = -1;
    // A cancel wins over whatever was read, because the kill may have cut the picture short.
    if (cancelled_) {
        result_.reason = "cancelled";
        result_.rgb.clear();
    } else if (complete && exited && code == 0) {
        result_.drawn = true;
    } else {
        result_.rgb.clear();
        // Only exit code 6 sets notListed. A reason that readPicture already set (too long, no
        // picture) is kept in place of the exit code's.
        result_.notListed = exited && code == kNoSuchPage;
        if (result_.reason.empty()) result_.reason = describeEnd(code, exited);
    }
    finished_ = true;
}

bool PageRenderJob::readPicture(int fd) {
    // One wall-clock deadline covers the whole read. Each poll waits at most a second, so the
    // deadline is checked at least once a second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(request_.timeoutMs);
    std::vector<unsigned char> header;
    std::size_t filled = 0;
    bool haveHeader = false;
    unsigned char buf[65536];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result_.reason = "it takes too long to draw";
            child_.kill();
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // End of file, or a read error, counts as complete only when a header arrived and all
        // width * height * 3 sample bytes were filled.
        if (n <= 0) return haveHeader && filled == result_.rgb.size();
        std::size_t used = 0;
        if (!haveHeader) {
            const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), kMaxHeader - header.size());
            header.insert(header.end(), buf, buf + take);
            const int length = parseHeader(header, &result_.width, &result_.height);
            // A header still incomplete after kMaxHeader bytes is refused rather than read on.
            if (length < 0 || (length == 0 && header.size() >= kMaxHeader)) {
                result_.reason = "the page drawer gave no picture";
                child_.kill();
                return false;
            }
            if (length == 0) continue;
            // Bytes of the header read beyond its end belong to the samples.
            used = take - (header.size() - static_cast<std::size_t>(length));
            result_.rgb.resize(static_cast<std::size_t>(result_.width) * result_.height * 3);
            haveHeader = true;
        }
        const std::size_t more = static_cast<std::size_t>(n) - used;
        // More bytes than the header announced mean the output is not the picture that was asked
        // for.
        if (filled + more > result_.rgb.size()) {
            result_.reason = "the page drawer gave no picture";
            child_.kill();
            return false;
        }
        std::memcpy(result_.rgb.data() + filled, buf + used, more);
        filled += more;
    }
}

}  // namespace viewer
