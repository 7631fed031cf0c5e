// A small HTTP/1.1 server on 127.0.0.1 for download tests: it serves the files of a folder,
// answers configured paths with set statuses, redirects or cut-off bodies, and records the
// request target of every request exactly as it arrived (still percent-encoded).
// It runs on its own thread until destroyed; every connection has read and write time-outs and
// the number of requests served is bounded.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testhttp {

struct Route {
    int status = 200;
    std::string body;
    std::string location;  // sent as a Location header when not empty
    // When set, the Content-Length announced; a value above body.size() makes a cut-off body.
    std::size_t announcedLength = static_cast<std::size_t>(-1);
};

class LoopbackHttpServer {
public:
    // folder: files below it are served for GET requests ("" serves nothing but routes).
    explicit LoopbackHttpServer(std::string folder = "");
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool ok() const { return listenFd_ >= 0; }
    int port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by path.
    std::string url(const std::string& path) const;

    // Answers requests whose target equals rawTarget (as sent, percent-encoded).
    void setRoute(const std::string& rawTarget, Route route);
    std::vector<std::string> requestTargets() const;

    static constexpr std::size_t kMaxRequests = 1000;

private:
    void run();
    void serve(int fd);

    std::string folder_;
    int listenFd_ = -1;
    int wakeRead_ = -1, wakeWrite_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::vector<std::string> targets_;
    std::thread thread_;
};

}  // namespace testhttp
