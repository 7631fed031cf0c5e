// The context-menu handler: which selections get the menu, the menu it adds, its command texts,
// and starting the worker program.
#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "ctxmenu/exports.h"
#include "ctxmenu/extensions.h"
#include "ctxmenu/message_box.h"
#include "ctxmenu/resources.h"
#include "ctxmenu/server.h"
#include "ctxmenu/shell_ext.h"
#include "ctxmenu_support.h"
#include "paths.h"
#include "platform/registry.h"

using namespace minicom;
using ctxtest::FakeDataObject;
using ctxtest::ScopedEnv;

namespace {

// A handler made the way a file manager makes it, released when the test is done with it.
class Handler {
public:
    Handler() {
        IClassFactory* factory = nullptr;
        EXPECT_EQ(DllGetClassObject(ctxmenu::CLSID_FolivantShellExt, IID_IClassFactory,
                                    reinterpret_cast<void**>(&factory)),
                  S_OK);
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void**>(&init)), S_OK);
        factory->Release();
        EXPECT_EQ(init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu)), S_OK);
    }
    ~Handler() {
        menu->Release();
        init->Release();
    }
    // Each Handler owns one reference on each interface, so a copy would release them twice in two
    // destructors.
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;

    IShellExtInit* init = nullptr;
    IContextMenu* menu = nullptr;
};

// ClassifyExtension maps an extension to a category number, and 255 means unsupported. Matching is
// exact and case-sensitive: ".TXT", "txt" without its dot, the prefix ".tx", the longer ".mhtml",
// the empty string and a lone dot all give 255.
TEST(Extensions, Categories) {
    const struct {
        const char* extension;
        int category;
    } cases[] = {
        {".doc", 0},  {".hwt", 0},  {".xlsb", 0}, {".txt", 0},  {".htm", 2},   {".html", 2}, {".jpeg", 3},
        {".wmf", 3},  {".ps", 4},   {".eps", 4},  {".907", 5},  {".mi", 5},    {".dxf", 5},  {".step", 6},
        {".pkg", 6},  {".mht", 8},  {".mdi", 9},  {".pdf", 255}, {".TXT", 255}, {"txt", 255}, {"", 255},
        {".", 255},   {".mhtml", 255}, {".tx", 255},
    };
    // The extension is streamed after the check so that a failure names the row it came from.
    for (const auto& c : cases) EXPECT_EQ(ctxmenu::ClassifyExtension(c.extension), c.category) << c.extension;

    // LowerCaseExtension takes the text from the last dot of the last path part, lowercased.
    // "book.tar.GZ" gives ".gz", a dot only in a folder name ("a.b/noext") gives "", and a leading
    // dot counts (".profile"). In "Ärger.ÄRG" only the ASCII letters are lowered, giving ".Ärg".
    const struct {
        const char* path;
        const char* extension;
    } paths[] = {
        {"/home/u/archive.TXT", ".txt"},
        {"/home/u/report.PDF", ".pdf"},
        {"/home/u/a.b/noext", ""},
        {"/home/u/book.tar.GZ", ".gz"},
        {"/home/u/.profile", ".profile"},
        {"/home/u/trailing.", "."},
        {"name.Docx", ".docx"},
        {"/home/u/Ärger.ÄRG", ".Ärg"},
    };
    for (const auto& p : paths) EXPECT_EQ(ctxmenu::LowerCaseExtension(p.path), p.extension) << p.path;
}

// Initialize accepts exactly one file whose extension, lowercased, has a category below 255;
// files() then lists that file. ".PDF" fails because ".pdf" is unsupported, and "notes.txt.bak" is
// judged by ".bak". An empty path, a path with an embedded NUL and any selection of two or more
// files all fail, even when every file is supported.
TEST(Initialize, OnlyOneFileOfASupportedType) {
    const struct {
        std::vector<std::string> paths;
        HRESULT result;
        std::vector<std::string> files;
    } cases[] = {
        {{"/home/u/archive.TXT"}, S_OK, {"/home/u/archive.TXT"}},
        {{"/home/u/My Photo.JPEG"}, S_OK, {"/home/u/My Photo.JPEG"}},
        {{"/home/u/plan.907"}, S_OK, {"/home/u/plan.907"}},
        {{"/home/u/report.PDF"}, E_FAIL, {}},
        {{"/home/u/report.pdf"}, E_FAIL, {}},
        {{"/home/u/notes.txt.bak"}, E_FAIL, {}},
        {{"/home/u/folder.doc/readme"}, E_FAIL, {}},
        {{""}, E_FAIL, {}},
        {{std::string("/home/u/a\0b.txt", 15)}, E_FAIL, {}},
        {{"/home/u/a.doc", "/home/u/b.doc"}, E_FAIL, {}},
        {{"/home/u/a.doc", "/home/u/b.pdf", "/home/u/c.txt"}, E_FAIL, {}},
        // A drop without files is no failure; there is simply nothing to work on.
        {{}, S_OK, {}},
    };
    for (const auto& c : cases) {
        const std::string label = c.paths.empty() ? "(none)" : c.paths.front();
        FakeDataObject data(c.paths);
        {
            // The handler lives in an inner scope so that its release of the data object can be
            // checked once the scope ends.
            Handler h;
            EXPECT_EQ(h.init->Initialize(nullptr, &data, nullptr), c.result) << label;
            // The IShellExtInit pointer is cast straight to CShellExt to read the accepted files,
            // so the test relies on it pointing at the handler object itself.
            EXPECT_EQ(static_cast<ctxmenu::CShellExt*>(h.init)->files(), c.files) << label;
            // The handler holds the data object; every medium it got is given back.
            EXPECT_EQ(data.references(), 2u) << label;
            // Even the rejected selections and the empty drop ask for the medium exactly once and
            // hand it back exactly once.
            EXPECT_EQ(data.mediaGiven(), 1) << label;
            EXPECT_EQ(data.mediaReleased(), 1) << label;
        }
        EXPECT_EQ(data.references(), 1u) << label;
    }
    // Every handler from the loop is gone by now, so the object count is zero.
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

// A null data object fails at once. A data object built with false offers no file drop, and it
// fails without any medium being asked for.
TEST(Initialize, NoDataObjectOrNoFileDropFails) {
    Handler h;
    EXPECT_EQ(h.init->Initialize(nullptr, nullptr, nullptr), E_FAIL);

    FakeDataObject noDrop({"/home/u/a.doc"}, false);
    EXPECT_EQ(h.init->Initialize(nullptr, &noDrop, nullptr), E_FAIL);
    EXPECT_EQ(noDrop.mediaGiven(), 0);
    // Held even though it failed, until the next call or the end.
    EXPECT_EQ(noDrop.references(), 2u);

    // The next call lets the earlier data object go, and the menu reflects the new selection.
    FakeDataObject good({"/home/u/a.doc"});
    // A successful call first lets go of the data object held from the failed call, so noDrop
    // drops back to the test's single reference.
    EXPECT_EQ(h.init->Initialize(nullptr, &good, nullptr), S_OK);
    EXPECT_EQ(noDrop.references(), 1u);
    EXPECT_EQ(good.references(), 2u);
    // A failing call with no data object still releases the previous one.
    EXPECT_EQ(h.init->Initialize(nullptr, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(good.references(), 1u);
}

// Who said what through message boxes while it was alive.
class MessageLog {
public:
    // The sink records each message box as "caption|text|style" instead of showing it. The
    // destructor removes the sink, and without one the message goes to standard error, as the last
    // test shows.
    MessageLog() {
        ctxmenu::SetMessageBoxSink([this](const std::string& text, const std::string& caption, unsigned style) {
            messages.push_back(caption + "|" + text + "|" + std::to_string(style));
        });
    }
    ~MessageLog() { ctxmenu::SetMessageBoxSink(nullptr); }
    std::vector<std::string> messages;
};

TEST(QueryContextMenu, AddsTheSubmenuWithItsBitmapAndCommand) {
    ScopedEnv lcAll("LC_ALL", std::nullopt);
    ScopedEnv lcMessages("LC_MESSAGES", std::nullopt);
    ScopedEnv lang("LANG", "en_US.UTF-8");
    FakeDataObject data({"/home/u/a.doc"});
    Handler h;
    ASSERT_EQ(h.init->Initialize(nullptr, &data, nullptr), S_OK);

    Menu menu;
    AppendMenu(&menu, MF_STRING, 30000, "Open");
    AppendMenu(&menu, MF_STRING, 30001, "Properties");
    // Position 1 puts the submenu between "Open" and "Properties". It holds one command, given the
    // first id, 40, and the call returns 1, matching that single id.
    EXPECT_EQ(h.menu->QueryContextMenu(&menu, 1, 40, 0x7FFF, CMF_NORMAL), 1);
    ASSERT_EQ(menu.items.size(), 3u);
    EXPECT_EQ(menu.items[0].text, "Open");
    EXPECT_EQ(menu.items[2].text, "Properties");
    const MenuItem& item = menu.items[1];
    EXPECT_EQ(item.text, "Folivant");
    EXPECT_TRUE(item.flags & MF_POPUP);
    ASSERT_TRUE(item.popup);
    // The same bitmap serves both the checked and the unchecked state. It is 13 by 13 at 24 bits
    // per pixel, so the buffer holds 13*13*3 = 507 bytes with no row padding.
    ASSERT_TRUE(item.uncheckedBitmap);
    EXPECT_EQ(item.checkedBitmap, item.uncheckedBitmap);
    EXPECT_EQ(item.uncheckedBitmap->width, 13);
    EXPECT_EQ(item.uncheckedBitmap->height, 13);
    EXPECT_EQ(item.uncheckedBitmap->bitsPerPixel, 24);
    EXPECT_EQ(item.uncheckedBitmap->pixels.size(), 13u * 13u * 3u);
    ASSERT_EQ(item.popup->items.size(), 1u);
    EXPECT_EQ(item.popup->items[0].id, 40u);
    EXPECT_EQ(item.popup->items[0].text, "Create PDF...");
    EXPECT_FALSE(item.popup->items[0].popup);

    // An index past the end appends, and the bitmap follows the submenu there.
    Menu other;
    AppendMenu(&other, MF_STRING, 30000, "Open");
    // With one item present, index 7 lands at position 1, the end. The bitmap goes on the item
    // that was actually added, not on whatever sat at the requested index.
    EXPECT_EQ(h.menu->QueryContextMenu(&other, 7, 1, 0x7FFF, CMF_NORMAL), 1);
    ASSERT_EQ(other.items.size(), 2u);
    EXPECT_EQ(other.items[1].text, "Folivant");
    EXPECT_TRUE(other.items[1].uncheckedBitmap);
    EXPECT_FALSE(other.items[0].uncheckedBitmap);

    // No menu to add to: nothing is added and nothing is left behind.
    EXPECT_EQ(h.menu->QueryContextMenu(nullptr, 0, 1, 0x7FFF, CMF_NORMAL), 0);
}

TEST(QueryContextMenu, FlagsDecideWhetherTheMenuIsAdded) {
    const struct {
        UINT flags;
        HRESULT result;
    } cases[] = {
        {CMF_NORMAL, 1},
        {CMF_DEFAULTONLY, 0},
        {CMF_VERBSONLY, 1},
        {CMF_EXPLORE, 1},
        {CMF_NOVERBS, 0},
        {CMF_DEFAULTONLY | CMF_VERBSONLY, 1},
        {CMF_DEFAULTONLY | CMF_NOVERBS, 0},
        {CMF_EXPLORE | CMF_NOVERBS, 1},
        {0x10, 1},  // a flag above the low four bits (can rename) does not matter
        {0x10 | CMF_DEFAULTONLY, 0},
    };
    FakeDataObject data({"/home/u/a.xlsx"});
    Handler h;
    ASSERT_EQ(h.init->Initialize(nullptr, &data, nullptr), S_OK);
    for (const auto& c : cases) {
        Menu menu;
        EXPECT_EQ(h.menu->QueryContextMenu(&menu, 0, 1, 0x7FFF, c.flags), c.result) << c.flags;
        EXPECT_EQ(menu.items.size(), static_cast<std::size_t>(c.result)) << c.flags;
    }
}

TEST(Strings, FollowTheUserInterfaceLanguage) {
    const struct {
        const char* lcAll;
        const char* lang;
        const char* createPdf;
        const char* noDirectory;
    } cases[] = {
        {nullptr, "en_GB.UTF-8", "Create PDF...", "Cannot find installation directory."},
        {nullptr, "ja_JP.UTF-8", "PDF の作成...", "インストール フォルダーが見つかりません。"},
        {nullptr, "ko_KR.UTF-8", "PDF 만들기...", "설치 디렉터리를 찾을 수 없습니다."},
        // No Chinese strings in this library: English stands in.
        {nullptr, "zh_TW.UTF-8", "Create PDF...", "Cannot find installation directory."},
        {"ko_KR.UTF-8", "ja_JP.UTF-8", "PDF 만들기...", "설치 디렉터리를 찾을 수 없습니다."},
        {nullptr, nullptr, "Create PDF...", "Cannot find installation directory."},
    };
    for (const auto& c : cases) {
        // Each variable is set or unset for one iteration only and restored when its ScopedEnv
        // leaves scope at the end of the loop body.
        ScopedEnv lcAll("LC_ALL", c.lcAll ? std::optional<std::string>(c.lcAll) : std::nullopt);
        ScopedEnv lcMessages("LC_MESSAGES", std::nullopt);
        ScopedEnv lang("LANG", c.lang ? std::optional<std::string>(c.lang) : std::nullopt);
        const std::string label = c.lang ? c.lang : "(unset)";
        EXPECT_EQ(ctxmenu::LoadResourceString(ctxmenu::IDS_CREATE_PDF), c.createPdf) << label;
        EXPECT_EQ(ctxmenu::LoadResourceString(ctxmenu::IDS_NO_INSTALL_DIRECTORY), c.noDirectory) << label;

        // The menu's command carries the language's text; the submenu keeps the product name.
        FakeDataObject data({"/home/u/a.png"});
        Handler h;
        ASSERT_EQ(h.init->Initialize(nullptr, &data, nullptr), S_OK);
        Menu menu;
        ASSERT_EQ(h.menu->QueryContextMenu(&menu, 0, 1, 0x7FFF, CMF_NORMAL), 1);
        // Only the command text follows the language; the submenu item keeps the name "Folivant"
        // in every locale.
        EXPECT_EQ(menu.items[0].text, "Folivant");
        EXPECT_EQ(menu.items[0].popup->items[0].text, c.createPdf) << label;
    }
    EXPECT_EQ(ctxmenu::LoadResourceString(9999), "");
}

// Only the wide-character requests write anything. Offsets 0 and 1 have their own verb and help
// text, and other offsets fall back to "Folivant" (offset 2 for the verb, 77 for help). ANSI and
// validate requests return S_OK and leave the buffer untouched. The buffer goes in as char* but
// its size, 64, counts wchar_t.
TEST(GetCommandString, VerbsAndHelpTexts) {
    const struct {
        std::uintptr_t offset;
        UINT type;
        const wchar_t* text;  // null: nothing written
    } cases[] = {
        {0, GCS_VERBW, L"Operation1"},
        {1, GCS_VERBW, L"Operation2"},
        {2, GCS_VERBW, L"Folivant"},
        {0, GCS_HELPTEXTW, L"Do something to the selected file(s)"},
        {1, GCS_HELPTEXTW, L"Do something else to the selected file(s)"},
        {77, GCS_HELPTEXTW, L"Folivant"},
        {0, GCS_VERBA, nullptr},
        {0, GCS_HELPTEXTA, nullptr},
        {0, GCS_VALIDATEA, nullptr},
    };
    Handler h;
    for (const auto& c : cases) {
        wchar_t buffer[64];
        // The '#' fill shows whether anything was written and where the copy stopped.
        std::wmemset(buffer, L'#', 64);
        EXPECT_EQ(h.menu->GetCommandString(c.offset, c.type, nullptr, reinterpret_cast<char*>(buffer), 64), S_OK);
        if (c.text)
            EXPECT_STREQ(buffer, c.text) << c.offset << "/" << c.type;
        else
            EXPECT_EQ(buffer[0], L'#') << c.offset << "/" << c.type;
    }

    // The buffer's length bounds the copy, terminator included.
    wchar_t small[8];
    std::wmemset(small, L'#', 8);
    EXPECT_EQ(h.menu->GetCommandString(0, GCS_VERBW, nullptr, reinterpret_cast<char*>(small), 5), S_OK);
    EXPECT_STREQ(small, L"Oper");
    EXPECT_EQ(small[5], L'#');
    std::wmemset(small, L'#', 8);
    EXPECT_EQ(h.menu->GetCommandString(0, GCS_VERBW, nullptr, reinterpret_cast<char*>(small), 0), S_OK);
    EXPECT_EQ(small[0], L'#');
    EXPECT_EQ(h.menu->GetCommandString(0, GCS_VERBW, nullptr, nullptr, 64), S_OK);
}

// Each test gets a fresh temporary root and a registry kept under root/registry through the
// environment variable. The worker stub sits in a folder whose name contains a space.
class InvokeCommand : public ::testing::Test {
protected:
    void SetUp() override {
        root = testpaths::tempDir();
        env = std::make_unique<ScopedEnv>("BRINDLEWICK_REGISTRY_DIR", root + "/registry");
        installDir = root + "/Folivant Tessaly";
        ctxtest::installWorkerStub(installDir);
    }
    // setDirectory writes the install folder value under the product key in the machine root, in
    // the same store the environment selects for the handler.
    void setDirectory(const std::string& value) {
        const platform::Registry store = platform::Registry::fromEnvironment();
        platform::RegKey key;
        ASSERT_EQ(store.createKey(platform::RegRoot::LocalMachine, ctxmenu::kProductKey, &key), platform::RegStatus::Ok);
        ASSERT_EQ(key.setString(ctxmenu::kDirectoryValue, value), platform::RegStatus::Ok);
    }
    // invoke builds a handler for one file, initializes it and runs the verb. The handler and data
    // object are released before it returns, so any worker must already have been started by then.
    HRESULT invoke(const std::string& file, const char* verb) {
        FakeDataObject data({file});
        Handler h;
        EXPECT_EQ(h.init->Initialize(nullptr, &data, nullptr), S_OK);
        CMINVOKECOMMANDINFO info;
        info.lpVerb = verb;
        return h.menu->InvokeCommand(&info);
    }

    std::string root, installDir;
    std::unique_ptr<ScopedEnv> env;
};

// The stub records the argv it was started with, and waitForWorkerLog returns it once written.
// Exactly two entries are expected: the worker path and the unchanged file name. No "pwned" file
// appears in root or in the current folder, which shows the name was never run through a shell.
TEST_F(InvokeCommand, StartsTheWorkerWithTheFileAsOneArgument) {
    setDirectory(installDir);
    // Quotes, spaces, shell syntax and an option-like part all stay inside the one argument.
    const std::string file = root + "/a \"b\" $(touch pwned) --all; c.docx";
    MessageLog log;
    // MAKEINTRESOURCE(0) selects command offset 0, the "Create PDF..." item.
    EXPECT_EQ(invoke(file, MAKEINTRESOURCE(0)), S_OK);
    const auto argv = ctxtest::waitForWorkerLog(installDir);
    ASSERT_TRUE(argv);
    EXPECT_EQ(*argv, (std::vector<std::string>{installDir + "/Quenlow.exe", file}));
    EXPECT_TRUE(log.messages.empty());
    EXPECT_FALSE(std::filesystem::exists(root + "/pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(InvokeCommand, AFolderWithATrailingSlashWorksToo) {
    // The trailing slash is not doubled: argv[0] is still installDir + "/Quenlow.exe".
    setDirectory(installDir + "/");
    MessageLog log;
    EXPECT_EQ(invoke("/home/u/a.txt", MAKEINTRESOURCE(0)), S_OK);
    const auto argv = ctxtest::waitForWorkerLog(installDir);
    ASSERT_TRUE(argv);
    EXPECT_EQ(*argv, (std::vector<std::string>{installDir + "/Quenlow.exe", "/home/u/a.txt"}));
    EXPECT_TRUE(log.messages.empty());
}

// Only offset 0 starts the worker. String verbs, including "Operation1" that GetCommandString
// reports, and offsets 1 and 0xFFFF all return S_OK and do nothing. So does offset 0 after an
// empty drop, and a null info is the only input rejected.
TEST_F(InvokeCommand, OtherCommandsAndVerbsDoNothing) {
    setDirectory(installDir);
    MessageLog log;
    EXPECT_EQ(invoke("/home/u/a.txt", "Operation1"), S_OK);
    EXPECT_EQ(invoke("/home/u/a.txt", "open"), S_OK);
    EXPECT_EQ(invoke("/home/u/a.txt", MAKEINTRESOURCE(1)), S_OK);
    EXPECT_EQ(invoke("/home/u/a.txt", MAKEINTRESOURCE(0xFFFF)), S_OK);

    // A drop without files leaves nothing to start.
    FakeDataObject empty({});
    Handler h;
    ASSERT_EQ(h.init->Initialize(nullptr, &empty, nullptr), S_OK);
    CMINVOKECOMMANDINFO info;
    info.lpVerb = MAKEINTRESOURCE(0);
    EXPECT_EQ(h.menu->InvokeCommand(&info), S_OK);
    EXPECT_EQ(h.menu->InvokeCommand(nullptr), E_INVALIDARG);

    // A wait limited to 300 finds no worker log, so none of the calls above started the worker.
    EXPECT_FALSE(ctxtest::waitForWorkerLog(installDir, 300));
    EXPECT_TRUE(log.messages.empty());
}

// Each unusable folder value produces the same single message box with caption Folivant and style
// 64, while InvokeCommand still returns S_OK. The "not a folder" case points at the worker file
// itself.
TEST_F(InvokeCommand, AnUnusableInstallationFolderIsReported) {
    ScopedEnv lcAll("LC_ALL", std::nullopt);
    ScopedEnv lcMessages("LC_MESSAGES", std::nullopt);
    ScopedEnv lang("LANG", "en_US.UTF-8");
    // A worker where a relative value would find it, relative to the current folder.
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(root);
    ctxtest::installWorkerStub(root + "/rel");
    const struct {
        const char* label;
        std::optional<std::string> directory;  // nullopt: value missing
    } cases[] = {
        {"missing", std::nullopt},
        {"empty", std::string()},
        {"relative", std::string("rel")},
        {"dot-relative", std::string("./rel")},
        {"not a folder", installDir + "/Quenlow.exe"},
        {"no such folder", root + "/gone"},
        {"folder without the worker", root},
    };
    for (const auto& c : cases) {
        // The "missing" case comes first, when no value has been written yet; each later case
        // overwrites the previous value.
        if (c.directory) setDirectory(*c.directory);
        MessageLog log;
        EXPECT_EQ(invoke(root + "/a.txt", MAKEINTRESOURCE(0)), S_OK) << c.label;
        EXPECT_EQ(log.messages, std::vector<std::string>{"Folivant|Cannot find installation directory.|64"})
            << c.label;
    }
    EXPECT_FALSE(ctxtest::waitForWorkerLog(root + "/rel", 300));
    EXPECT_FALSE(ctxtest::waitForWorkerLog(installDir, 0));
    std::filesystem::current_path(cwd);

    // A host without a message box function of its own (this test program defines none): the
    // message goes to standard error.
    ::testing::internal::CaptureStderr();
    // No MessageLog is alive here, so no sink is set and the text goes to standard error as
    // "caption: text" followed by a newline.
    EXPECT_EQ(invoke(root + "/a.txt", MAKEINTRESOURCE(0)), S_OK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Folivant: Cannot find installation directory.\n");
}

}  // namespace
