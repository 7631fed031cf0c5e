// Turning stream objects of an open file into bytes: filter chains from Filter and
// DecodeParms behind a length limit and the object's decryption, and new compressed streams.
#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <string>

#include "base/quote.h"
#include "file/crypt.h"
#include "file/file.h"
#include "filters/filters.h"
#include "objects/lexer.h"
#include "objects/parser.h"
#include "objects/serialize.h"

#define STREAM_ERROR(fn, ...) gf_SetError(fn, __FILE__, __LINE__, __VA_ARGS__)

namespace {

Gf_ObjectR dictGet(const Gf_ObjectR& d, const char* key) { return d.isType(GF_DICT) ? d.getItem(key) : Gf_ObjectR(); }
Gf_ObjectR dictGetAlt(const Gf_ObjectR& d, const char* key, const char* alt) {
    return d.isType(GF_DICT) ? d.getItemAlt(key, alt) : Gf_ObjectR();
}

// Width x Height of an image's dictionary (or an inline image's W and H), 0 when either is not
// a positive number.
long long imagePixelsOf(const Gf_ObjectR& w, const Gf_ObjectR& h) {
    if (!w.isType(GF_NUMERIC) || !h.isType(GF_NUMERIC)) return 0;
    const double width = w.toReal(), height = h.toReal();
    if (!(width >= 1 && height >= 1 && width < 1e9 && height < 1e9)) return 0;
    return static_cast<long long>(width) * static_cast<long long>(height);
}

// Joins two filters; the Pipeline keeps its own references and ours are dropped either way.
Gf_Error* join(Gf_Filter** out, Gf_Filter* head, Gf_Filter* tail) {
    *out = nullptr;
    Gf_Error* e = gf_NewPipeline(out, head, tail);
    gf_DropFilter(head);
    gf_DropFilter(tail);
    return e;
}

// A buffer input stream over an entry's replacement data that holds the data for its whole
// life, with its own read position, so that the entry can be edited meanwhile.
class HeldBufferInputStream : public Gf_BufferInputStream {
public:
    explicit HeldBufferInputStream(Gf_Buffer* held)
        : Gf_BufferInputStream(held->base, static_cast<int>(held->wp - held->base)), held_(gf_KeepBuffer(held)) {}
    ~HeldBufferInputStream() override { gf_DropBuffer(held_); }

private:
    Gf_Buffer* held_;
};

enum FilterKind { kAHx, kA85, kFax, kDCT, kRL, kFlate, kLZW, kJBIG2, kJPX };

struct FilterName {
    const char* name;
    const char* abbreviation;
    FilterKind kind;
};

const FilterName kFilters[] = {
    {"ASCIIHexDecode", "AHx", kAHx}, {"ASCII85Decode", "A85", kA85},   {"CCITTFaxDecode", "CCF", kFax},
    {"DCTDecode", "DCT", kDCT},      {"RunLengthDecode", "RL", kRL},   {"FlateDecode", "Fl", kFlate},
    {"LZWDecode", "LZW", kLZW},      {"JBIG2Decode", nullptr, kJBIG2}, {"JPXDecode", nullptr, kJPX},
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Filter chains

Gf_Error* buildOneFilter(Gf_Filter** out, Gf_ObjectR name, Gf_ObjectR params, Pdf_File* file,
                         long long imagePixels) {
    *out = nullptr;
    const char* text = name.isType(GF_NAME) ? name.toName() : "";
    const FilterName* found = nullptr;
    for (const auto& f : kFilters) {
        if (std::strcmp(text, f.name) == 0 || (f.abbreviation && std::strcmp(text, f.abbreviation) == 0)) {
            found = &f;
            break;
        }
    }
    Gf_ObjectR p = params.isType(GF_DICT) ? params : Gf_ObjectR();
    Gf_Error* e = nullptr;
    Gf_Filter* f = nullptr;
    if (!found) return gf_SetError("buildOneFilter", __FILE__, __LINE__, "Syntax Error: unknown filter: %s",
                                   gf_Quoted(text).c_str());
    switch (found->kind) {
    case kAHx: e = gf_NewAHXDec(&f, p); break;
    case kA85: e = gf_NewA85Dec(&f, p); break;
    case kFax: e = gf_NewFaxDec(&f, p, Gf_ObjectR()); break;
    case kRL: e = gf_NewRLDec(&f, p); break;
    case kFlate: e = gf_NewFlateDec(&f, p); break;
    case kLZW: e = gf_NewLZWDec(&f, p); break;
    case kDCT: e = gf_NewDCTDec(&f, p); break;
    case kJBIG2: e = gf_NewJBIG2Dec(&f, p, file, imagePixels); break;
    case kJPX: e = gf_NewJPXDec(&f, p); break;
    default:
        // No decoder of this name is built into the engine (yet).
        found = nullptr;
        break;
    }
    if (!found) return gf_SetError("buildOneFilter", __FILE__, __LINE__, "Syntax Error: unknown filter: %s",
                                   gf_Quoted(text).c_str());
    if (e) return e;
    if ((found->kind == kFlate || found->kind == kLZW) && p && p.getItem("Predictor")) {
        Gf_Filter* pred = nullptr;
        if (Gf_Error* pe = gf_NewPredictDec(&pred, p)) {
            gf_DropFilter(f);
            return pe;
        }
        return join(out, f, pred);
    }
    *out = f;
    return nullptr;
}

Gf_Error* pdf_BuildFilterChain(Gf_Filter** out, Gf_Filter* head, Gf_ObjectR names, Gf_ObjectR params,
                               Pdf_File* file, long long imagePixels) {
    *out = nullptr;
    Gf_Filter* chain = head ? gf_KeepFilter(head) : nullptr;
    int n = names.isType(GF_ARRAY) ? names.arraySize() : 0;
    for (int i = 0; i < n; ++i) {
        Gf_ObjectR name = names.getAt(static_cast<unsigned>(i));
        Gf_ObjectR p = params.isType(GF_ARRAY) ? params.getAt(static_cast<unsigned>(i)) : Gf_ObjectR();
        // A reference inside the arrays names the real entry: read without it, a predictor
        // stream would decode to garbage.
        if (file) {
            name = file->resolve(name);
            p = file->resolve(p);
        }
        Gf_Filter* f = nullptr;
        if (Gf_Error* e = buildOneFilter(&f, name, p, file, imagePixels)) {
            if (chain) gf_DropFilter(chain);
            return e;
        }
        if (chain) {
            Gf_Filter* joined = nullptr;
            if (Gf_Error* e = join(&joined, chain, f)) return e;
            chain = joined;
        } else {
            chain = f;
        }
    }
    *out = chain;
    return nullptr;
}

Gf_Error* pdf_BuildInlineImageFilter(Gf_Filter** out, Gf_ObjectR dict) {
    *out = nullptr;
    Gf_ObjectR filter = dictGetAlt(dict, "Filter", "F");
    Gf_ObjectR params = dictGetAlt(dict, "DecodeParms", "DP");
    const long long pixels = imagePixelsOf(dictGetAlt(dict, "Width", "W"), dictGetAlt(dict, "Height", "H"));
    if (filter.isType(GF_NAME)) return buildOneFilter(out, filter, params, nullptr, pixels);
    if (filter.isType(GF_ARRAY) && filter.arraySize() > 0)
        return pdf_BuildFilterChain(out, nullptr, filter, params.isType(GF_ARRAY) ? params : Gf_ObjectR(), nullptr,
                                    pixels);
    return gf_SetError("pdf_BuildInlineImageFilter", __FILE__, __LINE__,
                       "Syntax Error: inline image has no filter to build");
}

// The raw chain: the length limit, then the object's decryption. maxLength is how many bytes
// the data source holds from the stream's start; a Length beyond it stops at the end of the
// data, a negative one counts as 0. dataAt is where the data starts in the file (-1 when it is
// held in memory): a Length that does not lead to its endstream there is measured.
Gf_Error* Pdf_File::buildRawFilterLimited(Gf_Filter** out, Gf_ObjectR dict, int num, int gen, bool decrypt,
                                          int64_t maxLength, int64_t dataAt) {
    *out = nullptr;
    int64_t limit = 0;
    if (Gf_Error* e = streamLengthAt(dict, num, gen, dataAt, &limit)) return e;
    if (limit < 0) limit = 0;
    if (maxLength >= 0 && limit > maxLength) limit = maxLength;
    Gf_Filter* nf = nullptr;
    if (Gf_Error* e = gf_NewNullFilter(&nf, static_cast<int>(limit))) return e;
    bool plain = inRange(num) && table_[static_cast<size_t>(num)].plain;
    // With EncryptMetadata false the metadata streams are stored in the clear; decrypting
    // them would turn them into noise.
    if (crypt && !crypt->encryptMetadata) {
        Gf_ObjectR type = dictGet(dict, "Type");
        if (type.isType(GF_NAME) && std::strcmp(type.toName(), "Metadata") == 0) plain = true;
    }
    if (crypt && decrypt && !plain) {
        Gf_Filter* cf = nullptr;
        if (Gf_Error* e = crypt->cryptStream(&cf, num, gen)) {
            gf_DropFilter(nf);
            return e;
        }
        return join(out, nf, cf);
    }
    *out = nf;
    return nullptr;
}

namespace {

// A Length entry as a warning names it: its text, cut short when long, escaped.
std::string lengthText(const Gf_ObjectR& length) {
    char text[40];
    int n = gf_SprintObject(text, sizeof text, length, true);
    if (n < 0) return "?";
    std::string out = gf_Quoted(reinterpret_cast<const unsigned char*>(text),
                                static_cast<size_t>(std::min<int>(n, static_cast<int>(sizeof text) - 1)));
    return n >= static_cast<int>(sizeof text) ? out + "..." : out;
}

}  // namespace

int64_t Pdf_File::fileDataAt(int num) const {
    if (!inRange(num)) return -1;
    const Pdf_XrefEntry& e = table_[static_cast<size_t>(num)];
    return !e.stmbuf && e.stmofs > 0 ? e.stmofs : -1;
}

Gf_Error* Pdf_File::streamLength(Gf_ObjectR dict, int num, int gen, int64_t* out) {
    return streamLengthAt(dict, num, gen, fileDataAt(num), out);
}

// ---------------------------------------------------------------------------------------------
// Measuring a stream whose Length cannot be trusted

bool Pdf_File::tableObjectAt(int num, int64_t at) const {
    // A number the table has no row for, or frees, may be an object the table lost: the header
    // is taken for the file's. One whose row leads elsewhere is a copy inside the data.
    if (!inRange(num)) return true;
    const Pdf_XrefEntry& e = table_[static_cast<size_t>(num)];
    switch (e.type) {
    case 'n':
    case 'a':
        return e.ofs == at;
    case 'o':
        return false;
    default:
        return true;
    }
}

int64_t Pdf_File::nextObjectAfter(int64_t pos, bool* known) {
    *known = false;
    if (!rowStartsValid_) {
        rowStarts_.clear();
        for (size_t n = 1; n < table_.size(); ++n) {
            const Pdf_XrefEntry& e = table_[n];
            if ((e.type == 'n' || e.type == 'a') && e.ofs > 0 && e.ofs < fileLength)
                rowStarts_.emplace_back(e.ofs, static_cast<int>(n));
        }
        for (int64_t at : sectionOffsets_)
            if (at > 0 && at < fileLength) rowStarts_.emplace_back(at, -1);
        if (scannedHeaders_) {
            for (const auto& h : *scannedHeaders_)
                if (h.second.stm < 0 && h.second.ofs > 0) rowStarts_.emplace_back(h.second.ofs, h.first);
        }
        std::sort(rowStarts_.begin(), rowStarts_.end());
        rowStarts_.erase(std::unique(rowStarts_.begin(), rowStarts_.end(),
                                     [](const std::pair<int64_t, int>& a, const std::pair<int64_t, int>& b) {
                                         return a.first == b.first;
                                     }),
                         rowStarts_.end());
        rowChecked_.assign(rowStarts_.size(), 0);
        rowStartsValid_ = true;
    }
    auto it = std::upper_bound(rowStarts_.begin(), rowStarts_.end(), std::make_pair(pos, INT_MAX));
    // Rows that lead nowhere are passed over; a file made of them is not searched row by row.
    for (int tried = 0; it != rowStarts_.end() && tried < 64; ++it, ++tried) {
        char& checked = rowChecked_[static_cast<size_t>(it - rowStarts_.begin())];
        if (!checked) {
            char head[40];
            checked = 2;
            if (stream->seek(it->first, 0) >= 0) {
                int n = stream->read(head, sizeof head - 1);
                if (n > 0) {
                    head[n] = 0;
                    if (it->second < 0 && std::strncmp(head, "xref", 4) == 0) {
                        checked = 1;
                    } else {
                        char* end = nullptr;
                        long num = std::strtol(head, &end, 10);
                        long gen = end != head ? std::strtol(end, &end, 10) : -1;
                        while (end && *end && std::strchr(" \t\r\n\f", *end)) ++end;
                        bool header = gen >= 0 && end && std::strncmp(end, "obj", 3) == 0 && head[0] >= '0' && head[0] <= '9';
                        if (header && (it->second < 0 || num == it->second)) checked = 1;
                    }
                }
            }
        }
        if (checked == 1) {
            *known = true;
            return it->first;
        }
    }
    return fileLength;
}

Gf_Error* Pdf_File::wholeFileEvents(const Pdf_StreamEvents** out) {
    *out = nullptr;
    if (!stream) return gf_SetError("Pdf_File::findStreamEnd", __FILE__, __LINE__, "ioerror: no input stream");
    if (!fileEvents_ || fileEvents_->scanned() < fileLength) {
        fileEvents_.reset(new Pdf_StreamScanner(stream, 0, fileLength));
        if (Gf_Error* e = fileEvents_->advance(fileLength)) {
            fileEvents_.reset();
            return e;
        }
    }
    *out = &fileEvents_->events;
    return nullptr;
}

Gf_Error* Pdf_File::measureStream(int64_t from, int64_t length, bool useTable, Pdf_StreamEnd* end) {
    Pdf_StreamEndQuery q;
    q.from = from;
    q.length = length;
    q.limit = fileLength;
    if (useTable) {
        q.limit = nextObjectAfter(from, &q.nextKnown);
        q.fileObject = [this](int num, int64_t at) { return tableObjectAt(num, at); };
    }
    const Pdf_StreamEvents* whole = nullptr;
    const bool localBudget = localScanned_ < 2 * fileLength + (int64_t(16) << 20);
    if (useTable && localBudget && (!fileEvents_ || fileEvents_->scanned() < fileLength)) {
        // The stretch up to the next object is read as far as the choice needs; one far longer
        // than the data is read once for the whole file, so that streams that all lack their
        // endstream do not each read the rest of it.
        Pdf_StreamScanner local(stream, from, fileLength);
        int64_t step = 1 << 16;
        for (;;) {
            int64_t to = std::min(q.limit, local.scanned() + step);
            const int64_t before = local.scanned();
            if (Gf_Error* e = local.advance(to)) return e;
            localScanned_ += local.scanned() - before;
            if (pdf_StreamEndDecided(local.events, q, local.scanned()) || local.atEnd())
                return pdf_ChooseStreamEnd(stream, local.events, q, end);
            if (local.scanned() - from >= (int64_t(8) << 20)) break;
            step = std::min<int64_t>(step * 2, 1 << 22);
        }
    }
    if (Gf_Error* e = wholeFileEvents(&whole)) return e;
    return pdf_ChooseStreamEnd(stream, *whole, q, end);
}

Gf_Error* Pdf_File::findStreamEnd(int64_t from, Pdf_StreamEnd* end, int64_t length) {
    *end = Pdf_StreamEnd();
    if (!stream) return gf_SetError("Pdf_File::findStreamEnd", __FILE__, __LINE__, "ioerror: no input stream");
    return measureStream(from, length, true, end);
}

namespace {
const char* measureText(const Pdf_StreamEnd& end) {
    switch (end.kind) {
    case Pdf_StreamEndKind::Endstream: return "up to its endstream";
    case Pdf_StreamEndKind::KeywordLength: return "as its Length gives: no endstream comes before the object ends";
    case Pdf_StreamEndKind::Keyword: return "up to its damaged endstream keyword";
    case Pdf_StreamEndKind::Endobj: return "up to its endobj";
    case Pdf_StreamEndKind::NextObject: return "up to the next object";
    case Pdf_StreamEndKind::Section: return "up to the cross-reference section";
    default: return "up to the end of the file";
    }
}
}  // namespace

Gf_Error* Pdf_File::streamLengthAt(Gf_ObjectR dict, int num, int gen, int64_t dataAt, int64_t* out) {
    *out = 0;
    Gf_ObjectR length = dictGet(dict, "Length");
    Gf_ObjectR value = length;
    std::string loadFailure;
    Gf_Error* loadErr = nullptr;
    if (length.isType(GF_INDIRECT)) {
        Gf_ObjectR target;
        loadErr = loadIndirect(length, target);
        if (loadErr) loadFailure = loadErr->message;
        value = loadErr ? Gf_ObjectR() : target;
    }
    const bool usable = value.isType(GF_NUMERIC) && gf_ToInt(value) >= 0;
    const int64_t declared = usable ? gf_ToInt(value) : 0;
    // Data held in memory has no endstream to measure against, and a Length to trust anyway.
    if (dataAt <= 0) {
        if (loadErr) return loadErr;
        *out = gf_ToInt(value);
        return nullptr;
    }
    // A stream's own entry remembers that its Length was checked: a Length that is right costs
    // one short read, once.
    Pdf_XrefEntry* entry = nullptr;
    if (inRange(num)) {
        Pdf_XrefEntry& e = table_[static_cast<size_t>(num)];
        if (!e.stmbuf && e.stmofs == dataAt && e.obj.get() == dict.get()) entry = &e;
    }
    if (entry && entry->lengthChecked && usable) {
        *out = declared;
        return nullptr;
    }
    if (Gf_Error* ce = claimFileStream("Pdf_File::streamLength")) return ce;
    bool fits = false;
    if (usable && dataAt + declared <= fileLength) {
        if (Gf_Error* e = pdf_EndstreamFollows(stream, dataAt + declared, &fits)) return e;
    }
    // Spaces or tabs between the keyword and its line end are not data when the Length counted
    // after the line end meets endstream.
    if (!fits && usable && entry) {
        int64_t start = pdf_PaddedStreamStart(stream, dataAt);
        bool padded = false;
        if (start > 0 && start + declared <= fileLength) {
            if (Gf_Error* e = pdf_EndstreamFollows(stream, start + declared, &padded)) return e;
        }
        if (padded && start <= INT_MAX) {
            gf_LogXref("object %d %d: white space after the keyword stream, data at %lld\n", num, gen,
                       static_cast<long long>(start));
            entry->stmofs = static_cast<int>(start);
            entry->lengthChecked = true;
            *out = declared;
            return nullptr;
        }
    }
    Pdf_StreamEnd end;
    if (!fits) {
        if (Gf_Error* e = measureStream(dataAt, usable ? declared : -1, true, &end)) return e;
        // Cut by the end of the file: the reader stops at the end of the data, and a decoder
        // says whether what it holds is whole.
        fits = usable && end.kind == Pdf_StreamEndKind::EndOfFile;
    }
    if (fits) {
        if (entry) entry->lengthChecked = true;
        *out = declared;
        return nullptr;
    }

    int64_t taken = std::min<int64_t>(std::max<int64_t>(0, end.dataEnd - dataAt), INT_MAX);
    std::string how = measureText(end);
    if (end.kind == Pdf_StreamEndKind::Keyword) how += " " + gf_Quoted(end.damagedKeyword.c_str());
    std::string what;
    if (!length) {
        what = "no Length";
    } else if (length.isType(GF_INDIRECT) && !value.isType(GF_NUMERIC)) {
        what = "Length " + lengthText(length) + " cannot be used (" +
               (loadErr ? loadFailure : std::string("it is not a number")) + ")";
    } else {
        what = "Length " + lengthText(length);
        if (length.isType(GF_INDIRECT)) what += " (" + lengthText(value) + ")";
        what += !value.isType(GF_NUMERIC) ? " is not a number" : !usable ? " is negative" : " does not end at endstream";
    }
    std::string unsure;
    if (end.unsure) {
        unsure = "; where the data ends cannot be told: its Length ends " + std::to_string(taken - declared) +
                 " bytes before the object does";
        unsureStreams_[num] = "object " + std::to_string(num) + " " + std::to_string(gen) + ": " + what + unsure;
    }
    gf_Warn("object %d %d: %s; the data is taken %s (%lld bytes)%s", num, gen, what.c_str(), how.c_str(),
            static_cast<long long>(taken), unsure.c_str());
    // The measure replaces Length in the loaded dictionary: it is taken once, and saved as found.
    if (dict.isType(GF_DICT) && !(length.isType(GF_NUMERIC) && taken == declared)) {
        if (Gf_Error* pe = dict.putItem("Length", Gf_ObjectR::newInt(static_cast<int>(taken)))) return pe;
    }
    if (entry) entry->lengthChecked = true;
    *out = taken;
    return nullptr;
}

int64_t Pdf_File::dataAvailable(int num) const {
    if (!inRange(num)) return -1;
    const Pdf_XrefEntry& e = table_[static_cast<size_t>(num)];
    if (e.stmbuf) return e.stmbuf->wp - e.stmbuf->base;
    if (e.stmofs > 0) return fileLength > e.stmofs ? fileLength - e.stmofs : 0;
    return -1;
}

Gf_Error* Pdf_File::buildRawFilter(Gf_Filter** out, Gf_ObjectR dict, int num, int gen, bool decrypt) {
    return buildRawFilterLimited(out, dict, num, gen, decrypt, dataAvailable(num), fileDataAt(num));
}

Gf_Error* Pdf_File::buildFilterLimited(Gf_Filter** out, Gf_ObjectR dict, int num, int gen, int64_t maxLength,
                                       int64_t dataAt, bool decrypt) {
    *out = nullptr;
    Gf_Filter* raw = nullptr;
    if (Gf_Error* e = buildRawFilterLimited(&raw, dict, num, gen, decrypt, maxLength, dataAt)) return e;
    Gf_ObjectR filter = dictGetAlt(dict, "Filter", "F");
    Gf_ObjectR params = dictGetAlt(dict, "DecodeParms", "DP");
    if (!filter || filter.isNullObject()) {
        *out = raw;
        return nullptr;
    }
    Gf_Error* e = resolveInPlace(filter);
    if (!e) e = resolveInPlace(params);
    if (e) {
        gf_DropFilter(raw);
        return e;
    }
    const long long pixels = imagePixelsOf(resolve(dictGet(dict, "Width")), resolve(dictGet(dict, "Height")));
    if (filter.isType(GF_NAME)) {
        Gf_Filter* f = nullptr;
        if (Gf_Error* fe = buildOneFilter(&f, filter, params, this, pixels)) {
            gf_DropFilter(raw);
            return fe;
        }
        return join(out, raw, f);
    }
    if (filter.isType(GF_ARRAY)) {
        e = pdf_BuildFilterChain(out, raw, filter, params.isType(GF_ARRAY) ? params : Gf_ObjectR(), this, pixels);
        gf_DropFilter(raw);
        return e;
    }
    gf_DropFilter(raw);
    return STREAM_ERROR("Pdf_File::buildFilter", "Syntax Error: Filter is neither a name nor an array");
}

Gf_Error* Pdf_File::buildFilter(Gf_Filter** out, Gf_ObjectR dict, int num, int gen) {
    return buildFilterLimited(out, dict, num, gen, dataAvailable(num), fileDataAt(num));
}

Gf_Error* Pdf_File::buildFilter(Gf_Filter** out, Gf_ObjectR dict, int num, int gen, bool decrypt) {
    return buildFilterLimited(out, dict, num, gen, dataAvailable(num), fileDataAt(num), decrypt);
}

Gf_Error* Pdf_File::buildFilterAt(Gf_Filter** out, Gf_ObjectR dict, int num, int gen, int stmofs) {
    return buildFilterLimited(out, dict, num, gen, fileLength > stmofs ? fileLength - stmofs : 0, stmofs);
}

// ---------------------------------------------------------------------------------------------
// Opening streams

Gf_Error* Pdf_File::openFiltered(Gf_InputStream** out, int num, int gen, bool raw, bool decrypt, const char* fn) {
    *out = nullptr;
    if (!inRange(num)) return STREAM_ERROR(fn, "RangeCheck: object id out of range");
    Gf_ObjectR obj;
    if (raw) {
        if (Gf_Error* e = cacheObject(num, gen)) return e;
        obj = table_[static_cast<size_t>(num)].obj;
    } else {
        if (Gf_Error* e = loadObject(num, gen, obj)) return e;
    }
    Gf_Buffer* stmbuf = table_[static_cast<size_t>(num)].stmbuf;
    try {
        if (stmbuf && raw) {
            *out = new HeldBufferInputStream(stmbuf);
            return nullptr;
        }
        if (!stmbuf && table_[static_cast<size_t>(num)].stmofs <= 0)
            return STREAM_ERROR(fn, "Syntax Error: object is not a stream");
        // Everything the chain needs from the file (Length, DecodeParms, JBIG2Globals) is read
        // now, before the shared stream is positioned for the data.
        Gf_Filter* chain = nullptr;
        Gf_Error* e = raw ? buildRawFilter(&chain, obj, num, gen, decrypt) : buildFilter(&chain, obj, num, gen);
        if (e) return e;
        Gf_FilterRef hold(chain);
        // Measuring the Length may have moved the data's start past white space.
        const int stmofs = table_[static_cast<size_t>(num)].stmofs;
        if (stmbuf) {
            Gf_StreamRef<Gf_Stream> source(new HeldBufferInputStream(stmbuf));
            *out = new Gf_FilterInputStream(chain, source.get());
            return nullptr;
        }
        if (Gf_Error* ce = claimFileStream(fn)) return ce;
        if (stream->seek(stmofs, 0) < 0) {
            Gf_Error* se = stream->takeError();
            return se ? se : STREAM_ERROR(fn, "ioerror: fseek");
        }
        auto* fs = new Gf_FilterInputStream(chain, stream);
        trackFileStream(fs);
        *out = fs;
        return nullptr;
    } catch (const std::exception& ex) {
        return STREAM_ERROR(fn, "%s", ex.what());
    }
}

Gf_Error* Pdf_File::openInputStream(Gf_InputStream** out, int num, int gen) {
    return openFiltered(out, num, gen, false, true, "Pdf_File::openInputStream");
}

Gf_Error* Pdf_File::openRawInputStream(Gf_InputStream** out, int num, int gen, bool decrypt) {
    return openFiltered(out, num, gen, true, decrypt, "Pdf_File::openRawInputStream");
}

namespace {
// How many bytes the raw data of an opened stream gives: its Length, cut to what its source
// holds; 0 when unknown.
int64_t rawBytes(Pdf_File& f, int num) {
    const Pdf_XrefEntry& e = f.entry(num);
    if (e.stmbuf) return e.stmbuf->wp - e.stmbuf->base;
    int64_t available = e.stmofs > 0 && f.fileLength > e.stmofs ? f.fileLength - e.stmofs : 0;
    int64_t length = gf_ToInt(f.resolve(dictGet(e.obj, "Length")));
    return std::max<int64_t>(0, std::min(length, available));
}

Gf_Error* readWhole(Gf_InputStream* s, Gf_Buffer** out, Gf_Stream* fileStream, const char* fn, int64_t hint) {
    Gf_StreamRef<Gf_Stream> hold(s);
    if (s->readAll(out, static_cast<int>(std::min<int64_t>(hint, 1 << 26))) < 0) {
        Gf_Error* e = s->takeError();
        // A failing source leaves the filter stream without an error of its own.
        if (!e && fileStream) e = fileStream->takeError();
        return e ? e : gf_SetError(fn, __FILE__, __LINE__, "ioerror: cannot read stream");
    }
    return nullptr;
}
}  // namespace

Gf_Error* Pdf_File::loadStream(Gf_Buffer** out, int num, int gen) {
    *out = nullptr;
    Gf_InputStream* s = nullptr;
    if (Gf_Error* e = openInputStream(&s, num, gen)) return e;
    // The stored length is where the whole buffer starts: growing it from a few bytes would
    // copy the data over and over.
    return readWhole(s, out, stream, "Pdf_File::loadStream", rawBytes(*this, num));
}

Gf_Error* Pdf_File::loadRawStream(Gf_Buffer** out, int num, int gen, bool decrypt) {
    *out = nullptr;
    Gf_InputStream* s = nullptr;
    if (Gf_Error* e = openRawInputStream(&s, num, gen, decrypt)) return e;
    return readWhole(s, out, stream, "Pdf_File::loadRawStream", rawBytes(*this, num));
}

Gf_Error* Pdf_File::copyStream(int num, int gen, bool raw,
                               const std::function<bool(const unsigned char*, size_t)>& sink) {
    const char* fn = "Pdf_File::copyStream";
    Gf_InputStream* opened = nullptr;
    Gf_Error* e = raw ? openRawInputStream(&opened, num, gen, true) : openInputStream(&opened, num, gen);
    if (e) return e;
    Gf_StreamRef<Gf_InputStream> in(opened);
    Gf_Buffer* b = in->buffer;
    int idle = 0;
    for (;;) {
        // The blocks go on straight from the stream's own buffer: no copy of the data is made.
        if (b->rp < b->wp) {
            const unsigned char* at = b->rp;
            size_t n = b->available();
            b->rp = b->wp;
            if (!sink(at, n)) return STREAM_ERROR(fn, "ioerror: cannot write the data of stream %d %d", num, gen);
            continue;
        }
        if (b->eof || in->state != Gf_Stream::Ready) break;
        if (in->makeData() < 0) {
            Gf_Error* err = in->takeError();
            // A failing source leaves the filter stream without an error of its own.
            if (!err && stream) err = stream->takeError();
            return err ? err : STREAM_ERROR(fn, "ioerror: cannot read stream %d %d", num, gen);
        }
        // A filter that neither gives bytes nor ends would hold the copy for ever.
        idle = b->rp < b->wp || b->eof ? 0 : idle + 1;
        if (idle > 1024) return STREAM_ERROR(fn, "ioerror: stream %d %d does not end", num, gen);
    }
    return nullptr;
}

bool Pdf_File::isStream(int num, int gen) {
    if (!inRange(num)) return false;
    if (Gf_Error* e = cacheObject(num, gen)) {
        gf_Warn("%s", e->message);
        return false;
    }
    const Pdf_XrefEntry& e = table_[static_cast<size_t>(num)];
    return e.stmofs > 0 || e.stmbuf != nullptr;
}

// ---------------------------------------------------------------------------------------------
// New compressed streams

Gf_Error* Pdf_File::addCompressedStream(Gf_ObjectR dict, const char* data, int len, int* num, int* gen) {
    const char* fn = "Pdf_File::addCompressedStream";
    if (Gf_Error* e = allocobj(num, gen)) return e;
    if (len < 0) len = 0;
    Gf_Buffer* outBuf = nullptr;
    if (gf_NewBuffer(&outBuf, 1024)) return gf_outOfMemory;
    Gf_BufferRef holdOut(outBuf);
    Gf_Buffer* inBuf = nullptr;
    if (gf_NewBufferWithData(&inBuf, reinterpret_cast<unsigned char*>(const_cast<char*>(data)), len))
        return gf_outOfMemory;
    Gf_BufferRef holdIn(inBuf);
    inBuf->eof = 1;
    Gf_Filter* enc = nullptr;
    if (Gf_Error* e = gf_NewFlateEnc(&enc, Gf_ObjectR())) return e;
    Gf_FilterRef holdEnc(enc);
    // Once the input is at its end the encoder must finish; a step that neither finishes nor
    // asks for room is retried a bounded number of times.
    int idle = 0;
    for (;;) {
        if (Gf_Error* e = gf_GrowBuffer(outBuf)) return e;
        Gf_Error* r = gf_Process(enc, inBuf, outBuf);
        if (r == gf_ioNeedOut) continue;
        if (r == gf_ioDone) break;
        if (r == gf_ioNeedIn || r == nullptr) {
            if (enc->produced || enc->consumed) idle = 0;
            else if (++idle > 16) return STREAM_ERROR(fn, "ioerror: compressor did not finish");
            continue;
        }
        return r;
    }
    outBuf->eof = 1;
    // The stream is kept until the file is saved: what the encoder's last doubling left
    // unused would be kept with it.
    gf_TrimBuffer(outBuf);
    int clen = static_cast<int>(outBuf->wp - outBuf->base);
    if (Gf_Error* e = updateStream(*num, *gen, outBuf)) return e;
    if (!dict.isType(GF_DICT)) return STREAM_ERROR(fn, "Syntax Error: stream dictionary expected");
    if (Gf_Error* e = dict.putItem("Length", Gf_ObjectR::newInt(clen))) return e;
    return updateObject(*num, *gen, dict);
}
