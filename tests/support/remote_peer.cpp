/*
 * Builds a connected loopback TCP pair in the constructor: it listens on an ephemeral port,
 * connects its own client socket and accepts it. The accepted end is kept for the serving thread,
 * and the client end is kept for the test to take. run reads 144-byte requests, records each under
 * the mutex and sends back the bytes the handler returns. The destructor shuts the served socket
 * down to wake the thread, then joins it. The free functions at the end build replies from 4-byte
 * words in host order.
 */
#include "remote_peer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace testremote {

namespace {

// Reads exactly n bytes; false on time-out, close or error.
bool readExactly(int fd, unsigned char* out, int n) {
    int got = 0;
    while (got < n) {
        pollfd p{fd, POLLIN, 0};
        // The time-out applies to each wait for more bytes, so a request that arrives in slow
        // pieces can take longer than kReadTimeoutMs in total.
        int r = ::poll(&p, 1, LoopbackRemotePeer::kReadTimeoutMs);
        // A wait or read interrupted by a signal is retried rather than treated as a failure.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        ssize_t k = ::recv(fd, out + got, static_cast<size_t>(n - got), 0);
        if (k < 0 && errno == EINTR) continue;
        // A zero-byte recv means the other end closed.
        if (k <= 0) return false;
        got += static_cast<int>(k);
    }
    return true;
}

void sendAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the test process. A failed send simply stops.
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

LoopbackRemotePeer::LoopbackRemotePeer(Handler handler) : handler_(std::move(handler)) {
    int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;  // an ephemeral port
    socklen_t len = sizeof addr;
    // getsockname reads back the port the kernel picked, which the connect below needs.
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd, 1) != 0 ||
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listenFd);
        return;
    }
    int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // With a listen backlog the connect completes before accept, so one thread can make both ends.
    // poll bounds the wait for the pending connection.
    if (client >= 0 && ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        pollfd p{listenFd, POLLIN, 0};
        if (::poll(&p, 1, kReadTimeoutMs) == 1) serverFd_ = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    ::close(listenFd);
    // Without an accepted end no thread starts and ok() is false.
    if (serverFd_ < 0) {
        if (client >= 0) ::close(client);
        return;
    }
    clientFd_ = client;
    thread_ = std::thread([this] { run(); });
}

LoopbackRemotePeer::~LoopbackRemotePeer() {
    // Wakes the thread from its wait for the next request.
    if (serverFd_ >= 0) ::shutdown(serverFd_, SHUT_RDWR);
    // The thread is joined before the descriptors are closed, so it never uses a closed one.
    if (thread_.joinable()) thread_.join();
    if (serverFd_ >= 0) ::close(serverFd_);
    if (clientFd_ >= 0) ::close(clientFd_);
}

int LoopbackRemotePeer::takeClientSocket() {
    int fd = clientFd_;
    clientFd_ = -1;
    return fd;
}

std::vector<Request> LoopbackRemotePeer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void LoopbackRemotePeer::run() {
    // The loop also ends on a time-out, a close, or the shutdown from the destructor.
    for (std::size_t served = 0; served < kMaxRequests; ++served) {
        unsigned char raw[kRequestSize];
        if (!readExactly(serverFd_, raw, kRequestSize)) return;
        Request req;
        uint32_t cmd;
        std::memcpy(&cmd, raw, 4);
        req.command = ntohl(cmd);
        // Bytes 8 to 15 are copied unchanged, so number and generation keep the sender's byte
        // order, while the command in bytes 0 to 3 is converted.
        std::memcpy(&req.number, raw + 8, 4);
        std::memcpy(&req.generation, raw + 12, 4);
        req.otherBytesZero = true;
        // Bytes 4 to 7 and 16 to 143 must all be zero for otherBytesZero to stay true.
        for (int i = 4; i < kRequestSize; ++i)
            if ((i < 8 || i >= 16) && raw[i] != 0) req.otherBytesZero = false;
        {
            // Locked because requests() reads the list from the test's thread.
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(req);
        }
        // The handler runs on the peer thread, after the request is recorded and outside the lock.
        Reply reply = handler_(req);
        sendAll(serverFd_, reply.bytes);
        if (reply.closeAfter) {
            ::shutdown(serverFd_, SHUT_RDWR);
            return;
        }
    }
}

// The value's bytes are copied in host order, so on a little-endian machine 1 becomes 01 00 00 00.
std::string word(int32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

std::string objectReply(int32_t length, int32_t offset, int32_t number, const std::string& data) {
    return word(length) + word(offset) + word(number) + word(0) + data;
}

std::string zlibCompress(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    // On failure the result is empty, so pageTreeReply would announce a compressed size of 0.
    if (compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
                 static_cast<uLong>(data.size())) != Z_OK)
        return std::string();
    out.resize(size);
    return out;
}

std::string pageTreeReply(int32_t count, const std::string& plainRecords) {
    std::string z = zlibCompress(plainRecords);
    // For example, records of 10 bytes that compress to 18 give the words count, 18 and 10, then
    // the 18 compressed bytes.
    return word(count) + word(static_cast<int32_t>(z.size())) + word(static_cast<int32_t>(plainRecords.size())) + z;
}

}  // namespace testremote
