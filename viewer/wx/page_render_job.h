// One page drawn by the render program (folivant-render) on a thread of its own: the program
// runs under CPU-time and memory limits, gets the password on its standard input and hands back
// the picture on a pipe. The job never touches wx; the panel polls finished() on its own thread
// and then takes the result. Cancelling kills the program at once.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace viewer {

struct RenderRequest {
    std::string program;   // the render program's path
    std::string file;
    std::string password;  // "" when the file needs none
    // The page's object, as the page tree lists it.
    int pageNum = 0;
    int pageGen = 0;
    double zoom = 1;       // 1 = one pixel per point
    int rotation = 0;      // 0, 90, 180 or 270, added to the page's own
    platform::ResourceLimits limits;
    int timeoutMs = 60000;  // wall-clock bound for a program that waits instead of working
};

struct RenderResult {
    bool drawn = false;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // width * height * 3 when drawn
    std::string reason;              // why the page was given up, when not drawn
    // The drawer's reading of the file lists no page that is the object it was told.
    bool notListed = false;
};

class PageRenderJob {
public:
    explicit PageRenderJob(RenderRequest request);
    // Cancels and waits for the thread, which ends as soon as its program is killed.
    ~PageRenderJob();
    PageRenderJob(const PageRenderJob&) = delete;
    PageRenderJob& operator=(const PageRenderJob&) = delete;

    const RenderRequest& request() const { return request_; }
    bool finished() const { return finished_; }
    // Only after finished().
    const RenderResult& result() const { return result_; }
    // Kills the program; the job then finishes with "cancelled".
    void cancel();
    // The running program's process id, -1 when none runs.
    pid_t childPid() const { return childPid_; }

private:
    void run();
    bool readPicture(int fd);

    RenderRequest request_;
    RenderResult result_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<pid_t> childPid_{-1};
    std::mutex mutex_;  // start and kill of the program
    platform::ChildProcess child_;
    std::thread thread_;
};

}  // namespace viewer
