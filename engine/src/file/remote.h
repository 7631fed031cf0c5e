// The remote object source of an open file: a peer on a connected stream socket that sends
// object bytes on request, which land at their file offsets in a local cache file (the file the
// document reads). No operation of the system attaches one: every file keeps it inactive, and
// the hooks that consult it do nothing. Whoever attaches a source hands over a socket that is
// already connected and names the cache file; nothing here opens a connection or takes a path
// from the peer.
//
// Request: 144 bytes, command at 0 in network byte order (3 get object, 4 get page tree), object
// number at 8 and generation at 12 in the sender's byte order, everything else 0.
// Get-object reply: length, file offset, object number, an unused word (4 bytes each, sender's
// byte order), then length bytes of object data.
// Get-page-tree reply: record count, compressed size, uncompressed size, then a zlib stream that
// inflates to record-count records laid out like get-object replies.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/error.h"

class Pdf_RemoteSource {
public:
    static constexpr int kObjectLimit = 65536;  // object numbers a source can serve
    static constexpr int kRequestSize = 144;
    static constexpr int kGetObject = 3;
    static constexpr int kGetPageTree = 4;
    // Largest data block one reply may announce (object data, compressed or inflated page tree).
    static constexpr int kMaxReplyBytes = 256 * 1024 * 1024;

    // The process-wide log of requests; null (the system never opens it) writes nothing.
    static FILE* logStream;

    Pdf_RemoteSource() = default;
    ~Pdf_RemoteSource();
    Pdf_RemoteSource(const Pdf_RemoteSource&) = delete;
    Pdf_RemoteSource& operator=(const Pdf_RemoteSource&) = delete;

    bool isActive() const { return active != 0; }

    // Makes the source active over connectedSocket, writing into the existing file at cachePath.
    // On success the source owns the socket and the open cache file; on failure it takes nothing.
    Gf_Error* attach(int connectedSocket, const char* cachePath);
    // Closes the socket and the cache file and makes the source inactive again.
    void detach();

    bool isFetched(int number) const {
        return fetched && number >= 0 && number < kObjectLimit && fetched[number] != 0;
    }

    // Receives until n bytes have arrived: n, 0 when the peer closed the connection, -1 on a
    // failure (a wait longer than timeoutMs included).
    int receiveAll(void* buffer, int n);

    // 1 when the object was fetched before, 0 on success, -1 on failure.
    int GetObject(int number, int generation);
    // 0 on success, -1 on failure.
    int GetPageTree();

    unsigned char active = 0;
    int socket = -1;
    std::unique_ptr<unsigned char[]> fetched;  // one flag per object number once attached
    FILE* cacheFile = nullptr;
    // How long one send or receive may wait for the peer.
    int timeoutMs = 30000;

private:
    bool sendRequest(int command, int number, int generation, const char* fn);
    // Fills out with exactly n bytes from the socket, growing it only as bytes arrive.
    int receiveBlock(std::vector<unsigned char>& out, int n);
    bool writeAt(int64_t offset, const unsigned char* data, int length, const char* fn);
    Gf_Error* lose(const char* fn, const char* message);

    // A reply that failed part-way leaves the rest of its bytes in the connection; reading on
    // would take them for the next reply, so the source stops asking.
    bool broken_ = false;
};
