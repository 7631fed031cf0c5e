// Hand-crafted CMaps: usecmap cycles in streams and in named files, huge ranges, codespace ranges
// of no or too many bytes, truncated sections and random damage. Each ends quickly with a CMap
// or an error record and without a sanitizer report.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../engine/cmap_fixture.h"

using namespace cmaptest;

namespace {

// Object 2 and object 3 name each other as their parent, and object 4 names itself, so both a
// two-map cycle and a one-map cycle are loaded.
TEST(CMapHostile, UseCMapCyclesBetweenStreams) {
    CMapFile f;
    f.stream(2, "/UseCMap 3 0 R", program("1 begincidchar <01> 1 endcidchar"));
    f.stream(3, "/UseCMap 2 0 R", program("1 begincidchar <02> 2 endcidchar"));
    f.stream(4, "/UseCMap 4 0 R", program("1 begincidchar <03> 3 endcidchar"));
    Pdf_ResourceR a = f.take(2);
    ASSERT_TRUE(a);
    // The cycle is cut where it closes: 3 is loaded without a parent, 2 keeps 3.
    EXPECT_EQ(cm(a)->parent, f.take(3));
    EXPECT_FALSE(cm(f.take(3))->parent);
    // Code 2 is defined only in stream 3, so this lookup succeeds only through the parent link
    // that was kept.
    EXPECT_EQ(cm(a)->lookup(2), 2);
    // Code 9 is in neither map nor its parent, so the lookup gives -1.
    EXPECT_EQ(cm(a)->lookup(9), -1);
    Pdf_ResourceR self = f.take(4);
    ASSERT_TRUE(self);
    EXPECT_FALSE(cm(self)->parent);
    // The self-referring stream still yields a CMap; the failed parent load leaves this error
    // record behind.
    EXPECT_STREQ(gf_GetError()->message, "Failed to load embedded CMap object.");
    EXPECT_EQ(cm(self)->lookup(3), 3);
}

TEST(CMapHostile, LongUseCMapChainIsCut) {
    CMapFile f;
    const int n = 40;
    for (int i = 0; i < n; ++i) {
        // Object i + 2 names object i + 3 as its parent; the last one, object 41, has no UseCMap,
        // so the file's chain is 40 maps long.
        std::string entries = i + 1 < n ? "/UseCMap " + std::to_string(i + 3) + " 0 R" : "";
        f.stream(i + 2, entries, program("1 begincidchar <01> " + std::to_string(i) + " endcidchar"));
    }
    Pdf_ResourceR a = f.take(2);
    ASSERT_TRUE(a);
    // However long the file's chain, the loaded chain stops at kMaxChain links.
    EXPECT_LE(cm(a)->chainLength(), Pdf_CMap::kMaxChain);
    // Taken from the far end first, each load nests once: the chain limit still holds.
    CMapFile g;
    for (int i = 0; i < n; ++i) {
        std::string entries = i + 1 < n ? "/UseCMap " + std::to_string(i + 3) + " 0 R" : "";
        g.stream(i + 2, entries, program("1 begincidchar <01> " + std::to_string(i) + " endcidchar"));
    }
    for (int i = n - 1; i >= 0; --i) {
        Pdf_ResourceR c = g.take(i + 2);
        ASSERT_TRUE(c);
        EXPECT_LE(cm(c)->chainLength(), Pdf_CMap::kMaxChain);
    }
}

TEST(CMapHostile, UsecmapCycleBetweenNamedFiles) {
    std::string folder = testpaths::tempDir();
    testpaths::writeFile(folder + "/A", program("/B usecmap 1 begincidchar <01> 1 endcidchar"));
    testpaths::writeFile(folder + "/B", program("/A usecmap 1 begincidchar <02> 2 endcidchar"));
    testpaths::writeFile(folder + "/Self", program("/Self usecmap"));
    CMapDir dir(folder.c_str());
    // Both the two-file cycle and the file that uses itself end with the chain-length error.
    for (const char* name : {"A", "Self"}) {
        Pdf_CMap m;
        Gf_Error* e = m.LoadSystemCMap(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_STREQ(e->message, "Syntax Error: usecmap chain too long");
    }
    CMapFile f;
    // Through the manager, the same cycle yields no resource at all.
    EXPECT_FALSE(f.manager()->takeSystemCMap("A"));
}

TEST(CMapHostile, HugeRangesStayCheap) {
    Pdf_CMap m;
    // The first range spans the full 32-bit code space with a two-unit sequence, the second spans
    // 31 bits with one unit, and the third spans 16 bits with a two-unit sequence.
    ASSERT_EQ(parse(m, program("3 beginbfrange\n"
                               "<00000000> <FFFFFFFF> <00410042>\n"
                               "<00000000> <7FFFFFFF> <0041>\n"
                               "<0000> <FFFF> <FFFF0000>\n"
                               "endbfrange\n"
                               "1 begincidrange <00000000> <FFFFFFFF> 0 endcidrange")),
              "");
    // Sequences are cut at a bounded number of codes; runs stay one range each.
    EXPECT_LE(m.ranges.size(), static_cast<size_t>(2 * Pdf_CMap::kMaxSequenceRange + 2));
    EXPECT_EQ(sequence(m, 0xFFFF), (std::vector<int32_t>{0xFFFF, 0xFFFF}));  // the count wraps within 16 bits
    // These lookups at the top code only have to return; their results are not checked.
    m.lookup(0x7FFFFFFF);
    m.reverseLookup(0x7FFFFFFF);
    // A run whose values would pass the largest integer maps those codes to nothing.
    Pdf_CMap run;
    // Codes 0 to 0x7FFFFFFF run from 0x41, so code 5 gives 0x41 + 5 = 0x46.
    run.addRange(0, 0x7FFFFFFF, 0x41);
    EXPECT_EQ(run.lookup(5), 0x46);
    // 0x7FFFFFFF + 0x41 passes the int32 maximum, so that code maps to -1.
    EXPECT_EQ(run.lookup(0x7FFFFFFF), -1);
    // Reverse lookup of 0x7FFFFFFF gives the code 0x7FFFFFFF - 0x41, which still lies inside the
    // run.
    EXPECT_EQ(run.reverseLookup(0x7FFFFFFF), 0x7FFFFFFF - 0x41);
}

TEST(CMapHostile, CodespaceRangesOfNoOrTooManyBytes) {
    // The pairs are an empty range, a five-byte range, and a range whose two ends differ in
    // length.
    for (const char* pair : {"<> <>", "<0000000000> <FFFFFFFFFF>", "<00> <>"}) {
        Pdf_CMap m;
        std::string text = program(std::string("1 begincodespacerange ") + pair + " endcodespacerange");
        std::string msg = parse(m, text);
        EXPECT_NE(msg.find("code space range of"), std::string::npos) << pair << ": " << msg;
        // A rejected range is not counted.
        EXPECT_EQ(m.codespaceCount, 0) << pair;
        // Decoding without codespace ranges still moves on.
        EXPECT_EQ(decodeAll(m, "abc").size(), 3u);
    }
    Pdf_CMap m;
    // Called directly, AddCodeSpace also refuses byte counts of 0 and 5, as well as a negative
    // count.
    EXPECT_NE(m.AddCodeSpace(0, 0, 0), nullptr);
    EXPECT_NE(m.AddCodeSpace(0, 0, 5), nullptr);
    EXPECT_NE(m.AddCodeSpace(0, 0, -1), nullptr);
}

TEST(CMapHostile, TruncatedSections) {
    const char* cuts[] = {
        "2 beginbfrange <01> <03> <0041>\n<10>",
        "2 beginbfrange <01> <03> <0041>\n<10> <12>",
        "2 beginbfrange <01> <03> <0041>\n<10> <12> [<0061> <00",
        "2 beginbfrange <01> <03> <0041>\n<10> <12> [<0061>",
        "1 beginbfchar <01> <0041>\n<02>",
        "1 begincidrange <01> <03> 7 <04>",
        "1 begincidchar <01> 7 <02>",
        "1 begincodespacerange <00> <FF> <00>",
        "/CIDSystemInfo << /Registry (Adobe)",
        "/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def",
        "/CMapName",
        "/WMode",
    };
    for (const char* cut : cuts) {
        Pdf_CMap m;
        // Each cut follows a complete cidchar mapping 0x7F to 99, and that mapping must survive
        // the failure.
        std::string head = std::string("1 begincidchar <7F> 99 endcidchar\n") + cut;
        std::string msg = parse(m, "begincmap\n" + head);
        EXPECT_NE(msg, "") << cut;
        EXPECT_EQ(m.lookup(0x7F), 99) << cut;
    }
    // What the truncated bfrange read before the cut stays.
    Pdf_CMap m;
    EXPECT_NE(parse(m, "1 beginbfrange <01> <03> <0041>\n<10> <12> [<0061>"), "");
    // The range <01> to <03> starts at 0x41, so code 2 gives 0x42.
    EXPECT_EQ(m.lookup(2), 0x42);
    // The first array entry, <0061>, is kept for code 0x10 even though the array never closes.
    EXPECT_EQ(m.lookup(0x10), 0x61);
}

TEST(CMapHostile, LongStringsAreCutByTheTokenBuffer) {
    std::string big(2000, 'A');
    Pdf_CMap m;
    parse(m, program("1 beginbfchar <01> (" + big + ") endbfchar 1 beginbfrange <02> <04> (" + big + ") endbfrange"));
    auto s = sequence(m, 1);
    // Whatever the 2000-byte string, the parsed sequence holds at most half of kTokenSize units.
    EXPECT_LE(s.size(), static_cast<size_t>(Pdf_CMap::kTokenSize / 2));
}

TEST(CMapHostile, RandomDamageEndsCleanly) {
    const std::string base = program(
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def /CMapName /X def\n"
        "2 begincodespacerange <00> <80> <8140> <FFFF> endcodespacerange\n"
        "2 beginbfchar <01> <0041> <02> <00410042> endbfchar\n"
        "3 beginbfrange <10> <20> <0061> <30> <40> [<0062> <0063>] <8140> <8150> <00660066> endbfrange\n"
        "1 begincidrange <0000> <FFFF> 1 endcidrange 1 begincidchar <05> 5 endcidchar /Base usecmap");
    // A fixed seed makes every round repeat exactly from run to run.
    std::mt19937 rng(20261212);
    for (int round = 0; round < 2000; ++round) {
        std::string text = base;
        int edits = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < edits; ++i) {
            size_t at = rng() % text.size();
            // Each edit either overwrites one byte with any value, erases 1 to 20 bytes, or
            // inserts 1 to 4 copies of one character from the 17-character set.
            switch (rng() % 3) {
            case 0: text[at] = static_cast<char>(rng() % 256); break;
            case 1: text.erase(at, 1 + rng() % 20); break;
            default: text.insert(at, std::string(1 + rng() % 4, "<>[]()/0123456789"[rng() % 17])); break;
            }
            // An erase can empty the text, and the next rng() % text.size() would then divide by
            // zero, so the text is refilled.
            if (text.empty()) text = "x";
        }
        Pdf_CMap m;
        parse(m, text);
        // The lookup results are ignored; each call only has to return.
        m.lookup(static_cast<int32_t>(rng()));
        m.reverseLookup(static_cast<int32_t>(rng() % 0x200));
        decodeAll(m, text.substr(0, 64));
        // However the text is damaged, the codespace count stays within kMaxCodespaces.
        ASSERT_LE(m.codespaceCount, Pdf_CMap::kMaxCodespaces);
    }
}

}  // namespace
