// A peer for the remote object source on 127.0.0.1: it accepts one connection on an ephemeral
// port, reads fixed-size requests and answers each with the bytes a handler chooses. It runs on
// its own thread until destroyed; every read has a time-out and the number of requests it
// answers is bounded, so a test that goes wrong ends instead of hanging.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testremote {

struct Request {
    uint32_t command = 0;     // decoded from network byte order
    int32_t number = 0;       // host byte order, as sent
    int32_t generation = 0;
    bool otherBytesZero = false;  // every byte outside the three fields is 0
};

struct Reply {
    std::string bytes;
    bool closeAfter = false;  // close the connection once the bytes are sent
};

using Handler = std::function<Reply(const Request&)>;

class LoopbackRemotePeer {
public:
    explicit LoopbackRemotePeer(Handler handler);
    ~LoopbackRemotePeer();
    LoopbackRemotePeer(const LoopbackRemotePeer&) = delete;
    LoopbackRemotePeer& operator=(const LoopbackRemotePeer&) = delete;

    bool ok() const { return serverFd_ >= 0 && clientFd_ >= 0; }
    // The connected client end; the caller owns it from then on (-1 after the first call).
    int takeClientSocket();
    std::vector<Request> requests() const;

    static constexpr int kRequestSize = 144;
    static constexpr std::size_t kMaxRequests = 1000;
    static constexpr int kReadTimeoutMs = 5000;

private:
    void run();

    Handler handler_;
    int serverFd_ = -1;  // the accepted end the peer serves
    int clientFd_ = -1;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::thread thread_;
};

// Reply building: 4-byte words in this machine's byte order, as the peer's own.
std::string word(int32_t value);
// A get-object reply header (length, offset, number, unused word) followed by data.
std::string objectReply(int32_t length, int32_t offset, int32_t number, const std::string& data);
// The zlib stream of data.
std::string zlibCompress(const std::string& data);
// A get-page-tree reply: count, compressed size, uncompressed size, compressed bytes.
std::string pageTreeReply(int32_t count, const std::string& plainRecords);

}  // namespace testremote
