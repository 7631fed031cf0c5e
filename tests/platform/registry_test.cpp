#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "paths.h"
#include "platform/registry.h"

using namespace platform;

namespace {

const char* const kProduct = "SOFTWARE\\Brindlewick\\Folivant Tessaly";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testpaths::tempDir();
        reg = std::make_unique<Registry>(RegistryFiles{dir + "/HKLM.reg", dir + "/HKCU.reg"});
    }
    // A second view of the same files, as another program would have.
    Registry fresh() const { return Registry(RegistryFiles{dir + "/HKLM.reg", dir + "/HKCU.reg"}); }

    RegKey create(RegRoot root, const std::string& path) {
        RegKey key;
        EXPECT_EQ(reg->createKey(root, path, &key), RegStatus::Ok) << path;
        return key;
    }

    std::string dir;
    std::unique_ptr<Registry> reg;
};

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirCase) {
    RegKey key = create(RegRoot::LocalMachine, kProduct);
    ASSERT_EQ(key.setString("Directory", "/opt/f"), RegStatus::Ok);

    RegKey again;
    ASSERT_EQ(fresh().openKey(RegRoot::LocalMachine, "software\\BRINDLEWICK\\folivant tessaly", RegAccess::ReadWrite,
                              &again),
              RegStatus::Ok);
    EXPECT_EQ(again.path(), kProduct);
    EXPECT_EQ(again.fullName(), std::string("HKEY_LOCAL_MACHINE\\") + kProduct);
    std::string text;
    ASSERT_EQ(again.queryString("DIRECTORY", 260, &text), RegStatus::Ok);
    EXPECT_EQ(text, "/opt/f");

    // Writing under another spelling changes the data, not the stored name; likewise for keys.
    ASSERT_EQ(again.setString("directory", "/opt/g"), RegStatus::Ok);
    std::string name;
    RegValue value;
    ASSERT_EQ(again.enumValue(0, &name, &value), RegStatus::Ok);
    EXPECT_EQ(name, "Directory");
    EXPECT_EQ(value.data, "/opt/g");
    RegKey same;
    bool created = true;
    ASSERT_EQ(reg->createKey(RegRoot::LocalMachine, "SOFTWARE\\brindlewick", &same, &created), RegStatus::Ok);
    EXPECT_FALSE(created);
    EXPECT_EQ(same.path(), "SOFTWARE\\Brindlewick");

    // Letters outside ASCII fold too.
    RegKey accented = create(RegRoot::CurrentUser, "Software\\Ÿvonne Écrit");
    RegKey found;
    EXPECT_EQ(reg->openKey(RegRoot::CurrentUser, "software\\ÿvonne écrit", RegAccess::Read, &found), RegStatus::Ok);
}

TEST_F(RegistryTest, EnumerationIsSortedWithoutRegardToCase) {
    RegKey key = create(RegRoot::LocalMachine, "SOFTWARE\\Brindlewick");
    for (const char* sub : {"gamma", "Beta", "alpha", "Delta"}) create(RegRoot::LocalMachine, std::string("SOFTWARE\\Brindlewick\\") + sub);
    for (const char* v : {"zulu", "Mike", "alpha", "Echo"}) ASSERT_EQ(key.setDword(v, 1), RegStatus::Ok);

    const std::vector<std::string> subkeys{"alpha", "Beta", "Delta", "gamma"};
    for (std::size_t i = 0; i < subkeys.size(); ++i) {
        std::string name;
        ASSERT_EQ(key.enumSubkey(i, &name), RegStatus::Ok);
        EXPECT_EQ(name, subkeys[i]);
    }
    std::string name;
    EXPECT_EQ(key.enumSubkey(subkeys.size(), &name), RegStatus::NoMoreItems);

    const std::vector<std::string> values{"alpha", "Echo", "Mike", "zulu"};
    std::vector<std::string> listed;
    ASSERT_EQ(key.valueNames(&listed), RegStatus::Ok);
    EXPECT_EQ(listed, values);
    EXPECT_EQ(key.enumValue(4, &name), RegStatus::NoMoreItems);
}

TEST_F(RegistryTest, KeyWithSubkeysIsNotDeleted) {
    create(RegRoot::LocalMachine, "SOFTWARE\\A\\B");
    EXPECT_EQ(reg->deleteKey(RegRoot::LocalMachine, "SOFTWARE\\A"), RegStatus::HasSubkeys);
    RegKey still;
    EXPECT_EQ(reg->openKey(RegRoot::LocalMachine, "SOFTWARE\\A\\B", RegAccess::Read, &still), RegStatus::Ok);

    EXPECT_EQ(reg->deleteKey(RegRoot::LocalMachine, "software\\a\\b"), RegStatus::Ok);
    EXPECT_EQ(reg->deleteKey(RegRoot::LocalMachine, "SOFTWARE\\A"), RegStatus::Ok);
    EXPECT_EQ(reg->deleteKey(RegRoot::LocalMachine, "SOFTWARE\\A"), RegStatus::NotFound);
    EXPECT_EQ(reg->openKey(RegRoot::LocalMachine, "SOFTWARE\\A", RegAccess::Read, &still), RegStatus::NotFound);

    create(RegRoot::LocalMachine, "SOFTWARE\\T\\U\\V");
    EXPECT_EQ(reg->deleteTree(RegRoot::LocalMachine, "SOFTWARE\\T"), RegStatus::Ok);
    EXPECT_EQ(reg->openKey(RegRoot::LocalMachine, "SOFTWARE\\T", RegAccess::Read, &still), RegStatus::NotFound);
    // The roots themselves stay.
    EXPECT_EQ(reg->deleteTree(RegRoot::LocalMachine, ""), RegStatus::AccessDenied);
    EXPECT_EQ(reg->deleteKey(RegRoot::ClassesRoot, ""), RegStatus::AccessDenied);
}

TEST_F(RegistryTest, ReadRegStringTakesAtMost260Characters) {
    RegKey key = create(RegRoot::LocalMachine, kProduct);
    const std::string e = "\xC3\xA9";  // one character, two bytes
    std::string e260;
    for (int i = 0; i < 260; ++i) e260 += e;
    struct Case {
        std::string stored;
        bool fits;
    } cases[] = {
        {"", true},
        {std::string(259, 'x'), true},
        {std::string(260, 'x'), true},
        {std::string(261, 'x'), false},
        {e260, true},
        {e260 + "x", false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(key.setString("File Path", c.stored), RegStatus::Ok);
        EXPECT_EQ(ReadRegString(*reg, kProduct, "File Path", "dflt", RegRoot::LocalMachine), c.fits ? c.stored : "dflt")
            << c.stored.size() << " bytes";
    }
    // A longer value leaves the caller's text alone when read through the key, too.
    std::string out = "untouched";
    EXPECT_EQ(key.queryString("File Path", 260, &out), RegStatus::MoreData);
    EXPECT_EQ(out, "untouched");

    ASSERT_EQ(key.setDword("Number", 5), RegStatus::Ok);
    EXPECT_EQ(ReadRegString(*reg, kProduct, "Number", "dflt", RegRoot::LocalMachine), "dflt");
    EXPECT_EQ(ReadRegString(*reg, kProduct, "Missing", "dflt", RegRoot::LocalMachine), "dflt");
    EXPECT_EQ(ReadRegString(*reg, "SOFTWARE\\Nobody", "File Path", "dflt", RegRoot::LocalMachine), "dflt");
    EXPECT_EQ(ReadRegString(*reg, kProduct, "File Path", "dflt", RegRoot::CurrentUser), "dflt");
}

TEST_F(RegistryTest, ReadRegStringUsesTheEnvironmentsStore) {
    RegKey key = create(RegRoot::LocalMachine, kProduct);
    ASSERT_EQ(key.setString("Directory", "/opt/quenlow"), RegStatus::Ok);
    const char* old = std::getenv("BRINDLEWICK_REGISTRY_DIR");
    const std::string saved = old ? old : "";
    setenv("BRINDLEWICK_REGISTRY_DIR", dir.c_str(), 1);
    EXPECT_EQ(ReadRegString(kProduct, "Directory", "", RegRoot::LocalMachine), "/opt/quenlow");
    const Registry env = Registry::fromEnvironment();
    EXPECT_EQ(env.files().localMachine, dir + "/HKLM.reg");
    EXPECT_EQ(env.files().currentUser, dir + "/HKCU.reg");
    if (old) setenv("BRINDLEWICK_REGISTRY_DIR", saved.c_str(), 1);
    else unsetenv("BRINDLEWICK_REGISTRY_DIR");
}

TEST_F(RegistryTest, DefaultPlacesFollowXdg) {
    const char* names[] = {"BRINDLEWICK_REGISTRY_DIR", "XDG_CONFIG_HOME", "HOME"};
    std::vector<std::pair<bool, std::string>> saved;
    for (const char* n : names) {
        const char* v = std::getenv(n);
        saved.emplace_back(v != nullptr, v ? v : "");
    }
    unsetenv("BRINDLEWICK_REGISTRY_DIR");
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(Registry::fromEnvironment().files().currentUser, "/cfg/brindlewick/HKCU.reg");
    EXPECT_EQ(Registry::fromEnvironment().files().localMachine, "/var/lib/brindlewick/registry/HKLM.reg");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
    EXPECT_EQ(Registry::fromEnvironment().files().currentUser, "/home/someone/.config/brindlewick/HKCU.reg");
    for (std::size_t i = 0; i < 3; ++i) {
        if (saved[i].first) setenv(names[i], saved[i].second.c_str(), 1);
        else unsetenv(names[i]);
    }
}

TEST_F(RegistryTest, NumbersAreOnlyFourByteDwords) {
    RegKey key = create(RegRoot::LocalMachine, kProduct);
    ASSERT_EQ(key.setString("WS_MAXIMIZED", "1"), RegStatus::Ok);
    std::uint32_t n = 77;
    EXPECT_EQ(key.queryDword("WS_MAXIMIZED", &n), RegStatus::WrongType);
    EXPECT_EQ(n, 77u);
    ASSERT_EQ(key.setValue("Odd", RegValue{RegType::Dword, std::string("\x01\x02", 2)}), RegStatus::Ok);
    EXPECT_EQ(key.queryDword("Odd", &n), RegStatus::WrongType);
    EXPECT_EQ(key.queryDword("Missing", &n), RegStatus::NotFound);
    ASSERT_EQ(key.setDword("WPOS_X0", 0xFFFFFFF6u), RegStatus::Ok);  // -10 as stored by the frame
    ASSERT_EQ(fresh().openKey(RegRoot::LocalMachine, kProduct, RegAccess::Read, &key), RegStatus::Ok);
    ASSERT_EQ(key.queryDword("wpos_x0", &n), RegStatus::Ok);
    EXPECT_EQ(static_cast<std::int32_t>(n), -10);
}

TEST_F(RegistryTest, EveryTypeSurvivesTheFile) {
    RegKey key = create(RegRoot::CurrentUser, "Software\\Brindlewick\\Folivant Tessaly\\Settings");
    const std::vector<std::pair<std::string, RegValue>> values = {
        {"", RegValue::string("default value")},
        {"quote\"and\\slash", RegValue::string("C:\\Program Files\\\"x\"")},
        {"lines", RegValue::string("one\ntwo\r\n\tthree")},
        {"korean", RegValue::string("\xED\x95\x9C\xEA\xB8\x80")},
        {"empty", RegValue::string("")},
        {"max", RegValue::dword(0xFFFFFFFFu)},
        {"zero", RegValue::dword(0)},
        {"bytes", RegValue::binary(std::string("\x00\xFF\x10\x00", 4))},
        {"nobytes", RegValue::binary("")},
        {"expand", RegValue{RegType::ExpandSz, "%HOME%/x"}},
        {"multi", RegValue{static_cast<RegType>(7), std::string("a\0b\0\0", 5)}},
    };
    for (const auto& [name, value] : values) ASSERT_EQ(key.setValue(name, value), RegStatus::Ok) << name;

    RegKey again;
    ASSERT_EQ(fresh().openKey(RegRoot::CurrentUser, key.path(), RegAccess::Read, &again), RegStatus::Ok);
    for (const auto& [name, value] : values) {
        RegValue read;
        ASSERT_EQ(again.queryValue(name, &read), RegStatus::Ok) << name;
        EXPECT_EQ(static_cast<std::uint32_t>(read.type), static_cast<std::uint32_t>(value.type)) << name;
        EXPECT_EQ(read.data, value.data) << name;
    }
    const std::string text = testpaths::readFile(dir + "/HKCU.reg");
    EXPECT_EQ(text.rfind("REGEDIT4\n", 0), 0u);
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Brindlewick\\Folivant Tessaly\\Settings]"), std::string::npos);
    EXPECT_NE(text.find("\"max\"=dword:ffffffff"), std::string::npos);
    EXPECT_NE(text.find("@=\"default value\""), std::string::npos);

    // Per-user settings are private; nothing temporary is left behind.
    struct stat st;
    ASSERT_EQ(::stat((dir + "/HKCU.reg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string n = entry.path().filename();
        EXPECT_TRUE(n == "HKCU.reg" || n == "HKCU.reg.lock") << n;
    }
}

TEST_F(RegistryTest, HandWrittenFilesAreRead) {
    testpaths::writeFile(dir + "/HKLM.reg",
                         "\xEF\xBB\xBFREGEDIT4\r\n"
                         "\r\n"
                         "; written by an administrator\r\n"
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewick\\Folivant Tessaly]\r\n"
                         "\"GSLibPath\"=\"/usr/share/ghostscript\"\r\n"
                         "  \"WS_MAXIMIZED\" = DWORD:1\r\n"
                         "\"Blob\"=hex:01,02,\\\r\n"
                         "  03,04\r\n"
                         "\"Wide\"=hex(1):41,42,00\r\n"
                         "\r\n"
                         "[hkey_local_machine\\SOFTWARE\\Brindlewick\\Quillory\\4.5]\r\n");
    RegKey key;
    ASSERT_EQ(reg->openKey(RegRoot::LocalMachine, kProduct, RegAccess::Read, &key), RegStatus::Ok);
    std::string s;
    ASSERT_EQ(key.queryString("gslibpath", 260, &s), RegStatus::Ok);
    EXPECT_EQ(s, "/usr/share/ghostscript");
    std::uint32_t n = 0;
    ASSERT_EQ(key.queryDword("WS_MAXIMIZED", &n), RegStatus::Ok);
    EXPECT_EQ(n, 1u);
    RegValue v;
    ASSERT_EQ(key.queryValue("Blob", &v), RegStatus::Ok);
    EXPECT_EQ(v.data, "\x01\x02\x03\x04");
    ASSERT_EQ(key.queryString("Wide", 260, &s), RegStatus::Ok);
    EXPECT_EQ(s, "AB");
    RegKey product;
    ASSERT_EQ(reg->openKey(RegRoot::LocalMachine, "SOFTWARE\\Brindlewick\\Quillory", RegAccess::Read, &product),
              RegStatus::Ok);
    ASSERT_EQ(product.enumSubkey(0, &s), RegStatus::Ok);
    EXPECT_EQ(s, "4.5");
}

TEST_F(RegistryTest, DamagedFileIsReadButNeverRewritten) {
    const std::string text =
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Good]\n\"A\"=\"1\"\n\"B\"=qword:5\n"
        "[HKEY_CURRENT_USER\\Wrong\\Root]\n\"C\"=\"2\"\n";
    testpaths::writeFile(dir + "/HKLM.reg", text);
    RegKey key;
    ASSERT_EQ(reg->openKey(RegRoot::LocalMachine, "SOFTWARE\\Good", RegAccess::ReadWrite, &key), RegStatus::Ok);
    std::string s;
    ASSERT_EQ(key.queryString("A", 260, &s), RegStatus::Ok);
    EXPECT_EQ(s, "1");
    EXPECT_EQ(key.setString("D", "3"), RegStatus::BadStore);
    RegKey other;
    EXPECT_EQ(reg->createKey(RegRoot::LocalMachine, "SOFTWARE\\New", &other), RegStatus::BadStore);
    EXPECT_EQ(testpaths::readFile(dir + "/HKLM.reg"), text);
}

TEST_F(RegistryTest, BadNamesAreRefused) {
    RegKey key;
    const std::vector<std::string> badKeys = {"SOFTWARE\\\\Twice", "A\nB", std::string(256, 'k'),
                                              std::string("nul\0byte", 8)};
    for (const auto& bad : badKeys)
        EXPECT_EQ(reg->createKey(RegRoot::LocalMachine, bad, &key), RegStatus::InvalidName) << bad;
    std::string deep;
    for (int i = 0; i < 600; ++i) deep += "d\\";
    EXPECT_EQ(reg->createKey(RegRoot::LocalMachine, deep, &key), RegStatus::InvalidName);
    EXPECT_EQ(reg->createKey(RegRoot::LocalMachine, std::string(255, 'k'), &key), RegStatus::Ok);
    EXPECT_EQ(key.setString("line\nbreak", "x"), RegStatus::InvalidName);
    EXPECT_EQ(key.setString("ok name", "x"), RegStatus::Ok);
}

TEST_F(RegistryTest, ReadOnlyKeysAndDeletedKeys) {
    create(RegRoot::LocalMachine, kProduct);
    RegKey ro;
    ASSERT_EQ(reg->openKey(RegRoot::LocalMachine, kProduct, RegAccess::Read, &ro), RegStatus::Ok);
    EXPECT_EQ(ro.setString("Directory", "/x"), RegStatus::AccessDenied);
    EXPECT_EQ(ro.deleteValue("Directory"), RegStatus::AccessDenied);

    RegKey rw;
    ASSERT_EQ(reg->openKey(RegRoot::LocalMachine, kProduct, RegAccess::ReadWrite, &rw), RegStatus::Ok);
    ASSERT_EQ(rw.setString("Directory", "/x"), RegStatus::Ok);
    EXPECT_EQ(rw.deleteValue("directory"), RegStatus::Ok);
    EXPECT_EQ(rw.deleteValue("directory"), RegStatus::NotFound);
    ASSERT_EQ(reg->deleteKey(RegRoot::LocalMachine, kProduct), RegStatus::Ok);
    std::string s;
    EXPECT_EQ(rw.queryString("Directory", 260, &s), RegStatus::NotFound);
    EXPECT_EQ(rw.setString("Directory", "/x"), RegStatus::NotFound);
    EXPECT_EQ(RegKey().setString("x", "y"), RegStatus::InvalidName);
}

TEST_F(RegistryTest, ClassesRootIsSoftwareClassesOfTheMachine) {
    RegKey root;
    ASSERT_EQ(reg->openKey(RegRoot::ClassesRoot, "", RegAccess::ReadWrite, &root), RegStatus::Ok);
    std::string name;
    EXPECT_EQ(root.enumSubkey(0, &name), RegStatus::NoMoreItems);

    const std::string clsid = "CLSID\\{88354576-F947-47E0-B671-C1A80E2A04EA}\\InProcServer32";
    RegKey key = create(RegRoot::ClassesRoot, clsid);
    EXPECT_EQ(key.path(), clsid);
    EXPECT_EQ(key.fullName(), "HKEY_CLASSES_ROOT\\" + clsid);
    ASSERT_EQ(key.setString("ThreadingModel", "Apartment"), RegStatus::Ok);
    RegKey machine;
    ASSERT_EQ(reg->openKey(RegRoot::LocalMachine, "Software\\Classes\\" + clsid, RegAccess::Read, &machine),
              RegStatus::Ok);
    std::string s;
    ASSERT_EQ(machine.queryString("threadingmodel", 260, &s), RegStatus::Ok);
    EXPECT_EQ(s, "Apartment");
    ASSERT_EQ(root.enumSubkey(0, &name), RegStatus::Ok);
    EXPECT_EQ(name, "CLSID");

    std::string exported;
    ASSERT_EQ(reg->exportKey(RegRoot::ClassesRoot, "clsid", &exported), RegStatus::Ok);
    EXPECT_EQ(exported,
              "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\CLSID]\n\n"
              "[HKEY_CLASSES_ROOT\\CLSID\\{88354576-F947-47E0-B671-C1A80E2A04EA}]\n\n"
              "[HKEY_CLASSES_ROOT\\" + clsid + "]\n\"ThreadingModel\"=\"Apartment\"\n\n");
}

TEST_F(RegistryTest, StoreFilesThatAreNotRegularFilesAreRefused) {
    const std::string elsewhere = dir + "/elsewhere.reg";
    const std::string original = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept]\n\"A\"=\"1\"\n\n";
    testpaths::writeFile(elsewhere, original);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (dir + "/HKLM.reg").c_str()), 0);
    RegKey key;
    EXPECT_EQ(reg->openKey(RegRoot::LocalMachine, "SOFTWARE\\Kept", RegAccess::Read, &key), RegStatus::AccessDenied);
    EXPECT_EQ(reg->createKey(RegRoot::LocalMachine, "SOFTWARE\\New", &key), RegStatus::AccessDenied);
    EXPECT_EQ(ReadRegString(*reg, "SOFTWARE\\Kept", "A", "dflt", RegRoot::LocalMachine), "dflt");
    EXPECT_EQ(testpaths::readFile(elsewhere), original);
    struct stat st;
    ASSERT_EQ(::lstat((dir + "/HKLM.reg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A FIFO in place of the store must not hang the reader.
    ASSERT_EQ(::mkfifo((dir + "/HKCU.reg").c_str(), 0600), 0);
    EXPECT_EQ(reg->openKey(RegRoot::CurrentUser, "", RegAccess::Read, &key), RegStatus::AccessDenied);
}

// Runs fn in a child process; returns the child's pid.
template <typename Fn>
pid_t forkChild(Fn fn) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const bool ok = fn();
        ::_exit(ok ? 0 : 1);
    }
    return pid;
}

// Waits for a child for at most the given time, killing it past that.
bool reap(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
    create(RegRoot::LocalMachine, kProduct);
    constexpr int kPerProcess = 100;
    const RegistryFiles files = reg->files();
    auto writer = [files](const char* prefix) {
        return [files, prefix] {
            const Registry r(files);
            RegKey key;
            if (r.openKey(RegRoot::LocalMachine, kProduct, RegAccess::ReadWrite, &key) != RegStatus::Ok) return false;
            for (int i = 0; i < kPerProcess; ++i) {
                if (key.setDword(std::string(prefix) + std::to_string(i), static_cast<std::uint32_t>(i)) != RegStatus::Ok)
                    return false;
                RegKey sub;
                if (r.createKey(RegRoot::LocalMachine, std::string(kProduct) + "\\" + prefix + std::to_string(i), &sub) !=
                    RegStatus::Ok)
                    return false;
            }
            return true;
        };
    };
    const pid_t a = forkChild(writer("a"));
    const pid_t b = forkChild(writer("b"));
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_TRUE(reap(a, std::chrono::seconds(60)));
    EXPECT_TRUE(reap(b, std::chrono::seconds(60)));

    RegKey key;
    ASSERT_EQ(fresh().openKey(RegRoot::LocalMachine, kProduct, RegAccess::Read, &key), RegStatus::Ok);
    std::vector<std::string> values, subkeys;
    ASSERT_EQ(key.valueNames(&values), RegStatus::Ok);
    ASSERT_EQ(key.subkeyNames(&subkeys), RegStatus::Ok);
    EXPECT_EQ(values.size(), 2u * kPerProcess);
    EXPECT_EQ(subkeys.size(), 2u * kPerProcess);
    for (const char* prefix : {"a", "b"}) {
        for (int i = 0; i < kPerProcess; ++i) {
            std::uint32_t n = 0;
            ASSERT_EQ(key.queryDword(std::string(prefix) + std::to_string(i), &n), RegStatus::Ok);
            EXPECT_EQ(n, static_cast<std::uint32_t>(i));
        }
    }
}

TEST(RegistryRoots, ParseAndName) {
    struct Case {
        const char* text;
        bool ok;
        RegRoot root;
    } cases[] = {
        {"HKLM", true, RegRoot::LocalMachine},        {"hkey_local_machine", true, RegRoot::LocalMachine},
        {"HKCU", true, RegRoot::CurrentUser},         {"HKEY_CURRENT_USER", true, RegRoot::CurrentUser},
        {"hkcr", true, RegRoot::ClassesRoot},         {"HKEY_CLASSES_ROOT", true, RegRoot::ClassesRoot},
        {"HKU", false, RegRoot::LocalMachine},        {"", false, RegRoot::LocalMachine},
        {"HKLM\\SOFTWARE", false, RegRoot::LocalMachine},
    };
    for (const Case& c : cases) {
        RegRoot root = RegRoot::LocalMachine;
        EXPECT_EQ(parseRegRoot(c.text, &root), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(root, c.root) << c.text;
        }
    }
    EXPECT_STREQ(regRootName(RegRoot::ClassesRoot), "HKEY_CLASSES_ROOT");
}

}  // namespace
