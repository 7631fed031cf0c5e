/*
 * Tests the platform file helpers: splitting a path into folder and base name, the mode new files
 * get under the umask, which paths count as programs, temporary files made beside a target, and a
 * private temporary folder that removes itself. ScopedUmask and ScopedTmpdir change process-wide
 * settings for one scope. Their destructors restore them, so a test's own changes do not reach the
 * next test.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "paths.h"
#include "platform/files.h"

using namespace platform;

namespace {

// Keeps only the permission and special bits (07777), so comparisons with 0640 or 0700 ignore the
// file type. Returns 0 when stat fails.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Sets the umask for one test and restores it.
struct ScopedUmask {
    // umask returns the previous mask, which the destructor sets back.
    explicit ScopedUmask(mode_t mask) : old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old); }
    mode_t old;
};

// Points TMPDIR somewhere for one test and restores it.
struct ScopedTmpdir {
    explicit ScopedTmpdir(const char* value) {
        // Remembers whether TMPDIR was set at all, so an unset variable is unset again rather than
        // restored as empty.
        if (const char* old = std::getenv("TMPDIR")) saved = old, had = true;
        // A null value unsets the variable. An empty string sets it empty, which the code under
        // test treats as its own case.
        if (value) ::setenv("TMPDIR", value, 1);
        else ::unsetenv("TMPDIR");
    }
    ~ScopedTmpdir() {
        if (had) ::setenv("TMPDIR", saved.c_str(), 1);
        else ::unsetenv("TMPDIR");
    }
    std::string saved;
    bool had = false;
};

// A path without a slash has folder ".". A trailing slash gives an empty base name, with the
// folder being what comes before it. A file at the root has folder "/". Non-ASCII bytes are
// treated like any others.
TEST(FileNames, FolderAndBaseName) {
    struct Case {
        const char* path;
        const char* folder;
        const char* base;
    };
    const Case cases[] = {
        {"/home/ann/report.docx", "/home/ann", "report.docx"},
        {"/report.docx", "/", "report.docx"},
        {"report.docx", ".", "report.docx"},
        {"sub/report.docx", "sub", "report.docx"},
        {"/home/ann/", "/home/ann", ""},
        {"", ".", ""},
        {"/home/ann/.hidden", "/home/ann", ".hidden"},
        {"/Korean 보고서/파일.txt", "/Korean 보고서", "파일.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(folderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(baseName(c.path), c.base) << c.path;
    }
}

TEST(FileModes, NewFilesFollowTheUmask) {
    // The expected mode is 0666 with the mask's bits cleared: 022 gives 0644, 077 gives 0600, 002
    // gives 0664 and 0 gives 0666.
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002), mode_t(0)}) {
        ScopedUmask scoped(mask);
        EXPECT_EQ(newFileMode(), 0666 & ~mask) << std::oct << mask;
    }
}

// Only a regular file with the run right is a program: not a plain file, a folder, a missing
// path, or a link to nothing.
TEST(ProgramFiles, OnlyRunnableRegularFiles) {
    const std::string dir = testpaths::tempDir();
    const std::string plain = dir + "/plain", runnable = dir + "/runnable", dangling = dir + "/dangling";
    testpaths::writeFile(plain, "data");
    testpaths::writeFile(runnable, "#!/bin/sh\n");
    ASSERT_EQ(::chmod(runnable.c_str(), 0755), 0);
    // The link points at a file that is never made, so stat through it fails.
    ASSERT_EQ(::symlink((dir + "/gone").c_str(), dangling.c_str()), 0);
    EXPECT_TRUE(isProgramFile(runnable));
    // The folder has run bits but is not a regular file, and the empty path must be refused too.
    for (const std::string& no : {plain, dir, dir + "/missing", dangling, std::string()})
        EXPECT_FALSE(isProgramFile(no)) << no;
}

// Five calls in a row must give five distinct empty files in the target's folder, each named with
// the prefix and suffix, and the target itself must stay as it was.
TEST(TemporaryBeside, FreshFilesInTheTargetsFolder) {
    const std::string dir = testpaths::tempDir();
    const std::string target = dir + "/out.pdf";
    testpaths::writeFile(target, "old");
    // With umask 027 the expected mode is 0666 & ~027, which is 0640.
    ScopedUmask scoped(027);

    std::set<std::string> names;
    for (int i = 0; i < 5; ++i) {
        const std::string made = makeTemporaryBeside(target, ".folivant-", ".pdf");
        ASSERT_FALSE(made.empty()) << std::strerror(errno);
        EXPECT_EQ(folderOf(made), dir);
        const std::string name = baseName(made);
        EXPECT_EQ(name.rfind(".folivant-", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".pdf") << name;
        EXPECT_EQ(std::filesystem::file_size(made), 0u);
        // It is to become the user's file: the umask's mode, not mkstemp's 0600.
        EXPECT_EQ(modeOf(made), 0640u);
        names.insert(made);
    }
    // The set keeps distinct paths only, so five entries prove that no name was handed out twice.
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(testpaths::readFile(target), "old");

    // The open form stays private and is closed on exec.
    std::string path;
    // With an empty suffix the name is the prefix followed by the generated part.
    const int fd = openTemporaryBeside(target, "out.pdf.new-", "", &path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(folderOf(path), dir);
    EXPECT_EQ(baseName(path).rfind("out.pdf.new-", 0), 0u);
    // The descriptor form keeps mode 0600 and sets FD_CLOEXEC, so processes started later do not
    // inherit the open file.
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);

    // A bare name is made in the current folder.
    const std::string cwd = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    // For a bare name the result starts with the folder "." and a slash, matching what folderOf
    // gives for such a name.
    const std::string relative = makeTemporaryBeside("out.pdf", ".x-", "");
    EXPECT_EQ(relative.rfind("./.x-", 0), 0u) << relative;
    EXPECT_TRUE(std::filesystem::exists(dir + "/" + baseName(relative)));
    // The working folder is process-wide, so it is put back for the tests that follow.
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
}

// On failure an empty string is returned and errno gives the cause: ENOENT for a missing folder,
// EACCES for a folder without the write right.
TEST(TemporaryBeside, FailsWithTheCauseWhereNothingCanBeMade) {
    const std::string dir = testpaths::tempDir();
    errno = 0;
    EXPECT_EQ(makeTemporaryBeside(dir + "/missing/out.pdf", ".t-", ".pdf"), "");
    EXPECT_EQ(errno, ENOENT);

    // When the open form fails, it returns -1 and leaves the output path as it was.
    std::string path = "untouched";
    EXPECT_EQ(openTemporaryBeside(dir + "/missing/out.pdf", ".t-", "", &path), -1);
    EXPECT_EQ(path, "untouched");

    // Root ignores folder permissions, so the locked case runs only for other users.
    if (::geteuid() != 0) {
        const std::string locked = dir + "/locked";
        // Mode 0500 lets the owner list and enter the folder but not create files in it. is_empty
        // then shows that no partial file was left behind.
        ASSERT_EQ(::mkdir(locked.c_str(), 0500), 0);
        errno = 0;
        EXPECT_EQ(makeTemporaryBeside(locked + "/out.pdf", ".t-", ""), "");
        EXPECT_EQ(errno, EACCES);
        EXPECT_TRUE(std::filesystem::is_empty(locked));
    }
}

// A PrivateFolder's path is empty until create succeeds. create makes a 0700 folder under TMPDIR
// whose name starts with the prefix, and the destructor removes it with everything inside, however
// deeply nested.
TEST(PrivateFolder, MadeForThisUserAndRemovedWithItsContents) {
    const std::string tmp = testpaths::tempDir();
    std::string made;
    {
        ScopedTmpdir scoped(tmp.c_str());
        PrivateFolder folder;
        EXPECT_EQ(folder.path(), "");
        ASSERT_TRUE(folder.create("folivant-create-"));
        made = folder.path();
        EXPECT_EQ(folderOf(made), tmp);
        EXPECT_EQ(baseName(made).rfind("folivant-create-", 0), 0u);
        EXPECT_EQ(modeOf(made), 0700u);
        // A second call keeps the folder it has.
        ASSERT_TRUE(folder.create("other-"));
        EXPECT_EQ(folder.path(), made);
        std::filesystem::create_directories(made + "/out/deeper");
        testpaths::writeFile(made + "/out/deeper/doc.ps", "%!PS");
    }
    // Leaving the inner scope ran the destructor, which also removed the nested folders and the
    // file.
    EXPECT_FALSE(std::filesystem::exists(made));

    // remove() ends it early and a later create() makes a new one.
    ScopedTmpdir scoped(tmp.c_str());
    PrivateFolder folder;
    ASSERT_TRUE(folder.create("p-"));
    const std::string first = folder.path();
    // remove clears the path, so the next create makes a fresh folder.
    folder.remove();
    EXPECT_EQ(folder.path(), "");
    EXPECT_FALSE(std::filesystem::exists(first));
    ASSERT_TRUE(folder.create("p-"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.path()));
}

// Unset and empty TMPDIR both fall back to /tmp. A TMPDIR naming a missing folder makes create
// fail with ENOENT and leaves the path empty.
TEST(PrivateFolder, TemporaryFolderSetting) {
    {
        // Unset or empty: the system's temporary folder.
        for (const char* value : {static_cast<const char*>(nullptr), ""}) {
            ScopedTmpdir scoped(value);
            PrivateFolder folder;
            ASSERT_TRUE(folder.create("folivant-files-test-"));
            EXPECT_EQ(folderOf(folder.path()), "/tmp");
        }
    }
    // The nowhere folder is never made.
    ScopedTmpdir missing((testpaths::tempDir() + "/nowhere").c_str());
    PrivateFolder folder;
    errno = 0;
    EXPECT_FALSE(folder.create("p-"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(folder.path(), "");
}

}  // namespace
