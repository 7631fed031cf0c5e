// The built library as the installer and a file manager use it: registered with regsvr32,
// found and driven by ctxhost.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <exception>
#include <string>

#include "ctxmenu_support.h"
#include "paths.h"
#include "platform/registry.h"

using ctxtest::runTool;
using ctxtest::ToolRun;

namespace {

// The class the library registers and serves; registry values and ctxhost's output are compared
// against it.
const char* const kClassText = "{88354576-F947-47E0-B671-C1A80E2A04EA}";

// A shared library that is no server: the C++ runtime this test runs on.
std::string libraryWithoutEntryPoints() {
    // dladdr names the shared object that defines std::terminate; when it fails the path is empty.
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&std::terminate), &info) || !info.dli_fname) return {};
    return info.dli_fname;
}

class Hosts : public ::testing::Test {
protected:
    // Each test gets its own registry store and an installation folder holding the worker stub.
    // LC_ALL and LC_MESSAGES are removed so that LANG alone picks the English texts the tests
    // compare against.
    void SetUp() override {
        root = testpaths::tempDir();
        store = root + "/registry";
        installDir = root + "/install";
        ctxtest::installWorkerStub(installDir);
        env = {{"BRINDLEWICK_REGISTRY_DIR", store},
               {"LC_ALL", std::nullopt},
               {"LC_MESSAGES", std::nullopt},
               {"LANG", std::string("en_US.UTF-8")}};
    }
    ToolRun regsvr32(std::vector<std::string> args) { return runTool(testpaths::bin("regsvr32"), args, env); }
    ToolRun ctxhost(std::vector<std::string> args) { return runTool(testpaths::bin("ctxhost"), args, env); }
    // Writes the installation folder the extension starts Quenlow.exe from; a failed ASSERT here
    // returns only from this helper, not from the test.
    void setDirectory(const std::string& value) {
        const platform::Registry registry({store + "/HKLM.reg", store + "/HKCU.reg"});
        platform::RegKey key;
        ASSERT_EQ(registry.createKey(platform::RegRoot::LocalMachine, "SOFTWARE\\Brindlewick\\Folivant Tessaly", &key),
                  platform::RegStatus::Ok);
        ASSERT_EQ(key.setString("Directory", value), platform::RegStatus::Ok);
    }
    std::string read(platform::RegRoot r, const std::string& key, const std::string& value) {
        const platform::Registry registry({store + "/HKLM.reg", store + "/HKCU.reg"});
        return platform::ReadRegString(registry, key, value, "<none>", r);
    }

    std::string root, store, installDir;
    std::map<std::string, std::optional<std::string>> env;
};

TEST_F(Hosts, RegisterFindUseAndUnregister) {
    ToolRun r = regsvr32({ctxtest::modulePath()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The registry is expected to hold the module's resolved path, so the comparison uses
    // realpath's result.
    char module[PATH_MAX];
    ASSERT_NE(::realpath(ctxtest::modulePath().c_str(), module), nullptr);
    EXPECT_EQ(read(platform::RegRoot::ClassesRoot, std::string("CLSID\\") + kClassText + "\\InProcServer32", ""),
              module);
    EXPECT_EQ(read(platform::RegRoot::ClassesRoot, "*\\shellex\\ContextMenuHandlers\\Folivant", ""), kClassText);

    // The file manager finds the handler through the registry alone.
    setDirectory(installDir);
    // The file need not exist; the space and the upper-case non-PDF extension check that the name
    // reaches the worker as one argument and still gets the menu.
    const std::string file = root + "/Quarterly Report.DOCX";
    r = ctxhost({"--invoke", "1", file});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, std::string("handler Folivant ") + kClassText + " " + module +
                         "\n"
                         "  class object: S_OK\n"
                         "  create: S_OK\n"
                         "  initialize: S_OK\n"
                         "  query: 1\n"
                         "menu:\n"
                         "  0: command 30000 \"Open\"\n"
                         "  1: popup \"Folivant\" bitmap 13x13x24\n"
                         "    0: command 1 \"Create PDF...\" verb \"Operation1\" help \"Do something to the "
                         "selected file(s)\"\n"
                         "  2: command 30001 \"Properties\"\n"
                         "invoke 1: S_OK\n"
                         "can unload Folivant: S_OK\n");
    // The stub is started without being waited on; its log shows argv[0] as the full installation
    // path and the file as the only argument.
    const auto argv = ctxtest::waitForWorkerLog(installDir);
    ASSERT_TRUE(argv);
    EXPECT_EQ(*argv, (std::vector<std::string>{installDir + "/Quenlow.exe", file}));

    // Quiet unregistration; afterwards no handler is found, and a second one fails.
    r = regsvr32({"/u", "/s", ctxtest::modulePath()});
    // /s must keep the tool silent on both streams.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    r = ctxhost({file});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "menu:\n  0: command 30000 \"Open\"\n  1: command 30001 \"Properties\"\n");
    // The dash and upper-case form of the switch is accepted too; with nothing registered,
    // unregistration fails with exit code 5 and reports 0x80040201.
    r = regsvr32({"-U", ctxtest::modulePath()});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_NE(r.err.find("0x80040201"), std::string::npos) << r.err;
}

TEST_F(Hosts, SelectionsWithoutTheMenuAndTheMissingInstallation) {
    const std::string module = ctxtest::modulePath();
    // Module and class are given directly, so the registry is bypassed.
    const std::vector<std::string> given = {"--module", module, "--clsid", kClassText};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = given;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };

    // A PDF file, two files: Initialize fails, so no menu.
    for (const auto& files : {std::vector<std::string>{"/home/u/report.PDF"},
                              std::vector<std::string>{"/home/u/a.doc", "/home/u/b.doc"}}) {
        // A PDF file, with its extension matched in any case, or more than one file fails
        // Initialize; the host still asks whether the library can unload.
        ToolRun r = ctxhost(with(files));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("  initialize: E_FAIL\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("popup"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("can unload (given): S_OK"), std::string::npos) << r.out;
    }

    // The default-only request gets nothing.
    ToolRun r = ctxhost(with({"--flags", "1", "/home/u/a.doc"}));
    // With flags 1, QueryContextMenu adds no items.
    EXPECT_NE(r.out.find("  query: 0\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("popup"), std::string::npos) << r.out;

    // No installation folder: the message, through the host's own message box, and nothing
    // started.
    r = ctxhost(with({"--invoke", "1", "/home/u/a.doc"}));
    // No Directory value was written, yet the invoke still returns S_OK: the failure appears only
    // as the host's message box, and nothing goes to stderr.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("message box: Folivant: Cannot find installation directory.\ninvoke 1: S_OK\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "");

    // In Korean, with the command's text from the Korean table.
    env["LANG"] = "ko_KR.UTF-8";
    // env is passed on every run, so the changed LANG applies from here on.
    r = ctxhost(with({"--invoke", "1", "/home/u/a.doc"}));
    EXPECT_NE(r.out.find("command 1 \"PDF 만들기...\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("message box: Folivant: 설치 디렉터리를 찾을 수 없습니다.\n"), std::string::npos) << r.out;
    // A 200 ms wait with no log confirms the worker was never started.
    EXPECT_FALSE(ctxtest::waitForWorkerLog(installDir, 200));

    // Another class is not served by this library.
    r = ctxhost({"--module", module, "--clsid", "{00000000-0000-0000-0000-000000000001}", "/home/u/a.doc"});
    // ctxhost exits with 2 when the class object is not available.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find("class object: CLASS_E_CLASSNOTAVAILABLE"), std::string::npos) << r.out;
}

TEST_F(Hosts, Regsvr32Failures) {
    const struct {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{}, 1},
        {{"/x", ctxtest::modulePath()}, 1},
        {{ctxtest::modulePath(), ctxtest::modulePath()}, 1},
        {{root + "/missing.so"}, 3},
        {{testpaths::fixture("ctxmenu/quenlow-stub.sh")}, 3},
        {{libraryWithoutEntryPoints()}, 4},
    };
    // Exit codes: 1 for bad usage, 3 when the file cannot be loaded as a library, 4 when it has no
    // entry points; each case must also write to stderr.
    for (const auto& c : cases) {
        const ToolRun r = regsvr32(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << (c.args.empty() ? "(none)" : c.args.front());
        EXPECT_FALSE(r.err.empty());
    }

    // A store that cannot be written: the entry point reports the failure.
    testpaths::writeFile(root + "/file", "x");
    // A regular file as a parent folder makes the store impossible to create, so DllRegisterServer
    // fails and regsvr32 exits with 5.
    env["BRINDLEWICK_REGISTRY_DIR"] = root + "/file/registry";
    const ToolRun r = regsvr32({ctxtest::modulePath()});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_NE(r.err.find("DllRegisterServer"), std::string::npos) << r.err;
}

}  // namespace
