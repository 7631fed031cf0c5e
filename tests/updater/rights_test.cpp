// The update manager run by a user without the rights to its folders: it says so instead of
// blaming the server, and asks the server nothing it cannot use. The headless driver runs the
// manager's logic as the user "nobody" (through setpriv) against the loopback server, and as
// the current user for comparison.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/strings.h"
#include "http_server.h"
#include "paths.h"
#include "platform/registry.h"

namespace {

namespace fs = std::filesystem;

// A folder every user can read (test folders are private to their owner), removed at the end.
struct SharedFolder {
    std::string path;
    SharedFolder() {
        std::string tmpl = "/tmp/folivant-rights-XXXXXX";
        if (::mkdtemp(tmpl.data())) path = tmpl;
        ::chmod(path.c_str(), 0755);
    }
    ~SharedFolder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

class RightsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to start the driver as another user";
        ASSERT_FALSE(shared.path.empty());
        const std::string bin = shared.path + "/bin";
        fs::create_directories(bin);
        driver = bin + "/update_driver";
        fs::copy_file(testpaths::bin("update_driver"), driver);
        ::chmod(driver.c_str(), 0755);
        registryDir = shared.path + "/registry";
        fs::create_directories(registryDir);
        root = shared.path + "/root";
        install = root + "/opt/folivant";
        fs::create_directories(install + "/Help");
        testpaths::writeFile(install + "/Viewer.dat", "old");
        ::chmod((install + "/Viewer.dat").c_str(), 0644);
        fs::create_directories(root + "/usr/lib/brindlewick/system");
        for (const std::string& d : {bin, registryDir, root, root + "/opt", install, root + "/usr", root + "/usr/lib",
                                     root + "/usr/lib/brindlewick", root + "/usr/lib/brindlewick/system"})
            ::chmod(d.c_str(), 0755);

        platform::Registry reg(platform::RegistryFiles{registryDir + "/HKLM.reg", registryDir + "/HKCU.reg"});
        platform::RegKey key;
        ASSERT_EQ(reg.createKey(platform::RegRoot::LocalMachine, "SOFTWARE\\Brindlewick\\Folivant 4.5", &key),
                  platform::RegStatus::Ok);
        key.setString("Directory", install);
        ::chmod((registryDir + "/HKLM.reg").c_str(), 0644);

        served = testpaths::tempDir();
        fs::create_directories(served + "/Update/Folivant_4.5");
        testpaths::writeFile(served + "/Update/update.txt", "7;Folivant 4.5 Module;Viewer.dat;Folivant_4.5;N;M;4.6\n");
        testpaths::writeFile(served + "/Update/Folivant_4.5/Viewer.dat", "new");
        testpaths::writeFile(served + "/Update/Folivant_4.5/User Guide.pdf", "%PDF guide");
        server = std::make_unique<testhttp::LoopbackHttpServer>(served);
        ASSERT_TRUE(server->ok());
    }

    // The driver's output lines; asUser: "nobody" through setpriv, else the current user.
    std::vector<std::string> runDriver(bool asNobody) {
        const std::string out = testpaths::tempDir() + "/out";
        std::string command = "BRINDLEWICK_REGISTRY_DIR=" + shellQuoted(registryDir) + " ";
        if (asNobody) command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        command += shellQuoted(driver) + " " + shellQuoted(server->url("/Update/")) + " --root " + shellQuoted(root) + " >" +
                   shellQuoted(out) + " 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testpaths::readFile(out);
        return lines(testpaths::readFile(out));
    }

    SharedFolder shared;
    std::string driver, registryDir, root, install, served;
    std::unique_ptr<testhttp::LoopbackHttpServer> server;
};

const std::string kRightsBox = std::string("box: ") + updater::kAdminRightsNeeded;

TEST_F(RightsTest, WithoutRightsToTheWorkFolderTheServerIsNotAsked) {
    // The all-users data folder belongs to root: nobody cannot make the work folder in it.
    EXPECT_EQ(runDriver(true), std::vector<std::string>{kRightsBox});
    EXPECT_TRUE(server->requestTargets().empty());
    EXPECT_EQ(testpaths::readFile(install + "/Viewer.dat"), "old");
}

TEST_F(RightsTest, WithoutRightsToTheInstallationNothingIsDownloaded) {
    // The work folder is open to everyone, the installation is not.
    const std::string work = root + "/var/lib/Brindlewick/Update";
    fs::create_directories(work);
    for (const std::string& d : {root + "/var", root + "/var/lib", root + "/var/lib/Brindlewick"}) ::chmod(d.c_str(), 0755);
    ::chmod(work.c_str(), 0777);
    EXPECT_EQ(runDriver(true), (std::vector<std::string>{"row: Folivant 4.5 Module", kRightsBox}));
    EXPECT_EQ(server->requestTargets(), (std::vector<std::string>{"/Update/update.txt", "/Update/history_e.txt"}));
    EXPECT_EQ(testpaths::readFile(install + "/Viewer.dat"), "old");
}

TEST_F(RightsTest, TheCurrentUserUpdatesAsBefore) {
    const std::vector<std::string> out = runDriver(false);
    EXPECT_EQ(out, (std::vector<std::string>{"row: Folivant 4.5 Module",
                                             "box: " + updater::LoadString(updater::IDS_PROGRAMS_CLOSED, platform::UiLanguage::English),
                                             "box: " + updater::LoadString(updater::IDS_UPDATE_DONE, platform::UiLanguage::English),
                                             "run: ended", "row: Folivant 4.5 Module"}));
    EXPECT_EQ(testpaths::readFile(install + "/Viewer.dat"), "new");
    // The installation's "Help" folder takes the guide, whatever its letter case.
    EXPECT_EQ(testpaths::readFile(install + "/Help/User Guide.pdf"), "%PDF guide");
}

}  // namespace
