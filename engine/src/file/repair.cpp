// Rebuilding the entry table and the trailer by scanning the whole file for object headers,
// for files whose cross-reference data cannot be read.
#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <vector>

#include "file/file.h"
#include "file/numtext.h"
#include "filters/filters.h"
#include "objects/lexer.h"
#include "objects/parser.h"
#include "objects/serialize.h"

namespace {

// One object header found by the scan.
struct Found {
    int num;
    int gen;
    int ofs;     // offset of the header
    int stmofs;  // offset of the stream data, 0 when there is none
    int stmlen;  // measured stream length, -1 when there is no stream or its Length was right
    bool unsure; // where the data ends cannot be told
    bool isXRef; // a cross-reference stream: its data is never encrypted
    bool isObjStm;
};

struct ScanResult {
    int maxRef = 0;  // the highest object number the dictionary refers to
    int stmofs = 0;
    int stmlen = -1;
    bool unsure = false;  // where the data ends cannot be told (see Pdf_StreamEnd)
    bool isCatalog = false;
    bool isInfo = false;
    bool isEncrypt = false;
    bool isObjStm = false;
    Gf_ObjectR xrefDict;  // the dictionary of a cross-reference stream
};

bool nameIs(const Gf_ObjectR& o, const char* name) {
    return o.isType(GF_NAME) && std::strcmp(o.toName(), name) == 0;
}

Gf_Error* streamError(Gf_Stream* s, const char* fn) {
    Gf_Error* e = s->takeError();
    return e ? e : gf_SetError(fn, __FILE__, __LINE__, "ioerror: fseek");
}

// The highest object number below limit that a parsed value refers to.
int highestReference(const Gf_ObjectR& value, int limit) {
    int top = 0;
    std::vector<Gf_ObjectR> work{value};
    while (!work.empty()) {
        Gf_ObjectR o = std::move(work.back());
        work.pop_back();
        if (o.isType(GF_INDIRECT)) {
            int n = o.toObjNum();
            if (n > top && n < limit) top = n;
        } else if (o.isType(GF_DICT)) {
            for (const auto& item : o.dict().items) work.push_back(item.second);
        } else if (o.isType(GF_ARRAY)) {
            for (const auto& item : o.array().items) work.push_back(item);
        }
    }
    return top;
}

// The entries of a cross-reference stream's dictionary that belong to a trailer.
Gf_ObjectR trailerEntries(const Gf_ObjectR& xrefDict) {
    Gf_ObjectR t = Gf_ObjectR::newDict(4);
    for (const char* key : {"Root", "Info", "Encrypt", "ID"}) {
        Gf_ObjectR v = xrefDict.getItem(key);
        if (v) t.putItem(key, v);
    }
    return t;
}

}  // namespace

struct Pdf_Repairer {
    Pdf_File& f;
    Gf_Stream* s;
    std::vector<char> tokens;

    explicit Pdf_Repairer(Pdf_File& file) : f(file), s(file.stream), tokens(Pdf_File::kTokenSize) {}
    int lex(int* len) { return pdf_Lex(s, tokens.data(), static_cast<int>(tokens.size()), len); }

    Gf_Error* scanObject(ScanResult& r);
    // The value of a stream's Length for the scan, -1 when it has none that is usable: an
    // indirect one is read where the file allows (see the definition).
    Gf_Error* lengthForScan(const Gf_ObjectR& length, int64_t dataAt, int64_t* out);
    void takeTrailer(const Gf_ObjectR& t);
    Gf_Error* run();
    // With a list given, run only scans: it hands over the headers found and leaves the
    // file's table and trailer as they are.
    std::vector<Found>* headersOnly = nullptr;

    // An object that an object stream holds, as a cross-reference stream's row or the stream's
    // own list names it; at is the offset of the object stream's header, which places the
    // definition among the others in file order.
    struct Held {
        int num;
        int stmNum;
        int at;
    };
    // The last definition of each number that object streams hold: where the definition counts
    // from (its object stream's header) and the stream, by number (-1: none).
    struct HeldSet {
        std::vector<int> at, stm;
        size_t count = 0;
        void add(const Held& h);
    };
    void rowsOfXrefStream(const Found& x, HeldSet& out);
    void listOfObjectStream(const Found& o, HeldSet& out);
    // The objects that the winning cross-reference streams' rows and, with readLists, the
    // winning object streams' own lists name.
    void collectHeld(int maxnum, bool readLists, std::vector<Held>& out);
    // With headersOnly: receives the objects held in object streams too.
    std::vector<Held>* heldOnly = nullptr;
    // The sound file identifiers of the trailers met, in file order.
    std::vector<Gf_ObjectR> ids;
    // Found record of each number that defines it last, -1 for none.
    std::vector<int> winner;
    std::vector<Found>* found = nullptr;
    int headerOf(int num) const {
        if (num <= 0 || static_cast<size_t>(num) >= winner.size() || winner[static_cast<size_t>(num)] < 0) return -1;
        return (*found)[static_cast<size_t>(winner[static_cast<size_t>(num)])].ofs;
    }
};

// A scan must know where a stream's data ends before it can trust a header after it: the data
// may hold the very header that would end it (a content stream that shows "12 0 obj"). An
// indirect Length is read through the file's table when the scan is made beside one; else from
// the headers of its number anywhere in the file, the last one first, and the one that leads
// to an endstream wins.
Gf_Error* Pdf_Repairer::lengthForScan(const Gf_ObjectR& length, int64_t dataAt, int64_t* out) {
    *out = -1;
    if (length.isType(GF_NUMERIC)) {
        *out = length.toInt() >= 0 ? length.toInt() : -1;
        return nullptr;
    }
    if (!length.isType(GF_INDIRECT)) return nullptr;
    const int num = length.toObjNum(), gen = length.toGenNum();
    if (headersOnly && f.inRange(num)) {
        Gf_ObjectR v;
        if (!f.loadObject(num, gen, v) && v.isType(GF_NUMERIC) && v.toInt() >= 0) {
            *out = v.toInt();
            return nullptr;
        }
    }
    const Pdf_StreamEvents* ev = nullptr;
    if (Gf_Error* e = f.wholeFileEvents(&ev)) return e;
    int tried = 0;
    for (auto it = ev->headers.rbegin(); it != ev->headers.rend() && tried < 8; ++it) {
        if (it->num != num || it->gen != gen) continue;
        ++tried;
        if (s->seek(it->at, 0) < 0) return streamError(s, "pdf_RepairScanObject");
        Gf_ObjectR v;
        int pn = -1, pg = -1;
        if (pdf_ParseIndirectObject(v, s, tokens.data(), static_cast<int>(tokens.size()), &pn, &pg, nullptr) ||
            !v.isType(GF_NUMERIC) || v.toInt() < 0)
            continue;
        if (*out < 0) *out = v.toInt();
        bool meets = false;
        if (dataAt + v.toInt() <= f.fileLength) {
            if (Gf_Error* e = pdf_EndstreamFollows(s, dataAt + v.toInt(), &meets)) return e;
        }
        if (meets) {
            *out = v.toInt();
            break;
        }
    }
    return nullptr;
}

// Reads the body of one object after its "obj": notes a dictionary's kind and measures the
// stream that follows it when its Length is wrong.
Gf_Error* Pdf_Repairer::scanObject(ScanResult& r) {
    int len = 0;
    int tok = lex(&len);
    Gf_ObjectR dict;
    if (tok == PDF_TOK_OPEN_DICT) {
        // A malformed dictionary keeps the entries read before the fault, and the scan goes on
        // from where the parser stopped: one bad object must not lose the whole file.
        Gf_Error* e = pdf_ParseDict(dict, s, tokens.data(), static_cast<int>(tokens.size()), true);
        if (e && s->state == Gf_Stream::Failed) return streamError(s, "pdf_RepairScanObject");
        if (!dict.isType(GF_DICT)) dict = Gf_ObjectR::newDict();
        r.maxRef = highestReference(dict, f.tableLimit());
        r.isCatalog = nameIs(dict.getItem("Type"), "Catalog");
        if (nameIs(dict.getItem("Type"), "XRef")) r.xrefDict = dict;
        r.isObjStm = nameIs(dict.getItem("Type"), "ObjStm");
        r.isEncrypt = nameIs(dict.getItem("Filter"), "Standard");
        r.isInfo = dict.getItem("Producer") && dict.getItem("Creator") && dict.getItem("Title");
    }
    int64_t afterBody = s->tell();
    tok = lex(&len);
    // A value directly followed by a number: the number may start the next object's header
    // (this object lost its endobj, or its value is junk), and is left to the scan.
    if (tok == PDF_TOK_INT) {
        if (afterBody >= 0 && s->seek(afterBody, 0) < 0) return streamError(s, "pdf_RepairScanObject");
        return nullptr;
    }
    for (;;) {
        // The keyword may run straight into the data (a damaged line end): read as tokens, the
        // data could open a string that swallows the objects after it.
        if (pdf_AtStreamData(s, tok, tokens.data(), len)) {
            int64_t ofs = s->tell();
            if (ofs < 0 || ofs > INT_MAX) return streamError(s, "pdf_RepairScanObject");
            r.stmofs = static_cast<int>(ofs);
            Gf_ObjectR length = dict.isType(GF_DICT) ? dict.getItem("Length") : Gf_ObjectR();
            int64_t l = -1;
            if (Gf_Error* e = lengthForScan(length, ofs, &l)) return e;
            if (l >= 0) {
                // Spaces or tabs may stand between the keyword and its line end: the data starts
                // after the line end when the Length counted from there meets endstream.
                for (int64_t start : {ofs, pdf_PaddedStreamStart(s, ofs)}) {
                    if (start < 0 || start > INT_MAX || start + l > f.fileLength) continue;
                    if (s->seek(start + l, 0) < 0) return streamError(s, "pdf_RepairScanObject");
                    if (lex(&len) == PDF_TOK_ENDSTREAM) {
                        r.stmofs = static_cast<int>(start);
                        // An indirect Length is corrected like a wrong one: the data's bytes are
                        // measured, whatever the object it names holds later.
                        if (!length.isType(GF_NUMERIC)) r.stmlen = static_cast<int>(std::min<int64_t>(l, INT_MAX));
                        lex(&len);
                        return nullptr;
                    }
                }
            }
            // The data ends where the places after it, weighed with the Length, say; the scan
            // goes on after its endstream, or from where the object ends. With nothing to end
            // it, the data runs to the end of the file and the scan resumes at the start of the
            // data, so that objects after it that only the lexer can tell are still found.
            Pdf_StreamEnd end;
            if (Gf_Error* e = f.measureStream(ofs, l, headersOnly != nullptr, &end)) return e;
            r.stmlen = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(end.dataEnd - ofs, INT_MAX)));
            r.unsure = end.unsure;
            if (end.endstream >= 0) {
                if (s->seek(end.endstream + 9, 0) < 0) return streamError(s, "pdf_RepairScanObject");
                lex(&len);
                return nullptr;
            }
            if (s->seek(end.bound >= 0 ? end.bound : ofs, 0) < 0) return streamError(s, "pdf_RepairScanObject");
            return nullptr;
        }
        if (tok == PDF_TOK_ERROR || tok == PDF_TOK_EOF || tok == PDF_TOK_ENDOBJ) return nullptr;
        int64_t pos = s->tell();
        tok = lex(&len);
        if (tok == PDF_TOK_INT) {
            // The integer may start the next object's header.
            if (pos >= 0 && s->seek(pos, 0) < 0) return streamError(s, "pdf_RepairScanObject");
            return nullptr;
        }
    }
}

// A file identifier as the standard has it: an array of two strings. Anything else is damage.
bool soundId(const Gf_ObjectR& id) {
    return id.isType(GF_ARRAY) && id.arraySize() == 2 && id.getAt(0).isType(GF_STRING) &&
           id.getAt(1).isType(GF_STRING);
}

bool sameString(const Gf_ObjectR& a, const Gf_ObjectR& b) {
    return a.toStrLen() == b.toStrLen() && std::memcmp(a.toStrBuf(), b.toStrBuf(), static_cast<size_t>(a.toStrLen())) == 0;
}

// Two sound identifiers with the same bytes.
bool sameId(const Gf_ObjectR& a, const Gf_ObjectR& b) {
    return sameString(a.getAt(0), b.getAt(0)) && sameString(a.getAt(1), b.getAt(1));
}

// Trailers and cross-reference stream dictionaries met by the scan: the last one in file order
// is the file's trailer, except that the file identifier, Root, Info and Encrypt found earlier
// are kept when it has none (a linearized file's first-page trailer may be the only one that
// carries them): without the identifier an encrypted file cannot be opened, and without Root a
// catalog held in an object stream cannot be found. An identifier that is not two strings is
// damaged, and the last sound one found before stands in for it.
void Pdf_Repairer::takeTrailer(const Gf_ObjectR& t) {
    Gf_ObjectR before = f.trailer;
    f.trailer = t;
    Gf_ObjectR id = t.getItem("ID");
    if (soundId(id)) {
        auto same = [&id](const Gf_ObjectR& other) { return sameId(other, id); };
        if (std::none_of(ids.begin(), ids.end(), same)) ids.push_back(id);
    }
    if (!before.isType(GF_DICT)) return;
    for (const char* key : {"ID", "Root", "Info", "Encrypt"}) {
        Gf_ObjectR v = before.getItem(key);
        if (!v) continue;
        if (std::strcmp(key, "ID") == 0 ? !soundId(id) && soundId(v) : !t.getItem(key)) f.trailer.putItem(key, v);
    }
}

// The type-2 rows of a cross-reference stream whose data still decodes; a stream that does not
// adds nothing. The rows are read straight from the decoded bytes: hostile files hold hundreds
// of streams of a million rows each.
void Pdf_Repairer::rowsOfXrefStream(const Found& x, HeldSet& out) {
    Gf_ObjectR dict;
    Pdf_XrefStreamLayout layout;
    if (f.loadObject(x.num, x.gen, dict) || pdf_XrefStreamLayout(dict, &layout, "Pdf_File::repairXrefInner")) return;
    Gf_BufferRef data;
    if (f.loadStream(data.out(), x.num, x.gen)) return;
    const unsigned char* p = data->base;
    const unsigned char* const end = data->wp;
    const int rowLen = layout.w[0] + layout.w[1] + layout.w[2];
    if (rowLen <= 0) return;
    const int limit = f.tableLimit();
    auto field = [](const unsigned char* at, int width) {
        uint64_t v = 0;
        for (int b = 0; b < width; ++b) v = (v << 8) | at[b];
        return v;
    };
    int lastStm = -1, lastAt = -1;
    for (const auto& section : layout.sections) {
        for (int64_t i = section.first; i < int64_t(section.first) + section.second; ++i, p += rowLen) {
            if (end - p < rowLen) return;
            if (i >= limit) {
                // The rest of the section lies past the table as well.
                const int64_t skip = (int64_t(section.first) + section.second - i) * rowLen;
                if (skip > end - p) return;
                p += skip;
                break;
            }
            // Without a type field every row is an object in use.
            if (layout.w[0] == 0 || field(p, layout.w[0]) != 2 || i <= 0) continue;
            const uint64_t stmField = field(p + layout.w[0], layout.w[1]);
            if (stmField > static_cast<uint64_t>(INT_MAX)) continue;
            const int stm = static_cast<int>(stmField);
            if (stm != lastStm) {
                lastStm = stm;
                lastAt = headerOf(stm);
            }
            if (lastAt >= 0) out.add({static_cast<int>(i), stm, lastAt});
        }
    }
}

// The numbers an object stream lists, when its data decodes.
void Pdf_Repairer::listOfObjectStream(const Found& o, HeldSet& out) {
    Pdf_File::ObjStmCache list;
    if (f.readObjectStream(o.num, o.gen, list)) return;
    const int limit = f.tableLimit();
    for (const auto& entry : list.offsets)
        if (entry.first > 0 && entry.first < limit) out.add({entry.first, o.num, o.ofs});
}

void Pdf_Repairer::HeldSet::add(const Held& h) {
    if (h.num == h.stmNum) return;
    size_t n = static_cast<size_t>(h.num);
    if (n >= at.size()) {
        at.resize(std::max(n + 1, at.size() * 2), -1);
        stm.resize(at.size(), -1);
    }
    if (at[n] < 0) count++;
    if (at[n] > h.at) return;
    at[n] = h.at;
    stm[n] = h.stmNum;
}

void Pdf_Repairer::collectHeld(int maxnum, bool readLists, std::vector<Held>& out) {
    HeldSet set;
    for (int n = 1; n <= maxnum; ++n) {
        int w = winner[static_cast<size_t>(n)];
        if (w < 0) continue;
        const Found& fo = (*found)[static_cast<size_t>(w)];
        if (fo.isXRef) rowsOfXrefStream(fo, set);
        else if (fo.isObjStm && readLists) listOfObjectStream(fo, set);
    }
    out.reserve(out.size() + set.count);
    for (size_t n = 0; n < set.at.size(); ++n)
        if (set.at[n] >= 0) out.push_back({static_cast<int>(n), set.stm[n], set.at[n]});
}

Gf_Error* Pdf_File::repairXref(Gf_Stream* s, bool damaged) {
    attachStream(s);
    pdf_InitLexTables();
    Gf_Error* e = repairXrefInner();
    // Objects that lived only where the damage is (object streams among them) are lost to the
    // scan: the caller must learn that this file is not what its table described.
    if (!e && damaged) gf_Warn("cross-reference damaged; table rebuilt by scanning");
    return e;
}

Gf_Error* Pdf_File::repairXrefInner() {
    if (!stream) return gf_SetError("Pdf_File::repairXrefInner", __FILE__, __LINE__, "ioerror: no input stream");
    if (Gf_Error* e = claimFileStream("Pdf_File::repairXrefInner")) return e;
    // The objects the repair loads are where its own scan found them: none is looked for again.
    const bool finds = findsLostObjects;
    findsLostObjects = false;
    Pdf_Repairer r(*this);
    Gf_Error* e = r.run();
    findsLostObjects = finds;
    // The places of the whole file served the scan; a reader that needs them later reads them
    // again rather than keeping them for the file's life.
    fileEvents_.reset();
    return e;
}

Gf_Error* Pdf_File::scanHeaders() {
    if (scannedHeaders_) return nullptr;
    if (!stream) return gf_SetError("Pdf_File::scanHeaders", __FILE__, __LINE__, "ioerror: no input stream");
    if (Gf_Error* e = claimFileStream("Pdf_File::scanHeaders")) return e;
    std::vector<Found> found;
    std::vector<Pdf_Repairer::Held> held;
    Pdf_Repairer r(*this);
    r.headersOnly = &found;
    r.heldOnly = &held;
    pdf_InitLexTables();
    // The object streams are read through the table: an object of theirs whose row misses too
    // is not looked for again while the scan is made.
    scanning_ = true;
    Gf_Error* e = r.run();
    scanning_ = false;
    fileEvents_.reset();
    if (e) return e;
    std::unique_ptr<std::unordered_map<int, ScannedHeader>> headers(new std::unordered_map<int, ScannedHeader>());
    // The last definition of a number wins, as in the repair; one that an object stream holds
    // counts from where the stream stands in the file.
    for (const Found& fo : found) (*headers)[fo.num] = ScannedHeader{fo.gen, fo.ofs, -1};
    for (const Pdf_Repairer::Held& h : held) {
        if (h.num == h.stmNum) continue;
        auto it = headers->find(h.num);
        if (it == headers->end() || it->second.ofs <= h.at) (*headers)[h.num] = ScannedHeader{0, h.at, h.stmNum};
    }
    scannedHeaders_ = std::move(headers);
    tableMoved();
    gf_LogXref("scanned headers %d, objects in object streams %d\n", static_cast<int>(found.size()),
               static_cast<int>(held.size()));
    return nullptr;
}

Gf_Error* Pdf_Repairer::run() {
    const char* fn = "Pdf_File::repairXrefInner";
    if (s->seek(0, 0) < 0) return streamError(s, fn);

    const int limit = f.tableLimit();
    std::vector<Found> found;
    found.reserve(1024);
    // The two most recent integers and where they started; count says how many are valid.
    int64_t ints[2] = {0, 0};
    int64_t intOfs[2] = {0, 0};
    int count = 0;
    int maxnum = 0;
    // The highest number a reference names: numbers up to it stay in the table even when no
    // object was found for them, so that a reference to a lost object reads as null and a new
    // object never takes its number.
    int maxRef = 0;
    int rootNum = 0, rootGen = 0, infoNum = 0, infoGen = 0, encNum = 0, encGen = 0;

    for (;;) {
        int len = 0;
        int tok = lex(&len);
        if (tok == PDF_TOK_INT) {
            // The lexer leaves the byte after a number unread: the number began len bytes
            // back. Asking for the position only here keeps it off the path of other tokens.
            int64_t pos = s->tell();
            ints[0] = ints[1];
            intOfs[0] = intOfs[1];
            ints[1] = numtext::leadingInt(tokens.data());
            intOfs[1] = pos < 0 ? -1 : pos - len;
            if (count < 2) count++;
        } else if (tok == PDF_TOK_OBJ) {
            int64_t num = count == 2 ? ints[0] : 0;
            int64_t gen = count == 2 ? ints[1] : -1;
            int64_t hdr = intOfs[0];
            count = 0;
            ScanResult res;
            if (Gf_Error* e = scanObject(res)) return e;
            maxRef = std::max(maxRef, res.maxRef);
            // Headers outside the table's range are skipped: a hostile number must not size
            // the table.
            if (num <= 0 || num >= limit || gen < 0 || gen > 65535 || hdr < 0 || hdr > INT_MAX) continue;
            int n = static_cast<int>(num), g = static_cast<int>(gen);
            if (res.isCatalog) rootNum = n, rootGen = g;
            if (res.isInfo) infoNum = n, infoGen = g;
            if (res.isEncrypt) encNum = n, encGen = g;
            if (res.xrefDict && !headersOnly) takeTrailer(trailerEntries(res.xrefDict));
            found.push_back(
                {n, g, static_cast<int>(hdr), res.stmofs, res.stmlen, res.unsure, static_cast<bool>(res.xrefDict),
                 res.isObjStm});
            maxnum = std::max(maxnum, n);
        } else if (tok == PDF_TOK_TRAILER) {
            int64_t here = s->tell();
            if (lex(&len) == PDF_TOK_OPEN_DICT) {
                // Read with the same recovery as the objects' dictionaries: one junk byte must
                // not cost the Root that may be the only way to the catalog.
                Gf_ObjectR d;
                Gf_Error* e = pdf_ParseDict(d, s, tokens.data(), static_cast<int>(tokens.size()), true);
                if (e && s->state == Gf_Stream::Failed) return streamError(s, fn);
                if (d.isType(GF_DICT) && !headersOnly) takeTrailer(d);
            } else if (here >= 0 && s->seek(here, 0) < 0) {
                return streamError(s, fn);
            }
        } else if (tok == PDF_TOK_STREAM || pdf_IsGluedStreamKeyword(tok, tokens.data(), len)) {
            // Stream data met outside an object whose header was read (that header is
            // damaged): read as tokens, its bytes could open a string that swallows the
            // objects after it. It is passed over up to its endstream, or as far as the next
            // object when none comes before it.
            Pdf_StreamEnd end;
            int64_t here = s->tell();
            if (here < 0) return streamError(s, fn);
            if (Gf_Error* e = f.measureStream(here, -1, headersOnly != nullptr, &end)) return e;
            int64_t resume = end.endstream >= 0 ? end.endstream + 9 : end.bound >= 0 ? end.bound : here;
            if (s->seek(resume, 0) < 0) return streamError(s, fn);
        } else if (tok == PDF_TOK_R) {
            if (count == 2 && ints[0] > maxRef && ints[0] < limit) maxRef = static_cast<int>(ints[0]);
        } else if (tok == PDF_TOK_ERROR) {
            s->readByte();
        } else if (tok == PDF_TOK_EOF) {
            break;
        }
        // A header is two integers right before "obj": any other token between them (a damaged
        // digit reads as a keyword) means the integers belong to no header.
        if (tok != PDF_TOK_INT) count = 0;
        if (s->state == Gf_Stream::Failed) return streamError(s, fn);
    }
    if (headersOnly) {
        if (heldOnly) {
            winner.assign(static_cast<size_t>(maxnum) + 1, -1);
            this->found = &found;
            for (size_t i = 0; i < found.size(); ++i) winner[static_cast<size_t>(found[i].num)] = static_cast<int>(i);
            // The file's own handler decrypts what is read through its table.
            collectHeld(maxnum, encNum == 0 || f.crypt, *heldOnly);
            this->found = nullptr;
        }
        *headersOnly = std::move(found);
        return nullptr;
    }

    // A catalog that only an object stream holds is known by the Root of a trailer (or of a
    // cross-reference stream's dictionary) found on the way; it is checked once the table is.
    Gf_ObjectR trailerRoot = f.trailer.isType(GF_DICT) ? f.trailer.getItem("Root") : Gf_ObjectR();
    if (rootNum == 0 && !trailerRoot.isType(GF_INDIRECT))
        return gf_SetError(fn, __FILE__, __LINE__, "Syntax Error: could not find catalog");

    if (!f.trailer.isType(GF_DICT)) f.trailer = Gf_ObjectR::newDict();
    if (rootNum > 0) f.trailer.putItem("Root", Gf_ObjectR::newIndirect(rootNum, rootGen));
    if (infoNum > 0) f.trailer.putItem("Info", Gf_ObjectR::newIndirect(infoNum, infoGen));
    if (encNum > 0) f.trailer.putItem("Encrypt", Gf_ObjectR::newIndirect(encNum, encGen));

    f.resizeXrefEmpty(0);
    Pdf_XrefEntry blank;
    blank.type = 'f';
    f.resizeXref(maxnum + 1, blank);
    f.table_[0].gen = 65535;
    f.table_[0].ofs = 0;

    // The last definition of a number wins: its offset, its stream and its measured length
    // go together, so the winner is chosen before any length is corrected.
    winner.assign(static_cast<size_t>(maxnum) + 1, -1);
    this->found = &found;
    for (size_t i = 0; i < found.size(); ++i) winner[static_cast<size_t>(found[i].num)] = static_cast<int>(i);
    for (int n = 1; n <= maxnum; ++n) {
        int w = winner[static_cast<size_t>(n)];
        if (w < 0) continue;
        const Found& fo = found[static_cast<size_t>(w)];
        Pdf_XrefEntry& e = f.table_[static_cast<size_t>(n)];
        e.type = 'n';
        e.ofs = fo.ofs;
        e.gen = static_cast<uint16_t>(fo.gen);
        e.mark = 0;
        e.stmofs = fo.stmofs;
        e.plain = fo.isXRef;
    }
    if (encNum == 0) {
        for (int n = 1; n <= maxnum; ++n) {
            int w = winner[static_cast<size_t>(n)];
            if (w < 0 || found[static_cast<size_t>(w)].stmlen < 0) continue;
            const Found& fo = found[static_cast<size_t>(w)];
            gf_LogXref("correct stream length %d %d = %d\n", fo.num, fo.gen, fo.stmlen);
            Gf_ObjectR obj;
            if (Gf_Error* e = f.loadObject(fo.num, fo.gen, obj)) return e;
            if (!obj.isType(GF_DICT)) continue;
            if (Gf_Error* e = obj.putItem("Length", Gf_ObjectR::newInt(fo.stmlen))) return e;
            if (Gf_Error* e = f.updateObject(fo.num, fo.gen, obj)) return e;
            // Measured as a reader measures it: reading the data does not measure it again.
            f.table_[static_cast<size_t>(fo.num)].lengthChecked = true;
            if (fo.unsure) {
                std::string why = "object " + std::to_string(fo.num) + " " + std::to_string(fo.gen) +
                                  ": no endstream, and its Length ends before the object does; where the data ends "
                                  "cannot be told: it is taken up to the object's end";
                gf_Warn("%s (%d bytes)", why.c_str(), fo.stmlen);
                f.unsureStreams_[fo.num] = why;
            }
        }
    }

    // Objects held in object streams: the rows of the cross-reference streams name them, and
    // so do the object streams themselves (read here only when nothing needs decrypting), for
    // when the cross-reference stream is what the damage hit. A definition counts from where
    // its object stream stands in the file: the last definition of a number wins, as above.
    std::vector<Held> held;
    collectHeld(maxnum, encNum == 0, held);
    int top = maxnum;
    for (const Held& h : held) top = std::max(top, h.num);
    if (top > maxnum) f.resizeXref(top + 1, blank);
    std::vector<int> heldAt(static_cast<size_t>(top) + 1, -1);
    for (const Held& h : held) {
        size_t n = static_cast<size_t>(h.num);
        Pdf_XrefEntry& e = f.table_[n];
        int directAt = headerOf(h.num);
        bool newer = e.type == 'f' || (e.type == 'o' ? heldAt[n] <= h.at : directAt < h.at);
        if (!newer || h.num == h.stmNum) continue;
        e = Pdf_XrefEntry();
        e.type = 'o';
        e.ofs = h.stmNum;
        heldAt[n] = h.at;
    }
    if (!held.empty()) gf_LogXref("objects in object streams %d\n", static_cast<int>(held.size()));
    maxnum = top;
    if (maxRef > maxnum) {
        f.resizeXref(maxRef + 1, blank);
        maxnum = maxRef;
    }

    if (rootNum == 0) {
        int n = trailerRoot.toObjNum();
        char t = f.inRange(n) && n > 0 ? f.table_[static_cast<size_t>(n)].type : 0;
        if (t != 'n' && t != 'o' && t != 'a')
            return gf_SetError(fn, __FILE__, __LINE__, "Syntax Error: could not find catalog");
        f.trailer.putItem("Root", Gf_ObjectR::newIndirect(n, t == 'o' ? 0 : f.table_[static_cast<size_t>(n)].gen));
    }
    f.trailer.putItem("Size", Gf_ObjectR::newInt(maxnum + 1));

    // The free chain, from the top down: each free entry names the next higher one.
    int nextHigher = 0;
    for (int n = maxnum; n >= 0; --n) {
        Pdf_XrefEntry& e = f.table_[static_cast<size_t>(n)];
        if (e.type != 'f') continue;
        e.ofs = nextHigher;
        if (e.gen != 65535) e.gen++;
        nextHigher = n;
    }
    f.freeIndexValid_ = false;
    f.tableMoved();
    f.rebuiltByScan = true;
    f.scannedIds.assign(ids.rbegin(), ids.rend());
    return nullptr;
}
