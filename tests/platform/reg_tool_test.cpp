/*
 * Runs the built reg command-line tool as a child process against a private store folder and
 * checks its add, query, delete, export and import commands, its output text and its exit codes.
 * Each call to reg points BRINDLEWICK_REGISTRY_DIR at the folder, so calls within one test share a
 * store, and each test's fresh temporary folder keeps the tests apart. Several tests then open
 * that folder's HKLM.reg and HKCU.reg through platform::Registry to show that the tool and the
 * library see one store. Failures must give a nonzero code and text on standard error.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "paths.h"
#include "platform/registry.h"

// Declared so that reg can copy the caller's environment into the child's.
extern char** environ;

namespace {

// exitCode stays -1 when the tool could not be started or did not exit normally.
struct ToolRun {
    int exitCode = -1;
    std::string out, err;
};

// Runs the reg tool with BRINDLEWICK_REGISTRY_DIR set, collecting its output (bounded in time).
ToolRun reg(const std::string& storeDir, std::vector<std::string> args) {
    ToolRun run;
    // argv[0] must be the tool's full path because posix_spawn, unlike posix_spawnp, does not
    // search PATH.
    args.insert(args.begin(), testpaths::bin("reg"));
    std::vector<char*> argv;
    // These pointers point into args and env, which must outlive the spawn call.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The store variable comes first and any inherited copy is dropped, so the child sees exactly
    // one value whatever the caller's environment holds.
    std::vector<std::string> env = {"BRINDLEWICK_REGISTRY_DIR=" + storeDir};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("BRINDLEWICK_REGISTRY_DIR=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    // Both pipes are close-on-exec, and adddup2 gives the child plain copies on descriptors 1 and
    // 2, so the tool keeps no other pipe ends. If pipe creation fails, the run comes back with
    // exitCode -1.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(err[1]);
    // With the parent's write ends closed, each pipe reaches end-of-file once the child's copies
    // close.
    if (rc == 0) {
        // Both pipes are drained together so the tool cannot block on a full stderr pipe while
        // stdout is being read.
        pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        int open = 2;
        // Each poll waits at most 20 seconds, and a poll that times out or fails ends the loop
        // with open still above zero.
        while (open > 0 && ::poll(p, 2, 20000) > 0) {
            for (int i = 0; i < 2; ++i) {
                // POLLHUP is taken too, since a closed pipe may report only hangup. The read then
                // returns 0, and setting fd to -1 makes poll ignore that pipe from then on.
                if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
                char buf[4096];
                const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
                if (n <= 0) {
                    p[i].fd = -1;
                    --open;
                } else {
                    (i == 0 ? run.out : run.err).append(buf, static_cast<std::size_t>(n));
                }
            }
        }
        // If the loop stopped before both pipes closed, the tool is killed so that waitpid cannot
        // hang.
        if (open > 0) ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A tool ended by a signal, including that kill, reports -1 rather than a code.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(out[0]);
    ::close(err[0]);
    return run;
}

// Key and value names match in any letter case. Query prints the key as it was stored, with the
// root spelled out in full.
TEST(RegTool, AddThenQueryWithOtherLetterCase) {
    const std::string dir = testpaths::tempDir();
    ToolRun r = reg(dir, {"add", "HKLM\\SOFTWARE\\Brindlewick\\Folivant Tessaly", "/v", "Directory", "/d", "/opt/f"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = reg(dir, {"query", "hklm\\software\\brindlewick\\FOLIVANT TESSALY", "/v", "directory"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewick\\Folivant Tessaly\n"
                     "    Directory    REG_SZ    /opt/f\n\n");
    // The programs see the same store.
    const platform::Registry store({dir + "/HKLM.reg", dir + "/HKCU.reg"});
    // The library reads the very files the tool wrote, so the added value is visible here.
    EXPECT_EQ(platform::ReadRegString(store, "SOFTWARE\\Brindlewick\\Folivant Tessaly", "Directory", "",
                                      platform::RegRoot::LocalMachine),
              "/opt/f");
}

// Query without /v lists the default value as (Default) first, then the named values. DWORDs print
// in lower-case hex, so 0x1A shows as 0x1a. Subkeys appear only one level down: CommandBars is
// listed and BarState is not.
TEST(RegTool, NumbersDefaultsSubkeysAndDeletion) {
    const std::string dir = testpaths::tempDir();
    const std::string key = "HKCU\\Software\\Brindlewick\\Folivant Tessaly";
    EXPECT_EQ(reg(dir, {"add", key, "/v", "ActiveNotice", "/t", "REG_DWORD", "/d", "1"}).exitCode, 0);
    EXPECT_EQ(reg(dir, {"add", key, "/v", "Mask", "/t", "REG_DWORD", "/d", "0x1A"}).exitCode, 0);
    EXPECT_EQ(reg(dir, {"add", key, "/ve", "/d", "default text"}).exitCode, 0);
    // Adding a key with no value creates it along with its missing parents.
    EXPECT_EQ(reg(dir, {"add", key + "\\CommandBars\\BarState"}).exitCode, 0);
    ToolRun r = reg(dir, {"query", key});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "\nHKEY_CURRENT_USER\\Software\\Brindlewick\\Folivant Tessaly\n"
              "    (Default)    REG_SZ    default text\n"
              "    ActiveNotice    REG_DWORD    0x1\n"
              "    Mask    REG_DWORD    0x1a\n"
              "\nHKEY_CURRENT_USER\\Software\\Brindlewick\\Folivant Tessaly\\CommandBars\n");

    // The lower-case name mask removes the value stored as Mask.
    EXPECT_EQ(reg(dir, {"delete", key, "/v", "mask", "/f"}).exitCode, 0);
    EXPECT_NE(reg(dir, {"query", key, "/v", "Mask"}).exitCode, 0);
    // Deleting a key takes its subkeys with it, as the Windows tool does.
    EXPECT_EQ(reg(dir, {"delete", key, "/f"}).exitCode, 0);
    r = reg(dir, {"query", key});
    // A missing key gives exit code 1 and an ERROR message on standard error.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("ERROR"), std::string::npos);
}

// Export writes the REGEDIT4 header and a bracketed section for the key and for each key beneath
// it, each section followed by a blank line, with the default value written as @. An existing
// target file is kept and the command fails unless /y is given.
TEST(RegTool, ExportWritesRegedit4AndKeepsExistingFiles) {
    const std::string dir = testpaths::tempDir();
    ASSERT_EQ(reg(dir, {"add", "HKCR\\*\\shellex\\ContextMenuHandlers\\Folivant", "/ve", "/d",
                        "{88354576-F947-47E0-B671-C1A80E2A04EA}"})
                  .exitCode,
              0);
    const std::string file = dir + "/out.reg";
    ASSERT_EQ(reg(dir, {"export", "HKCR\\*\\shellex", file}).exitCode, 0);
    const std::string expected =
        "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\*\\shellex]\n\n[HKEY_CLASSES_ROOT\\*\\shellex\\ContextMenuHandlers]\n\n"
        "[HKEY_CLASSES_ROOT\\*\\shellex\\ContextMenuHandlers\\Folivant]\n"
        "@=\"{88354576-F947-47E0-B671-C1A80E2A04EA}\"\n\n";
    EXPECT_EQ(testpaths::readFile(file), expected);
    testpaths::writeFile(file, "mine");
    EXPECT_EQ(reg(dir, {"export", "HKCR\\*\\shellex", file}).exitCode, 1);
    EXPECT_EQ(testpaths::readFile(file), "mine");
    EXPECT_EQ(reg(dir, {"export", "HKCR\\*\\shellex", file, "/y"}).exitCode, 0);
    EXPECT_EQ(testpaths::readFile(file), expected);
}

// Import writes each root the file names and leaves values it does not name untouched, and what
// export writes, import reads back. A file with any unreadable line is applied not at all.
TEST(RegTool, ImportWritesEveryRootAndKeepsWhatItDoesNotName) {
    const std::string dir = testpaths::tempDir();
    ASSERT_EQ(reg(dir, {"add", "HKLM\\SOFTWARE\\Brindlewick\\Folivant Tessaly", "/v", "WS_MAXIMIZED", "/t", "REG_DWORD",
                        "/d", "0"})
                  .exitCode,
              0);
    ASSERT_EQ(reg(dir, {"add", "HKLM\\SOFTWARE\\Brindlewick\\Folivant Tessaly", "/v", "Directory", "/d", "/old"}).exitCode, 0);
    const std::string file = dir + "/seed.reg";
    // Lines starting with ; are comments, and \" inside a string is an escaped quote. A section
    // header may use the short HKLM, and a section with no values still creates its key.
    testpaths::writeFile(file,
                         "REGEDIT4\n\n"
                         "; the installation\n"
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewick\\Folivant Tessaly]\n"
                         "\"Directory\"=\"/opt/folivant \\\"tessaly\\\"\"\n"
                         "\"StampFolder\"=\"/opt/folivant/StampData\"\n\n"
                         "[HKLM\\SOFTWARE\\Brindlewick\\Folivant 4.5\\4.5.5.1577]\n\n"
                         "[HKEY_CURRENT_USER\\Software\\Brindlewick\\Folivant Tessaly]\n"
                         "\"ActiveNotice\"=dword:00000001\n\n"
                         "[HKEY_CLASSES_ROOT\\.pdf]\n"
                         "@=\"BrindlewickReader.Document\"\n");
    ToolRun r = reg(dir, {"import", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "The operation completed successfully.\n");
    const platform::Registry store({dir + "/HKLM.reg", dir + "/HKCU.reg"});
    using platform::RegRoot;
    auto read = [&](RegRoot root, const char* key, const char* value) {
        return platform::ReadRegString(store, key, value, "<none>", root);
    };
    EXPECT_EQ(read(RegRoot::LocalMachine, "SOFTWARE\\Brindlewick\\Folivant Tessaly", "Directory"), "/opt/folivant \"tessaly\"");
    EXPECT_EQ(read(RegRoot::LocalMachine, "SOFTWARE\\Brindlewick\\Folivant Tessaly", "StampFolder"), "/opt/folivant/StampData");
    EXPECT_EQ(read(RegRoot::ClassesRoot, ".pdf", ""), "BrindlewickReader.Document");
    platform::RegKey key;
    // The empty 4.5.5.1577 section still created its key.
    ASSERT_EQ(store.openKey(RegRoot::LocalMachine, "SOFTWARE\\Brindlewick\\Folivant 4.5\\4.5.5.1577", platform::RegAccess::Read, &key),
              platform::RegStatus::Ok);
    std::uint32_t n = 0;
    ASSERT_EQ(store.openKey(RegRoot::CurrentUser, "Software\\Brindlewick\\Folivant Tessaly", platform::RegAccess::Read, &key),
              platform::RegStatus::Ok);
    EXPECT_EQ(key.queryDword("ActiveNotice", &n), platform::RegStatus::Ok);
    EXPECT_EQ(n, 1u);
    ASSERT_EQ(store.openKey(RegRoot::LocalMachine, "SOFTWARE\\Brindlewick\\Folivant Tessaly", platform::RegAccess::Read, &key),
              platform::RegStatus::Ok);
    EXPECT_EQ(key.queryDword("WS_MAXIMIZED", &n), platform::RegStatus::Ok) << "values the file does not name stay";
    EXPECT_EQ(n, 0u);

    // What export writes, import reads back.
    const std::string exported = dir + "/exported.reg";
    // The exported file is imported into a fresh store and exported again through the library, and
    // the two texts must match byte for byte.
    ASSERT_EQ(reg(dir, {"export", "HKLM\\SOFTWARE\\Brindlewick", exported}).exitCode, 0);
    const std::string other = testpaths::tempDir();
    ASSERT_EQ(reg(other, {"import", exported}).exitCode, 0);
    const platform::Registry copy({other + "/HKLM.reg", other + "/HKCU.reg"});
    std::string again;
    ASSERT_EQ(copy.exportKey(RegRoot::LocalMachine, "SOFTWARE\\Brindlewick", &again), platform::RegStatus::Ok);
    EXPECT_EQ(again, testpaths::readFile(exported));

    // A file with a line that cannot be read changes nothing, and says which line.
    testpaths::writeFile(file,
                         "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewick\\Folivant Tessaly]\n\"Directory\"=\"/new\"\n"
                         "\"Broken\"=dword:xyz\n");
    r = reg(dir, {"import", file});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("line 4"), std::string::npos) << r.err;
    EXPECT_EQ(read(RegRoot::LocalMachine, "SOFTWARE\\Brindlewick\\Folivant Tessaly", "Directory"), "/opt/folivant \"tessaly\"");
    // A file without the REGEDIT4 header is rejected, and so is a section under HKEY_USERS.
    for (const char* text : {"[HKEY_LOCAL_MACHINE\\X]\n\"a\"=\"b\"\n", "REGEDIT4\n[HKEY_USERS\\X]\n\"a\"=\"b\"\n"}) {
        testpaths::writeFile(file, text);
        EXPECT_EQ(reg(dir, {"import", file}).exitCode, 1) << text;
    }
    // A file that does not exist also gives code 1.
    EXPECT_EQ(reg(dir, {"import", dir + "/missing.reg"}).exitCode, 1);
}

TEST(RegTool, BadCommandLinesFail) {
    const std::string dir = testpaths::tempDir();
    // These cases are an unknown root, a DWORD that is not a number, a DWORD above 32 bits
    // (4294967296 is 2^32), the REG_QWORD type, /v without a name, an unknown switch, a missing
    // key, and export without a target file.
    const std::vector<std::vector<std::string>> bad = {
        {"add", "HKXX\\Software", "/v", "a", "/d", "b"},
        {"add", "HKLM\\Software", "/v", "a", "/t", "REG_DWORD", "/d", "12x"},
        {"add", "HKLM\\Software", "/v", "a", "/t", "REG_DWORD", "/d", "4294967296"},
        {"add", "HKLM\\Software", "/v", "a", "/t", "REG_QWORD", "/d", "1"},
        {"add", "HKLM\\Software", "/v"},
        {"add", "HKLM\\Software", "/z"},
        {"query", "HKLM\\Software\\Missing"},
        {"export", "HKLM\\Software"},
    };
    for (const auto& args : bad) {
        const ToolRun r = reg(dir, args);
        EXPECT_NE(r.exitCode, 0) << args[0] << " " << args[1] << " " << r.out;
        EXPECT_FALSE(r.err.empty());
    }
    // With no command, or an unknown one, the exit code is 2.
    EXPECT_EQ(reg(dir, {}).exitCode, 2);
    EXPECT_EQ(reg(dir, {"frobnicate", "HKLM"}).exitCode, 2);
}

}  // namespace
