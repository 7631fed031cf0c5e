// Reading the cross-reference sections of a file into the entry table, and objects out of
// object streams.
#include <algorithm>
#include <climits>
#include <cstring>
#include <set>
#include <vector>

#include "file/file.h"
#include "file/numtext.h"
#include "filters/filters.h"
#include "objects/lexer.h"
#include "objects/parser.h"
#include "objects/serialize.h"

#define XREF_ERROR(fn, ...) gf_SetError(fn, __FILE__, __LINE__, __VA_ARGS__)

namespace {

Gf_ObjectR dictGet(const Gf_ObjectR& d, const char* key) { return d.isType(GF_DICT) ? d.getItem(key) : Gf_ObjectR(); }

Gf_Error* streamError(Gf_Stream* s, const char* fn, const char* fallback) {
    Gf_Error* e = s->takeError();
    return e ? e : XREF_ERROR(fn, "%s", fallback);
}

}  // namespace

// The steps of loading share the stream, the token buffer and the file's table; they are the
// file's own operations, grouped here so that the buffer is not a member of every file.
struct Pdf_XrefLoader {
    Pdf_File& f;
    std::vector<char> tokens;

    explicit Pdf_XrefLoader(Pdf_File& file) : f(file), tokens(Pdf_File::kXrefTokenSize) {}
    char* buf() { return tokens.data(); }
    int size() const { return static_cast<int>(tokens.size()); }

    Gf_Error* seekTo(int64_t ofs, const char* fn);
    Gf_Error* loadPdfVersion();
    Gf_Error* readStartXref();
    Gf_Error* readTrailer();
    Gf_Error* readOldTrailer();
    Gf_Error* readNewTrailer();
    Gf_Error* readXrefChain(int ofs);
    Gf_Error* readXref(Gf_ObjectR& out, int ofs, std::vector<int>* freeRows);
    Gf_Error* readOldXref(Gf_ObjectR& out, std::vector<int>* freeRows);
    Gf_Error* readNewXref(Gf_ObjectR& out, int ofs);
    Gf_Error* readXrefItemFromStream(Gf_Stream* s, int first, int count, const Pdf_XrefStreamLayout& layout);
    Gf_Error* readTrailerDict(Gf_ObjectR& out, const char* fn);
    Gf_Error* growFor(int64_t end, const char* fn, const char* message);

    // While the stream of a hybrid section is read: the rows its classic table gave as free
    // (sorted), which the stream's rows in use replace.
    const std::vector<int>* hybridFree_ = nullptr;
};

// Every offset a file names is checked before the shared stream moves there: a failed seek
// would leave the stream unusable for the repair that follows.
Gf_Error* Pdf_XrefLoader::seekTo(int64_t ofs, const char* fn) {
    if (ofs < 0 || ofs > f.fileLength) return XREF_ERROR(fn, "Syntax Error: offset out of range: %lld", (long long)ofs);
    if (f.stream->seek(ofs, 0) < 0) return streamError(f.stream, fn, "ioerror: fseek");
    return nullptr;
}

int Pdf_File::tableLimit() const {
    // A file cannot define far more objects than it has bytes; small files still get room
    // for sparse numbering. Above that a Size is taken as damage and the file is repaired.
    int64_t byLength = std::max<int64_t>(65536, fileLength);
    return static_cast<int>(std::min<int64_t>(kMaxObjects, byLength));
}

Gf_Error* Pdf_XrefLoader::growFor(int64_t end, const char* fn, const char* message) {
    if (end <= f.xrefCount()) return nullptr;
    if (end > f.tableLimit()) return XREF_ERROR(fn, "%s", message);
    f.resizeXrefEmpty(static_cast<int>(end));
    return nullptr;
}

void Pdf_File::attachStream(Gf_Stream* s) {
    if (s != stream) {
        s->keep();
        if (fileReader_) fileReader_->release();
        fileReader_ = nullptr;
        if (stream) stream->release();
        stream = s;
        // Headers found in other data say nothing of this one.
        scannedHeaders_.reset();
        scanFailed_ = false;
        fileEvents_.reset();
        sectionOffsets_.clear();
        localScanned_ = 0;
        tableMoved();
    }
    int64_t len = stream->seek(0, 2);
    fileLength = len < 0 ? 0 : len;
}

Gf_Error* Pdf_File::loadXref(Gf_Stream* s) {
    attachStream(s);
    pdf_InitLexTables();
    if (stream->state == Gf_Stream::Failed) return streamError(stream, "Pdf_File::loadXref", "ioerror: fseek");
    Pdf_XrefLoader x(*this);
    if (Gf_Error* e = x.loadPdfVersion()) return e;
    if (version < 1.11) return repairXrefInner();
    if (Gf_Error* e = x.readStartXref()) return e;
    if (Gf_Error* e = x.readTrailer()) return e;

    Gf_ObjectR size = dictGet(trailer, "Size");
    if (!size.isType(GF_NUMERIC)) return XREF_ERROR("Pdf_File::loadXref", "Syntax Error: trailer missing Size entry");
    int n = size.toInt();
    if (n < 0 || n >= tableLimit())
        return XREF_ERROR("Pdf_File::loadXref", "Syntax Error: trailer Size out of range: %d", n);
    gf_LogXref("  size %d\n", n);
    resizeXrefEmpty(0);
    resizeXrefEmpty(n + 1);
    Gf_Error* e = x.readXrefChain(startxref);
    tableMoved();
    return e;
}

Gf_Error* Pdf_XrefLoader::loadPdfVersion() {
    const char* fn = "Pdf_File::loadPdfVersion";
    if (f.stream->seek(0, 0) < 0) return streamError(f.stream, fn, "ioerror: fseek");
    char line[64];
    f.stream->readLine(line, 20);
    if (std::strncmp(line, "%PDF-", 5) == 0) {
        f.version = numtext::leadingDouble(line + 5);
    } else {
        if (f.stream->seek(0, 0) < 0) return streamError(f.stream, fn, "ioerror: fseek");
        int n = f.stream->readLine(line, 64);
        const char* hit = nullptr;
        for (int i = 0; i + 5 <= n; ++i) {
            if (std::memcmp(line + i, "%PDF-", 5) == 0) {
                hit = line + i;
                break;
            }
        }
        if (!hit) return XREF_ERROR(fn, "Syntax Error: corrupt version marker");
        f.version = numtext::leadingDouble(hit + 5);
    }
    gf_LogXref("version %g\n", f.version);
    return nullptr;
}

Gf_Error* Pdf_XrefLoader::readStartXref() {
    const char* fn = "Pdf_File::readStartXref";
    int64_t len = f.stream->seek(0, 2);
    if (len < 0) return streamError(f.stream, fn, "ioerror: fseek");
    int64_t start = std::max<int64_t>(len - 65535, 0);
    if (f.stream->seek(start, 0) < 0) return streamError(f.stream, fn, "ioerror: fseek");
    std::vector<char> tail(65535);
    int n = f.stream->read(tail.data(), 65535);
    if (n < 0) return streamError(f.stream, fn, "ioerror: fread");
    static const char key[] = "startxref";
    const int klen = 9;
    for (int i = n - klen; i >= 0; --i) {
        if (std::memcmp(tail.data() + i, key, klen) != 0) continue;
        const char* p = tail.data() + i + klen;
        const char* end = tail.data() + n;
        while (p < end && numtext::isWhite(static_cast<unsigned char>(*p))) ++p;
        int64_t v = numtext::leadingInt(p, end);
        // Beyond the int range is out of range, not a wrapped negative number.
        f.startxref = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
        return nullptr;
    }
    return XREF_ERROR(fn, "Syntax Error: could not find startxref");
}

Gf_Error* Pdf_XrefLoader::readTrailer() {
    const char* fn = "Pdf_File::readTrailer";
    if (Gf_Error* e = seekTo(f.startxref, fn)) return e;
    int c = f.stream->peekByte();
    if (c == 'x') return readOldTrailer();
    if (numtext::isDigit(c)) return readNewTrailer();
    return XREF_ERROR(fn, "Syntax Error: could not find pdfFile");
}

Gf_Error* Pdf_XrefLoader::readTrailerDict(Gf_ObjectR& out, const char* fn) {
    int len = 0;
    if (pdf_Lex(f.stream, buf(), size(), &len) != PDF_TOK_TRAILER) return XREF_ERROR(fn, "Syntax Error: expected trailer");
    if (pdf_Lex(f.stream, buf(), size(), &len) != PDF_TOK_OPEN_DICT)
        return XREF_ERROR(fn, "Syntax Error: expected trailer dictionary");
    return pdf_ParseDict(out, f.stream, buf(), size());
}

namespace {

// A subsection header line: start number, row count, and where the text after the count
// begins (null when nothing follows). Returns false when the line has fewer than two fields.
bool splitSubsection(const char* line, int64_t* start, int64_t* count, const char** rest) {
    const char* p = line;
    while (*p == ' ') ++p;
    const char* s1 = p;
    while (*p && *p != ' ') ++p;
    if (!*p) return false;
    *start = numtext::leadingInt(s1);
    while (*p == ' ') ++p;
    if (!*p) return false;
    const char* s2 = p;
    while (*p && *p != ' ') ++p;
    *count = numtext::leadingInt(s2, p);
    while (*p == ' ') ++p;
    *rest = *p ? p : nullptr;
    return true;
}

}  // namespace

Gf_Error* Pdf_XrefLoader::readOldTrailer() {
    const char* fn = "Pdf_File::readOldTrailer";
    gf_LogXref("load old pdfFile format trailer\n");
    char line[1024];
    f.stream->readLine(line, sizeof line);
    if (std::strcmp(line, "xref") != 0) return XREF_ERROR(fn, "ioerror: Missing pdfFile");
    for (;;) {
        int c = f.stream->peekByte();
        if (!numtext::isDigit(c) && c != ' ') break;
        int n = f.stream->readLine(line, sizeof line);
        (void)n;
        int64_t start = 0, count = 0;
        const char* rest = nullptr;
        if (!splitSubsection(line, &start, &count, &rest)) return XREF_ERROR(fn, "you must repair : error");
        if (count < 0 || count > f.tableLimit()) return XREF_ERROR(fn, "you must repair : error");
        int64_t back = rest ? static_cast<int64_t>(std::strlen(rest)) + 2 : 0;
        int64_t here = f.stream->tell();
        if (here < 0) return streamError(f.stream, fn, "ioerror: ftell");
        if (Gf_Error* e = seekTo(here - back + 20 * count, fn)) return e;
    }
    return readTrailerDict(f.trailer, fn);
}

Gf_Error* Pdf_XrefLoader::readNewTrailer() {
    gf_LogXref("load new pdfFile format trailer\n");
    Gf_ObjectR obj;
    if (Gf_Error* e = pdf_ParseIndirectObject(obj, f.stream, buf(), size(), nullptr, nullptr, nullptr)) return e;
    f.trailer = obj.isType(GF_DICT) ? obj : Gf_ObjectR();
    return nullptr;
}

Gf_Error* Pdf_XrefLoader::readXrefChain(int ofs) {
    // Newest first: a section, then its XRefStm chain, then its Prev chain. Rows only fill
    // blank entries, so the newest definition of every object wins. The walk is depth first
    // with its own stack, since update chains can be long. A section already read through
    // another branch (a hybrid update whose stream names the same Prev as its trailer) is
    // skipped; one that leads back into the chain still being read is a loop.
    struct Section {
        int at;
        int next[2];  // XRefStm, then Prev; -1 when absent
        int taken;
        std::vector<int> freeRows;  // rows this classic section gave as free
    };
    std::vector<Section> path;
    std::set<int> onPath, done;
    auto enter = [&](int at, const std::vector<int>* hybridFree) -> Gf_Error* {
        Gf_ObjectR section;
        Section s{at, {-1, -1}, 0, {}};
        hybridFree_ = hybridFree;
        Gf_Error* e = readXref(section, at, &s.freeRows);
        hybridFree_ = nullptr;
        if (e) return e;
        Gf_ObjectR xrefstm = dictGet(section, "XRefStm");
        Gf_ObjectR prev = dictGet(section, "Prev");
        if (xrefstm.isType(GF_NUMERIC)) {
            gf_LogXref("load xrefstm\n");
            s.next[0] = xrefstm.toInt();
        } else {
            s.freeRows.clear();
        }
        if (prev.isType(GF_NUMERIC)) {
            gf_LogXref("load prev\n");
            s.next[1] = prev.toInt();
        }
        onPath.insert(at);
        path.push_back(std::move(s));
        return nullptr;
    };
    if (Gf_Error* e = enter(ofs, nullptr)) return e;
    while (!path.empty()) {
        Section& top = path.back();
        if (top.taken == 2) {
            onPath.erase(top.at);
            done.insert(top.at);
            path.pop_back();
            continue;
        }
        int which = top.taken++;
        int at = top.next[which];
        if (at < 0) continue;
        if (onPath.count(at))
            return XREF_ERROR("Pdf_File::readXrefChain", "Syntax Error: loop in cross-reference sections at %d", at);
        if (done.count(at)) continue;
        // A hybrid section's stream may put objects in use that its own classic rows list as free.
        std::vector<int> freeRows;
        if (which == 0) freeRows.swap(top.freeRows);
        if (Gf_Error* e = enter(at, which == 0 ? &freeRows : nullptr)) return e;
    }
    return nullptr;
}

Gf_Error* Pdf_XrefLoader::readXref(Gf_ObjectR& out, int ofs, std::vector<int>* freeRows) {
    const char* fn = "Pdf_File::readXref";
    // A stream whose data runs on without its endstream ends before the section at the latest.
    f.sectionOffsets_.push_back(ofs);
    if (Gf_Error* e = seekTo(ofs, fn)) return e;
    int c = f.stream->peekByte();
    if (c == 'x') return readOldXref(out, freeRows);
    if (numtext::isDigit(c)) return readNewXref(out, ofs);
    return XREF_ERROR(fn, "Syntax Error: expected pdfFile");
}

Gf_Error* Pdf_XrefLoader::readOldXref(Gf_ObjectR& out, std::vector<int>* freeRows) {
    const char* fn = "Pdf_File::readOldXref";
    gf_LogXref("load old pdfFile format\n");
    char line[1024];
    f.stream->readLine(line, sizeof line);
    if (std::strcmp(line, "xref") != 0) return XREF_ERROR(fn, "Syntax Error: expected pdfFile");
    for (;;) {
        int c = f.stream->peekByte();
        if (!numtext::isDigit(c) && c != ' ') break;
        f.stream->readLine(line, sizeof line);
        if (f.stream->peekByte() == '\r') f.stream->readByte();
        if (std::strcmp(line, "0") == 0) return XREF_ERROR(fn, "Syntax Error: Error in cross reference table");
        int64_t start = 0, count = 0;
        const char* rest = nullptr;
        if (!splitSubsection(line, &start, &count, &rest))
            return XREF_ERROR(fn, "Syntax Error: Error in cross reference table");
        if (start < 0 || count < 0) return XREF_ERROR(fn, "Syntax Error: Error in cross reference table");
        if (rest) {
            gf_Warn("Syntax Error: broken pdfFile section");
            int64_t here = f.stream->tell();
            if (here < 0) return streamError(f.stream, fn, "ioerror: ftell");
            if (Gf_Error* e = seekTo(here - (static_cast<int64_t>(std::strlen(rest)) + 2), fn)) return e;
        }
        // Rows past the table grow it, up to the limit the file's length allows.
        if (Gf_Error* e = growFor(start + count, fn, "Syntax Error: cross reference rows beyond the table limit"))
            return e;
        for (int64_t i = 0; i < count; ++i) {
            char row[20];
            int got = f.stream->read(row, 20);
            if (got < 0) return streamError(f.stream, fn, "ioerror: fread");
            if (got < 20) return XREF_ERROR(fn, "Syntax Error: truncated pdfFile table");
            Pdf_XrefEntry& e = f.table_[static_cast<size_t>(start + i)];
            if (e.type != 0) continue;
            int64_t ofs = numtext::leadingInt(row, row + 10);
            char type = row[17];
            if (type == 'n' && (ofs > INT_MAX || ofs < 0))
                return XREF_ERROR(fn, "RangeCheck: offset out of range in row %lld", (long long)(start + i));
            e.ofs = numtext::clampInt(ofs);
            e.gen = static_cast<uint16_t>(numtext::leadingInt(row + 11, row + 20));
            e.type = type;
            if (type == 'f' && freeRows) freeRows->push_back(static_cast<int>(start + i));
        }
    }
    f.freeIndexValid_ = false;
    if (freeRows) std::sort(freeRows->begin(), freeRows->end());
    return readTrailerDict(out, fn);
}

Gf_Error* Pdf_XrefLoader::readNewXref(Gf_ObjectR& out, int ofs) {
    const char* fn = "Pdf_File::readNewXref";
    gf_LogXref("load new pdfFile format\n");
    Gf_ObjectR dict;
    int num = 0, gen = 0;
    int64_t stmofs64 = 0;
    if (Gf_Error* e = pdf_ParseIndirectObject(dict, f.stream, buf(), size(), &num, &gen, &stmofs64)) return e;
    if (stmofs64 > INT_MAX) return XREF_ERROR(fn, "RangeCheck: stream offset out of range");
    int stmofs = static_cast<int>(stmofs64);
    if (num < 0) return XREF_ERROR(fn, "RangeCheck: object id out of range");
    if (Gf_Error* e = growFor(int64_t(num) + 1, fn, "RangeCheck: object id out of range")) return e;

    // The stream is an ordinary object of the file, unless a newer section already gave its
    // number to another object.
    Pdf_XrefEntry& e = f.table_[static_cast<size_t>(num)];
    if (e.type == 0) {
        e.type = 'n';
        e.gen = static_cast<uint16_t>(gen);
        e.ofs = ofs;
        e.obj = dict;
        e.stmofs = stmofs;
        e.plain = true;  // cross-reference streams are never encrypted
    }

    Pdf_XrefStreamLayout layout;
    if (Gf_Error* err = pdf_XrefStreamLayout(dict, &layout, fn)) return err;
    if (stmofs <= 0) return XREF_ERROR(fn, "Syntax Error: pdfFile stream has no data");

    Gf_Filter* chain = nullptr;
    if (Gf_Error* err = f.buildFilterAt(&chain, dict, num, gen, stmofs)) return err;
    Gf_FilterRef holdChain(chain);
    if (Gf_Error* err = seekTo(stmofs, fn)) return err;
    Gf_StreamRef<Gf_Stream> rows;
    try {
        rows.reset(new Gf_FilterInputStream(chain, f.stream));
    } catch (const std::exception& ex) {
        return XREF_ERROR(fn, "%s", ex.what());
    }

    for (const auto& section : layout.sections)
        if (Gf_Error* err = readXrefItemFromStream(rows.get(), section.first, section.second, layout)) return err;
    f.freeIndexValid_ = false;
    out = dict;
    return nullptr;
}

Gf_Error* pdf_XrefStreamLayout(const Gf_ObjectR& dict, Pdf_XrefStreamLayout* out, const char* fn) {
    Gf_ObjectR size = dictGet(dict, "Size");
    if (!size.isType(GF_NUMERIC)) return XREF_ERROR(fn, "Syntax Error: pdfFile stream missing Size entry");
    Gf_ObjectR w = dictGet(dict, "W");
    if (!w.isType(GF_ARRAY)) return XREF_ERROR(fn, "Syntax Error: pdfFile stream missing W entry");
    for (int i = 0; i < 3; ++i) {
        out->w[i] = gf_ToInt(w.getAt(static_cast<unsigned>(i)));
        if (out->w[i] < 0 || out->w[i] > 8) return XREF_ERROR(fn, "Syntax Error: pdfFile stream W out of range");
    }
    out->sections.clear();
    Gf_ObjectR index = dictGet(dict, "Index");
    if (!index.isType(GF_ARRAY)) {
        out->sections.emplace_back(0, size.toInt());
    } else {
        int n = index.arraySize();
        for (int i = 0; i + 1 < n; i += 2)
            out->sections.emplace_back(gf_ToInt(index.getAt(static_cast<unsigned>(i))),
                                       gf_ToInt(index.getAt(static_cast<unsigned>(i + 1))));
    }
    return nullptr;
}

int Pdf_XrefStreamLayout::readRow(Gf_Stream* s, uint64_t field[3]) const {
    unsigned char row[24];
    const int rowLen = w[0] + w[1] + w[2];
    int got = s->read(row, rowLen);
    if (got < 0) return -1;
    if (got < rowLen) return 0;
    const unsigned char* p = row;
    for (int k = 0; k < 3; ++k) {
        field[k] = 0;
        for (int b = 0; b < w[k]; ++b) field[k] = (field[k] << 8) | *p++;
    }
    // Without a type field every row is an object in use.
    if (w[0] == 0) field[0] = 1;
    return 1;
}

Gf_Error* Pdf_XrefLoader::readXrefItemFromStream(Gf_Stream* s, int first, int count, const Pdf_XrefStreamLayout& layout) {
    const char* fn = "Pdf_File::readXrefItemFromStream";
    if (first < 0 || count < 0) return XREF_ERROR(fn, "Syntax Error: XRef stream has too many entries");
    if (Gf_Error* e = growFor(int64_t(first) + count, fn, "Syntax Error: XRef stream has too many entries")) return e;
    const int w2 = layout.w[2];
    for (int i = first; i < first + count; ++i) {
        uint64_t field[3];
        int got = layout.readRow(s, field);
        if (got < 0) {
            Gf_Error* err = s->takeError();
            if (!err) err = f.stream->takeError();
            return err ? err : XREF_ERROR(fn, "ioerror: fread");
        }
        if (got == 0) return XREF_ERROR(fn, "Syntax Error: Truncated pdfFile stream");
        Pdf_XrefEntry& e = f.table_[static_cast<size_t>(i)];
        uint64_t t = field[0];
        char type = t == 0 ? 'f' : t == 1 ? 'n' : t == 2 ? 'o' : 0;
        if (!type) continue;
        bool replacesOwnFree = type != 'f' && e.type == 'f' && hybridFree_ &&
                               std::binary_search(hybridFree_->begin(), hybridFree_->end(), i);
        if (e.type != 0 && !replacesOwnFree) continue;
        if (field[1] > static_cast<uint64_t>(INT_MAX)) {
            if (type == 'f') field[1] = 0;  // a next-free link is never followed while reading
            else return XREF_ERROR(fn, "RangeCheck: offset out of range in row %d", i);
        }
        e.type = type;
        e.ofs = static_cast<int>(field[1]);
        e.gen = (t == 2 || w2 == 0) ? 0 : static_cast<uint16_t>(field[2]);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Object streams

Gf_Error* Pdf_File::readObjectStream(int stmNum, int stmGen, ObjStmCache& into) {
    const char* fn = "Pdf_File::loadObjectStream";
    Gf_ObjectR dict;
    if (Gf_Error* e = loadObject(stmNum, stmGen, dict)) return e;
    int n = gf_ToInt(dictGet(dict, "N"));
    int first = gf_ToInt(dictGet(dict, "First"));
    gf_LogXref("  count %d\n", n);

    Gf_Buffer* raw = nullptr;
    if (Gf_Error* e = loadStream(&raw, stmNum, stmGen)) return e;
    into.data.reset(raw);
    int len = static_cast<int>(raw->wp - raw->base);
    // Each pair is at least two digits and two separators: N beyond that is a lie that must
    // not size anything.
    if (n < 0 || first < 0 || first > len || n > len / 2 + 1)
        return XREF_ERROR(fn, "Syntax Error: corrupt object stream (N %d, First %d, %d bytes)", n, first, len);
    into.num = stmNum;
    into.first = first;
    into.offsets.clear();
    into.offsets.reserve(static_cast<size_t>(n));

    Gf_StreamRef<Gf_Stream> in;
    try {
        in.reset(new Gf_BufferInputStream(raw->base, len));
    } catch (const std::exception& ex) {
        return XREF_ERROR(fn, "%s", ex.what());
    }
    char* tok = tokenBuffer();
    for (int i = 0; i < n; ++i) {
        int tlen = 0;
        if (pdf_Lex(in.get(), tok, kTokenSize, &tlen) != PDF_TOK_INT)
            return XREF_ERROR(fn, "Syntax Error: corrupt object stream");
        int64_t objNum = numtext::leadingInt(tok);
        if (pdf_Lex(in.get(), tok, kTokenSize, &tlen) != PDF_TOK_INT)
            return XREF_ERROR(fn, "Syntax Error: corrupt object stream");
        int64_t ofs = numtext::leadingInt(tok);
        if (objNum == stmNum) return XREF_ERROR(fn, "Syntax Error: object stream %d lists itself", stmNum);
        if (objNum < 0 || objNum > INT_MAX || ofs < 0 || ofs > len - first) continue;
        into.offsets[static_cast<int>(objNum)] = static_cast<int>(ofs);  // the last pair wins
    }
    return nullptr;
}

Gf_Error* Pdf_File::loadObjectStream(int num, int gen, int stmNum, int stmGen) {
    const char* fn = "Pdf_File::loadObjectStream";
    gf_LogXref("loadobjstm %d %d\n", num, stmNum);
    if (!inRange(stmNum) || stmNum == num) return XREF_ERROR(fn, "RangeCheck: object id out of range");
    // Marked as read: a save keeps the stream, so that an object of it that does not load is
    // written with the stream's own failure. A copy takes only what its roots reach.
    if (!copying_) table_[static_cast<size_t>(stmNum)].mark = 1;

    if (objStm_.num != stmNum) {
        // The stream's own dictionary or Length may send us back here through another
        // object stream; a stream already being read is refused rather than read again.
        if (std::find(objStmLoading_.begin(), objStmLoading_.end(), stmNum) != objStmLoading_.end())
            return XREF_ERROR(fn, "Syntax Error: object stream %d refers to itself", stmNum);
        objStmLoading_.push_back(stmNum);
        struct Loading {
            std::vector<int>& v;
            ~Loading() { v.pop_back(); }
        } loading{objStmLoading_};
        ObjStmCache fresh;
        if (Gf_Error* e = readObjectStream(stmNum, stmGen, fresh)) return e;
        objStm_ = std::move(fresh);
    }

    auto it = objStm_.offsets.find(num);
    if (it == objStm_.offsets.end()) return XREF_ERROR(fn, "RangeCheck: Object not found in the stream.");
    int len = static_cast<int>(objStm_.data->wp - objStm_.data->base);
    Gf_StreamRef<Gf_Stream> in;
    try {
        in.reset(new Gf_BufferInputStream(objStm_.data->base, len));
    } catch (const std::exception& ex) {
        return XREF_ERROR(fn, "%s", ex.what());
    }
    in->seek(int64_t(objStm_.first) + it->second, 0);
    Gf_ObjectR obj;
    if (Gf_Error* e = pdf_ParseStreamObject(obj, in.get(), tokenBuffer(), kTokenSize, true)) return e;
    table_[static_cast<size_t>(num)].obj = obj;
    return nullptr;
}
