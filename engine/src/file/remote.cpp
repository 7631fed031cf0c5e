/*
 * Fetches objects on demand from a peer over an already connected stream socket and writes their
 * bytes at their file offsets into a local cache file. sendRequest sends each fixed-size request.
 * GetObject and GetPageTree then read a fixed header with receiveAll and check every length,
 * offset and number with checkPiece. They pull the data with receiveBlock, store it with writeAt
 * and set each completed object's flag in fetched. A failed send, or a reply that stops part-way,
 * sets broken_. After that, every request for an object not yet fetched is refused until detach
 * and a new attach. attach must succeed before any request is sent.
 */
#include "file/remote.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstring>
#include <ctime>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#include <zlib.h>

// Null until assigned, so logLine writes nothing by default.
FILE* Pdf_RemoteSource::logStream = nullptr;

namespace {

// Milliseconds of a clock that only moves forward, cut to 32 bits like a tick counter.
int tickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Cut to 32 bits and then to int, values from 2^31 ms on read as negative, and 2^32 ms reads
    // as 0. The value only stamps log lines.
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<int>(static_cast<uint32_t>(ms));
}

void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Flushes after every line, so the log holds each request even if the process stops right after.
// The format attribute lets the compiler check the arguments at each call.
void logLine(const char* format, ...) {
    FILE* log = Pdf_RemoteSource::logStream;
    if (!log) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(log, format, args);
    va_end(args);
    std::fflush(log);
}

// Integers of replies come in the peer's byte order, which is taken to be ours.
int32_t wordAt(const unsigned char* p) {
    int32_t v;
    // memcpy reads from any byte position without an aligned int32_t pointer.
    std::memcpy(&v, p, 4);
    return v;
}

// A record of a reply: where its data goes and which object it completes.
struct Piece {
    // length bytes of data go to offset in the cache file; number is the object whose fetched flag
    // is then set.
    int32_t length;
    int32_t offset;
    int32_t number;
};

// The checks every length, offset and number from the peer passes before use.
const char* checkPiece(const Piece& p) {
    if (p.length < 0 || p.length > Pdf_RemoteSource::kMaxReplyBytes) return "data length out of range";
    // Summed in 64 bits so the check itself cannot overflow. Example: offset 2,147,483,000 plus
    // length 1,000 gives 2,147,484,000, which is above INT_MAX and refused.
    if (p.offset < 0 || static_cast<int64_t>(p.offset) + p.length > INT_MAX) return "file offset out of range";
    // Keeps number a valid index into fetched, which has kObjectLimit flags.
    if (p.number < 0 || p.number >= Pdf_RemoteSource::kObjectLimit) return "object number out of range";
    return nullptr;
}

// Reads length, offset and number from bytes 0, 4 and 8. A get-object reply's fourth word is never
// looked at.
Piece pieceAt(const unsigned char* header) { return Piece{wordAt(header), wordAt(header + 4), wordAt(header + 8)}; }

}  // namespace

Pdf_RemoteSource::~Pdf_RemoteSource() { detach(); }

Gf_Error* Pdf_RemoteSource::attach(int connectedSocket, const char* cachePath) {
    const char* fn = "Pdf_RemoteSource::attach";
    // Refuses a second attach, so an owned socket and file are never replaced without being
    // closed.
    if (active) return gf_SetError(fn, __FILE__, __LINE__, "Error: a remote source is already attached");
    if (connectedSocket < 0 || !cachePath || !*cachePath)
        return gf_SetError(fn, __FILE__, __LINE__, "Error: no socket or no cache file given");
    int type = 0;
    socklen_t len = sizeof type;
    // getsockopt fails on a descriptor that is not a socket; SO_TYPE rejects datagram sockets.
    if (getsockopt(connectedSocket, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM)
        return gf_SetError(fn, __FILE__, __LINE__, "Error: not a stream socket");
    // One zeroed flag per possible object number. It is allocated before the file is opened, so
    // this failure leaves nothing to undo.
    std::unique_ptr<unsigned char[]> flags(new (std::nothrow) unsigned char[kObjectLimit]());
    if (!flags) return gf_outOfMemory;
    // The cache file is the file the document reads: it exists already and is written in place.
    FILE* f = std::fopen(cachePath, "r+be");
    // "r+" needs the file to exist already. The "e" asks glibc for close-on-exec.
    if (!f) return gf_SetError(fn, __FILE__, __LINE__, "ioerror: cannot open cache file: %s", std::strerror(errno));
    // Fields are set only after every step succeeded, so a failed attach leaves the source
    // inactive and owning nothing.
    socket = connectedSocket;
    cacheFile = f;
    fetched = std::move(flags);
    broken_ = false;
    active = 1;
    return nullptr;
}

// With nothing attached, each step is skipped or resets a field that is already at its default.
// This lets the destructor call it unconditionally.
void Pdf_RemoteSource::detach() {
    if (socket >= 0) ::close(socket);
    socket = -1;
    // detach cannot return an error, so an fclose failure is only reported on stderr.
    if (cacheFile && std::fclose(cacheFile) != 0) std::perror("fclose");
    cacheFile = nullptr;
    fetched.reset();
    broken_ = false;
    active = 0;
}

// Used for failures that may leave reply bytes unread in the socket. A later request would
// otherwise read those bytes as its own reply.
Gf_Error* Pdf_RemoteSource::lose(const char* fn, const char* message) {
    broken_ = true;
    return gf_SetError(fn, __FILE__, __LINE__, "Error: remote reply: %s", message);
}

// ---------------------------------------------------------------------------------------------
// Socket input and output

int Pdf_RemoteSource::receiveAll(void* buffer, int n) {
    // An n of 0 returns 0 at once without touching buffer.
    if (n < 0 || (n > 0 && !buffer) || socket < 0) return -1;
    auto* p = static_cast<unsigned char*>(buffer);
    int got = 0;
    while (got < n) {
        // A receive that would block waits for the peer, but never longer than the time-out:
        // a peer that stops sending must not hold the engine.
        pollfd pfd{socket, POLLIN, 0};
        // The time-out bounds each wait, not the whole read. The timer starts over whenever any
        // bytes arrive, so a slow but steady peer is never cut off.
        int ready = ::poll(&pfd, 1, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            std::printf("Data Receive Error! %d \n", errno);
            std::fflush(stdout);
            return -1;
        }
        if (ready == 0) {
            std::printf("Data Receive Error! %d \n", ETIMEDOUT);
            std::fflush(stdout);
            return -1;
        }
        // MSG_DONTWAIT keeps recv from blocking if readiness was reported spuriously; EAGAIN then
        // goes back to poll.
        ssize_t r = ::recv(socket, p + got, static_cast<size_t>(n - got), MSG_DONTWAIT);
        if (r > 0) {
            got += static_cast<int>(r);
            continue;
        }
        // 0 from recv is an orderly shutdown. The partial count is dropped, and the caller sees a
        // short read.
        if (r == 0) {
            std::puts("Connection Closed!");
            std::fflush(stdout);
            return 0;
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        std::printf("Data Receive Error! %d \n", errno);
        std::fflush(stdout);
        return -1;
    }
    return n;
}

int Pdf_RemoteSource::receiveBlock(std::vector<unsigned char>& out, int n) {
    out.clear();
    // Memory follows the bytes that really arrive, not the size the peer announced.
    constexpr int kChunk = 1 << 20;
    while (static_cast<int>(out.size()) < n) {
        int have = static_cast<int>(out.size());
        // Example: an n of 2,500,000 is read in steps of 1,048,576, 1,048,576 and 402,848. A peer
        // that announces much and sends little costs at most one chunk beyond what arrived.
        int step = n - have < kChunk ? n - have : kChunk;
        out.resize(static_cast<size_t>(have) + static_cast<size_t>(step));
        int r = receiveAll(out.data() + have, step);
        // Passes on receiveAll's 0 or -1. Callers compare the result with n.
        if (r != step) return r;
    }
    return n;
}

bool Pdf_RemoteSource::sendRequest(int command, int number, int generation, const char* fn) {
    // Zero-filled, so bytes 4 to 7 and 16 to 143 go out as 0.
    unsigned char request[kRequestSize] = {};
    // Only the command is put into network byte order. number and generation are copied in host
    // order.
    uint32_t cmd = htonl(static_cast<uint32_t>(command));
    std::memcpy(request, &cmd, 4);
    std::memcpy(request + 8, &number, 4);
    std::memcpy(request + 12, &generation, 4);
    int sent = 0;
    while (sent < kRequestSize) {
        pollfd pfd{socket, POLLOUT, 0};
        int ready = ::poll(&pfd, 1, timeoutMs);
        // A poll failure other than EINTR, or a time-out, leaves w at -1 and reaches the error
        // path.
        if (ready < 0 && errno == EINTR) continue;
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE.
        ssize_t w = ready > 0 ? ::send(socket, request + sent, static_cast<size_t>(kRequestSize - sent),
                                       MSG_NOSIGNAL | MSG_DONTWAIT)
                              : -1;
        if (w > 0) {
            sent += static_cast<int>(w);
            continue;
        }
        if (w < 0 && ready > 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // Part of a request in the connection leaves the peer out of step as well.
        broken_ = true;
        gf_SetError(fn, __FILE__, __LINE__, "Error: remote request could not be sent: %s",
                    ready == 0 ? "time-out" : std::strerror(errno));
        return false;
    }
    return true;
}

// Seeks on each call because records land at unrelated offsets. A length of 0 only seeks. The
// bytes may stay in the stdio buffer until the caller flushes.
bool Pdf_RemoteSource::writeAt(int64_t offset, const unsigned char* data, int length, const char* fn) {
    if (fseeko(cacheFile, static_cast<off_t>(offset), SEEK_SET) != 0 ||
        (length > 0 && std::fwrite(data, 1, static_cast<size_t>(length), cacheFile) != static_cast<size_t>(length))) {
        gf_SetError(fn, __FILE__, __LINE__, "ioerror: cannot write cache file: %s", std::strerror(errno));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Requests

int Pdf_RemoteSource::GetObject(int number, int generation) {
    const char* fn = "Pdf_RemoteSource::GetObject";
    // Checked first, so an object already cached returns 1 even after the connection fell out of
    // step.
    if (isFetched(number)) return 1;
    if (!active) {
        gf_SetError(fn, __FILE__, __LINE__, "Error: no remote source attached");
        return -1;
    }
    if (number < 0 || number >= kObjectLimit) {
        gf_SetError(fn, __FILE__, __LINE__, "RangeCheck: object number out of range: %d", number);
        return -1;
    }
    if (broken_) {
        gf_SetError(fn, __FILE__, __LINE__, "Error: remote source out of step after a failed reply");
        return -1;
    }
    logLine("%d GetObject(%d, %d)\n", tickCount(), number, generation);
    if (!sendRequest(kGetObject, number, generation, fn)) return -1;

    unsigned char header[16];
    // The 16-byte header arrives in three reads. A short read of any of them leaves the connection
    // out of step.
    if (receiveAll(header, 8) != 8) {
        lose(fn, "short header");
        return -1;
    }
    if (receiveAll(header + 8, 4) != 4 || receiveAll(header + 12, 4) != 4) {
        std::perror("read");
        lose(fn, "short header");
        return -1;
    }
    Piece piece = pieceAt(header);
    // Checked before any data is read, so a bad length never sizes the buffer.
    if (const char* bad = checkPiece(piece)) {
        lose(fn, bad);
        return -1;
    }
    std::vector<unsigned char> data;
    if (receiveBlock(data, piece.length) != piece.length) {
        lose(fn, "short object data");
        return -1;
    }
    if (!writeAt(piece.offset, data.data(), piece.length, fn)) return -1;
    if (std::fflush(cacheFile) != 0) {
        gf_SetError(fn, __FILE__, __LINE__, "ioerror: cannot write cache file: %s", std::strerror(errno));
        return -1;
    }
    // Flags the number the reply names, which can differ from the one asked for. The flag is set
    // only after the flush, so a failed write leaves the object to be fetched again.
    fetched[piece.number] = 1;
    logLine("%d GetObject(%d, %d) finished.\n", tickCount(), number, generation);
    return 0;
}

namespace {

// Inflates a whole zlib stream into at most limit bytes; false when the stream is damaged,
// cut short or larger than the limit.
bool inflateAll(const std::vector<unsigned char>& in, size_t limit, std::vector<unsigned char>& out) {
    out.clear();
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    bool ok = false;
    for (;;) {
        // out holds everything inflated so far, so total_out is where the next bytes go.
        size_t produced = static_cast<size_t>(zs.total_out);
        if (produced == out.size()) {
            if (out.size() >= limit) break;  // more output than announced
            // Starts at 64 KiB and then doubles, capped at limit. Example: a limit of 200,000
            // gives 65,536, then 131,072, then 200,000; a limit of 110 gives 110 at once.
            size_t grow = out.size() < 65536 ? 65536 : out.size() * 2;
            out.resize(grow < limit ? grow : limit);
        }
        zs.next_out = out.data() + produced;
        zs.avail_out = static_cast<uInt>(out.size() - produced);
        int r = inflate(&zs, Z_NO_FLUSH);
        if (r == Z_STREAM_END) {
            ok = true;
            break;
        }
        // Z_BUF_ERROR only means no progress was possible. The avail_out check below tells whether
        // the input ran out.
        if (r != Z_OK && r != Z_BUF_ERROR) break;
        // Room left over means the input ran out before the stream ended.
        if (zs.avail_out != 0) break;
    }
    // Trims out to the bytes actually produced, on failure as well.
    out.resize(static_cast<size_t>(zs.total_out));
    if (inflateEnd(&zs) != Z_OK) std::fprintf(stderr, "inflateEnd failed\n");
    return ok;
}

}  // namespace

int Pdf_RemoteSource::GetPageTree() {
    const char* fn = "Pdf_RemoteSource::GetPageTree";
    if (!active) {
        gf_SetError(fn, __FILE__, __LINE__, "Error: no remote source attached");
        return -1;
    }
    if (broken_) {
        gf_SetError(fn, __FILE__, __LINE__, "Error: remote source out of step after a failed reply");
        return -1;
    }
    logLine("%d GetPageTree() started\n", tickCount());
    if (!sendRequest(kGetPageTree, 0, 0, fn)) return -1;

    unsigned char header[12];
    if (receiveAll(header, 4) != 4) {
        std::perror("read");
        lose(fn, "short header");
        return -1;
    }
    if (receiveAll(header + 4, 4) != 4 || receiveAll(header + 8, 4) != 4) {
        lose(fn, "short header");
        return -1;
    }
    // count is not capped here. The record loop refuses the first record that does not fit in the
    // inflated data.
    int32_t count = wordAt(header);
    int32_t compressedSize = wordAt(header + 4);
    int32_t uncompressedSize = wordAt(header + 8);
    if (count < 0) {
        lose(fn, "record count out of range");
        return -1;
    }
    // The compressed size must be positive, since a zlib stream cannot be empty; an uncompressed
    // size of 0 is allowed.
    if (compressedSize <= 0 || compressedSize > kMaxReplyBytes || uncompressedSize < 0 ||
        uncompressedSize > kMaxReplyBytes) {
        lose(fn, "compressed or uncompressed size out of range");
        return -1;
    }
    std::vector<unsigned char> compressed;
    if (receiveBlock(compressed, compressedSize) != compressedSize) {
        lose(fn, "short compressed data");
        return -1;
    }
    // The whole reply has been read: from here on the connection stays in step.
    std::vector<unsigned char> plain;
    // The limit allows ten bytes past the announced size. Example: with 1,000 announced, up to
    // 1,010 bytes inflate, and any more fails.
    if (!inflateAll(compressed, static_cast<size_t>(uncompressedSize) + 10, plain)) {
        gf_SetError(fn, __FILE__, __LINE__, "Error: remote reply: page tree does not inflate");
        return -1;
    }
    // Frees the compressed bytes before the records are checked and written.
    compressed = std::vector<unsigned char>();

    // Every record is checked before any is written, so a bad one leaves the cache untouched.
    std::vector<std::pair<Piece, size_t>> records;
    size_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Tested before pieceAt reads the 16-byte record header. at never passes plain.size(), so
        // the unsigned subtraction cannot wrap.
        if (plain.size() - at < 16) {
            gf_SetError(fn, __FILE__, __LINE__, "Error: remote reply: record %d lies outside the page tree data", i);
            return -1;
        }
        Piece piece = pieceAt(plain.data() + at);
        if (const char* bad = checkPiece(piece)) {
            gf_SetError(fn, __FILE__, __LINE__, "Error: remote reply: record %d: %s", i, bad);
            return -1;
        }
        // Example: with 100 bytes inflated and a record at 0 with length 90, 100 - 0 - 16 = 84 <
        // 90, so the record is refused.
        if (plain.size() - at - 16 < static_cast<size_t>(piece.length)) {
            gf_SetError(fn, __FILE__, __LINE__, "Error: remote reply: record %d lies outside the page tree data", i);
            return -1;
        }
        // Keeps where the record's data starts, just after its 16-byte header.
        records.emplace_back(piece, at + 16);
        at += 16 + static_cast<size_t>(piece.length);
    }
    // Written in reply order, so a later record for the same offset overwrites an earlier one. A
    // write failure part-way leaves some bytes written and no flags set.
    for (const auto& r : records)
        if (!writeAt(r.first.offset, plain.data() + r.second, r.first.length, fn)) return -1;
    if (std::fflush(cacheFile) != 0) {
        gf_SetError(fn, __FILE__, __LINE__, "ioerror: cannot write cache file: %s", std::strerror(errno));
        return -1;
    }
    for (const auto& r : records) fetched[r.first.number] = 1;
    logLine("%d GetPageTree() finished.\n", tickCount());
    return 0;
}
