/*
 * Serves HTTP/1.1 on a loopback port from one background thread. The constructor binds and
 * listens, then starts run(), which polls the listening socket and a wake pipe, accepts one
 * connection at a time and hands it to serve(). serve() reads the request head and records its
 * target under the mutex. It answers from a route when the raw target matches one, otherwise from
 * a regular file below the folder, otherwise with 404. The destructor sets the stop flag and
 * writes to the pipe so that poll returns at once, then joins the thread before closing the
 * descriptors.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testhttp {

namespace {

// Request heads larger than this are dropped without an answer; the size is checked before each
// read, so a head may grow to one buffer past it.
constexpr std::size_t kMaxHeader = 16 * 1024;
// Set as SO_RCVTIMEO and SO_SNDTIMEO on each accepted connection, so a silent or stalled client
// holds the single serving thread at most this long per call.
constexpr int kIoTimeoutSeconds = 5;

const char* reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    // Statuses not listed still get a well-formed status line, with this phrase.
    default: return "Status";
    }
}

void sendAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE in the test process; the
        // send then just fails.
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A failed or zero-byte send gives up silently, and the rest of the data is dropped.
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// -1 for a non-hex character, so the decoder leaves a malformed escape as literal text.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The request target as a path below the folder; false for anything that could leave it.
bool targetToRelativePath(const std::string& target, std::string* out) {
    // The query is cut off before decoding, so "/a.txt?x=1" maps to "/a.txt". An escape is decoded
    // only when two hex digits follow: "%41" becomes "A", while "%4" at the end or "%zz" stay as
    // written.
    std::string path = target.substr(0, target.find('?'));
    std::string decoded;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size() && hexValue(path[i + 1]) >= 0 && hexValue(path[i + 2]) >= 0) {
            decoded.push_back(static_cast<char>(hexValue(path[i + 1]) * 16 + hexValue(path[i + 2])));
            i += 2;
        } else {
            decoded.push_back(path[i]);
        }
    }
    // Checked after decoding so that encoded forms count too: "%00" becomes a NUL, which would cut
    // the C path short.
    if (decoded.empty() || decoded[0] != '/' || decoded.find('\0') != std::string::npos) return false;
    std::stringstream parts(decoded);
    std::string part;
    // Whole segments are compared, so "/a..b" passes while "/a/../b" and "/a/%2e%2e/b" fail.
    while (std::getline(parts, part, '/'))
        if (part == "..") return false;
    *out = decoded;
    return true;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(std::string folder) : folder_(std::move(folder)) {
    int fds[2];
    // On any failure listenFd_ stays -1, so ok() reports it and no thread is started.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;  // an ephemeral port
    socklen_t len = sizeof addr;
    // getsockname reads back the port the kernel chose for port 0.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return;
    }
    listenFd_ = fd;
    port_ = ntohs(addr.sin_port);
    // Started last, once every field that run() reads is set.
    thread_ = std::thread([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // Set before the wake byte, so run() finds the flag when poll wakes it.
    stopping_ = true;
    if (wakeWrite_ >= 0) {
        const char c = 'x';
        [[maybe_unused]] ssize_t n = ::write(wakeWrite_, &c, 1);
    }
    // Joined before closing, so the thread never polls or accepts on a closed descriptor.
    if (thread_.joinable()) thread_.join();
    for (int fd : {listenFd_, wakeRead_, wakeWrite_})
        if (fd >= 0) ::close(fd);
}

std::string LoopbackHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackHttpServer::setRoute(const std::string& rawTarget, Route route) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[rawTarget] = std::move(route);
}

std::vector<std::string> LoopbackHttpServer::requestTargets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_;
}

void LoopbackHttpServer::run() {
    std::size_t served = 0;
    // After kMaxRequests connections the loop ends, and later clients are never accepted.
    while (!stopping_ && served < kMaxRequests) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        const int r = ::poll(p, 2, 1000);
        if (r < 0 && errno != EINTR) return;
        // The wake byte is never read, so the pipe stays readable; the loop exits because
        // stopping_ is set along with it.
        if (r <= 0 || (p[1].revents & POLLIN)) continue;
        // Connections are served one at a time on this thread, so a slow client delays the next
        // one until its time-outs fire.
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        timeval tv{kIoTimeoutSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        serve(fd);
        ::close(fd);
        ++served;
    }
}

void LoopbackHttpServer::serve(int fd) {
    std::string request;
    char buf[4096];
    // Only the head is read; any request body is ignored.
    while (request.find("\r\n\r\n") == std::string::npos) {
        if (request.size() > kMaxHeader) return;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        request.append(buf, static_cast<std::size_t>(n));
    }
    const std::size_t lineEnd = request.find("\r\n");
    const std::string line = request.substr(0, lineEnd);
    const std::size_t sp1 = line.find(' ');
    // For "GET /a%20b HTTP/1.1", sp1 is 3 and sp2 is 10, which gives the target "/a%20b", still
    // percent-encoded.
    const std::size_t sp2 = line.find(' ', sp1 == std::string::npos ? 0 : sp1 + 1);
    // A request line without two spaces gets no answer, only a closed connection.
    if (sp1 == std::string::npos || sp2 == std::string::npos) return;
    const std::string method = line.substr(0, sp1);
    const std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);

    Route route;
    bool routed = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Every parsed target is recorded, whether routed, served from a file or answered with
        // 404.
        targets_.push_back(target);
        auto it = routes_.find(target);
        if (it != routes_.end()) {
            route = it->second;
            routed = true;
        }
    }
    // Routes take precedence over files; a route applies to any method, files only to GET.
    if (!routed) {
        std::string relative;
        struct stat st;
        if (method == "GET" && !folder_.empty() && targetToRelativePath(target, &relative) &&
            ::stat((folder_ + relative).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            std::ifstream in(folder_ + relative, std::ios::binary);
            std::ostringstream body;
            body << in.rdbuf();
            route.body = body.str();
        } else {
            route.status = 404;
            route.body = "not found\n";
        }
    }
    // All bits set means the real body size. Announcing more than is sent, for example 100 for a
    // 10-byte body, leaves the client with a body cut off by the connection closing.
    const std::size_t announced =
        route.announcedLength == static_cast<std::size_t>(-1) ? route.body.size() : route.announcedLength;
    std::string head = "HTTP/1.1 " + std::to_string(route.status) + " " + reason(route.status) + "\r\n";
    head += "Content-Length: " + std::to_string(announced) + "\r\n";
    head += "Connection: close\r\n";
    if (!route.location.empty()) head += "Location: " + route.location + "\r\n";
    head += "\r\n";
    sendAll(fd, head);
    // HEAD gets the same headers, Content-Length included, without the body.
    if (method != "HEAD") sendAll(fd, route.body);
}

}  // namespace testhttp
