/*
 * Tests of the update manager's server and installation helpers: which server addresses are
 * allowed, how download addresses are built, where the server setting comes from, how the work
 * folder is made, and how downloads and downloaded programs are handled. Most tests build a Scene,
 * which supplies a registry, a loopback HTTP server serving a folder, a test root and the services
 * passed to the code under test. DownloadFile is checked through the server's request log, so its
 * order of requests matters. The last test reads product keys, install folders and uninstall
 * entries from the registry.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "core/installed.h"
#include "core/server.h"
#include "fakes.h"

using namespace updater;
using updatertest::Scene;

namespace {

namespace fs = std::filesystem;

// https is accepted for any host, whatever its letter case, but http only for loopback hosts.
// Addresses that only start like a loopback address, carry it in user info or a fragment, or have
// three parts or an octet above 255 are refused, as are other schemes and the empty string.
TEST(Server, OnlyHttpsOrLoopbackHttp) {
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://www.brindlewick.com/Update/", true},
        {"HTTPS://mirror.example/Update/", true},
        {"http://127.0.0.1:8080/Update/", true},
        {"http://127.8.9.10/Update/", true},
        {"http://localhost:1234/Update/", true},
        {"http://LocalHost/Update/", true},
        {"http://[::1]:99/Update/", true},
        {"http://www.brindlewick.com/Update/", false},
        {"http://10.0.0.1/Update/", false},
        {"http://192.168.1.2/Update/", false},
        {"http://127.0.0.1.evil.example/Update/", false},
        {"http://127.0.0/Update/", false},
        {"http://127.0.0.256/Update/", false},
        {"http://127.0.0.1@evil.example/Update/", false},
        {"http://evil.example#@127.0.0.1/", false},
        {"http://[::2]/Update/", false},
        {"http:///Update/", false},
        {"ftp://127.0.0.1/Update/", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsAllowedServerUrl(c.url), c.allowed) << c.url;
}

TEST(Server, UrlsEncodeEachNameAndKeepTheFolders) {
    // Each path segment is percent-encoded on its own and the slash between segments is kept, so
    // "Setup/" stays a folder while its spaces become %20.
    EXPECT_EQ(ServerUrl("https://h/Update/", "Setup/Folivant 4.5 Form.exe"), "https://h/Update/Setup/Folivant%204.5%20Form.exe");
    // A base without a trailing slash still gets exactly one slash before the name.
    EXPECT_EQ(ServerUrl("https://h/Update", "update.txt"), "https://h/Update/update.txt");
    EXPECT_EQ(ServerUrl("https://h/Update/", "Brindlewick Update Manager.exe"),
              "https://h/Update/Brindlewick%20Update%20Manager.exe");
    // Characters that would end the path or change its meaning stay part of the name.
    EXPECT_EQ(ServerUrl("https://h/Update/", "a?b#c%d"), "https://h/Update/a%3Fb%23c%25d");
    EXPECT_EQ(ServerUrl("https://h/Update/", "Folivant_4.5/Help.chm"), "https://h/Update/Folivant_4.5/Help.chm");
    // Non-ASCII bytes are encoded one byte at a time, each as %XX in capitals.
    EXPECT_EQ(ServerUrl("https://h/Update/", "\xED\x95\x9C.txt"), "https://h/Update/%ED%95%9C.txt");
}

TEST(Server, TheServerSettingDefaultsToHttps) {
    Scene scene;
    // With no server value in the registry the default is returned, and the next line checks that
    // the default passes the address policy.
    EXPECT_EQ(ReadServerUrl(*scene.registry), kDefaultServerUrl);
    EXPECT_TRUE(IsAllowedServerUrl(kDefaultServerUrl));
    platform::RegKey key;
    // The value is written under LocalMachine, and ReadServerUrl picks it up in place of the
    // default.
    ASSERT_EQ(scene.registry->createKey(platform::RegRoot::LocalMachine, kServerKey, &key), platform::RegStatus::Ok);
    ASSERT_EQ(key.setString(kServerValue, scene.server->url("/Update/")), platform::RegStatus::Ok);
    EXPECT_EQ(ReadServerUrl(*scene.registry), scene.server->url("/Update/"));
}

TEST(Server, WorkFolderIsMadeBelowApplicationData) {
    Scene scene;
    std::string work;
    // A return of 1 is expected both when the folder is made and, in the second call below, when
    // it already exists.
    EXPECT_EQ(GetUpdateFolder(&work), 1);
    EXPECT_EQ(work, scene.workFolder());
    struct stat st;
    ASSERT_EQ(::stat(work.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Nobody else may plant files where programs are downloaded and started from.
    EXPECT_EQ(st.st_mode & 022, 0u);
    EXPECT_EQ(GetUpdateFolder(&work), 1);
}

TEST(Server, DownloadFileReplacesOrFailsWithString120) {
    Scene scene;
    scene.serve("update.txt", "list");
    const std::string local = scene.root + "/update.txt";
    testpaths::writeFile(local, "old");
    std::string message;
    // The message is set to IDS_MUST_DOWNLOAD even though the call returns 0 and the file is
    // replaced.
    EXPECT_EQ(DownloadFile(scene.services, ServerUrl(scene.services.serverUrl, "update.txt"), local, &message), 0);
    EXPECT_EQ(message, scene.text(IDS_MUST_DOWNLOAD));
    EXPECT_EQ(testpaths::readFile(local), "list");

    // A failed download leaves no stale copy behind: the old file was deleted first.
    EXPECT_EQ(DownloadFile(scene.services, ServerUrl(scene.services.serverUrl, "missing.txt"), local, &message), -1);
    // A failed fetch returns -1, and the message becomes IDS_NO_LIST.
    EXPECT_EQ(message, scene.text(IDS_NO_LIST));
    EXPECT_FALSE(fs::exists(local));

    // URLs outside the policy are not fetched at all.
    const std::string port = std::to_string(scene.server->port());
    for (const std::string& url : {std::string("ftp://127.0.0.1:") + port + "/Update/update.txt",
                                   std::string("file://") + scene.served + "/Update/update.txt"}) {
        EXPECT_EQ(DownloadFile(scene.services, url, local, &message), -1) << url;
        EXPECT_FALSE(fs::exists(local)) << url;
    }
    // Only the two http fetches reached the server, so the ftp and file addresses were refused
    // before any request was made.
    EXPECT_EQ(scene.requests(), std::vector<std::string>({"update.txt", "missing.txt"}));
}

TEST(Server, DownloadedProgramsMustBeElfFiles) {
    const std::string dir = testpaths::tempDir();
    const std::string elf = dir + "/program";
    fs::copy_file(updatertest::stubProgram(), elf);
    ::chmod(elf.c_str(), 0600);
    EXPECT_TRUE(PrepareDownloadedProgram(elf));
    struct stat st;
    ASSERT_EQ(::stat(elf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    const std::string full = testpaths::readFile(updatertest::stubProgram());
    struct Case {
        const char* name;
        std::string data;
    } refused[] = {
        {"script", "#!/bin/sh\nrm -rf /\n"},
        {"empty", ""},
        {"truncated", full.substr(0, 40)},
        {"pe", testpaths::readFile(updatertest::versionFixture())},
        {"core", [&] {
             std::string core = full.substr(0, 64);
             // Offsets 16 and 17 hold the ELF header's type field, so only the file type changes
             // and the rest of the header stays valid.
             core[16] = 4;  // ET_CORE
             core[17] = 0;
             return core;
         }()},
    };
    for (const Case& c : refused) {
        const std::string path = dir + "/" + c.name;
        testpaths::writeFile(path, c.data);
        EXPECT_FALSE(PrepareDownloadedProgram(path)) << c.name;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // A refused file gains no execute bit for anyone.
        EXPECT_EQ(st.st_mode & 0111, 0u) << c.name;
    }
    // Not through a link, and not a missing file.
    fs::create_symlink(elf, dir + "/link");
    // The link points at the valid ELF file prepared above, yet it is still refused.
    EXPECT_FALSE(PrepareDownloadedProgram(dir + "/link"));
    EXPECT_FALSE(PrepareDownloadedProgram(dir + "/none"));
}

TEST(Installed, ProductKeysSubkeysAndUninstallEntries) {
    Scene scene;
    std::string name = "stale";
    // For a product with no key the call returns false and still clears the stale output to "".
    EXPECT_FALSE(LastSubkeyName(*scene.registry, "Folivant 4.5", &name));
    EXPECT_EQ(name, "");
    scene.install("Folivant 4.5", {});
    // A product key with no subkeys counts as found, with an empty name.
    EXPECT_TRUE(LastSubkeyName(*scene.registry, "Folivant 4.5", &name));
    EXPECT_EQ(name, "");
    scene.install("Folivant 4.5", {"4.5", "4.5.1"});
    EXPECT_TRUE(LastSubkeyName(*scene.registry, "Folivant 4.5", &name));
    // With subkeys "4.5" and "4.5.1", the later one, "4.5.1", is reported.
    EXPECT_EQ(name, "4.5.1");

    // The given fallback "none" comes back while the product has no Directory value.
    EXPECT_EQ(ReadInstallDirectory(*scene.registry, "Quillory", "Directory", "none", platform::RegRoot::LocalMachine), "none");
    scene.install("Quillory", {}, scene.root + "/opt/Quillory");
    EXPECT_EQ(ReadInstallDirectory(*scene.registry, "Quillory", "Directory", "none", platform::RegRoot::LocalMachine),
              scene.root + "/opt/Quillory");

    for (const char* edition : {"Retail", "Free", "Demo"}) {
        const std::string code = EditionProductCode(edition);
        // 38 characters in all, checked here to open with '{' and close with '}'.
        EXPECT_EQ(code.size(), 38u) << edition;
        EXPECT_EQ(code.front(), '{');
        EXPECT_EQ(code.back(), '}');
    }
    EXPECT_NE(EditionProductCode("Retail"), EditionProductCode("Free"));
    // An edition the function does not know gives an empty code.
    EXPECT_EQ(EditionProductCode("Other"), "");

    std::string version;
    EXPECT_FALSE(GetUninstallVersion(*scene.registry, "Free", &version));
    platform::RegKey key;
    ASSERT_EQ(scene.registry->createKey(platform::RegRoot::LocalMachine, kUninstallKeyPrefix + EditionProductCode("Free"), &key),
              platform::RegStatus::Ok);
    // An uninstall key that exists but has no DisplayVersion value still gives false.
    EXPECT_FALSE(GetUninstallVersion(*scene.registry, "Free", &version));
    ASSERT_EQ(key.setString("DisplayVersion", "4.5.3"), platform::RegStatus::Ok);
    EXPECT_TRUE(GetUninstallVersion(*scene.registry, "Free", &version));
    EXPECT_EQ(version, "4.5.3");
    EXPECT_FALSE(GetUninstallVersion(*scene.registry, "Other", &version));
}

}  // namespace
