// CMaps: the program parser and its sections, decoding by codespace ranges, lookups through
// usecmap parents, reverse lookups, the Identity maps, named CMap files and embedded streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmap_fixture.h"

using namespace cmaptest;

namespace {

// Each section keyword has its own code. "endcmap", "def" and the differently cased "End" all give
// 12, the code for any other word, so matching is case-sensitive.
TEST(CMapKeyword, KnownWordsAndOthers) {
    const struct {
        const char* text;
        int code;
    } cases[] = {
        {"usecmap", 24}, {"begincodespacerange", 25}, {"endcodespacerange", 26}, {"beginbfchar", 27},
        {"endbfchar", 28}, {"beginbfrange", 29}, {"endbfrange", 30}, {"begincidchar", 31},
        {"endcidchar", 32}, {"begincidrange", 33}, {"endcidrange", 34}, {"end", 35},
        {"endcmap", 12}, {"def", 12}, {"End", 12},
    };
    for (const auto& c : cases) EXPECT_EQ(pdf_CMapKeyword(c.text), c.code) << c.text;
}

// The CIDSystemInfo fields are read both from a "dict dup begin … end" block and from a << >>
// literal.
TEST(CMapParse, HeaderFieldsInBothDictionaryForms) {
    Pdf_CMap a;
    EXPECT_EQ(parse(a, program("/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Japan1) def "
                               "/Supplement 6 def end def /CMapName /90ms-RKSJ-H def /WMode 1 def")),
              "");
    EXPECT_STREQ(a.registry, "Adobe");
    EXPECT_STREQ(a.ordering, "Japan1");
    EXPECT_EQ(a.supplement, 6);
    EXPECT_STREQ(a.cmapName, "90ms-RKSJ-H");
    EXPECT_EQ(a.getWMode(), 1);

    Pdf_CMap b;
    EXPECT_EQ(parse(b, program("/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def "
                               "/CMapName /Adobe-Identity-UCS-with-a-name-longer-than-31 def")),
              "");
    EXPECT_STREQ(b.ordering, "UCS");
    EXPECT_STREQ(b.cmapName, "Adobe-Identity-UCS-with-a-name-");  // cut to 31 characters
    // With no /WMode in the program, the mode is 0.
    EXPECT_EQ(b.getWMode(), 0);
}

// Each faulty section follows a valid cidchar. The parse reports that section's message, yet the
// earlier mapping of 5 to 50 survives.
TEST(CMapParse, SectionErrorsKeepWhatWasRead) {
    const struct {
        const char* body;
        const char* message;
    } cases[] = {
        {"/CMapName 5 def", "Syntax Error: in CMap after /CMapName"},
        {"/WMode /x def", "Syntax Error: in CMap after /WMode"},
        {"/CIDSystemInfo << /Registry 5 >> def", "Syntax Error: in CMap CIDSystemInformation section"},
        {"/CIDSystemInfo << /Supplement (x) >> def", "Syntax Error: in CMap CIDSystemInformation section"},
        {"1 begincodespacerange <00> 7 endcodespacerange", "Syntax Error: in CMap codespacerange section"},
        {"1 begincidrange <00> <10> (x) endcidrange", "Syntax Error: in CMap cidrange section"},
        {"1 begincidchar <00> 1.5 endcidchar", "Syntax Error: in CMap cidchar section"},
        {"1 beginbfchar <00> 65 endbfchar", "Syntax Error: in CMap bfchar section"},
        {"1 beginbfrange <00> <01> /A endbfrange", "Syntax Error: in CMap bfrange section"},
        {"1 beginbfrange <00> <01> [<0041> 5] endbfrange", "Syntax Error: in CMap bfrange array section"},
        {"> x", "Syntax Error: in CMap"},
    };
    for (const auto& c : cases) {
        Pdf_CMap m;
        std::string body = std::string("1 begincidchar <05> 50 endcidchar\n") + c.body;
        EXPECT_EQ(parse(m, program(body)), c.message) << c.body;
        EXPECT_EQ(m.lookup(5), 50) << c.body;
    }
}

// Ten one-byte ranges of 16 codes each. The tenth is refused, and the nine before it stay in
// place.
TEST(CMapParse, TenthCodespaceRangeFails) {
    std::string body = "10 begincodespacerange\n";
    for (int i = 0; i < 10; ++i) {
        char pair[32];
        // Range i covers i*16 to i*16+15; for i = 8 this is <80> <8F>, the last range kept.
        std::snprintf(pair, sizeof pair, "<%02X> <%02X>\n", i * 16, i * 16 + 15);
        body += pair;
    }
    body += "endcodespacerange";
    Pdf_CMap m;
    EXPECT_EQ(parse(m, program(body)), "rangelimit: too many code space ranges");
    EXPECT_EQ(m.codespaceCount, 9);
    EXPECT_EQ(m.codespaces[8].low[0], 0x80);
    EXPECT_EQ(m.codespaces[8].high[0], 0x8F);
}

TEST(CMapDecode, MixedWidthCodespaces) {
    Pdf_CMap m;
    // One one-byte range 00..80 and one two-byte range 8140..9FFC.
    ASSERT_EQ(parse(m, program("2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange")), "");
    EXPECT_EQ(decodeAll(m, "\x81\x40"), (std::vector<int32_t>{0x8140}));
    EXPECT_EQ(decodeAll(m, "\x41"), (std::vector<int32_t>{0x41}));
    // No range takes A0: code 0, one byte.
    EXPECT_EQ(decodeAll(m, "\xA0\x41"), (std::vector<int32_t>{0, 0x41}));
    // A lead byte with its second byte out of range, or missing, is not a two-byte code.
    EXPECT_EQ(decodeAll(m, "\x81\x20"), (std::vector<int32_t>{0, 0x20}));
    EXPECT_EQ(decodeAll(m, "\x41\x81"), (std::vector<int32_t>{0x41, 0}));
    // At the end of the data nothing is read.
    int32_t code = 7;
    const unsigned char* p = reinterpret_cast<const unsigned char*>("x");
    // With p equal to end the pointer is not advanced and the code is set to 0. The code starts at
    // 7 to show that it was written.
    EXPECT_EQ(m.decode(p, p, &code), p);
    EXPECT_EQ(code, 0);
}

TEST(CMapParse, BfRangeForms) {
    Pdf_CMap m;
    ASSERT_EQ(parse(m, program("4 beginbfrange\n"
                               "<01> <03> <00480049>\n"
                               "<20> <7E> <0020>\n"
                               "<A0> <A1> [<0061> <0062> <0063>]\n"
                               "<B0> <B1> <00>\n"
                               "endbfrange\n"
                               "2 beginbfchar <C0> <D835DC00> <C1> <00> endbfchar")),
              "");
    // A destination of several units counts its last unit up.
    EXPECT_EQ(sequence(m, 1), (std::vector<int32_t>{0x48, 0x49}));
    EXPECT_EQ(sequence(m, 2), (std::vector<int32_t>{0x48, 0x4A}));
    EXPECT_EQ(sequence(m, 3), (std::vector<int32_t>{0x48, 0x4B}));
    // Destinations of several units are stored as sequences, so the single-value lookup gives -1
    // for them.
    for (int code = 1; code <= 3; ++code) EXPECT_EQ(m.lookup(code), -1);
    // Two bytes: one run.
    int runs = 0;
    // Only one range starts at 0x20, and it is a run mapping 0x20..0x7E onto 0x20..0x7E.
    for (const auto& r : m.ranges) {
        if (r.low != 0x20) continue;
        ++runs;
        EXPECT_EQ(r.kind, Pdf_CMap::Run);
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(m.lookup(0x20), 0x20);
    EXPECT_EQ(m.lookup(0x7E), 0x7E);
    // The array decides how many codes are mapped, not high.
    EXPECT_EQ(m.lookup(0xA0), 0x61);
    EXPECT_EQ(m.lookup(0xA1), 0x62);
    // The third array entry maps 0xA2 even though the range's high code is 0xA1.
    EXPECT_EQ(m.lookup(0xA2), 0x63);
    // One byte maps nothing; a surrogate pair is a sequence of two units.
    EXPECT_EQ(m.lookup(0xB0), -1);
    EXPECT_EQ(sequence(m, 0xC0), (std::vector<int32_t>{0xD835, 0xDC00}));
    EXPECT_EQ(m.lookup(0xC1), -1);
    // 0x1F lies below every mapped range.
    EXPECT_EQ(m.lookup(0x1F), -1);
}

// A three-byte destination still maps one unit per code, counting up from 0x41.
TEST(CMapParse, ThreeByteDestinationIsOneUnitPerCode) {
    Pdf_CMap m;
    ASSERT_EQ(parse(m, program("1 beginbfrange <10> <12> <004100> endbfrange")), "");
    EXPECT_EQ(m.lookup(0x10), 0x41);
    EXPECT_EQ(m.lookup(0x11), 0x42);
    EXPECT_EQ(m.lookup(0x12), 0x43);
}

// usecmap records the name given before it; the program in b gives none, and the name recorded is
// ".notdef".
TEST(CMapParse, UsecmapRecordsTheNameBeforeIt) {
    Pdf_CMap a;
    EXPECT_EQ(parse(a, program("/Adobe-Japan1-6 usecmap")), "");
    EXPECT_STREQ(a.useCMapName, "Adobe-Japan1-6");
    Pdf_CMap b;
    EXPECT_EQ(parse(b, "begincmap 12 dict begin usecmap"), "");
    EXPECT_STREQ(b.useCMapName, ".notdef");
}

// The child maps one code itself and leaves the rest to the parent's two CID ranges.
TEST(CMapLookup, ParentsAnswerWhatAChildLacks) {
    Pdf_ResourceR parent(new Pdf_CMap());
    ASSERT_EQ(parse(*cm(parent), program("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                         "2 begincidrange <0000> <00FF> 1000 <0100> <01FF> 2000 endcidrange")),
              "");
    Pdf_ResourceR child(new Pdf_CMap());
    ASSERT_EQ(parse(*cm(child), program("1 begincidchar <0005> 7 endcidchar")), "");
    cm(child)->setUseCMap(parent);
    EXPECT_EQ(cm(child)->lookup(5), 7);
    // Code 6 is not in the child, so the parent's 0000..00FF range at 1000 gives 1006. Code 0x101
    // falls in the second range, giving 2000 + 1. Code 0x200 is in no range.
    EXPECT_EQ(cm(child)->lookup(6), 1006);
    EXPECT_EQ(cm(child)->lookup(0x101), 2001);
    EXPECT_EQ(cm(child)->lookup(0x200), -1);
    // The child had no codespace ranges of its own: it took the parent's.
    EXPECT_EQ(cm(child)->codespaceCount, 1);
    // With the parent's two-byte codespace, the bytes 01 02 decode as one code, 0x102.
    EXPECT_EQ(decodeAll(*cm(child), std::string("\x01\x02", 2)), (std::vector<int32_t>{0x102}));
    // Reverse lookups search the child before its parent, and skip a parent's code that the
    // child maps elsewhere.
    EXPECT_EQ(cm(child)->reverseLookup(1006), 6);
    EXPECT_EQ(cm(child)->reverseLookup(7), 5);
    // CID 1005 would come from the parent's code 5, but the child maps 5 to 7, so no code is
    // found. CID 2255 is 2000 + 0xFF, giving 0x1FF, and 2256 lies past the range.
    EXPECT_EQ(cm(child)->reverseLookup(1005), -1);
    EXPECT_EQ(cm(child)->reverseLookup(2255), 0x1FF);
    EXPECT_EQ(cm(child)->reverseLookup(2256), -1);
    // A parent that leads back to the child is refused.
    cm(parent)->setUseCMap(child);
    EXPECT_FALSE(cm(parent)->parent);
    // A null parent clears.
    cm(child)->setUseCMap(Pdf_ResourceR());
    EXPECT_FALSE(cm(child)->parent);
    // With the parent gone, codes only the parent mapped give -1.
    EXPECT_EQ(cm(child)->lookup(6), -1);
}

TEST(CMapLookup, ReverseLookupPrefersTheCMapOverItsParent) {
    // An embedded CMap maps 0x21 to CID 5 with its own cidchar; its UseCMap parent maps 0x22
    // to the same CID.
    Pdf_ResourceR parent(new Pdf_CMap());
    ASSERT_EQ(parse(*cm(parent), program("1 begincodespacerange <00> <FF> endcodespacerange\n"
                                         "1 begincidchar <22> 5 endcidchar\n"
                                         "1 begincidrange <40> <4F> 5 endcidrange")),
              "");
    Pdf_ResourceR child(new Pdf_CMap());
    ASSERT_EQ(parse(*cm(child), program("1 begincidchar <21> 5 endcidchar")), "");
    cm(child)->setUseCMap(parent);
    EXPECT_EQ(cm(child)->lookup(0x21), 5);
    EXPECT_EQ(cm(child)->lookup(0x22), 5);
    // The child's own code 0x21 is returned, not the parent's 0x22.
    EXPECT_EQ(cm(child)->reverseLookup(5), 0x21);
    EXPECT_EQ(cm(child)->reverseLookup(6), 0x41);  // from the parent's range
    // On its own, the parent answers CID 5 with its cidchar code 0x22 rather than its range's
    // 0x40.
    EXPECT_EQ(cm(parent)->reverseLookup(5), 0x22);
}

// Ranges are added out of order, two of them with the same low code 0x10.
TEST(CMapLookup, RangesAreSortedStably) {
    Pdf_CMap m;
    m.addRange(0x50, 0x5F, 100);
    m.addRange(0x10, 0x10, 7);
    m.addRange(0x10, 0x1F, 200);
    // Sorting orders by low code and keeps the order of addition for equal lows. The single code
    // at 0x10 (value 7) thus stays before the run 0x10..0x1F (value 200).
    m.sortRanges();
    ASSERT_EQ(m.ranges.size(), 3u);
    EXPECT_EQ(m.ranges[0].value, 7);
    // A range whose low and high are equal is kept as a Single, a wider one as a Run.
    EXPECT_EQ(m.ranges[0].kind, Pdf_CMap::Single);
    EXPECT_EQ(m.ranges[1].value, 200);
    EXPECT_EQ(m.ranges[1].kind, Pdf_CMap::Run);
    // 0x55 falls in 0x50..0x5F at 100, giving 100 + 5 = 105. The reverse lookup of 205 is 200 + 5,
    // giving 0x15.
    EXPECT_EQ(m.lookup(0x55), 105);
    EXPECT_EQ(m.reverseLookup(7), 0x10);
    EXPECT_EQ(m.reverseLookup(205), 0x15);
}

// Identity maps are cached per writing mode and code width: three different pairs make three maps,
// and asking again returns the same one.
TEST(CMapIdentity, MadeOncePerModeAndWidth) {
    CMapFile f;
    Pdf_ResourceManager* rm = f.manager();
    Pdf_ResourceR h2 = rm->takeIdentityCMap(0, 2);
    Pdf_ResourceR v2 = rm->takeIdentityCMap(1, 2);
    Pdf_ResourceR h1 = rm->takeIdentityCMap(0, 1);
    EXPECT_EQ(rm->takeIdentityCMap(0, 2), h2);
    EXPECT_NE(h2, v2);
    EXPECT_EQ(rm->identityCount(), 3u);
    EXPECT_STREQ(cm(h2)->cmapName, "Identity-H");
    EXPECT_STREQ(cm(v2)->cmapName, "Identity-V");
    EXPECT_EQ(cm(v2)->getWMode(), 1);
    // Width 2 reads two bytes as one code and maps each code to itself in both directions.
    EXPECT_EQ(decodeAll(*cm(h2), "\x12\x34"), (std::vector<int32_t>{0x1234}));
    EXPECT_EQ(cm(h2)->lookup(0x1234), 0x1234);
    EXPECT_EQ(cm(h2)->reverseLookup(0x1234), 0x1234);
    // Width 1 reads each byte as its own code, with a codespace up to 0xFF.
    EXPECT_EQ(decodeAll(*cm(h1), "\x12\x34"), (std::vector<int32_t>{0x12, 0x34}));
    EXPECT_EQ(cm(h1)->codespaces[0].high[0], 0xFF);
}

// Without CMAPDIR (or with it empty) the CMaps come from the installed collections; a folder
// that is not there is named in the error and a warning, and nothing is kept for the name.
TEST(CMapSystem, FolderDefaultsToTheInstalledCollections) {
    // CMAPDIR unset and CMAPDIR empty both lead to the installed folder.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(value ? "empty" : "unset");
        CMapDir dir(value);
        EXPECT_STREQ(pdf_CMapFolder(), kSystemFolder);
        // The folder path is checked either way; loading a real file needs the collections
        // installed.
        if (!haveSystemCMaps()) continue;
        CMapFile f;
        Pdf_ResourceR h = f.manager()->takeSystemCMap("90ms-RKSJ-H");
        ASSERT_TRUE(h) << gf_GetError()->message;
        EXPECT_STREQ(cm(h)->ordering, "Japan1");
    }
    const std::string missing = testpaths::tempDir() + "/no-such-folder";
    CMapDir dir(missing.c_str());
    Pdf_CMap m;
    Gf_Error* e = m.LoadSystemCMap("90ms-RKSJ-H");
    ASSERT_NE(e, nullptr);
    // The error names both the missing folder and the function that reported it.
    EXPECT_EQ(std::string(e->message), "ioerror: no CMap folder at " + missing);
    EXPECT_STREQ(e->function, "Pdf_CMap::LoadSystemCMap");
    // The font that asks only learns that the CMap did not load: the folder is told as a warning.
    static std::vector<std::string> warned;
    warned.clear();
    Gf_WarnSink old = gf_SetWarnSink([](const char* text) { warned.emplace_back(text); });
    CMapFile f;
    EXPECT_FALSE(f.manager()->takeSystemCMap("90ms-RKSJ-H"));
    // The old sink is put back before the checks, so a failing check does not leave this one
    // installed.
    gf_SetWarnSink(old);
    // A failed load leaves nothing cached under the name.
    EXPECT_EQ(f.manager()->byNameCount(), 0u);
    EXPECT_EQ(warned, std::vector<std::string>{"ioerror: no CMap folder at " + missing});
}

TEST(CMapSystem, NamedFilesWithUsecmap) {
    if (!haveSystemCMaps()) GTEST_SKIP() << "no CMap files installed";
    CMapDir dir(kSystemFolder);
    CMapFile f;
    Pdf_ResourceR v = f.manager()->takeSystemCMap("90ms-RKSJ-V");
    ASSERT_TRUE(v) << gf_GetError()->message;
    // Asking again for the same name returns the cached resource.
    EXPECT_EQ(f.manager()->takeSystemCMap("90ms-RKSJ-V"), v);
    Pdf_CMap* m = cm(v);
    EXPECT_STREQ(m->registry, "Adobe");
    EXPECT_STREQ(m->ordering, "Japan1");
    // The vertical CMap names 90ms-RKSJ-H in usecmap, and that CMap is loaded as its parent.
    EXPECT_STREQ(m->useCMapName, "90ms-RKSJ-H");
    EXPECT_EQ(m->getWMode(), 1);
    ASSERT_TRUE(m->parent);
    EXPECT_STREQ(cm(m->parent)->cmapName, "90ms-RKSJ-H");
    // Codespace ranges come from the parent; a vertical form overrides, the rest is inherited.
    EXPECT_EQ(decodeAll(*m, "\x81\x41\x20"), (std::vector<int32_t>{0x8141, 0x20}));
    EXPECT_EQ(m->lookup(0x8141), 7887);
    EXPECT_EQ(m->lookup(0x8140), 633);
    EXPECT_EQ(m->lookup(0x20), 231);
}

TEST(CMapSystem, MissingAndUnsafeNames) {
    std::string folder = testpaths::tempDir();
    // A one-mapping CMap file named Good is written into a temporary folder used as CMAPDIR.
    testpaths::writeFile(folder + "/Good", program("1 begincidchar <01> 9 endcidchar"));
    CMapDir dir(folder.c_str());
    Pdf_CMap good;
    EXPECT_EQ(good.LoadSystemCMap("Good"), nullptr);
    EXPECT_EQ(good.lookup(1), 9);
    // Names from a file never leave the folder nor open the folder itself.
    for (const char* name : {"Nothing", "../Good", "", ".", ".."}) {
        Pdf_CMap m;
        Gf_Error* e = m.LoadSystemCMap(name);
        ASSERT_NE(e, nullptr) << name;
        // Each refused name gives the same not-found message, the name simply joined to the folder
        // path, even for "..", "." and the empty name.
        EXPECT_EQ(std::string(e->message), "CMap not found at " + folder + "/" + name);
    }
}

TEST(CMapEmbedded, StreamEntriesAndCaching) {
    CMapFile f;
    // Object 2 names object 3 as its UseCMap by reference.
    f.stream(2, "/Type /CMap /WMode 1 /UseCMap 3 0 R",
             program("1 begincodespacerange <0000> <FFFF> endcodespacerange\n1 begincidchar <0001> 5 endcidchar"));
    f.stream(3, "/Type /CMap", program("1 begincidrange <0000> <00FF> 100 endcidrange /WMode 0 def"));
    Pdf_ResourceR a = f.take(2);
    ASSERT_TRUE(a);
    EXPECT_EQ(f.take(2), a);
    // The mode 1 comes from the stream dictionary's /WMode.
    EXPECT_EQ(cm(a)->getWMode(), 1);
    EXPECT_EQ(cm(a)->lookup(1), 5);
    // Code 2 is not in object 2's map, so the parent's range at 100 gives 102.
    EXPECT_EQ(cm(a)->lookup(2), 102);
    // The parent is the very resource cached for object 3.
    EXPECT_EQ(cm(a)->parent, f.take(3));
    // Both streams are cached by reference.
    EXPECT_EQ(f.manager()->byRefCount(), 2u);
}

TEST(CMapEmbedded, ParseErrorStillCachedWithWhatWasRead) {
    CMapFile f;
    // The second cidchar has a name where a CID should be, so parsing fails after the first
    // section.
    f.stream(2, "", program("1 begincidchar <01> 5 endcidchar 1 begincidchar <02> /x endcidchar"));
    Pdf_ResourceR a = f.take(2);
    ASSERT_TRUE(a);
    // The resource is still made and cached, and the parse error can be read afterwards.
    EXPECT_STREQ(gf_GetError()->message, "Syntax Error: in CMap cidchar section");
    EXPECT_EQ(cm(a)->lookup(1), 5);
    EXPECT_EQ(f.take(2), a);
}

// A UseCMap given as a name is loaded from the CMAPDIR folder.
TEST(CMapEmbedded, UseCMapByName) {
    std::string folder = testpaths::tempDir();
    testpaths::writeFile(folder + "/Base", program("1 begincidrange <00> <FF> 300 endcidrange"));
    CMapDir dir(folder.c_str());
    CMapFile f;
    f.stream(2, "/UseCMap /Base", program("1 begincidchar <01> 5 endcidchar"));
    f.stream(3, "/UseCMap /Missing", program("1 begincidchar <01> 6 endcidchar"));
    Pdf_ResourceR a = f.take(2);
    EXPECT_EQ(cm(a)->lookup(2), 302);
    // The named parent is found in the manager's cache by name.
    EXPECT_EQ(f.manager()->findByName("Base"), cm(a)->parent);
    Pdf_ResourceR b = f.take(3);
    ASSERT_TRUE(b);
    // A named parent that is missing still yields the child, with its own mapping and no parent.
    EXPECT_STREQ(gf_GetError()->message, "Failed to load System CMap.");
    EXPECT_EQ(cm(b)->lookup(1), 6);
    EXPECT_FALSE(cm(b)->parent);
}

}  // namespace
