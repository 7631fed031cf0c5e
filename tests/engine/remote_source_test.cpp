// The remote object source: an open file whose objects arrive from a peer on first use, written
// into the cache file the document reads, with the page tree fetched in one compressed batch.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <regex>
#include <string>
#include <unistd.h>

#include "base/stream.h"
#include "document/document.h"
#include "file/file.h"
#include "minipdf.h"
#include "paths.h"
#include "remote_peer.h"

namespace {

using namespace testremote;

// A file as the peer holds it, and a cache file with the same layout whose object bodies are
// still blank: only the table and trailer are there to start with.
struct ServedFile {
    std::string original;
    std::map<int, std::pair<size_t, size_t>> spans;  // object number -> [start, end)
    std::string cachePath;

    explicit ServedFile(const std::string& pdf) : original(pdf) {
        std::regex head("(^|\n)([0-9]+) 0 obj");
        std::string cache = pdf;
        for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), head); it != std::sregex_iterator(); ++it) {
            size_t start = static_cast<size_t>(it->position(2));
            size_t end = pdf.find("endobj", start) + 6;
            spans[std::stoi((*it)[2].str())] = {start, end};
            std::fill(cache.begin() + static_cast<long>(start), cache.begin() + static_cast<long>(end), ' ');
        }
        cachePath = testpaths::tempDir() + "/cache.pdf";
        testpaths::writeFile(cachePath, cache);
    }

    std::string record(int num) const {
        auto s = spans.at(num);
        std::string data = original.substr(s.first, s.second - s.first);
        return objectReply(static_cast<int32_t>(data.size()), static_cast<int32_t>(s.first), num, data);
    }

    // Answers get-object with the object at its place and get-page-tree with the given objects.
    Handler handler(std::vector<int> treeObjects) const {
        return [this, treeObjects](const Request& r) -> Reply {
            if (r.command == 3 && spans.count(r.number)) return {record(r.number), false};
            if (r.command == 4) {
                std::string records;
                for (int n : treeObjects) records += record(n);
                return {pageTreeReply(static_cast<int32_t>(treeObjects.size()), records), false};
            }
            return {"", true};
        };
    }
};

std::string twoPagePdf() {
    minipdf::Builder b;
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
    b.obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] >>");
    b.obj(5, "<< /Title (Served from afar) >>");
    b.trailer("/Root 1 0 R /Info 5 0 R");
    return b.build();
}

// Opens the cache file's table, attaches the source, then runs the rest of the document load.
Gf_Error* openServed(Pdf_Document& doc, const ServedFile& served, LoopbackRemotePeer& peer) {
    doc.file.reset(new Pdf_File());
    Gf_StreamRef<Gf_Stream> in(new Gf_FileInputStream(served.cachePath.c_str()));
    if (Gf_Error* e = doc.file->loadXref(in.get())) return e;
    int fd = peer.takeClientSocket();
    if (Gf_Error* e = doc.file->remote.attach(fd, served.cachePath.c_str())) {
        ::close(fd);
        return e;
    }
    return doc.loadCommon("");
}

TEST(RemoteSource, InactiveSourceIsNeverConsulted) {
    std::string path = testpaths::tempDir() + "/plain.pdf";
    testpaths::writeFile(path, twoPagePdf());
    Pdf_Document doc;
    ASSERT_EQ(doc.load(path.c_str(), -1, ""), nullptr);
    EXPECT_EQ(doc.getPageCount(), 2);
    EXPECT_NE(doc.getPage(1), nullptr);
    const Pdf_RemoteSource& r = doc.file->remote;
    EXPECT_FALSE(r.isActive());
    EXPECT_EQ(r.socket, -1);
    EXPECT_EQ(r.fetched, nullptr);
    EXPECT_EQ(r.cacheFile, nullptr);

    // Asked directly, a source without a peer fetches nothing.
    Pdf_RemoteSource idle;
    EXPECT_EQ(idle.GetObject(1, 0), -1);
    EXPECT_EQ(idle.GetPageTree(), -1);
    EXPECT_FALSE(idle.isFetched(1));
}

TEST(RemoteSource, DocumentLoadsObjectsAndPageTreeFromPeer) {
    ServedFile served(twoPagePdf());
    LoopbackRemotePeer peer(served.handler({2, 3, 4}));
    ASSERT_TRUE(peer.ok());
    Pdf_Document doc;
    ASSERT_EQ(openServed(doc, served, peer), nullptr);
    EXPECT_EQ(doc.getPageCount(), 2);
    ASSERT_NE(doc.getPage(0), nullptr);
    ASSERT_NE(doc.getPage(1), nullptr);
    char title[64];
    ASSERT_EQ(doc.getInfo("Title", title, sizeof title), nullptr);
    EXPECT_STREQ(title, "Served from afar");

    // The catalog and the information on first use, then the page tree in one batch: its
    // objects are never asked for one by one.
    std::vector<Request> reqs = peer.requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].command, 3u);
    EXPECT_EQ(reqs[0].number, 1);
    EXPECT_EQ(reqs[0].generation, 0);
    EXPECT_EQ(reqs[1].command, 3u);
    EXPECT_EQ(reqs[1].number, 5);
    EXPECT_EQ(reqs[2].command, 4u);
    EXPECT_EQ(reqs[2].number, 0);
    for (const Request& r : reqs) EXPECT_TRUE(r.otherBytesZero);
    for (int n = 1; n <= 5; ++n) EXPECT_TRUE(doc.file->remote.isFetched(n)) << n;
    EXPECT_FALSE(doc.file->remote.isFetched(6));
    EXPECT_EQ(testpaths::readFile(served.cachePath), served.original);

    // A fetched object is answered from the flags without a word to the peer.
    EXPECT_EQ(doc.file->remote.GetObject(3, 0), 1);
    EXPECT_EQ(doc.file->remote.GetObject(1, 0), 1);
    EXPECT_EQ(peer.requests().size(), 3u);
}

TEST(RemoteSource, GetObjectLogsAndWritesAtTheOffset) {
    ServedFile served(twoPagePdf());
    LoopbackRemotePeer peer(served.handler({}));
    ASSERT_TRUE(peer.ok());
    Pdf_RemoteSource source;
    ASSERT_EQ(source.attach(peer.takeClientSocket(), served.cachePath.c_str()), nullptr);

    FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    Pdf_RemoteSource::logStream = log;
    int got = source.GetObject(4, 7);
    Pdf_RemoteSource::logStream = nullptr;
    EXPECT_EQ(got, 0);
    std::rewind(log);
    char text[256] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, log);
    std::fclose(log);
    EXPECT_TRUE(std::regex_match(std::string(text, n),
                                 std::regex("-?[0-9]+ GetObject\\(4, 7\\)\n-?[0-9]+ GetObject\\(4, 7\\) finished\\.\n")))
        << text;

    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(peer.requests()[0].generation, 7);
    std::string cache = testpaths::readFile(served.cachePath);
    auto span = served.spans.at(4);
    EXPECT_EQ(cache.substr(span.first, span.second - span.first),
              served.original.substr(span.first, span.second - span.first));
    // Nothing else changed.
    auto other = served.spans.at(3);
    EXPECT_EQ(cache.substr(other.first, other.second - other.first), std::string(other.second - other.first, ' '));
    EXPECT_TRUE(source.isFetched(4));
}

TEST(RemoteSource, PeerClosingMidReplyFailsAndStopsTheSource) {
    ServedFile served(twoPagePdf());
    std::string before = testpaths::readFile(served.cachePath);
    LoopbackRemotePeer peer([&](const Request&) -> Reply {
        auto s = served.spans.at(5);
        return {objectReply(static_cast<int32_t>(s.second - s.first), static_cast<int32_t>(s.first), 5,
                            served.original.substr(s.first, 5)),
                true};
    });
    ASSERT_TRUE(peer.ok());
    Pdf_RemoteSource source;
    source.timeoutMs = 2000;
    ASSERT_EQ(source.attach(peer.takeClientSocket(), served.cachePath.c_str()), nullptr);

    testing::internal::CaptureStdout();
    int got = source.GetObject(5, 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, -1);
    EXPECT_NE(out.find("Connection Closed!"), std::string::npos) << out;
    ASSERT_NE(gf_GetError(), nullptr);
    EXPECT_NE(std::string(gf_GetError()->message).find("short object data"), std::string::npos);
    EXPECT_FALSE(source.isFetched(5));
    EXPECT_EQ(testpaths::readFile(served.cachePath), before);

    // What is left of the connection cannot be trusted: nothing more is asked.
    EXPECT_EQ(source.GetObject(1, 0), -1);
    EXPECT_EQ(source.GetPageTree(), -1);
    EXPECT_EQ(peer.requests().size(), 1u);
}

TEST(RemoteSource, AttachRefusesWhatItCannotUseAndTakesNothing) {
    std::string cache = testpaths::tempDir() + "/c.pdf";
    testpaths::writeFile(cache, "0123456789");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    Pdf_RemoteSource source;
    EXPECT_NE(source.attach(pipeFds[0], cache.c_str()), nullptr);  // not a socket
    EXPECT_NE(source.attach(-1, cache.c_str()), nullptr);
    EXPECT_FALSE(source.isActive());
    EXPECT_NE(::fcntl(pipeFds[0], F_GETFD), -1);  // left open for the caller
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);

    LoopbackRemotePeer peer([](const Request&) { return Reply{"", true}; });
    ASSERT_TRUE(peer.ok());
    int fd = peer.takeClientSocket();
    EXPECT_NE(source.attach(fd, (cache + ".missing").c_str()), nullptr);
    EXPECT_NE(source.attach(fd, nullptr), nullptr);
    EXPECT_FALSE(source.isActive());
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);  // still the caller's, still open
    ASSERT_EQ(source.attach(fd, cache.c_str()), nullptr);
    EXPECT_TRUE(source.isActive());
    EXPECT_NE(source.attach(fd, cache.c_str()), nullptr);  // one peer at a time
    source.detach();
    EXPECT_FALSE(source.isActive());
    EXPECT_EQ(source.socket, -1);
    EXPECT_EQ(source.fetched, nullptr);
}

}  // namespace
