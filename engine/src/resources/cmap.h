// Character maps: the bytes of a shown string become codes through the codespace ranges, and
// codes become CIDs (an encoding CMap) or UTF-16 values (a ToUnicode map) through the mapping
// ranges. CMaps come from streams in the file, from named files in the CMap folder, or are
// built in code (the Identity maps); the resource manager caches all three.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "base/stream.h"
#include "objects/object.h"
#include "resources/resource.h"

class Pdf_File;

// Token kinds of the CMap keywords; they continue the kinds of pdf_Lex.
enum Pdf_CMapToken {
    PDF_TOK_USECMAP = 24,
    PDF_TOK_BEGIN_CODESPACE = 25,
    PDF_TOK_END_CODESPACE = 26,
    PDF_TOK_BEGIN_BFCHAR = 27,
    PDF_TOK_END_BFCHAR = 28,
    PDF_TOK_BEGIN_BFRANGE = 29,
    PDF_TOK_END_BFRANGE = 30,
    PDF_TOK_BEGIN_CIDCHAR = 31,
    PDF_TOK_END_CIDCHAR = 32,
    PDF_TOK_BEGIN_CIDRANGE = 33,
    PDF_TOK_END_CIDRANGE = 34,
    PDF_TOK_END = 35,
};

// The token code of a keyword's text: one of the CMap keywords above, otherwise PDF_TOK_KEYWORD.
int pdf_CMapKeyword(const char* text);

class Pdf_CMap : public Pdf_Resource {
public:
    static constexpr int kMaxCodespaces = 9;
    // Parents reached through usecmap, counted from this CMap. Following a longer chain is
    // refused: the chain is walked on every lookup and released recursively.
    static constexpr int kMaxChain = 16;
    // A bfrange that maps each code to a sequence of values adds one entry per code; a range
    // wider than this is cut, so that a few bytes of a file cannot ask for gigabytes.
    static constexpr int64_t kMaxSequenceRange = 0x10000;
    // The lexer's token buffer for every CMap parse.
    static constexpr int kTokenSize = 256;

    enum Kind : int32_t { Single = 0, Run = 1, Sequence = 3 };

    struct Codespace {
        int32_t bytes;
        uint8_t low[4];
        uint8_t high[4];
    };
    struct Range {
        int32_t low;
        int32_t high;
        int32_t kind;
        int32_t value;
    };

    Pdf_CMap();
    ~Pdf_CMap() override;

    Gf_Error* AddCodeSpace(uint32_t low, uint32_t high, int bytes);
    void addRange(int32_t low, int32_t high, int32_t value);
    void addOneToMany(int32_t code, const int32_t* values, int n);
    void sortRanges();
    void setUseCMap(const Pdf_ResourceR& parent);

    // Reads one code from the bytes at [p, end): returns the position after it.
    const unsigned char* decode(const unsigned char* p, const unsigned char* end, int32_t* code) const;
    int32_t lookup(int32_t code) const;
    int32_t reverseLookup(int32_t value) const;
    int getWMode() const { return wMode; }

    // Number of CMaps in the usecmap chain starting here (1 without a parent).
    int chainLength() const;

    Gf_Error* parseCMap(Gf_Stream* stream);
    Gf_Error* parseCMapName(Gf_Stream* stream, char* buf);
    Gf_Error* ParseWMode(Gf_Stream* stream, char* buf);
    Gf_Error* parseCidSystemInfo(Gf_Stream* stream, char* buf);
    Gf_Error* ParseCodeSpaceRange(Gf_Stream* stream, char* buf);
    Gf_Error* ParseCidRange(Gf_Stream* stream, char* buf);
    Gf_Error* ParseCidChar(Gf_Stream* stream, char* buf);
    Gf_Error* ParseBfChar(Gf_Stream* stream, char* buf);
    Gf_Error* ParseBfRange(Gf_Stream* stream, char* buf);
    Gf_Error* ParseBfRangeArray(Gf_Stream* stream, char* buf, int32_t low);

    Gf_Error* LoadEmbeddedCMap(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& ref);
    Gf_Error* LoadSystemCMap(const char* cmapNameArg);
    void makeIdentity(int wmode, int bytes);

    char registry[32];
    char ordering[32];
    int32_t supplement = 0;
    char cmapName[32];
    char useCMapName[32];
    Pdf_ResourceR parent;
    int32_t wMode = 0;
    int32_t codespaceCount = 0;
    Codespace codespaces[kMaxCodespaces];
    std::vector<Range> ranges;
    std::vector<int32_t> table;

private:
    Gf_Error* loadSystem(const char* name, int depth);
};

// Less-than on the low code, for the stable sort of the mapping ranges.
bool pdf_CompareRangeLow(const Pdf_CMap::Range& a, const Pdf_CMap::Range& b);

// Where the named CMap files are when CMAPDIR does not say: the folder of poppler-data, which
// holds the character collections' CMaps as Linux distributions package them.
constexpr const char* kDefaultCMapFolder = "/usr/share/poppler/cMap";

// The folder of named CMap files: CMAPDIR as it is at the time of the call, or
// kDefaultCMapFolder when it is unset or empty; cut to 1023 characters.
const char* pdf_CMapFolder();
