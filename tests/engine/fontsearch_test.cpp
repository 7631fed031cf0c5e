// The font-file search: its fixed tables, the folders tried for a file name, the installed faces
// (a fake source, and fontconfig over a temporary configuration of DejaVu fonts named like the
// Windows files), the Windows font folder when WINDIR is set, and the installed fonts that
// non-embedded CID fonts fall back on.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "font_fixture.h"
#include "resources/font.h"
#include "resources/fontlib.h"
#include "resources/fontsearch.h"

using fonttest::ScopedEnv;

namespace {

const char* const kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";

// Installs a source for the life of the object.
struct UseSource {
    explicit UseSource(Pdf_SystemFontSource* s) { pdf_SetSystemFontSource(s); }
    ~UseSource() { pdf_SetSystemFontSource(nullptr); }
};

class FakeSource : public Pdf_SystemFontSource {
public:
    std::vector<Face> list;
    std::string bestFile;
    const std::vector<Face>& faces() override { return list; }
    std::vector<std::string> filesNamed(const std::string& name) override {
        std::vector<std::string> out;
        for (const Face& f : list)
            if (f.file.size() > name.size() && f.file.compare(f.file.size() - name.size(), name.size(), name) == 0 &&
                f.file[f.file.size() - name.size() - 1] == '/')
                out.push_back(f.file);
        return out;
    }
    bool bestForLanguage(const std::string&, int, std::string& file, int& index) override {
        if (bestFile.empty()) return false;
        file = bestFile;
        index = 0;
        return true;
    }
};

// A folder with fonts named like the table's files (symlinks to DejaVu) and a fontconfig
// configuration that lists only that folder.
struct FontconfigFolder {
    std::string root = testpaths::tempDir();
    std::string fonts = root + "/fonts/";
    std::unique_ptr<ScopedEnv> env;
    std::unique_ptr<Pdf_SystemFontSource> source;

    explicit FontconfigFolder(const std::vector<std::pair<std::string, std::string>>& links) {
        testpaths::writeFile(root + "/keep", "");
        std::string mk = "mkdir -p '" + fonts + "' '" + root + "/cache'";
        EXPECT_EQ(std::system(mk.c_str()), 0);
        for (const auto& l : links) EXPECT_EQ(symlink((kDejaVuDir + l.second).c_str(), (fonts + l.first).c_str()), 0);
        testpaths::writeFile(root + "/fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + fonts +
                                                       "</dir><cachedir>" + root + "/cache</cachedir></fontconfig>\n");
        env.reset(new ScopedEnv("FONTCONFIG_FILE", (root + "/fonts.conf").c_str()));
        source = pdf_NewFontconfigSource();
    }
};

TEST(FontSearch, TablesHaveTheirRows) {
    std::set<std::string> files;
    int lowerFaces = 0;
    for (const Pdf_SystemFontFile& row : pdf_SystemFontFiles) {
        bool lower = true;
        for (const char* p = row.face; *p; ++p) lower &= !(*p & 0x80) && !(*p >= 'A' && *p <= 'Z');
        if (!lower) continue;
        ++lowerFaces;
        files.insert(row.file);
    }
    EXPECT_EQ(files.size(), 99u);
    EXPECT_EQ(lowerFaces, 184);
    EXPECT_EQ(kPdfSystemFontFileCount - lowerFaces, 12);  // the Korean faces
    EXPECT_STREQ(pdf_SystemFontFiles[kPdfSystemFontFileCount - 1].face, "\xBB\xF5\xB1\xBC\xB8\xB2");
    EXPECT_EQ(kPdfCidFontFileCount, 26);
    EXPECT_STREQ(pdf_CidFontFiles[2].file, "\xE5\x84\xB7\xE5\xAE\x8B Pro.ttf");
    EXPECT_EQ(kPdfFontAliasRows, 14);
    int folders = 0;
    while (pdf_FontFolders[folders]) ++folders;
    EXPECT_EQ(folders, 9);
}

TEST(FontSearch, CandidatesComeInOrder) {
    FakeSource fake;
    fake.list.push_back({"Installed", "/somewhere/x.ttf", 0});
    UseSource use(&fake);
    std::string windir = testpaths::tempDir();
    pdf_SetFontPath("/my/fonts");
    {
        ScopedEnv home("HOME", "/home/u");
        ScopedEnv win("WINDIR", windir.c_str());
        std::vector<std::string> want = {"/my/fonts/x.ttf",
                                         windir + "/Fonts/x.ttf",
                                         "/home/u/.fonts/x.ttf",
                                         "/home/u/Library/Fonts/x.ttf",
                                         "/usr/X11R6/lib/X11/fonts/TTF/x.ttf",
                                         "/usr/X11R6/lib/X11/fonts/TrueType/x.ttf",
                                         "/usr/share/fonts/arphic/x.ttf",
                                         "/usr/share/fonts/baekmuk/x.ttf",
                                         "/usr/share/fonts/kochi/x.ttf",
                                         "/System/Library/Fonts/x.ttf",
                                         "/Library/Fonts/x.ttf",
                                         "/somewhere/x.ttf"};
        EXPECT_EQ(pdf_FontFileCandidates("x.ttf"), want);
    }
    pdf_SetFontPath("");
    ScopedEnv noHome("HOME", nullptr);
    ScopedEnv noWin("WINDIR", nullptr);
    std::vector<std::string> c = pdf_FontFileCandidates("x.ttf");
    ASSERT_EQ(c.size(), 10u);  // the nine folders and the installed file
    EXPECT_EQ(c[0], "//.fonts/x.ttf");
    EXPECT_TRUE(pdf_FontFileCandidates("").empty());
}

TEST(FontSearch, FindFontFileTakesTheFirstReadable) {
    FakeSource fake;
    UseSource use(&fake);
    std::string mine = testpaths::tempDir(), windir = testpaths::tempDir();
    EXPECT_EQ(std::system(("mkdir -p '" + windir + "/Fonts'").c_str()), 0);
    testpaths::writeFile(windir + "/Fonts/SIMSUN.TTC", "x");
    testpaths::writeFile(mine + "/simsun.ttc", "y");
    char out[1024];
    {
        ScopedEnv win("WINDIR", windir.c_str());
        // The Windows folder is read without regard to case.
        ASSERT_EQ(pdf_FindFontFile(out, sizeof out, "simsun.ttc"), 1);
        EXPECT_EQ(std::string(out), windir + "/Fonts/SIMSUN.TTC");
        pdf_SetFontPath(mine.c_str());
        ASSERT_EQ(pdf_FindFontFile(out, sizeof out, "simsun.ttc"), 1);
        EXPECT_EQ(std::string(out), mine + "/simsun.ttc");
        // A buffer too small for the path finds nothing rather than a cut path.
        EXPECT_EQ(pdf_FindFontFile(out, 8, "simsun.ttc"), 0);
        pdf_SetFontPath("");
    }
    ScopedEnv noWin("WINDIR", nullptr);
    EXPECT_EQ(pdf_FindFontFile(out, sizeof out, "no-such-font-file.ttf"), 0);
    EXPECT_STREQ(out, "");
    // Installed files of the name come last.
    fake.list.push_back({"Some Face", mine + "/simsun.ttc", 0});
    ASSERT_EQ(pdf_FindFontFile(out, sizeof out, "simsun.ttc"), 1);
    EXPECT_EQ(std::string(out), mine + "/simsun.ttc");
}

TEST(FontSearch, EnumerationMatchesNamesAndKoreanFaces) {
    const struct {
        const char* face;
        const char* wanted;
        int result;
        const char* found;
    } cases[] = {
        {"Arial Black", "arial", 0, "arial black"},
        {"@MS Gothic", "ms gothic", 1, ""},
        {"Times New Roman", "Arial", 1, ""},
        {"\xB9\xD9\xC5\xC1", "Batang", 0, "\xB9\xD9\xC5\xC1"},
        {"\xB5\xB8\xBF\xF2\xC3\xBC", "dotum", 0, "\xB5\xB8\xBF\xF2\xC3\xBC"},
        {"\xB8\xBC\xC0\xBA\xB0\xED\xB5\xF1", "MalgunGothic", 0, "\xB8\xBC\xC0\xBA\xB0\xED\xB5\xF1"},
        {"\xB8\xBC\xC0\xBA \xB0\xED\xB5\xF1", "MalgunGothic", 1, ""},  // with the space: no translation
        {"Anything", "", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " / " + c.wanted);
        Pdf_EnumFontsRecord r;
        std::snprintf(r.wanted, sizeof r.wanted, "%s", c.wanted);
        r.found[0] = 0;
        EXPECT_EQ(pdf_EnumFontsProc(c.face, &r), c.result);
        EXPECT_STREQ(r.found, c.found);
    }
}

TEST(FontSearch, SystemFontFileThroughAFakeSource) {
    FakeSource fake;
    fake.list = {{"@Fake Vertical", "/v.ttf", 0},
                 {"Fake Vertical", "/h.ttc", 2},
                 {"\xEB\xB0\x94\xED\x83\x95", "/ko/batang.ttc", 1}};  // UTF-8 for the Korean Batang
    UseSource use(&fake);
    ScopedEnv noWin("WINDIR", nullptr);
    std::string path;
    int index = -1;
    ASSERT_EQ(pdf_FindSystemFontFile("Fake Vertical", path, &index), 0);
    EXPECT_EQ(path, "/h.ttc");
    EXPECT_EQ(index, 2);
    // Offered in CP949, the Korean family answers to its Latin name.
    ASSERT_EQ(pdf_FindSystemFontFile("Batang", path, &index), 0);
    EXPECT_EQ(path, "/ko/batang.ttc");
    EXPECT_EQ(index, 1);
    EXPECT_NE(pdf_FindSystemFontFile("", path, &index), 0);
    EXPECT_NE(pdf_FindSystemFontFile("Nothing Like It", path, &index), 0);
    EXPECT_NE(pdf_FindSystemFontFile("Arial-Black", path, &index), 0);  // no Windows folder

    // With a Windows font folder, a face found there by its table row opens the row's file.
    std::string windir = testpaths::tempDir();
    EXPECT_EQ(std::system(("mkdir -p '" + windir + "/Fonts'").c_str()), 0);
    testpaths::writeFile(windir + "/Fonts/BATANG.TTC", "x");
    testpaths::writeFile(windir + "/Fonts/MyZZFooBar.ttf", "x");
    testpaths::writeFile(windir + "/Fonts/bkant.ttf", "x");
    ScopedEnv win("WINDIR", windir.c_str());
    ASSERT_EQ(pdf_FindSystemFontFile("Batang", path, &index), 0);
    EXPECT_EQ(path, windir + "/Fonts/BATANG.TTC");
    EXPECT_EQ(index, 0);
    // Named files are found without enumerating, whether or not they exist.
    ASSERT_EQ(pdf_FindSystemFontFile("Arial-Black", path, &index), 0);
    EXPECT_EQ(path, windir + "/Fonts/ariblk.ttf");
    // The folder's *.tt? files by a part of their name, then the table's row.
    ASSERT_EQ(pdf_FindSystemFontFile("zzfoo", path, &index), 0);
    EXPECT_EQ(path, windir + "/Fonts/MyZZFooBar.ttf");
    ASSERT_EQ(pdf_FindSystemFontFile("Book Antiqua", path, &index), 0);
    EXPECT_EQ(path, windir + "/Fonts/bkant.ttf");
}

TEST(FontSearch, FontconfigOverATemporaryConfiguration) {
    FontconfigFolder fc({{"batang.ttf", "DejaVuSerif.ttf"}, {"arial.ttf", "DejaVuSans.ttf"}});
    UseSource use(fc.source.get());
    ScopedEnv noWin("WINDIR", nullptr);
    ScopedEnv home("HOME", fc.root.c_str());

    std::set<std::string> families;
    for (const auto& f : fc.source->faces()) {
        families.insert(f.family);
        EXPECT_EQ(f.file.compare(0, fc.fonts.size(), fc.fonts), 0) << f.file;
    }
    EXPECT_TRUE(families.count("DejaVu Serif"));
    EXPECT_TRUE(families.count("DejaVu Sans"));
    ASSERT_EQ(fc.source->filesNamed("batang.ttf").size(), 1u);
    EXPECT_TRUE(fc.source->filesNamed("dotum.ttf").empty());
    std::string file;
    int index = 0;
    EXPECT_FALSE(fc.source->bestForLanguage("ko", 0, file, index));  // DejaVu has no Hangul

    std::string path;
    ASSERT_EQ(pdf_FindSystemFontFile("DejaVu Sans", path, &index), 0);
    EXPECT_EQ(path, fc.fonts + "arial.ttf");

    // A Korean serif CID font with an unknown name: the table's Korea1 serif row, batang.ttf,
    // found among the installed files.
    ASSERT_EQ(pdf_InitFontLibrary(), nullptr);
    Pdf_Font serif;
    std::snprintf(serif.baseFontName, sizeof serif.baseFontName, "HYSMyeongJo-Medium");
    ASSERT_EQ(serif.loadCidFont(3, 0), nullptr) << gf_GetError()->message;
    EXPECT_EQ(serif.programSource, "system:" + fc.fonts + "batang.ttf");
    EXPECT_STREQ(serif.face->family_name, "DejaVu Serif");
    // Sans serif: no row's file is there, and nothing installed covers Korean.
    Pdf_Font sans;
    std::snprintf(sans.baseFontName, sizeof sans.baseFontName, "HYGoThic-Medium");
    Gf_Error* e = sans.loadCidFont(3, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "could not find cid font file");
    EXPECT_EQ(e->code, 2);
    EXPECT_STREQ(e->extra, "simsun.ttc");
}

TEST(FontSearch, CidFontsFallBackOnTheLanguagesBestFont) {
    FakeSource fake;
    fake.bestFile = testpaths::fixture("fonts/tt-unicode.ttf");
    UseSource use(&fake);
    ScopedEnv noWin("WINDIR", nullptr);
    ASSERT_EQ(pdf_InitFontLibrary(), nullptr);
    Pdf_Font font;
    std::snprintf(font.baseFontName, sizeof font.baseFontName, "Ryumin-Light");
    ASSERT_EQ(font.loadCidFont(2, 0), nullptr);
    EXPECT_EQ(font.programSource, "system:" + fake.bestFile);

    // Known Windows names open their fixed files there.
    std::string windir = testpaths::tempDir();
    EXPECT_EQ(std::system(("mkdir -p '" + windir + "/Fonts'").c_str()), 0);
    EXPECT_EQ(symlink((std::string(kDejaVuDir) + "DejaVuSerif.ttf").c_str(), (windir + "/Fonts/Batang.TTC").c_str()), 0);
    ScopedEnv win("WINDIR", windir.c_str());
    Pdf_Font batang;
    std::snprintf(batang.baseFontName, sizeof batang.baseFontName, "Batang");
    ASSERT_EQ(batang.loadCidFont(3, 0), nullptr);
    EXPECT_EQ(batang.programSource, "system:" + windir + "/Fonts/Batang.TTC");
}

}  // namespace
