// The installation as `cmake --install` lays it out in a fresh folder: every program, the stamp
// image and the settings seed, imported into the registry store. Then the installed programs at
// work: regsvr32 registers the installed extension, ctxhost finds it, and the update manager's
// module run registers through the installed regsvr32 even with an empty PATH.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "http_server.h"
#include "paths.h"
#include "platform/registry.h"

namespace {

namespace fs = std::filesystem;
using platform::RegRoot;

const char* const kHandlerClass = "{88354576-F947-47E0-B671-C1A80E2A04EA}";
const char* const kManager = "Brindlewick Update Manager.exe";

std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command line; its exit status, with standard output and error in *output.
int run(const std::string& command, std::string* output) {
    const std::string file = testpaths::tempDir() + "/output";
    const int status = std::system((command + " >" + shellQuoted(file) + " 2>&1").c_str());
    *output = testpaths::readFile(file);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string registryEnv(const std::string& dir) { return "BRINDLEWICK_REGISTRY_DIR=" + shellQuoted(dir) + " "; }

std::string readString(const std::string& registryDir, RegRoot root, const std::string& key, const std::string& value) {
    const platform::Registry registry({registryDir + "/HKLM.reg", registryDir + "/HKCU.reg"});
    return platform::ReadRegString(registry, key, value, "<none>", root);
}

// The number of colour components a JPEG file's frame header gives; 0 when there is none.
int jpegComponents(const std::string& data) {
    if (data.size() < 4 || static_cast<unsigned char>(data[0]) != 0xFF || static_cast<unsigned char>(data[1]) != 0xD8)
        return 0;
    std::size_t pos = 2;
    while (pos + 4 <= data.size()) {
        if (static_cast<unsigned char>(data[pos]) != 0xFF) return 0;
        const unsigned marker = static_cast<unsigned char>(data[pos + 1]);
        const std::size_t length = (static_cast<unsigned char>(data[pos + 2]) << 8) | static_cast<unsigned char>(data[pos + 3]);
        if (marker >= 0xC0 && marker <= 0xC3) return pos + 9 < data.size() ? static_cast<unsigned char>(data[pos + 9]) : 0;
        pos += 2 + length;
    }
    return 0;
}

class Installation : public ::testing::Test {
protected:
    // One installation for all the tests: laying it out is the slow part.
    static void SetUpTestSuite() {
        prefix_ = new std::string(testpaths::tempDir() + "/Folivant Tessaly");
        store_ = new std::string(testpaths::tempDir() + "/registry");
        installStatus_ = run(registryEnv(*store_) + shellQuoted(FOLIVANT_CMAKE_COMMAND) + " --install " +
                                 shellQuoted(FOLIVANT_BUILD_DIR) + " --prefix " + shellQuoted(*prefix_),
                             installLog_ = new std::string);
    }
    static void TearDownTestSuite() {
        delete prefix_;
        delete store_;
        delete installLog_;
    }
    void SetUp() override { ASSERT_EQ(installStatus_, 0) << *installLog_; }

    const std::string& prefix() const { return *prefix_; }
    std::string at(const std::string& relative) const { return prefix() + "/" + relative; }

    static std::string* prefix_;
    static std::string* store_;
    static std::string* installLog_;
    static int installStatus_;
};

std::string* Installation::prefix_ = nullptr;
std::string* Installation::store_ = nullptr;
std::string* Installation::installLog_ = nullptr;
int Installation::installStatus_ = -1;

TEST_F(Installation, LaysOutEveryProgramTheImageAndTheSettings) {
    for (const char* program :
         {"Folivant.exe", kManager, "regsvr32", "ctxhost", "reg", "corran", "folivant-render", "Corvale.exe",
          "Quenlow.exe"}) {
        struct stat st;
        ASSERT_EQ(::stat(at(program).c_str(), &st), 0) << program;
        EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0111) << program << " is not a program for everyone";
    }
    EXPECT_TRUE(fs::is_regular_file(at("FolivantCtxmenu.so")));
    EXPECT_EQ(jpegComponents(testpaths::readFile(at("StampData/watermark.jpg"))), 3) << "an RGB JPEG";
    std::string out;
    EXPECT_EQ(run("qpdf --check " + shellQuoted(at("Help/User Guide_e.pdf")), &out), 0) << out;

    // The seed names the folder installed to, and reached the store.
    const std::string seed = testpaths::readFile(at("registry-seed.reg"));
    EXPECT_EQ(seed.rfind("REGEDIT4\n", 0), 0u);
    EXPECT_EQ(seed.find("@FOLIVANT_DIR@"), std::string::npos);
    EXPECT_EQ(readString(*store_, RegRoot::LocalMachine, "SOFTWARE\\Brindlewick\\Folivant Tessaly", "Directory"), prefix());
    EXPECT_EQ(readString(*store_, RegRoot::LocalMachine, "SOFTWARE\\Brindlewick\\Folivant Tessaly", "StampFolder"),
              at("StampData"));
    EXPECT_EQ(readString(*store_, RegRoot::LocalMachine, "SOFTWARE\\Brindlewick\\Folivant 4.5", "Directory"), prefix());

    // The installed driver works on its own.
    EXPECT_EQ(run(shellQuoted(at("corran")) + " version", &out), 0) << out;
}

TEST_F(Installation, TheConverterRunsWithTheSeededGhostscriptFolders) {
    const std::string key = "SOFTWARE\\Brindlewick\\Folivant Tessaly";
    EXPECT_EQ(readString(*store_, RegRoot::LocalMachine, key, "File Path"), at("Corvale.exe"));
    const std::string lib = readString(*store_, RegRoot::LocalMachine, key, "GSLibPath");
    const std::string fonts = readString(*store_, RegRoot::LocalMachine, key, "GSFontPath");
    EXPECT_TRUE(fs::is_directory(lib)) << lib;
    EXPECT_NE(lib.find("/ghostscript/"), std::string::npos) << lib;
    EXPECT_TRUE(fs::is_directory(fonts)) << fonts;

    const std::string dir = testpaths::tempDir();
    testpaths::writeFile(dir + "/page.ps", "%!PS\n/Courier 12 selectfont 72 720 moveto (Installed) show showpage\n");
    std::string out;
    ASSERT_EQ(run(registryEnv(*store_) + shellQuoted(at("Corvale.exe")) + " " + shellQuoted(dir + "/page.pdf") +
                      " /source " + shellQuoted(dir + "/page.ps"),
                  &out),
              0)
        << out;
    EXPECT_EQ(run("qpdf --check " + shellQuoted(dir + "/page.pdf"), &out), 0) << out;
}

TEST_F(Installation, RegistersTheExtensionWhichTheHostThenFinds) {
    const std::string store = testpaths::tempDir();
    std::string out;
    ASSERT_EQ(run(registryEnv(store) + shellQuoted(at("regsvr32")) + " /s " + shellQuoted(at("FolivantCtxmenu.so")), &out), 0)
        << out;
    EXPECT_EQ(readString(store, RegRoot::ClassesRoot, std::string("CLSID\\") + kHandlerClass + "\\InProcServer32", ""),
              at("FolivantCtxmenu.so"));
    EXPECT_EQ(readString(store, RegRoot::ClassesRoot, "*\\shellex\\ContextMenuHandlers\\Folivant", ""), kHandlerClass);
    ASSERT_EQ(run(registryEnv(store) + "LANG=en_US.UTF-8 LC_ALL= " + shellQuoted(at("ctxhost")) + " /home/u/a.doc", &out), 0);
    EXPECT_NE(out.find("popup \"Folivant\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"Create PDF...\""), std::string::npos) << out;
}

// The context menu's command on the installed suite: the host started in a folder of the user's
// (no stamp image there), Return in the worker's save dialog, and the PDF file is beside the
// chosen file, stamped with the installation's watermark. Under a display and a window manager
// of the test's own, so that no other test's windows are touched.
TEST_F(Installation, TheContextMenusCommandLeavesAPdfBesideTheFile) {
    std::string out;
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"})
        if (run(std::string("command -v ") + tool, &out) != 0) GTEST_SKIP() << tool << " is not installed";
    const std::string store = testpaths::tempDir();
    for (const char* file : {"/HKLM.reg", "/HKCU.reg"})
        if (fs::exists(*store_ + file)) fs::copy_file(*store_ + file, store + file);
    ASSERT_EQ(run(registryEnv(store) + shellQuoted(at("regsvr32")) + " /s " + shellQuoted(at("FolivantCtxmenu.so")), &out), 0)
        << out;

    const std::string home = testpaths::tempDir();
    const std::string file = home + "/meeting notes.txt";
    testpaths::writeFile(file, "Notes of the meeting\n");
    ASSERT_EQ(run("cd " + shellQuoted(home) + " && " + registryEnv(store) + "LANG=en_US.UTF-8 LC_ALL= bash " +
                      shellQuoted(testpaths::sourceDir() + "/tests/install/context_menu_create.sh") + " " +
                      shellQuoted(prefix()) + " " + shellQuoted(file),
                  &out),
              0)
        << out;
    const std::string pdf = home + "/meeting notes.pdf";
    ASSERT_TRUE(fs::exists(pdf)) << out;
    EXPECT_EQ(run("qpdf --check " + shellQuoted(pdf), &out), 0) << out;
    EXPECT_EQ(run("pdftotext " + shellQuoted(pdf) + " -", &out), 0);
    EXPECT_NE(out.find("Notes of the meeting"), std::string::npos) << out;
    // The watermark came from the installation: the folder it was started in has none.
    EXPECT_EQ(run("pdfimages -list " + shellQuoted(pdf), &out), 0);
    EXPECT_NE(out.find(" rgb "), std::string::npos) << out;
}

TEST_F(Installation, TheUpdateManagerRegistersThroughTheInstalledRegsvr32) {
    // A store of its own, seeded as an installation seeds it.
    const std::string store = testpaths::tempDir();
    std::string out;
    ASSERT_EQ(run(registryEnv(store) + shellQuoted(at("reg")) + " import " + shellQuoted(at("registry-seed.reg")), &out), 0)
        << out;
    fs::create_directories(at("Help"));
    const std::string served = testpaths::tempDir();
    fs::create_directories(served + "/Update/Folivant_4.5");
    fs::copy_file(at("FolivantCtxmenu.so"), served + "/Update/Folivant_4.5/FolivantCtxmenu.so");
    // A file that is a program but no server: its registration fails.
    fs::copy_file(at("reg"), served + "/Update/Folivant_4.5/Broken.so");
    testpaths::writeFile(served + "/Update/Folivant_4.5/User Guide.pdf", "%PDF guide");
    testhttp::LoopbackHttpServer server(served);
    ASSERT_TRUE(server.ok());
    const std::string root = testpaths::tempDir();
    fs::create_directories(root + "/usr/lib/brindlewick/system");
    // PATH is empty: only the regsvr32 of the installation can be run.
    auto update = [&](const std::string& list) {
        testpaths::writeFile(served + "/Update/update.txt", list);
        std::string output;
        EXPECT_EQ(run(registryEnv(store) + "PATH= " + shellQuoted(testpaths::bin("update_driver")) + " " +
                          shellQuoted(server.url("/Update/")) + " --root " + shellQuoted(root) + " --own " +
                          shellQuoted(at(kManager)),
                      &output),
                  0)
            << output;
        return output;
    };

    out = update("7;Folivant 4.5 Module;FolivantCtxmenu.so;Folivant_4.5;R;M;99.0\n");
    EXPECT_NE(out.find("box: We have completed the update.\n"), std::string::npos) << out;
    EXPECT_EQ(readString(store, RegRoot::ClassesRoot, std::string("CLSID\\") + kHandlerClass + "\\InProcServer32", ""),
              at("FolivantCtxmenu.so"));
    EXPECT_EQ(testpaths::readFile(at("Help/User Guide.pdf")), "%PDF guide");

    out = update("7;Folivant 4.5 Module;Broken.so;Folivant_4.5;R;M;99.0\n");
    EXPECT_NE(out.find("box: Broken.so could not be registered.\nbox: Brindlewick Update ManagerHas failed to update. "
                       "\\nPlease try again later.\n"),
              std::string::npos)
        << out;
    fs::remove(at("Broken.so"));
    fs::remove(at("Help/User Guide.pdf"));
}

}  // namespace
