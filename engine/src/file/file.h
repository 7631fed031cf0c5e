// One open (or newly created) PDF file: its trailer, its input stream, the cross-reference
// entry table that is also the object cache, its security handlers and its resource cache.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/buffer.h"
#include "base/error.h"
#include "base/stream.h"
#include "file/remote.h"
#include "file/stream_end.h"
#include "filters/filter.h"
#include "objects/object.h"

class Pdf_Crypt;
class Pdf_ResourceManager;
class Pdf_InlineImageCache;
class Pdf_RemapTable;

struct Pdf_XrefEntry {
    // "n": byte offset of the object; "o": number of the object stream holding it;
    // "f" and "d": number of the next free object (0 ends the chain).
    int ofs = 0;
    uint16_t gen = 0;
    // 0 blank, 'n' in use at ofs, 'o' in an object stream, 'f' free, 'd' free entry changed by
    // an edit, 'a' object set by an edit.
    char type = 0;
    char mark = 0;
    // Replacement stream data set by an edit; the table holds one count of it. Copies of an
    // entry share the pointer without a count.
    Gf_Buffer* stmbuf = nullptr;
    int stmofs = 0;  // offset of the stream data of an "n" object, 0 when it has none
    Gf_ObjectR obj;
    // The stream data of this entry is plain even when the file is encrypted: it was given by
    // an edit, or it is a cross-reference stream. Kept apart from the type, which edits of
    // the dictionary alone also change.
    bool plain = false;
    // The Length of the cached stream dictionary was checked against the file's data (and
    // replaced by the data's measure where it did not lead to endstream).
    bool lengthChecked = false;
};

// The rows of a cross-reference stream: the widths of their three fields, and the sections
// (first number, count) that its Index names, or 0 and Size without one.
struct Pdf_XrefStreamLayout {
    int w[3] = {0, 0, 0};
    std::vector<std::pair<int, int>> sections;
    // The next row's fields (a width of 0 gives 0; no type field gives type 1): 1, or 0 when the
    // data ends before the row does, -1 when it cannot be read.
    int readRow(Gf_Stream* s, uint64_t field[3]) const;
};
// Reads Size, W and Index of a cross-reference stream's dictionary; failures name fn.
Gf_Error* pdf_XrefStreamLayout(const Gf_ObjectR& dict, Pdf_XrefStreamLayout* out, const char* fn);

class Pdf_File {
public:
    // Buffer sizes of the lexer calls: the cross-reference loading, and everything else.
    static constexpr int kXrefTokenSize = 65536;
    static constexpr int kTokenSize = 0x20000;
    // Object numbers stay below this (the format's own limit, 8 388 607, and Size one above).
    static constexpr int kMaxObjects = 8388607 + 2;

    Pdf_File();
    ~Pdf_File();
    Pdf_File(const Pdf_File&) = delete;
    Pdf_File& operator=(const Pdf_File&) = delete;

    // ---- table and cache ----------------------------------------------------------------
    void resetXref();
    Gf_ObjectR getTrailer() const { return trailer; }
    void setTrailer(const Gf_ObjectR& t) { trailer = t; }

    int xrefCount() const { return static_cast<int>(table_.size()); }
    const Pdf_XrefEntry& entry(int n) const { return table_[static_cast<size_t>(n)]; }
    // Write access to an entry for the saver and the tests. Changing an entry's type through
    // it is allowed: the free-number index is rebuilt on its next use.
    Pdf_XrefEntry& editEntry(int n) {
        freeIndexValid_ = false;
        tableMoved();
        return table_[static_cast<size_t>(n)];
    }
    // Object numbers read from a file are checked through here: a negative one is out of range
    // just as one beyond the table.
    bool inRange(int n) const { return static_cast<unsigned>(n) < table_.size(); }

    Gf_Error* loadObject(int num, int gen, Gf_ObjectR& out);
    Gf_Error* loadIndirect(Gf_ObjectR ref, Gf_ObjectR& out);
    Gf_Error* resolveInPlace(Gf_ObjectR& handle);
    Gf_ObjectR resolve(Gf_ObjectR handle);
    Gf_Error* cacheObject(int num, int gen);

    Gf_Error* allocobj(int* num, int* gen);
    Gf_Error* updateObject(int num, int gen, Gf_ObjectR obj);
    Gf_Error* updateObject(Gf_ObjectR ref, Gf_ObjectR obj);
    Gf_Error* updateStream(int num, int gen, Gf_Buffer* buf);
    Gf_Error* updateStreamData(int num, int gen, const void* data, int length);
    Gf_Error* deleteObject(int num, int gen);
    int prevFree(int n);
    int nextFree(int n);

    Gf_Error* setupDecryption();
    // The remote source has written into the file under the reader: what the reader holds of
    // it may be stale.
    void dropReadAhead();

    // ---- cross-reference loading and repair ---------------------------------------------
    // The file keeps the stream (one reference taken from the caller) from here on.
    Gf_Error* loadXref(Gf_Stream* stream);
    // The open path's repair, after the table could not be read: on success it warns (through
    // gf_Warn) that the table was rebuilt. damaged false is a repair asked for without a fault.
    Gf_Error* repairXref(Gf_Stream* stream, bool damaged = true);
    // Whether a failed load ended because the input itself could not be read (a path that
    // opens but gives no bytes), as opposed to data that does not make sense: only then is a
    // repair pointless. Messages say nothing about it: a damaged cross-reference stream's
    // filter reports "ioerror" too.
    bool inputFailed() const { return stream && stream->state == Gf_Stream::Failed; }
    Gf_Error* repairXrefInner();
    // Where the data of a stream that starts at from ends, for a stream whose Length (length, -1
    // for none) cannot be trusted: weighed from the places that can end it, the Length and
    // where the table puts the next object (see stream_end.h). Reads the shared stream.
    Gf_Error* findStreamEnd(int64_t from, Pdf_StreamEnd* end, int64_t length = -1);
    // Where the table puts the first object (or cross-reference section) after offset pos: a row
    // counts when the header of its number stands at its offset. The end of the file, with
    // *known false, when none does.
    int64_t nextObjectAfter(int64_t pos, bool* known);
    // The streams whose end could not be told (see Pdf_StreamEnd::unsure), by number: their data
    // was taken up to the object's end, and a save names them.
    const std::map<int, std::string>& streamsOfUnsureEnd() const { return unsureStreams_; }
    // Those of them the last save wrote, in number order.
    const std::vector<int>& savedWithUnsureEnd() const { return savedUnsure_; }
    Gf_Error* loadObjectStream(int num, int gen, int stmNum, int stmGen);
    void resizeXref(int n, const Pdf_XrefEntry& blank);
    void resizeXrefEmpty(int n) { resizeXref(n, Pdf_XrefEntry()); }
    // The largest table the file's length allows (see tableLimit in xref.cpp).
    int tableLimit() const;

    // ---- stream access ------------------------------------------------------------------
    Gf_Error* openInputStream(Gf_InputStream** out, int num, int gen);
    Gf_Error* openRawInputStream(Gf_InputStream** out, int num, int gen, bool decrypt);
    Gf_Error* loadStream(Gf_Buffer** out, int num, int gen);
    Gf_Error* loadRawStream(Gf_Buffer** out, int num, int gen, bool decrypt);
    // Pulls the stream's data (decoded, or with raw its stored bytes decrypted) through its chain
    // block by block and hands each block to sink as it comes, so that nothing holds the whole
    // data. A sink that returns false stops the copy with an "ioerror" record; a decode failure
    // after some blocks were handed on is returned as it is.
    Gf_Error* copyStream(int num, int gen, bool raw, const std::function<bool(const unsigned char*, size_t)>& sink);
    bool isStream(int num, int gen);
    Gf_Error* buildFilter(Gf_Filter** out, Gf_ObjectR dict, int num, int gen);
    // With decrypt false: the decode chain for data that was read raw and already decrypted
    // (an image keeps its stream's bytes and decodes them later).
    Gf_Error* buildFilter(Gf_Filter** out, Gf_ObjectR dict, int num, int gen, bool decrypt);
    Gf_Error* buildRawFilter(Gf_Filter** out, Gf_ObjectR dict, int num, int gen, bool decrypt);
    Gf_Error* addCompressedStream(Gf_ObjectR dict, const char* data, int len, int* num, int* gen);

    // ---- saving, garbage collection and transplant (file_save.cpp, file_clean.cpp) ------
    // A complete new file with a classic table; sideFile 1 also writes PATH.sig with the
    // table's in-use rows. The target is replaced only when everything was written.
    Gf_Error* save(const char* path, int sideFile);
    Gf_Error* saveW(const wchar_t* path, int sideFile);
    Gf_Error* saveXrefCommon(const void* path, int sideFile, bool wide);
    Gf_Error* writeObject(Gf_OutputStream* out, int num, int gen);
    // The objects the last save met and could not load, written as null (each with a warning),
    // in number order; empty after a save that wrote everything.
    const std::vector<int>& savedAsNull() const { return savedAsNull_; }
    // The same objects with their generation and why each was written as null ("not in the
    // file", or the error that loading it gave), in number order.
    struct NullWritten {
        int num = 0;
        int gen = 0;
        std::string why;
    };
    const std::vector<NullWritten>& nullsWritten() const { return nullsWritten_; }
    // The why of an object that the file does not hold at all.
    static constexpr const char* kNotInFile = "not in the file";
    Gf_Error* writeStream(Gf_OutputStream* out, int num, int gen);
    // Marks what the trailer reaches and deletes every other object.
    Gf_Error* garbageCollect();
    Gf_Error* sweepRef(Gf_ObjectR ref);
    Gf_Error* sweep(Gf_ObjectR obj);
    Gf_Error* loadObjStmObjects();
    // Copies everything roots reaches in source into this file under new numbers; copiedRoots
    // is roots with its references rewritten to the copies. map, when given, receives the old
    // and new numbers of every object copied. A reference to an object the source does not have
    // becomes null in the copy: nulled, when given, receives the objects a save of the source
    // names (see missingReached_) once each, in number order, with the source's numbers. A
    // reference to a free row of an intact table, to a generation its object does not have, or to
    // a number that a sound table and the scan both lack is null to every reader and is not
    // named. An object the source's table has but that does not load fails the copy; failed,
    // when given, receives its number.
    Gf_Error* transplant(Pdf_File* source, Gf_ObjectR roots, Gf_ObjectR* copiedRoots,
                         Pdf_RemapTable* map = nullptr, std::vector<NullWritten>* nulled = nullptr,
                         int* failed = nullptr);

private:
    struct SavePlan;
    // names false: what it reaches is kept, but nothing it reaches is named as missing.
    Gf_Error* sweepFrom(std::vector<Gf_ObjectR>& work, bool names = true);
    Gf_Error* planStream(int num, int gen, const Gf_ObjectR& dict, SavePlan* plan);
    Gf_Error* writeStreamData(Gf_OutputStream* out, int num, int gen, SavePlan* plan);
    bool encryptsOnSave(const Gf_ObjectR& obj) const;
    int saveEncryptNum_ = 0;  // the entry holding the encryption dictionary of the last save
    std::vector<int> savedAsNull_;
    std::vector<NullWritten> nullsWritten_;
    // The objects that the last collection reached through the trailer keys a save writes and
    // that the file may have lost: number -> generation of the first reference, and why
    // (kNotInFile, or the error of an object the scan finds where no row leads that does not
    // load). A blank row of a sound table whose number the scan does not find, and a number past
    // that table, are null as a free row is: not among them. After a repair scan every number it
    // found no object for is, and so is a damaged type letter that the scan does not resolve.
    // The save names them with those it writes as null; so does a transplant, for the source's.
    struct Missing {
        int gen = 0;
        std::string why;
    };
    std::map<int, Missing> missingReached_;
    // Whether a stream's indirect Length leads to an object that a save keeps; one that does
    // not is replaced by the measured Length wherever the stream is written.
    bool lengthKept(const Gf_ObjectR& ref);

public:
    // ---- end of saving ------------------------------------------------------------------

    // ---- members ------------------------------------------------------------------------
    Gf_ObjectR trailer;
    Gf_Stream* stream = nullptr;  // owned: one reference
    double version = 1.7;
    int startxref = 0;
    Pdf_Crypt* crypt = nullptr;          // security handler for reading, null for a plain file
    Pdf_Crypt* cryptForSave = nullptr;   // the handler saving encrypts with
    Pdf_ResourceManager* resources = nullptr;  // owned
    Pdf_InlineImageCache* inlineImageCache = nullptr;  // lent while a page's contents run
    // The Resources of the content whose Tf is taking a font, for Type 3 fonts without their own.
    Gf_ObjectR contentResources;
    Pdf_RemoteSource remote;
    int64_t fileLength = 0;  // length of the input stream's data, learnt when it is attached
    // The table was rebuilt by scanning the file, not read from its cross-reference data.
    bool rebuiltByScan = false;
    // The sound file identifiers (arrays of two strings) of the trailers the scan found, the
    // last one first. One damaged byte in the last trailer's /ID must not lock the file: the
    // password is tried with the others' too.
    std::vector<Gf_ObjectR> scannedIds;
    // An object whose row in a table that was read does not lead to it (its offset lies outside
    // the file or holds another object, or its type letter is damaged) is looked for where a
    // scan of the whole file finds its header, as the repair would find it. The document loader
    // turns this off while it tests the table itself: it rebuilds the whole table instead when
    // the catalog or the Pages root is not where the table says.
    bool findsLostObjects = true;
    // How many objects were found that way.
    int foundByScan() const { return foundByScan_; }
    // The generation of the last definition of num that the scan for lost objects finds (made on
    // first need), -1 when it finds none or is not made (a table rebuilt by scanning, say): how
    // a number whose row is blank or damaged resolves.
    int scannedGeneration(int num);

private:
    friend struct Pdf_XrefLoader;
    friend struct Pdf_Repairer;

    // The decoded data of the most recent object stream and its object offsets, so that
    // loading every object of a stream reads and inflates it once.
    struct ObjStmCache {
        int num = -1;
        Gf_BufferRef data;
        int first = 0;
        std::unordered_map<int, int> offsets;  // object number -> offset after First (last wins)
    };

    void attachStream(Gf_Stream* s);
    Gf_Error* buildRawFilterLimited(Gf_Filter** out, Gf_ObjectR dict, int num, int gen, bool decrypt,
                                    int64_t maxLength, int64_t dataAt);
    Gf_Error* buildFilterLimited(Gf_Filter** out, Gf_ObjectR dict, int num, int gen, int64_t maxLength,
                                 int64_t dataAt, bool decrypt = true);
    // The decode chain of a stream whose data starts at stmofs in the file, whatever the entry
    // of its number holds (cross-reference streams).
    Gf_Error* buildFilterAt(Gf_Filter** out, Gf_ObjectR dict, int num, int gen, int stmofs);
    // Bytes of stream data the entry's source holds, -1 when it has none.
    int64_t dataAvailable(int num) const;
    // Where the entry's stream data starts in the file, -1 when it is held in memory or absent.
    int64_t fileDataAt(int num) const;
    // The Length of stream num's data, dict being its dictionary. A Length that does not lead to
    // endstream (after white space), or that is missing, not a number or negative, is measured
    // instead, as the repair scan measures one: the data ends before its endstream, as far as
    // the object's endobj or the next object's header. Without an endstream there, a Length that
    // ends inside the object is kept. The measure, with a warning, replaces Length in the loaded
    // dictionary, so that it is taken once and saved as found.
    Gf_Error* streamLength(Gf_ObjectR dict, int num, int gen, int64_t* out);
    // The same for data that starts at dataAt in the file (-1: held in memory, nothing to check).
    Gf_Error* streamLengthAt(Gf_ObjectR dict, int num, int gen, int64_t dataAt, int64_t* out);
    Gf_Error* openFiltered(Gf_InputStream** out, int num, int gen, bool raw, bool decrypt, const char* fn);
    Gf_Error* parseObjectAt(int num, int gen, Pdf_XrefEntry& e);
    // Parses the object whose header starts at ofs. *pnum and *pgen receive the numbers of the
    // header found there (-1 without one). *rowFault is set, with no error, when no object starts
    // at ofs: it lies outside the file, or its bytes are no object header (a row that leads into
    // the middle of another object). That is the row's fault and not the object's.
    Gf_Error* parseAt(int ofs, Gf_ObjectR& obj, int* pnum, int* pgen, int64_t* stmofs, bool* rowFault);
    // The parsed object num gen, found at ofs, taken into its entry.
    Gf_Error* keepParsed(int num, int gen, int ofs, Gf_ObjectR obj, int64_t stmofs);
    struct ScannedHeader {
        int gen;
        int ofs;       // of the header; for an object an object stream holds, of the stream's
        int stm = -1;  // the object stream that holds it, -1 for an object of its own
    };
    // Where the scan found the last definition of num gen.
    bool scannedPlace(int num, int gen, ScannedHeader* out);
    // Loads num gen from where the scan found it, unless that is offset tried (where the row led,
    // read already); its entry then leads there. *found says whether it was loaded; an error
    // comes only from an object found there that does not load.
    Gf_Error* loadFromScan(int num, int gen, int tried, bool* found);
    Gf_Error* scanHeaders();
    Gf_Error* readObjectStream(int stmNum, int stmGen, ObjStmCache& into);
    void forgetObjectStream(int num);
    void rebuildFreeIndex();
    void noteFree(int n, bool isFree);
    // Before the shared file stream is positioned: fails when a stream opened from the file
    // earlier is still held and not read to its end.
    Gf_Error* claimFileStream(const char* who);
    void trackFileStream(Gf_Stream* s);
    char* tokenBuffer();

    // Whether a header after an endobj inside stream data at offset at is an object of this
    // file as its table has it (see Pdf_StreamEndQuery::fileObject).
    bool tableObjectAt(int num, int64_t at) const;
    // The places of the whole file that can end a stream, gathered once (scans, and searches
    // whose next object lies far off).
    Gf_Error* wholeFileEvents(const Pdf_StreamEvents** out);
    Gf_Error* measureStream(int64_t from, int64_t length, bool useTable, Pdf_StreamEnd* end);
    void tableMoved() { rowStarts_.clear(); rowStartsValid_ = false; }

    std::vector<Pdf_XrefEntry> table_;
    // Row offsets in file order with their numbers (-1: a cross-reference section), made on
    // first need for nextObjectAfter, and whether each was found to hold its header (0 not
    // checked, 1 yes, 2 no).
    std::vector<std::pair<int64_t, int>> rowStarts_;
    std::vector<char> rowChecked_;
    bool rowStartsValid_ = false;
    std::vector<int64_t> sectionOffsets_;  // where the cross-reference sections read start
    std::unique_ptr<Pdf_StreamScanner> fileEvents_;
    // Bytes read so far by searches of their own; past a bound, the whole file is read once.
    int64_t localScanned_ = 0;
    std::map<int, std::string> unsureStreams_;
    std::vector<int> savedUnsure_;
    std::set<int> freeIndex_;
    bool freeIndexValid_ = false;
    ObjStmCache objStm_;
    std::vector<int> objStmLoading_;
    int loadDepth_ = 0;
    Gf_Stream* fileReader_ = nullptr;  // the last stream opened over the file stream, kept
    std::unique_ptr<char[]> tokens_;
    // Object number -> its last definition in the file; made on first need.
    std::unique_ptr<std::unordered_map<int, ScannedHeader>> scannedHeaders_;
    bool scanFailed_ = false;
    // While the scan reads the object streams it found: what they load is not looked for again.
    bool scanning_ = false;
    // While a transplant marks what its roots reach in this file: reading an object out of an
    // object stream does not mark the stream.
    bool copying_ = false;
    int foundByScan_ = 0;
};

// One filter by name, with its parameters; the file serves to read "JBIG2Globals". imagePixels
// is the stream's Width x Height when it is an image (else 0): the JBIG2 decoder's work is
// bounded by it.
Gf_Error* buildOneFilter(Gf_Filter** out, Gf_ObjectR name, Gf_ObjectR params, Pdf_File* file,
                         long long imagePixels = 0);
// Filters for an array of names behind an optional head.
Gf_Error* pdf_BuildFilterChain(Gf_Filter** out, Gf_Filter* head, Gf_ObjectR names, Gf_ObjectR params,
                               Pdf_File* file, long long imagePixels = 0);
// The decode chain of an inline image dictionary (no length limit, no decryption, no file).
Gf_Error* pdf_BuildInlineImageFilter(Gf_Filter** out, Gf_ObjectR dict);
