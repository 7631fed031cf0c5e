#include "file/file.h"

#include <climits>
#include <cstring>

#include "file/crypt.h"
#include "filters/filters.h"
#include "objects/lexer.h"
#include "objects/parser.h"
#include "objects/serialize.h"
#include "resources/resource.h"

namespace {

Gf_Error* rangeError(const char* function, int line, const char* format, int num) {
    return gf_SetError(function, __FILE__, line, format, num);
}

bool isFreeType(char t) { return t == 'f' || t == 'd'; }

}  // namespace

Pdf_File::Pdf_File() : trailer(Gf_ObjectR::newDict()), resources(new Pdf_ResourceManager()) {}

Pdf_File::~Pdf_File() {
    if (inlineImageCache) gf_Warn("Empty the inlineimgcache before freeing pdfFile!");
    gf_LogXref("closexref %p\n", static_cast<void*>(this));
    for (auto& e : table_) {
        if (e.stmbuf) gf_DropBuffer(e.stmbuf);
        e.stmbuf = nullptr;
        e.obj = Gf_ObjectR();
    }
    table_.clear();
    objStm_ = ObjStmCache();
    resources->clear();
    delete resources;
    resources = nullptr;
    if (fileReader_) fileReader_->release();
    fileReader_ = nullptr;
    if (stream) stream->release();
    stream = nullptr;
    delete crypt;
    crypt = nullptr;
    delete cryptForSave;
    cryptForSave = nullptr;
    trailer = Gf_ObjectR();
    scannedIds.clear();
}

char* Pdf_File::tokenBuffer() {
    if (!tokens_) tokens_.reset(new char[kTokenSize]);
    return tokens_.get();
}

void Pdf_File::resetXref() {
    for (auto& e : table_)
        if (e.stmbuf) gf_DropBuffer(e.stmbuf);
    table_.clear();
    objStm_ = ObjStmCache();
    Pdf_XrefEntry head;
    head.type = 'f';
    head.gen = 65535;
    head.ofs = 0;
    table_.push_back(head);
    freeIndexValid_ = false;
}

void Pdf_File::resizeXref(int n, const Pdf_XrefEntry& blank) {
    if (n < 0) n = 0;
    size_t want = static_cast<size_t>(n);
    for (size_t i = want; i < table_.size(); ++i) {
        if (table_[i].stmbuf) gf_DropBuffer(table_[i].stmbuf);
        table_[i].stmbuf = nullptr;
    }
    if (want < table_.size()) {
        table_.erase(table_.begin() + static_cast<std::ptrdiff_t>(want), table_.end());
    } else {
        table_.reserve(want);
        while (table_.size() < want) {
            table_.push_back(blank);
            // The blank's buffer pointer is shared without a count: only the first copy may
            // keep it, or the table would drop it more than once.
            if (table_.size() > 1 && blank.stmbuf && table_.back().stmbuf == blank.stmbuf)
                table_.back().stmbuf = nullptr;
        }
    }
    if (objStm_.num >= n) objStm_ = ObjStmCache();
    freeIndexValid_ = false;
    tableMoved();
}

// ---------------------------------------------------------------------------------------------
// Free-number index

void Pdf_File::rebuildFreeIndex() {
    freeIndex_.clear();
    for (size_t i = 0; i < table_.size(); ++i)
        if (isFreeType(table_[i].type)) freeIndex_.insert(freeIndex_.end(), static_cast<int>(i));
    freeIndexValid_ = true;
}

void Pdf_File::noteFree(int n, bool isFree) {
    if (!freeIndexValid_) return;
    if (isFree) freeIndex_.insert(n);
    else freeIndex_.erase(n);
}

int Pdf_File::prevFree(int n) {
    if (!freeIndexValid_) rebuildFreeIndex();
    auto it = freeIndex_.lower_bound(n);
    if (it == freeIndex_.begin()) return 0;
    return *--it;
}

int Pdf_File::nextFree(int n) {
    if (!freeIndexValid_) rebuildFreeIndex();
    auto it = freeIndex_.upper_bound(n);
    return it == freeIndex_.end() ? 0 : *it;
}

// ---------------------------------------------------------------------------------------------
// Loading and resolving

Gf_Error* Pdf_File::loadObject(int num, int gen, Gf_ObjectR& out) {
    out = Gf_ObjectR();
    if (!inRange(num))
        return rangeError("Pdf_File::loadObject", __LINE__, "RangeCheck: object number out of range: %d", num);
    if (!table_[static_cast<size_t>(num)].obj) {
        if (Gf_Error* e = cacheObject(num, gen)) return e;
    }
    out = table_[static_cast<size_t>(num)].obj;
    return nullptr;
}

Gf_Error* Pdf_File::loadIndirect(Gf_ObjectR ref, Gf_ObjectR& out) {
    return loadObject(gf_ToObjNum(ref), gf_ToGenNum(ref), out);
}

Gf_Error* Pdf_File::resolveInPlace(Gf_ObjectR& handle) {
    if (!handle.isType(GF_INDIRECT)) return nullptr;
    Gf_ObjectR target;
    if (Gf_Error* e = loadIndirect(handle, target)) return e;
    handle = target;
    return nullptr;
}

Gf_ObjectR Pdf_File::resolve(Gf_ObjectR handle) {
    if (!handle.isType(GF_INDIRECT)) return handle;
    Gf_ObjectR target;
    if (loadIndirect(handle, target)) return Gf_ObjectR();
    return target;
}

Gf_Error* Pdf_File::cacheObject(int num, int gen) {
    if (remote.isActive()) {
        remote.GetObject(num, gen);
        dropReadAhead();
    }
    if (!inRange(num))
        return rangeError("Pdf_File::cacheObject", __LINE__, "RangeCheck: object number out of range: %d", num);
    Pdf_XrefEntry& e = table_[static_cast<size_t>(num)];
    if (e.obj) return nullptr;
    switch (e.type) {
    case 'f':
    case 'd':
        e.obj = Gf_ObjectR::newNull();
        return nullptr;
    case 'n':
    case 'o': {
        // Object streams whose Length lies in other object streams nest loads; a hostile file
        // can chain them without end.
        if (loadDepth_ >= 32)
            return gf_SetError("Pdf_File::cacheObject", __FILE__, __LINE__,
                               "RangeCheck: objects nested too deeply (%d %d R)", num, gen);
        struct Depth {
            int& d;
            ~Depth() { d--; }
        } depth{++loadDepth_};
        return e.type == 'n' ? parseObjectAt(num, gen, e) : loadObjectStream(num, gen, e.ofs, 0);
    }
    default: {
        // A type letter that no table writes is a damaged row, and a number that no section of
        // the table gives a row (a blank entry) is one the table lost: either is looked for where
        // a scan of the file finds it. An object given by an edit has none elsewhere.
        bool found = false;
        if (e.type != 'a') {
            const char type = e.type;
            if (Gf_Error* err = loadFromScan(num, gen, -1, &found)) return err;
            if (found) gf_LogXref("object %d %d: row type %d read as in use\n", num, gen, type);
        }
        if (!found) return gf_SetError("Pdf_File::cacheObject", __FILE__, __LINE__, "Error: No object found");
        return nullptr;
    }
    }
}

Gf_Error* Pdf_File::parseAt(int ofs, Gf_ObjectR& obj, int* pnum, int* pgen, int64_t* stmofs, bool* rowFault) {
    *rowFault = false;
    *pnum = -1;
    *pgen = -1;
    // A seek outside the data would leave the shared stream failed for every later object.
    if (ofs < 0 || ofs >= fileLength) {
        *rowFault = true;
        return nullptr;
    }
    if (Gf_Error* err = claimFileStream("Pdf_File::cacheObject")) return err;
    if (stream->seek(ofs, 0) < 0) {
        Gf_Error* err = stream->takeError();
        return err ? err : gf_SetError("Pdf_File::cacheObject", __FILE__, __LINE__, "ioerror: fseek");
    }
    Gf_Error* err = pdf_ParseIndirectObject(obj, stream, tokenBuffer(), kTokenSize, pnum, pgen, stmofs, true);
    if (err && *pnum < 0 && stream->state != Gf_Stream::Failed) {
        obj = Gf_ObjectR();
        *rowFault = true;
        return nullptr;
    }
    return err;
}

bool Pdf_File::scannedPlace(int num, int gen, ScannedHeader* out) {
    if (!findsLostObjects || rebuiltByScan || scanFailed_ || scanning_ || !stream) return false;
    // A stream of the file still being read holds it for now, not for good.
    if (!scannedHeaders_ && claimFileStream("Pdf_File::scanHeaders")) return false;
    if (!scannedHeaders_ && scanHeaders()) {
        // A scan that cannot read the file is not tried again; the row's own fault is reported.
        scanFailed_ = true;
        return false;
    }
    auto it = scannedHeaders_->find(num);
    if (it == scannedHeaders_->end() || it->second.gen != gen) return false;
    *out = it->second;
    return true;
}

Gf_Error* Pdf_File::loadFromScan(int num, int gen, int tried, bool* found) {
    *found = false;
    ScannedHeader where;
    if (!scannedPlace(num, gen, &where)) return nullptr;
    if (where.stm >= 0) {
        if (!inRange(where.stm) || where.stm == num) return nullptr;
        if (Gf_Error* err = loadObjectStream(num, gen, where.stm, 0)) return err;
        Pdf_XrefEntry& slot = table_[static_cast<size_t>(num)];
        slot.type = 'o';
        slot.ofs = where.stm;
        slot.gen = 0;
        slot.stmofs = 0;
        tableMoved();
        gf_LogXref("object %d %d found by scanning in object stream %d\n", num, gen, where.stm);
    } else {
        if (where.ofs == tried) return nullptr;
        Gf_ObjectR obj;
        int pnum = -1, pgen = -1;
        int64_t stmofs = 0;
        bool rowFault = false;
        Gf_Error* err = parseAt(where.ofs, obj, &pnum, &pgen, &stmofs, &rowFault);
        if (rowFault || pnum != num || pgen != gen) return nullptr;
        // Its own header, its own damage: that is why it does not load.
        if (err) return err;
        if ((err = keepParsed(num, gen, where.ofs, obj, stmofs))) return err;
        table_[static_cast<size_t>(num)].type = 'n';
        gf_LogXref("object %d %d found by scanning at %d\n", num, gen, where.ofs);
    }
    freeIndexValid_ = false;
    *found = true;
    if (foundByScan_++ == 0) gf_Warn("cross-reference damaged; objects its rows do not lead to are found by scanning");
    return nullptr;
}

Gf_Error* Pdf_File::keepParsed(int num, int gen, int ofs, Gf_ObjectR obj, int64_t stmofs) {
    if (stmofs > INT_MAX)
        return gf_SetError("Pdf_File::cacheObject", __FILE__, __LINE__, "RangeCheck: stream offset out of range");
    if (crypt) crypt->cryptObject(obj, num, gen);
    Pdf_XrefEntry& slot = table_[static_cast<size_t>(num)];
    slot.obj = obj;
    if (slot.ofs != ofs) tableMoved();
    slot.ofs = ofs;
    slot.stmofs = static_cast<int>(stmofs);
    // The header and the reference agree on the generation; a row that says otherwise is
    // damaged, and a save must write the object under the generation its references use.
    if (slot.gen != gen && gen >= 0 && gen <= 65535) {
        gf_LogXref("object %d %d: row generation %d taken from its header\n", num, gen, slot.gen);
        slot.gen = static_cast<uint16_t>(gen);
    }
    return nullptr;
}

Gf_Error* Pdf_File::parseObjectAt(int num, int gen, Pdf_XrefEntry& e) {
    if (!stream) return gf_SetError("Pdf_File::cacheObject", __FILE__, __LINE__, "Error: No object found");
    const int rowOfs = e.ofs;
    Gf_ObjectR obj;
    int pnum = -1, pgen = -1;
    int64_t stmofs = 0;
    bool rowFault = false;
    Gf_Error* err = parseAt(rowOfs, obj, &pnum, &pgen, &stmofs, &rowFault);
    const bool ours = !rowFault && pnum == num && pgen == gen;
    // The object's own damage, or a file that cannot be read.
    if (err && (ours || pnum < 0)) return err;
    if (ours) return keepParsed(num, gen, rowOfs, obj, stmofs);

    // The row does not lead to the object: the table is damaged there, not the object. Another
    // object at this offset, whole or damaged, must not be served under this number, nor its
    // damage reported as this object's.
    bool found = false;
    if (Gf_Error* scanErr = loadFromScan(num, gen, rowOfs, &found)) return scanErr;
    if (found) return nullptr;
    if (rowOfs < 0 || rowOfs >= fileLength)
        return gf_SetError("Pdf_File::cacheObject", __FILE__, __LINE__,
                           "Syntax Error: object offset out of range (%d %d R)", num, gen);
    if (rowFault)
        return gf_SetError("Pdf_File::cacheObject", __FILE__, __LINE__,
                           "Syntax Error: no object header at the offset the table gives (%d %d R)", num, gen);
    return gf_SetError("Pdf_File::cacheObject", __FILE__, __LINE__, "Syntax Error: found wrong object");
}

// ---------------------------------------------------------------------------------------------
// Editing

Gf_Error* Pdf_File::allocobj(int* num, int* gen) {
    if (table_.empty()) resetXref();
    if (table_.size() >= static_cast<size_t>(kMaxObjects))
        return gf_SetError("Pdf_File::allocobj", __FILE__, __LINE__, "RangeCheck: too many objects");
    gf_LogXref("allocobj");
    Pdf_XrefEntry fresh;
    fresh.type = 'a';
    table_.push_back(fresh);
    int n = static_cast<int>(table_.size()) - 1;
    *num = n;
    *gen = 0;
    gf_LogXref(" %d %d\n", n, 0);
    int below = prevFree(n);
    Pdf_XrefEntry& p = table_[static_cast<size_t>(below)];
    if (isFreeType(p.type)) {
        p.type = 'd';
        p.ofs = nextFree(n);
    }
    return nullptr;
}

Gf_Error* Pdf_File::updateObject(int num, int gen, Gf_ObjectR obj) {
    if (!inRange(num))
        return rangeError("Pdf_File::updateObject", __LINE__, "RangeCheck: Object number out of range: %d", num);
    gf_LogXref("updateObject %d %d (%p)\n", num, gen, static_cast<void*>(obj.get()));
    Pdf_XrefEntry& e = table_[static_cast<size_t>(num)];
    Gf_ObjectR old = e.obj;  // released after the update: obj may live only inside it
    e.obj = obj;
    e.lengthChecked = false;
    if (isFreeType(e.type)) {
        if (!freeIndexValid_) rebuildFreeIndex();
        noteFree(num, false);
        int below = prevFree(num);
        if (below != num && isFreeType(table_[static_cast<size_t>(below)].type)) {
            table_[static_cast<size_t>(below)].type = 'd';
            table_[static_cast<size_t>(below)].ofs = nextFree(num);
        }
    }
    e.type = 'a';
    if (objStm_.num == num) forgetObjectStream(num);
    resources->removeResource(Gf_ObjectR::newIndirect(num, gen));
    return nullptr;
}

Gf_Error* Pdf_File::updateObject(Gf_ObjectR ref, Gf_ObjectR obj) {
    return updateObject(gf_ToObjNum(ref), gf_ToGenNum(ref), obj);
}

Gf_Error* Pdf_File::updateStream(int num, int gen, Gf_Buffer* buf) {
    if (!inRange(num))
        return rangeError("Pdf_File::updateStream", __LINE__, "RangeCheck: object number out of range: %d", num);
    gf_LogXref("updatestm %d %d (%p)\n", num, gen, static_cast<void*>(buf));
    Pdf_XrefEntry& e = table_[static_cast<size_t>(num)];
    Gf_Buffer* old = e.stmbuf;
    e.stmbuf = gf_KeepBuffer(buf);
    if (old) gf_DropBuffer(old);
    // Data given by an edit is plain: it is never decrypted, whatever the entry's type.
    e.plain = buf != nullptr;
    e.lengthChecked = false;
    if (objStm_.num == num) forgetObjectStream(num);
    return nullptr;
}

Gf_Error* Pdf_File::updateStreamData(int num, int gen, const void* data, int length) {
    if (length < 0) length = 0;
    Gf_Buffer* buf = nullptr;
    if (gf_NewBuffer(&buf, length)) return gf_outOfMemory;
    Gf_BufferRef hold(buf);
    Gf_Error* err = nullptr;
    {
        Gf_BufferOutputStream out(buf);
        if (length > 0 && out.write(data, length) != length) err = out.takeError();
        Gf_Error* closeErr = out.close();
        if (!err) err = closeErr;
    }
    if (err) return err;
    return updateStream(num, gen, buf);
}

Gf_Error* Pdf_File::deleteObject(int num, int gen) {
    if (!inRange(num))
        return rangeError("Pdf_File::deleteObject", __LINE__, "RangeCheck: object number out of range: %d", num);
    gf_LogXref("deleteobj %d %d\n", num, gen);
    if (!freeIndexValid_) rebuildFreeIndex();
    Pdf_XrefEntry& e = table_[static_cast<size_t>(num)];
    e.type = 'd';
    e.ofs = nextFree(num);
    // 65535 marks a number that is never used again; it must not wrap to 0.
    if (e.gen < 65535) e.gen++;
    if (e.stmbuf) gf_DropBuffer(e.stmbuf);
    e.stmbuf = nullptr;
    e.plain = false;
    e.lengthChecked = false;
    e.obj = Gf_ObjectR();
    noteFree(num, true);
    if (objStm_.num == num) forgetObjectStream(num);
    int below = prevFree(num);
    if (below != num && isFreeType(table_[static_cast<size_t>(below)].type)) {
        table_[static_cast<size_t>(below)].type = 'd';
        table_[static_cast<size_t>(below)].ofs = num;
    }
    return nullptr;
}

void Pdf_File::forgetObjectStream(int num) {
    if (objStm_.num == num) objStm_ = ObjStmCache();
}

// ---------------------------------------------------------------------------------------------
// Decryption set-up

Gf_Error* Pdf_File::setupDecryption() {
    Gf_ObjectR enc = trailer.isType(GF_DICT) ? trailer.getItem("Encrypt") : Gf_ObjectR();
    if (!enc || enc.isNullObject()) return nullptr;
    Gf_ObjectR id = trailer.getItem("ID");
    Gf_ObjectR encDict = resolve(enc);
    if (id && !id.isNullObject()) {
        if (Gf_Error* e = resolveInPlace(id)) return e;
    } else {
        // Without an ID the file is still encrypted: its key is derived with an empty first
        // identifier. Opening it as plain text would hand out ciphertext.
        id = Gf_ObjectR::newArray(2);
        id.pushItem(Gf_ObjectR::newString("", 0));
        id.pushItem(Gf_ObjectR::newString("", 0));
    }
    delete crypt;
    crypt = nullptr;
    delete cryptForSave;
    cryptForSave = nullptr;

    // A handler that cannot be set up stops the load here, before any password is tried.
    auto resolver = [this](const Gf_ObjectR& h) { return resolve(h); };
    std::unique_ptr<Pdf_Crypt> reader(new Pdf_Crypt(GF_CRYPT_DECRYPT));
    reader->setResolver(resolver);
    if (Gf_Error* e = reader->createDecryptor(encDict, id)) return e;
    reader->setOtherIds(scannedIds);
    std::unique_ptr<Pdf_Crypt> writer(new Pdf_Crypt(GF_CRYPT_ENCRYPT));
    writer->setResolver(resolver);
    if (Gf_Error* e = writer->createDecryptor(encDict, id)) return e;
    crypt = reader.release();
    cryptForSave = writer.release();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The shared file stream

void Pdf_File::dropReadAhead() {
    if (auto* f = dynamic_cast<Gf_FileInputStream*>(stream)) f->dropReadAhead();
}

Gf_Error* Pdf_File::claimFileStream(const char* who) {
    if (!fileReader_) return nullptr;
    Gf_Stream* r = fileReader_;
    bool held = r->refs > 1;
    bool finished = r->state != Gf_Stream::Ready || (r->buffer->eof && r->buffer->rp >= r->buffer->wp);
    if (held && !finished)
        return gf_SetError(who, __FILE__, __LINE__,
                           "Error: a stream of this file is still being read; finish it first");
    fileReader_ = nullptr;
    r->release();
    return nullptr;
}

void Pdf_File::trackFileStream(Gf_Stream* s) {
    if (fileReader_) fileReader_->release();
    s->keep();
    fileReader_ = s;
}
