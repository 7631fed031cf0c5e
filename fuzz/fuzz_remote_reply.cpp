// Replies of a remote object source fed through a socket pair: the first byte chooses the
// requests (objects, the page tree, or both), the rest is everything the peer sends before it
// hangs up.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "file/remote.h"
#include "fuzz_support.h"

namespace {

// A socket pair's buffer holds at least this much, so the whole reply is written before the
// source reads and nothing blocks.
constexpr size_t kMaxReply = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzsupport::guarded([&] {
        if (size < 1 || size > kMaxReply + 1) return;
        static const std::string cache = fuzzsupport::runFolder() + "/remote-cache.bin";
        std::FILE* blank = std::fopen(cache.c_str(), "wb");
        if (!blank) return;
        std::fclose(blank);
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
        int room = static_cast<int>(2 * kMaxReply + 4096);
        setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        size_t off = 1;
        while (off < size) {
            ssize_t n = send(pair[1], data + off, size - off, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n <= 0) break;
            off += static_cast<size_t>(n);
        }
        // The peer hangs up once it has said everything; its end stays open for the requests,
        // which nobody reads.
        shutdown(pair[1], SHUT_WR);
        Pdf_RemoteSource source;
        source.timeoutMs = 50;
        if (source.attach(pair[0], cache.c_str())) {
            close(pair[0]);
            close(pair[1]);
            return;
        }
        uint8_t plan = data[0];
        for (int i = 0; i < 4; ++i) {
            if (plan & (1 << i))
                source.GetPageTree();
            else
                source.GetObject(1 + (plan >> 4) + i, 0);
        }
        source.detach();
        close(pair[1]);
    });
}
