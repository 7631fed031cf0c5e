/*
 * Builds character maps that turn the byte codes of shown strings into integer values (CIDs or
 * UTF-16 units) and maps values back to codes. A CMap is filled either by parsing a CMap program
 * token by token, with parseCMap handing each begin… section to its own parser, or as an identity
 * map. The parsers append Range records, plus a side table for one-to-many entries, and sortRanges
 * must run before lookup, which binary-searches this CMap and then each parent linked by
 * setUseCMap. decode splits a byte string into codes using the codespace ranges. Embedded CMaps
 * are read from a document stream and system ones from files in the folder named by CMAPDIR or a
 * default; the resource manager caches loaded CMaps by reference, by name or by identity
 * parameters.
 */
#include "resources/cmap.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "file/file.h"
#include "objects/lexer.h"

Pdf_ResourceR Pdf_ResourceR::asCMap() const { return as<Pdf_CMap>(); }

namespace {

// Copies at most size - 1 bytes and always writes the terminator, so a long source is cut rather
// than overrunning dst; a null source gives an empty string. size must be at least 1.
void copyCut(char* dst, size_t size, const char* src) {
    size_t n = src ? strnlen(src, size - 1) : 0;
    if (n) std::memcpy(dst, src, n);
    dst[n] = 0;
}

// A string token read as a big-endian integer; longer strings keep their last four bytes.
int32_t codeOf(const char* buf, int len) {
    // Example: bytes 01 02 give 0x0102; five bytes 01 02 03 04 05 shift the first one out and give
    // 0x02030405. An empty token gives 0.
    uint32_t v = 0;
    for (int i = 0; i < len; ++i) v = (v << 8) | static_cast<unsigned char>(buf[i]);
    return static_cast<int32_t>(v);
}

// A destination string read as UTF-16 units; a trailing odd byte is ignored.
int unitsOf(const char* buf, int len, int32_t* units) {
    // Example: len 5 gives 2 units and the fifth byte is dropped. units must have room for len / 2
    // entries; the callers give kTokenSize / 2.
    int n = len / 2;
    for (int i = 0; i < n; ++i)
        units[i] = (static_cast<unsigned char>(buf[2 * i]) << 8) | static_cast<unsigned char>(buf[2 * i + 1]);
    return n;
}

// Keywords that name CMap operators come back as their own token kinds, so callers compare tok
// with PDF_TOK_BEGIN_… values rather than with text. buf must hold kTokenSize bytes.
int lexCMap(Gf_Stream* s, char* buf, int* len) {
    int tok = pdf_Lex(s, buf, Pdf_CMap::kTokenSize, len);
    if (tok == PDF_TOK_KEYWORD) tok = pdf_CMapKeyword(buf);
    return tok;
}

// The message goes through "%s", so a percent sign in it is printed rather than read as a format
// directive.
Gf_Error* syntax(const char* function, const char* message) {
    return gf_SetError(function, __FILE__, __LINE__, "%s", message);
}

}  // namespace

// A linear search of twelve words; any other keyword stays PDF_TOK_KEYWORD, which parseCMap passes
// over in its default case.
int pdf_CMapKeyword(const char* text) {
    static const struct {
        const char* text;
        int kind;
    } kWords[] = {
        {"usecmap", PDF_TOK_USECMAP},
        {"begincodespacerange", PDF_TOK_BEGIN_CODESPACE},
        {"endcodespacerange", PDF_TOK_END_CODESPACE},
        {"beginbfchar", PDF_TOK_BEGIN_BFCHAR},
        {"endbfchar", PDF_TOK_END_BFCHAR},
        {"beginbfrange", PDF_TOK_BEGIN_BFRANGE},
        {"endbfrange", PDF_TOK_END_BFRANGE},
        {"begincidchar", PDF_TOK_BEGIN_CIDCHAR},
        {"endcidchar", PDF_TOK_END_CIDCHAR},
        {"begincidrange", PDF_TOK_BEGIN_CIDRANGE},
        {"endcidrange", PDF_TOK_END_CIDRANGE},
        {"end", PDF_TOK_END},
    };
    for (const auto& w : kWords)
        if (std::strcmp(text, w.text) == 0) return w.kind;
    return PDF_TOK_KEYWORD;
}

// Orders by low only; because sortRanges uses a stable sort, ranges with the same low keep the
// order in which they were read.
bool pdf_CompareRangeLow(const Pdf_CMap::Range& a, const Pdf_CMap::Range& b) { return a.low < b.low; }

// Returns the same static buffer on every call, rewritten each time; an unset or empty CMAPDIR
// falls back to kDefaultCMapFolder, and a longer value is cut to 1023 bytes.
const char* pdf_CMapFolder() {
    static char folder[1024];
    const char* env = std::getenv("CMAPDIR");
    copyCut(folder, sizeof folder, env && *env ? env : kDefaultCMapFolder);
    return folder;
}

// ---------------------------------------------------------------------------------------------
// Building

Pdf_CMap::Pdf_CMap() {
    // An empty useCMapName is what tells loadSystem that no parent was named.
    registry[0] = 0;
    ordering[0] = 0;
    cmapName[0] = 0;
    useCMapName[0] = 0;
    std::memset(codespaces, 0, sizeof codespaces);
}

Pdf_CMap::~Pdf_CMap() = default;

Gf_Error* Pdf_CMap::AddCodeSpace(uint32_t low, uint32_t high, int bytes) {
    if (codespaceCount >= kMaxCodespaces)
        return gf_SetError("Pdf_CMap::AddCodeSpace", __FILE__, __LINE__, "rangelimit: too many code space ranges");
    // A range of no bytes would match without consuming anything, and a code has at most four.
    if (bytes < 1 || bytes > 4)
        return gf_SetError("Pdf_CMap::AddCodeSpace", __FILE__, __LINE__,
                           "Syntax Error: code space range of %d bytes", bytes);
    Codespace& cs = codespaces[codespaceCount++];
    cs.bytes = bytes;
    // Bounds are kept byte by byte and decode tests each byte on its own, so a range is a box
    // rather than an interval: low 0x8140, high 0x9FFC, bytes 2 store low {0x81, 0x40} and high
    // {0x9F, 0xFC}.
    for (int i = 0; i < bytes; ++i) {
        int shift = 8 * (bytes - 1 - i);
        cs.low[i] = static_cast<uint8_t>(low >> shift);
        cs.high[i] = static_cast<uint8_t>(high >> shift);
    }
    return nullptr;
}

void Pdf_CMap::addRange(int32_t low, int32_t high, int32_t value) {
    // A Run maps code low + k to value + k; a range of one code is stored as Single.
    ranges.push_back({low, high, low == high ? Single : Run, value});
}

// One unit is stored inline as Single. Longer destinations go into table as a count followed by
// the units, and the range's value is the index of that count: {0x66, 0x69} added to an empty
// table gives [2, 0x66, 0x69] and value 0.
void Pdf_CMap::addOneToMany(int32_t code, const int32_t* values, int n) {
    if (n <= 0) return;
    if (n == 1) {
        ranges.push_back({code, code, Single, values[0]});
        return;
    }
    auto index = static_cast<int32_t>(table.size());
    table.push_back(n);
    table.insert(table.end(), values, values + n);
    ranges.push_back({code, code, Sequence, index});
}

// Must run after ranges are added and before lookup, whose binary search depends on the order by
// low.
void Pdf_CMap::sortRanges() { std::stable_sort(ranges.begin(), ranges.end(), pdf_CompareRangeLow); }

int Pdf_CMap::chainLength() const {
    int n = 1;
    // Counts this CMap and each parent, so a CMap without a parent gives 1.
    for (const Pdf_CMap* c = parent.cast<Pdf_CMap>(); c; c = c->parent.cast<Pdf_CMap>()) ++n;
    return n;
}

void Pdf_CMap::setUseCMap(const Pdf_ResourceR& p) {
    auto* pc = p.cast<Pdf_CMap>();
    // A parent that leads back here would make every lookup run forever and the handles keep
    // each other alive; a chain beyond the limit is refused as well.
    if (pc) {
        // Walks from the new parent with n starting at 1; meeting this CMap, or reaching
        // kMaxChain, returns and leaves the current parent unchanged.
        int n = 1;
        for (const Pdf_CMap* c = pc; c; c = c->parent.cast<Pdf_CMap>(), ++n)
            if (c == this || n >= kMaxChain) return;
    }
    // A null handle, or one that is not a CMap, clears the parent.
    parent = pc ? p : Pdf_ResourceR();
    // A CMap that declared no codespace takes over the parent's; one with its own keeps them.
    if (pc && codespaceCount == 0) {
        codespaceCount = pc->codespaceCount;
        std::memcpy(codespaces, pc->codespaces, sizeof codespaces);
    }
}

void Pdf_CMap::makeIdentity(int wmode, int bytes) {
    std::snprintf(cmapName, sizeof cmapName, "Identity-%c", wmode ? 'V' : 'H');
    if (bytes < 1) bytes = 1;
    if (bytes > 4) bytes = 4;
    // With bytes 1 the range's bytes are 00..FF; with bytes 3 they are 00 00 00..00 FF FF, so
    // codes above 0xFFFF never decode. The Run with value 0 maps each code to itself.
    AddCodeSpace(0, 0xFFFF, bytes);
    addRange(0, 0xFFFF, 0);
    sortRanges();
    wMode = wmode;
}

// ---------------------------------------------------------------------------------------------
// Reading

const unsigned char* Pdf_CMap::decode(const unsigned char* p, const unsigned char* end, int32_t* code) const {
    *code = 0;
    // Empty input gives code 0 and returns end.
    if (p >= end) return end;
    // Codespaces are tried in the order they were added and the first match wins; one that needs
    // more bytes than remain is skipped.
    for (int r = 0; r < codespaceCount; ++r) {
        const Codespace& cs = codespaces[r];
        if (end - p < cs.bytes) continue;
        bool match = true;
        uint32_t v = 0;
        for (int i = 0; i < cs.bytes && match; ++i) {
            match = p[i] >= cs.low[i] && p[i] <= cs.high[i];
            v = (v << 8) | p[i];
        }
        if (match) {
            *code = static_cast<int32_t>(v);
            return p + cs.bytes;
        }
    }
    // No codespace matched: one byte is consumed and the code stays 0, so a caller looping over
    // decode always moves forward.
    return p + 1;
}

int32_t Pdf_CMap::lookup(int32_t code) const {
    // A range found in this CMap ends the search without consulting the parents; a parent is
    // searched only when this CMap has no range holding the code. Example: Run low 0x20, high
    // 0x7E, value 1 gives 0x41 -> 1 + 0x21 = 34.
    for (const Pdf_CMap* c = this; c; c = c->parent.cast<Pdf_CMap>()) {
        size_t lo = 0, hi = c->ranges.size();
        while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            const Range& r = c->ranges[mid];
            if (code < r.low) {
                hi = mid;
            } else if (code > r.high) {
                lo = mid + 1;
            } else {
                // A one-to-many entry has no single value, so lookup reports it as unmapped, and
                // the parents are not consulted either.
                if (r.kind == Sequence) return -1;
                // 64-bit sum, so a large start value cannot wrap: value INT32_MAX with code one
                // past low gives -1.
                int64_t v = static_cast<int64_t>(r.value) + (static_cast<int64_t>(code) - r.low);
                return v > INT32_MAX ? -1 : static_cast<int32_t>(v);
            }
        }
    }
    return -1;
}

// The CMap is searched before its parents, as lookup() does; a parent's code that this CMap
// maps elsewhere is skipped, so that the code found always maps forward to the value.
int32_t Pdf_CMap::reverseLookup(int32_t value) const {
    for (const Pdf_CMap* c = this; c; c = c->parent.cast<Pdf_CMap>()) {
        // A linear scan of every range in stored order, so with several codes for one value the
        // first range wins.
        for (const Range& r : c->ranges) {
            int64_t code;
            if (r.kind == Single) {
                if (r.value != value) continue;
                code = r.low;
            } else if (r.kind == Run) {
                int64_t span = static_cast<int64_t>(r.high) - r.low;
                // Example: Run low 0x100, high 0x10F, value 50 covers values 50..65; value 53
                // gives code 0x103.
                if (value < r.value || value > static_cast<int64_t>(r.value) + span) continue;
                code = static_cast<int64_t>(r.low) + (static_cast<int64_t>(value) - r.value);
            } else {
                continue;
            }
            if (c == this || lookup(static_cast<int32_t>(code)) == value) return static_cast<int32_t>(code);
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Parsing

Gf_Error* Pdf_CMap::parseCMap(Gf_Stream* stream) {
    // name keeps the last name token that is not one of the three handled keys, so a following
    // usecmap records the name given just before it.
    char buf[kTokenSize];
    char name[64] = ".notdef";
    int len;
    for (;;) {
        int tok = lexCMap(stream, buf, &len);
        Gf_Error* e = nullptr;
        switch (tok) {
        case PDF_TOK_ERROR:
            return syntax("Pdf_CMap::parseCMap", "Syntax Error: in CMap");
        case PDF_TOK_EOF:
            // Ranges are sorted at end of input whether or not the stream failed, so even a CMap
            // cut short can be looked up.
            sortRanges();
            // Data that stops because the stream failed is not a complete CMap.
            if (stream->state == Gf_Stream::Failed) {
                // The stream's own error, when it has one, is returned in preference to the
                // generic message.
                Gf_Error* se = stream->takeError();
                return se ? se : syntax("Pdf_CMap::parseCMap", "ioerror: reading CMap failed");
            }
            return nullptr;
        case PDF_TOK_NAME:
            if (std::strcmp(buf, "CMapName") == 0)
                e = parseCMapName(stream, buf);
            else if (std::strcmp(buf, "WMode") == 0)
                e = ParseWMode(stream, buf);
            else if (std::strcmp(buf, "CIDSystemInfo") == 0)
                e = parseCidSystemInfo(stream, buf);
            else
                copyCut(name, sizeof name, buf);
            break;
        // The PostScript form "/Name usecmap" leaves the name in name just before this token.
        case PDF_TOK_USECMAP: copyCut(useCMapName, sizeof useCMapName, name); break;
        case PDF_TOK_BEGIN_CODESPACE: e = ParseCodeSpaceRange(stream, buf); break;
        case PDF_TOK_BEGIN_BFCHAR: e = ParseBfChar(stream, buf); break;
        case PDF_TOK_BEGIN_BFRANGE: e = ParseBfRange(stream, buf); break;
        case PDF_TOK_BEGIN_CIDCHAR: e = ParseCidChar(stream, buf); break;
        case PDF_TOK_BEGIN_CIDRANGE: e = ParseCidRange(stream, buf); break;
        // Numbers, strings, brackets and unknown keywords are passed over, so the PostScript
        // around the sections needs no interpreting.
        default: break;
        }
        if (e) {
            // What was read stays usable: lookups need the ranges in order.
            sortRanges();
            return e;
        }
    }
}

Gf_Error* Pdf_CMap::parseCMapName(Gf_Stream* stream, char* buf) {
    int len;
    if (lexCMap(stream, buf, &len) != PDF_TOK_NAME)
        return syntax("Pdf_CMap::parseCMapName", "Syntax Error: in CMap after /CMapName");
    copyCut(cmapName, sizeof cmapName, buf);
    return nullptr;
}

Gf_Error* Pdf_CMap::ParseWMode(Gf_Stream* stream, char* buf) {
    int len;
    if (lexCMap(stream, buf, &len) != PDF_TOK_INT)
        return syntax("Pdf_CMap::ParseWMode", "Syntax Error: in CMap after /WMode");
    // Only an integer token is accepted; its value is stored as given.
    wMode = gf_Atoi(buf);
    return nullptr;
}

Gf_Error* Pdf_CMap::parseCidSystemInfo(Gf_Stream* stream, char* buf) {
    static const char* const kFunc = "Pdf_CMap::parseCidSystemInfo";
    static const char* const kMsg = "Syntax Error: in CMap CIDSystemInformation section";
    int len;
    int tok = lexCMap(stream, buf, &len);
    // Written as a literal dictionary it ends at ">>"; built with dict and begin, at "end".
    int closer = tok == PDF_TOK_OPEN_DICT ? static_cast<int>(PDF_TOK_CLOSE_DICT) : static_cast<int>(PDF_TOK_END);
    for (;;) {
        if (tok == closer) return nullptr;
        if (tok == PDF_TOK_EOF || tok == PDF_TOK_ERROR) return syntax(kFunc, kMsg);
        if (tok == PDF_TOK_NAME) {
            if (std::strcmp(buf, "Registry") == 0 || std::strcmp(buf, "Ordering") == 0) {
                // Only Registry and Ordering reach this point, so the first letter tells the two
                // fields apart.
                char* field = buf[0] == 'R' ? registry : ordering;
                if (lexCMap(stream, buf, &len) != PDF_TOK_STRING) return syntax(kFunc, kMsg);
                // Cut to 31 bytes, so each field needs room for 32.
                len = std::min(len, 31);
                std::memcpy(field, buf, static_cast<size_t>(len));
                field[len] = 0;
            } else if (std::strcmp(buf, "Supplement") == 0) {
                if (lexCMap(stream, buf, &len) != PDF_TOK_INT) return syntax(kFunc, kMsg);
                supplement = gf_Atoi(buf);
            }
        }
        // Any other name or token is passed over until the closer.
        tok = lexCMap(stream, buf, &len);
    }
}

Gf_Error* Pdf_CMap::ParseCodeSpaceRange(Gf_Stream* stream, char* buf) {
    static const char* const kFunc = "Pdf_CMap::ParseCodeSpaceRange";
    static const char* const kMsg = "Syntax Error: in CMap codespacerange section";
    int len;
    for (;;) {
        int tok = lexCMap(stream, buf, &len);
        if (tok == PDF_TOK_END_CODESPACE) return nullptr;
        if (tok != PDF_TOK_STRING) return syntax(kFunc, kMsg);
        auto low = static_cast<uint32_t>(codeOf(buf, len));
        if (lexCMap(stream, buf, &len) != PDF_TOK_STRING) return syntax(kFunc, kMsg);
        auto high = static_cast<uint32_t>(codeOf(buf, len));
        // The byte count is the length of the high string, not of the low one. AddCodeSpace's
        // errors (too many ranges, a length outside 1..4) end the section.
        if (Gf_Error* e = AddCodeSpace(low, high, len)) return e;
    }
}

Gf_Error* Pdf_CMap::ParseCidRange(Gf_Stream* stream, char* buf) {
    static const char* const kFunc = "Pdf_CMap::ParseCidRange";
    static const char* const kMsg = "Syntax Error: in CMap cidrange section";
    int len;
    for (;;) {
        int tok = lexCMap(stream, buf, &len);
        if (tok == PDF_TOK_END_CIDRANGE) return nullptr;
        if (tok != PDF_TOK_STRING) return syntax(kFunc, kMsg);
        int32_t low = codeOf(buf, len);
        if (lexCMap(stream, buf, &len) != PDF_TOK_STRING) return syntax(kFunc, kMsg);
        int32_t high = codeOf(buf, len);
        if (lexCMap(stream, buf, &len) != PDF_TOK_INT) return syntax(kFunc, kMsg);
        // Stored as a Run, so <0020> <007E> 1 maps 0x20 to CID 1 and 0x7E to CID 95.
        addRange(low, high, gf_Atoi(buf));
    }
}

Gf_Error* Pdf_CMap::ParseCidChar(Gf_Stream* stream, char* buf) {
    static const char* const kFunc = "Pdf_CMap::ParseCidChar";
    static const char* const kMsg = "Syntax Error: in CMap cidchar section";
    int len;
    for (;;) {
        int tok = lexCMap(stream, buf, &len);
        if (tok == PDF_TOK_END_CIDCHAR) return nullptr;
        if (tok != PDF_TOK_STRING) return syntax(kFunc, kMsg);
        int32_t code = codeOf(buf, len);
        if (lexCMap(stream, buf, &len) != PDF_TOK_INT) return syntax(kFunc, kMsg);
        ranges.push_back({code, code, Single, gf_Atoi(buf)});
    }
}

Gf_Error* Pdf_CMap::ParseBfChar(Gf_Stream* stream, char* buf) {
    static const char* const kFunc = "Pdf_CMap::ParseBfChar";
    static const char* const kMsg = "Syntax Error: in CMap bfchar section";
    int32_t units[kTokenSize / 2];
    int len;
    for (;;) {
        int tok = lexCMap(stream, buf, &len);
        if (tok == PDF_TOK_END_BFCHAR) return nullptr;
        if (tok != PDF_TOK_STRING) return syntax(kFunc, kMsg);
        int32_t code = codeOf(buf, len);
        if (lexCMap(stream, buf, &len) != PDF_TOK_STRING) return syntax(kFunc, kMsg);
        // A destination of zero or one byte yields no units, and the code is not mapped.
        int n = unitsOf(buf, len, units);
        if (n > 0) addOneToMany(code, units, n);
    }
}

Gf_Error* Pdf_CMap::ParseBfRange(Gf_Stream* stream, char* buf) {
    static const char* const kFunc = "Pdf_CMap::ParseBfRange";
    static const char* const kMsg = "Syntax Error: in CMap bfrange section";
    int32_t units[kTokenSize / 2];
    int len;
    for (;;) {
        int tok = lexCMap(stream, buf, &len);
        if (tok == PDF_TOK_END_BFRANGE) return nullptr;
        if (tok != PDF_TOK_STRING) return syntax(kFunc, kMsg);
        int32_t low = codeOf(buf, len);
        if (lexCMap(stream, buf, &len) != PDF_TOK_STRING) return syntax(kFunc, kMsg);
        int32_t high = codeOf(buf, len);
        tok = lexCMap(stream, buf, &len);
        if (tok == PDF_TOK_OPEN_ARRAY) {
            // In the array form each string maps the next code from low; the number of strings,
            // not high, decides how many codes get entries.
            if (Gf_Error* e = ParseBfRangeArray(stream, buf, low)) return e;
        } else if (tok != PDF_TOK_STRING) {
            return syntax(kFunc, kMsg);
        } else if (len == 2) {
            // A two-byte destination becomes a Run whose value rises by one per code, from low
            // through high.
            addRange(low, high, codeOf(buf, 2));
        } else if (len > 2) {
            // Longer destinations are expanded one code at a time, at most kMaxSequenceRange
            // codes, with the last unit rising modulo 0x10000: <0041> <0042> <00660069> maps 0x41
            // to 0x66 0x69 and 0x42 to 0x66 0x6A.
            int n = unitsOf(buf, len, units);
            int64_t last = std::min<int64_t>(high, static_cast<int64_t>(low) + kMaxSequenceRange - 1);
            for (int64_t code = low; code <= last; ++code) {
                addOneToMany(static_cast<int32_t>(code), units, n);
                units[n - 1] = (units[n - 1] + 1) & 0xFFFF;
            }
        }
    }
}

Gf_Error* Pdf_CMap::ParseBfRangeArray(Gf_Stream* stream, char* buf, int32_t low) {
    int32_t units[kTokenSize / 2];
    int len;
    int64_t code = low;
    for (;;) {
        int tok = lexCMap(stream, buf, &len);
        if (tok == PDF_TOK_CLOSE_ARRAY) return nullptr;
        if (tok != PDF_TOK_STRING)
            return syntax("Pdf_CMap::ParseBfRangeArray", "Syntax Error: in CMap bfrange array section");
        int n = unitsOf(buf, len, units);
        // An empty string still uses up a code, so later strings stay aligned with their codes.
        if (n > 0) addOneToMany(static_cast<int32_t>(code), units, n);
        ++code;
    }
}

// ---------------------------------------------------------------------------------------------
// Loading

Gf_Error* Pdf_CMap::LoadEmbeddedCMap(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& ref) {
    static const char* const kFunc = "Pdf_CMap::LoadEmbeddedCMap";
    // Object and generation numbers are 0 when ref is not indirect; they are used only for the log
    // line and the stream.
    int num = ref.isType(GF_INDIRECT) ? ref.toObjNum() : 0;
    int gen = ref.isType(GF_INDIRECT) ? ref.toGenNum() : 0;
    gf_LogFont("load embedded cmap %d %d {\n", num, gen);
    // Its destructor writes the closing brace of the log block on every return path.
    struct Close {
        ~Close() { gf_LogFont("}\n"); }
    } close;

    if (!ref.isType(GF_INDIRECT))
        return gf_SetError(kFunc, __FILE__, __LINE__, "Syntax Error: CMap is not an indirect stream");
    Gf_ObjectR dict = file->resolve(ref);

    Gf_InputStream* raw = nullptr;
    if (Gf_Error* e = file->openInputStream(&raw, num, gen)) return e;
    Gf_StreamRef<Gf_InputStream> stream(raw);
    // The program is parsed before the dictionary is read, so a WMode in the dictionary overrides
    // one set in the program.
    Gf_Error* e = parseCMap(stream.get());
    // The stream is released as soon as parsing ends, before any parent CMap is loaded.
    stream.reset();
    if (e) return e;

    if (!dict.isType(GF_DICT)) return nullptr;
    Gf_ObjectR wmode = file->resolve(dict.getItem("WMode"));
    // Only an integer WMode is taken; a real number is ignored.
    if (wmode.isType(GF_NUMERIC) && !wmode.isReal()) {
        wMode = wmode.toInt();
        gf_LogFont("wmode %d\n", wMode);
    }

    Gf_ObjectR use = dict.getItem("UseCMap");
    Pdf_ResourceR base;
    if (use.isType(GF_NAME)) {
        gf_LogFont("usecmap /%s\n", use.toName());
        base = rm->takeSystemCMap(use.toName());
        if (!base) return gf_SetError(kFunc, __FILE__, __LINE__, "Failed to load System CMap.");
    } else if (use.isType(GF_INDIRECT)) {
        // takeEmbeddedCMap returns a null handle for a reference already being taken, so a UseCMap
        // cycle fails here.
        base = rm->takeEmbeddedCMap(file, use);
        if (!base) return gf_SetError(kFunc, __FILE__, __LINE__, "Failed to load embedded CMap object.");
    } else {
        return nullptr;
    }
    // The parent's chain is checked before linking; setUseCMap would otherwise refuse the link
    // without reporting an error.
    if (base.cast<Pdf_CMap>()->chainLength() >= kMaxChain)
        return gf_SetError(kFunc, __FILE__, __LINE__, "Syntax Error: usecmap chain too long");
    setUseCMap(base);
    return nullptr;
}

Gf_Error* Pdf_CMap::LoadSystemCMap(const char* cmapNameArg) { return loadSystem(cmapNameArg, 0); }

namespace {

bool isRegularFile(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts as one.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder may hold the files themselves or, as the collections are packaged on Linux, one
// subfolder per character collection; the flat layout wins.
std::string findCMapFile(const std::string& folder, const std::string& name) {
    std::string flat = folder + "/" + name;
    if (isRegularFile(flat)) return flat;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::string();
    std::vector<std::string> subs;
    while (dirent* ent = ::readdir(dir)) {
        if (ent->d_name[0] == '.') continue;
        subs.emplace_back(ent->d_name);
    }
    ::closedir(dir);
    // Subfolders are sorted so that, when several hold the name, the first in name order wins
    // rather than the directory's listing order.
    std::sort(subs.begin(), subs.end());
    for (const std::string& sub : subs) {
        std::string path = folder + "/" + sub + "/" + name;
        // Paths of 1024 bytes or more are skipped.
        if (path.size() < 1024 && isRegularFile(path)) return path;
    }
    return std::string();
}

}  // namespace

Gf_Error* Pdf_CMap::loadSystem(const char* nameArg, int depth) {
    static const char* const kFunc = "Pdf_CMap::LoadSystemCMap";
    const char* name = nameArg ? nameArg : "";
    gf_LogFont("load system cmap %s {\n", name);
    struct Close {
        ~Close() { gf_LogFont("}\n"); }
    } close;

    std::string folder = pdf_CMapFolder();
    struct stat st;
    // The folder is checked first, so a missing folder is reported as such rather than as a
    // missing CMap.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return gf_SetError(kFunc, __FILE__, __LINE__, "ioerror: no CMap folder at %s", folder.c_str());
    // depth counts the nested usecmap loads below the first call.
    if (depth >= kMaxChain) return gf_SetError(kFunc, __FILE__, __LINE__, "Syntax Error: usecmap chain too long");

    char shown[1024];
    // shown is used in messages; its length check also rejects names whose full path would not fit
    // in it.
    std::snprintf(shown, sizeof shown, "%s/%s", folder.c_str(), name);
    // The name comes from a file: it must not leave the folder, nor name the folder itself.
    std::string path;
    // Names that are empty, hold a slash, or are "." or ".." never reach the file search.
    if (name[0] && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
        std::strlen(shown) < sizeof shown - 1)
        path = findCMapFile(folder, name);
    if (path.empty()) return gf_SetError(kFunc, __FILE__, __LINE__, "CMap not found at %s", shown);

    Gf_StreamRef<Gf_FileInputStream> stream;
    try {
        // Opening throws on failure; any std::exception is reported as the CMap not being found.
        stream.reset(new Gf_FileInputStream(path.c_str()));
    } catch (const std::exception&) {
        return gf_SetError(kFunc, __FILE__, __LINE__, "CMap not found at %s", shown);
    }
    Gf_Error* e = parseCMap(stream.get());
    stream.reset();
    if (e) return e;

    // The parent is loaded as a new CMap rather than through the resource manager, so system
    // parents are not shared between CMaps.
    if (useCMapName[0]) {
        gf_LogFont("usecmap %s\n", useCMapName);
        auto* base = new Pdf_CMap();
        // The handle owns base from the start, so it is released when the parent fails to load.
        Pdf_ResourceR handle(base);
        if (Gf_Error* ue = base->loadSystem(useCMapName, depth + 1)) return ue;
        setUseCMap(handle);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Take operations of the resource manager

namespace {
// A cache entry found under a reference or a name may hold another resource kind; only a CMap is
// reused, otherwise a new one is loaded and stored.
bool isCMap(const Pdf_Resource* r) { return dynamic_cast<const Pdf_CMap*>(r) != nullptr; }
}  // namespace

Pdf_ResourceR Pdf_ResourceManager::takeEmbeddedCMap(Pdf_File* file, const Gf_ObjectR& ref) {
    Pdf_ResourceR hit = findByRef(ref);
    if (hit && isCMap(hit.get())) return hit;
    // A CMap whose UseCMap leads back to itself is still being loaded: it has no handle yet.
    if (enterTake(ref, "Pdf_ResourceManager::takeEmbeddedCMap")) return Pdf_ResourceR();
    Pdf_ResourceR cmap(new Pdf_CMap());
    try {
        // The result is not looked at: a CMap keeps whatever it read before an error.
        static_cast<Pdf_CMap*>(cmap.get())->LoadEmbeddedCMap(file, this, ref);
    } catch (...) {
        // The mark is cleared before rethrowing, so a later take of ref is not refused.
        leaveTake(ref);
        throw;
    }
    leaveTake(ref);
    // Stored even when loading stopped partway, so later takes reuse what was read.
    storeByRef(ref, cmap);
    return cmap;
}

Pdf_ResourceR Pdf_ResourceManager::takeSystemCMap(const char* name) {
    Pdf_ResourceR hit = findByName(name);
    if (hit && isCMap(hit.get())) return hit;
    Pdf_ResourceR cmap(new Pdf_CMap());
    // A failure is not cached, so a later call for the same name tries the file again.
    if (Gf_Error* e = static_cast<Pdf_CMap*>(cmap.get())->LoadSystemCMap(name)) {
        // Callers report only that the CMap did not load; where it was looked for is said here.
        gf_Warn("%s", e->message);
        return Pdf_ResourceR();
    }
    storeByName(name, cmap);
    return cmap;
}

Pdf_ResourceR Pdf_ResourceManager::takeIdentityCMap(int wmode, int bytesPerCode) {
    // Cached by wmode and the unclamped byte count, while makeIdentity clamps that count to 1..4.
    Pdf_ResourceR hit = findIdentityCMap(wmode, bytesPerCode);
    if (hit && isCMap(hit.get())) return hit;
    Pdf_ResourceR cmap(new Pdf_CMap());
    static_cast<Pdf_CMap*>(cmap.get())->makeIdentity(wmode, bytesPerCode);
    storeIdentityCMap(wmode, bytesPerCode, cmap);
    return cmap;
}
