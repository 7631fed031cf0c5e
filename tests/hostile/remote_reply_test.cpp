// Replies of a remote object source that are cut short, announce too much, or do not decode:
// each ends the request with an error record, quickly, and leaves the cache file and the
// fetched flags as they were.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "file/remote.h"
#include "paths.h"
#include "remote_peer.h"

namespace {

using namespace testremote;

// One scripted reply. expected is matched as a substring of the error message.
struct BadReply {
    const char* name;
    std::string bytes;
    // When false, the peer keeps the socket open, so the client has to wait out its timeout. The
    // standard-output test shows the two paths printing different lines.
    bool closeAfter;
    const char* expected;  // a fragment of the error message
};

// Any write by the source would change some of these 64 dots, so an unchanged file proves nothing
// was written.
const std::string kCache(64, '.');

std::string recordBytes(int32_t length, int32_t offset, int32_t number, const std::string& data) {
    return objectReply(length, offset, number, data);
}

// A page-tree reply header: record count, compressed size and uncompressed size, each a word,
// followed by the compressed body.
std::string sized(int32_t count, int32_t compressed, int32_t plain, const std::string& body) {
    return word(count) + word(compressed) + word(plain) + body;
}

// Counts the fetched flags over the whole object table.
int fetchedCount(const Pdf_RemoteSource& s) {
    int n = 0;
    for (int i = 0; i < Pdf_RemoteSource::kObjectLimit; ++i) n += s.isFetched(i) ? 1 : 0;
    return n;
}

// Runs one request against a peer that answers with the case's bytes.
void expectRefused(const BadReply& c, bool pageTree) {
    SCOPED_TRACE(c.name);
    std::string cache = testpaths::tempDir() + "/cache.bin";
    testpaths::writeFile(cache, kCache);
    LoopbackRemotePeer peer([&c](const Request&) { return Reply{c.bytes, c.closeAfter}; });
    ASSERT_TRUE(peer.ok());
    Pdf_RemoteSource source;
    source.timeoutMs = 300;
    ASSERT_EQ(source.attach(peer.takeClientSocket(), cache.c_str()), nullptr);
    testing::internal::CaptureStdout();
    int got = pageTree ? source.GetPageTree() : source.GetObject(1, 0);
    testing::internal::GetCapturedStdout();
    // A refused reply must return -1, leave an error record, set no fetched flag and keep the
    // cache byte for byte.
    EXPECT_EQ(got, -1);
    ASSERT_NE(gf_GetError(), nullptr);
    EXPECT_NE(std::string(gf_GetError()->message).find(c.expected), std::string::npos) << gf_GetError()->message;
    EXPECT_EQ(fetchedCount(source), 0);
    EXPECT_EQ(testpaths::readFile(cache), kCache);
}

TEST(RemoteReply, BadObjectRepliesAreRefused) {
    // The header checks are exercised case by case. An offset of INT_MAX - 2 plus a length of 4
    // passes the int range, and 65536 and -1 lie outside the object numbers. An empty reply on an
    // open socket must end at the timeout with a short-header error.
    const BadReply cases[] = {
        {"header cut short", word(4) + "ab", true, "short header"},
        {"number word missing", word(4) + word(0), true, "short header"},
        {"negative length", recordBytes(-1, 0, 1, ""), false, "data length out of range"},
        {"length beyond any reply", recordBytes(INT_MAX, 0, 1, ""), false, "data length out of range"},
        {"negative offset", recordBytes(4, -8, 1, "abcd"), false, "file offset out of range"},
        {"offset past the last usable byte", recordBytes(4, INT_MAX - 2, 1, "abcd"), false, "file offset out of range"},
        {"object number too large", recordBytes(4, 0, 65536, "abcd"), false, "object number out of range"},
        {"negative object number", recordBytes(4, 0, -1, "abcd"), false, "object number out of range"},
        {"data cut short", recordBytes(10, 0, 1, "abc"), true, "short object data"},
        {"peer stops in the data", recordBytes(10, 0, 1, "abc"), false, "short object data"},
        {"peer never answers", "", false, "short header"},
    };
    for (const BadReply& c : cases) expectRefused(c, false);
}

TEST(RemoteReply, BadPageTreeRepliesAreRefused) {
    // A valid record: four bytes for object 2, written at offset 8.
    const std::string good = recordBytes(4, 8, 2, "abcd");
    const std::string z = zlibCompress(good);
    // 1000 bytes that inflate past an announced size of 10.
    const std::string big = zlibCompress(std::string(1000, 'x'));
    // Each size, the inflation and every record is checked before anything is written. A record or
    // count reaching past the inflated data lies outside it, and one bad record refuses the whole
    // batch.
    const BadReply cases[] = {
        {"count cut short", "ab", true, "short header"},
        {"sizes missing", word(1), true, "short header"},
        {"negative count", sized(-1, static_cast<int32_t>(z.size()), 20, z), false, "record count out of range"},
        {"no compressed bytes", sized(1, 0, 20, ""), false, "size out of range"},
        {"compressed size beyond any reply", sized(1, INT_MAX, 20, z), false, "size out of range"},
        {"uncompressed size beyond any reply", sized(1, static_cast<int32_t>(z.size()), INT_MAX, z), false,
         "size out of range"},
        {"compressed data cut short", sized(1, 100, 20, z), true, "short compressed data"},
        {"not a zlib stream", sized(1, 8, 20, "garbage!"), false, "does not inflate"},
        {"zlib stream cut short", sized(1, static_cast<int32_t>(z.size() - 4), 20, z.substr(0, z.size() - 4)), false,
         "does not inflate"},
        {"inflates past its announced size", sized(0, static_cast<int32_t>(big.size()), 10, big), false,
         "does not inflate"},
        {"more records announced than sent", pageTreeReply(2, good), false, "lies outside"},
        {"record longer than the data", pageTreeReply(1, recordBytes(100, 8, 2, "abcd")), false, "lies outside"},
        {"record header cut", pageTreeReply(1, good.substr(0, 10)), false, "lies outside"},
        {"record number out of range", pageTreeReply(1, recordBytes(4, 8, 70000, "abcd")), false,
         "object number out of range"},
        {"record offset negative", pageTreeReply(1, recordBytes(4, -1, 2, "abcd")), false, "file offset out of range"},
        // The good first record must not be written when a later one is bad.
        {"bad record after a good one", pageTreeReply(2, good + recordBytes(-5, 8, 3, "")), false,
         "data length out of range"},
    };
    for (const BadReply& c : cases) expectRefused(c, true);
}

TEST(RemoteReply, ReceiveFailuresAreReportedOnStandardOutput) {
    std::string cache = testpaths::tempDir() + "/cache.bin";
    testpaths::writeFile(cache, kCache);
    struct Case {
        bool closeAfter;
        const char* printed;
    } cases[] = {{false, "Data Receive Error! 110 \n"}, {true, "Connection Closed!"}};
    for (const Case& c : cases) {
        // The peer sends only a single word of a header. When it then waits, the client times out;
        // when it closes, the client sees the closed connection. Each path prints its own line.
        LoopbackRemotePeer peer([&c](const Request&) { return Reply{word(4), c.closeAfter}; });
        ASSERT_TRUE(peer.ok());
        Pdf_RemoteSource source;
        source.timeoutMs = 200;
        ASSERT_EQ(source.attach(peer.takeClientSocket(), cache.c_str()), nullptr);
        testing::internal::CaptureStdout();
        int got = source.GetObject(1, 0);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(got, -1);
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    }
}

TEST(RemoteReply, UndecodableButCompletePageTreeKeepsTheConnection) {
    std::string cache = testpaths::tempDir() + "/cache.bin";
    testpaths::writeFile(cache, kCache);
    LoopbackRemotePeer peer([](const Request& r) {
        // Command 4 gets a complete reply that does not inflate. Any other request is answered
        // with three bytes for the requested object at offset 5.
        if (r.command == 4) return Reply{sized(1, 8, 20, "garbage!"), false};
        return Reply{recordBytes(3, 5, r.number, "obj"), false};
    });
    ASSERT_TRUE(peer.ok());
    Pdf_RemoteSource source;
    source.timeoutMs = 2000;
    ASSERT_EQ(source.attach(peer.takeClientSocket(), cache.c_str()), nullptr);
    EXPECT_EQ(source.GetPageTree(), -1);
    // The whole reply was read, so the next one is read from its start.
    EXPECT_EQ(source.GetObject(9, 0), 0);
    EXPECT_TRUE(source.isFetched(9));
    // Five dots, then "obj" at offset 5, then 56 dots make up the 64 bytes.
    EXPECT_EQ(testpaths::readFile(cache), "....." + std::string("obj") + std::string(56, '.'));
}

TEST(RemoteReply, NumbersOutsideTheTableAreNotRequested) {
    std::string cache = testpaths::tempDir() + "/cache.bin";
    testpaths::writeFile(cache, kCache);
    LoopbackRemotePeer peer([](const Request&) { return Reply{"", true}; });
    ASSERT_TRUE(peer.ok());
    Pdf_RemoteSource source;
    ASSERT_EQ(source.attach(peer.takeClientSocket(), cache.c_str()), nullptr);
    // Numbers outside the table are refused before any request is sent, so the peer records none.
    for (int n : {-1, 65536, INT_MAX, INT_MIN}) EXPECT_EQ(source.GetObject(n, 0), -1) << n;
    EXPECT_TRUE(peer.requests().empty());
}

TEST(RemoteReply, EmptyPageTreeBatchSucceeds) {
    std::string cache = testpaths::tempDir() + "/cache.bin";
    testpaths::writeFile(cache, kCache);
    // Zero records with an empty body make a valid batch that writes nothing.
    LoopbackRemotePeer peer([](const Request&) { return Reply{pageTreeReply(0, ""), false}; });
    ASSERT_TRUE(peer.ok());
    Pdf_RemoteSource source;
    ASSERT_EQ(source.attach(peer.takeClientSocket(), cache.c_str()), nullptr);
    EXPECT_EQ(source.GetPageTree(), 0);
    EXPECT_EQ(testpaths::readFile(cache), kCache);
}

}  // namespace
