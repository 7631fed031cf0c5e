/*
 * Tests downloadToFile against a loopback HTTP server that serves a temporary folder, and tests
 * normaliseHttpUrl on its own. The Download fixture fills the served folder with an update list
 * and a fake manager file, starts the server on it, and gives each test an empty output folder.
 * filesIn lists that folder, so a test can check that a failed or repeated download left no
 * temporary files behind. setRoute gives a path a fixed reply in place of a served file; its
 * fourth field is used below to announce more bytes than the body has.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "http_server.h"
#include "paths.h"
#include "platform/http.h"

using namespace platform;

namespace {

namespace fs = std::filesystem;

// Short limits let the failing cases end quickly: five seconds to connect and a ten-second
// low-speed limit.
DownloadOptions quick() {
    DownloadOptions o;
    o.connectTimeoutMs = 5000;
    o.lowSpeedSeconds = 10;
    return o;
}

// Only the files the test made itself: no temporary leftovers.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    // The names are sorted so comparisons do not depend on directory order.
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class Download : public ::testing::Test {
protected:
    void SetUp() override {
        served = testpaths::tempDir();
        fs::create_directories(served + "/Update");
        testpaths::writeFile(served + "/Update/Brindlewick Update Manager.exe", manager);
        testpaths::writeFile(served + "/Update/update.txt", "0;Brindlewick Update Manager;x;y;N;M;4.0.0.1\n");
        server = std::make_unique<testhttp::LoopbackHttpServer>(served);
        ASSERT_TRUE(server->ok());
        out = testpaths::tempDir();
    }

    // Built with the literal's full length of 26 so that the zero byte inside is kept. The first
    // test checks that the download passes every byte through unchanged.
    const std::string manager = std::string("MZ\x90\0\3 not really a program", 26);
    std::string served, out;
    std::unique_ptr<testhttp::LoopbackHttpServer> server;
};

TEST_F(Download, SuccessWritesTheFileAndEncodesThePath) {
    const std::string target = out + "/Brindlewick Update Manager.exe";
    // The URL keeps its spaces; the check below shows they reach the server as %20.
    const DownloadResult r = downloadToFile(server->url("/Update/Brindlewick Update Manager.exe"), target, quick());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.httpStatus, 200);
    EXPECT_EQ(testpaths::readFile(target), manager);
    EXPECT_EQ(server->requestTargets(), std::vector<std::string>{"/Update/Brindlewick%20Update%20Manager.exe"});

    // A second download replaces the file whole.
    testpaths::writeFile(served + "/Update/Brindlewick Update Manager.exe", "new");
    // The second download replaces the content, and filesIn shows it left no temporary sibling.
    ASSERT_TRUE(downloadToFile(server->url("/Update/Brindlewick Update Manager.exe"), target, quick()).ok);
    EXPECT_EQ(testpaths::readFile(target), "new");
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"Brindlewick Update Manager.exe"});
}

TEST_F(Download, ErrorStatusesFailAndLeaveNoFile) {
    // Besides 404 and 500, a 304 with neither body nor location must also count as failure, with
    // its status reported.
    server->setRoute("/Update/broken.txt", {500, "internal error page", "", static_cast<std::size_t>(-1)});
    server->setRoute("/Update/nocontent.txt", {304, "", "", static_cast<std::size_t>(-1)});
    struct Case {
        std::string path;
        long status;
    } cases[] = {{"/Update/missing.txt", 404}, {"/Update/broken.txt", 500}, {"/Update/nocontent.txt", 304}};
    // Each case runs twice: once with no file at the target, and once over an existing file, which
    // must keep its content. kept is removed at the end so the next case starts with an empty
    // folder.
    for (const Case& c : cases) {
        const std::string fresh = out + "/fresh.txt";
        const DownloadResult r = downloadToFile(server->url(c.path), fresh, quick());
        EXPECT_FALSE(r.ok) << c.path;
        EXPECT_EQ(r.httpStatus, c.status) << c.path;
        EXPECT_FALSE(r.error.empty());
        EXPECT_FALSE(fs::exists(fresh)) << c.path;

        // A file already there stays as it was: only success replaces it.
        const std::string kept = out + "/kept.txt";
        testpaths::writeFile(kept, "previous");
        EXPECT_FALSE(downloadToFile(server->url(c.path), kept, quick()).ok);
        EXPECT_EQ(testpaths::readFile(kept), "previous");
        EXPECT_EQ(filesIn(out), std::vector<std::string>{"kept.txt"});
        fs::remove(kept);
    }
}

TEST_F(Download, RedirectsOnlyToHttp) {
    server->setRoute("/Update/moved.txt", {302, "", server->url("/Update/update.txt"), static_cast<std::size_t>(-1)});
    const std::string target = out + "/update.txt";
    DownloadResult r = downloadToFile(server->url("/Update/moved.txt"), target, quick());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(testpaths::readFile(target), testpaths::readFile(served + "/Update/update.txt"));

    const std::string secret = testpaths::tempDir() + "/secret.txt";
    testpaths::writeFile(secret, "local file");
    server->setRoute("/Update/local.txt", {302, "", "file://" + secret, static_cast<std::size_t>(-1)});
    r = downloadToFile(server->url("/Update/local.txt"), out + "/local.txt", quick());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(fs::exists(out + "/local.txt"));

    server->setRoute("/loop", {302, "", server->url("/loop"), static_cast<std::size_t>(-1)});
    EXPECT_FALSE(downloadToFile(server->url("/loop"), out + "/loop", quick()).ok);
    // Only the download that succeeded is left in the output folder.
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"update.txt"});
}

TEST_F(Download, TruncatedBodyFails) {
    // The route announces 100000 bytes but sends a short body. The transfer therefore ends early
    // and must fail without leaving a partial file.
    server->setRoute("/Update/cut.exe", {200, "only the first part", "", 100000});
    const std::string target = out + "/cut.exe";
    const DownloadResult r = downloadToFile(server->url("/Update/cut.exe"), target, quick());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(filesIn(out).empty());
}

// URLs whose scheme is not http, or that have no scheme, are empty, or have no host, are all
// refused, and no file is made.
TEST_F(Download, OnlyHttpUrlsAreFetched) {
    const std::string secret = testpaths::tempDir() + "/secret.txt";
    testpaths::writeFile(secret, "local file");
    for (const std::string& url : {"file://" + secret, std::string("ftp://127.0.0.1/x"), std::string("gopher://x/"),
                                   std::string("127.0.0.1/x"), std::string(""), std::string("http:///nohost")}) {
        const DownloadResult r = downloadToFile(url, out + "/x", quick());
        EXPECT_FALSE(r.ok) << url;
        EXPECT_FALSE(fs::exists(out + "/x")) << url;
    }
    // Into a folder that does not exist.
    EXPECT_FALSE(downloadToFile(server->url("/Update/update.txt"), out + "/no/such/folder/x", quick()).ok);
    // Nobody listens.
    testhttp::LoopbackHttpServer* gone = new testhttp::LoopbackHttpServer();
    const std::string deadUrl = gone->url("/x");
    delete gone;
    EXPECT_FALSE(downloadToFile(deadUrl, out + "/x", quick()).ok);
    EXPECT_TRUE(filesIn(out).empty());
}

// The cases show the scheme lowercased, an existing percent escape kept but a lone percent sign
// escaped, and spaces, quotes, angle brackets and non-ASCII bytes escaped byte by byte. Query
// separators stay as they are, the fragment is dropped, and a missing path becomes "/". Other
// schemes, hosts with spaces, empty hosts and missing schemes are refused.
TEST(HttpUrl, PathsArePercentEncoded) {
    struct Case {
        const char* in;
        const char* out;  // nullptr: refused
    } cases[] = {
        {"http://h/Update/Brindlewick Update Manager.exe", "http://h/Update/Brindlewick%20Update%20Manager.exe"},
        {"HTTPS://h:8443/a%20b/c", "https://h:8443/a%20b/c"},
        {"http://h/100%/x", "http://h/100%25/x"},
        {"http://h/caf\xC3\xA9.txt", "http://h/caf%C3%A9.txt"},
        {"http://h/a\"b<c>d", "http://h/a%22b%3Cc%3Ed"},
        {"http://h/list?name=a b&x=1", "http://h/list?name=a%20b&x=1"},
        {"http://h/page#frag ment", "http://h/page"},
        {"http://h", "http://h/"},
        {"http://h?q", "http://h/?q"},
        {"http://user@h/x", "http://user@h/x"},
        {"ftp://h/x", nullptr},
        {"file:///etc/passwd", nullptr},
        {"http://bad host/x", nullptr},
        {"http:///x", nullptr},
        {"h/x", nullptr},
    };
    for (const Case& c : cases) {
        std::string out;
        // The return value says whether the URL was accepted; out is compared only for accepted
        // ones.
        EXPECT_EQ(normaliseHttpUrl(c.in, &out), c.out != nullptr) << c.in;
        if (c.out) {
            EXPECT_EQ(out, c.out) << c.in;
        }
    }
}

}  // namespace
