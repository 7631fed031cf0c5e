// Writing an open file as a complete new PDF file with a classic cross-reference table.
//
// The file is written beside its target under a temporary name and moved over the target only
// when every byte arrived, the last flush and close included: a failed save leaves the old
// file as it was and nothing else behind, and saving over the file that is being read is safe
// because the reader keeps the old file open.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <exception>
#include <fcntl.h>
#include <limits>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/wide.h"
#include "file/crypt.h"
#include "file/file.h"

namespace {

const char* const kSave = "Pdf_File::saveXrefCommon";
const char* const kWriteStream = "Pdf_File::writeStream";
const char* const kWriteObject = "Pdf_File::writeObject";

// The largest offset the ten digits of a table row can hold.
const int64_t kMaxRowOffset = 9999999999LL;
// The side file's path, ".sig" included, must fit this many characters.
const size_t kMaxSidePath = 511;

bool inUse(char type) { return type == 'n' || type == 'o' || type == 'a'; }

Gf_Error* writeFailure(Gf_OutputStream* out, const char* fn) {
    Gf_Error* e = out->takeError();
    return e ? e : gf_SetError(fn, __FILE__, __LINE__, "ioerror: write failed");
}

Gf_Error* put(Gf_OutputStream* out, const void* data, size_t length, const char* fn) {
    // Large blocks go in int-sized pieces, the stream's unit.
    const auto* p = static_cast<const unsigned char*>(data);
    while (length > 0) {
        int n = length > (1u << 30) ? (1 << 30) : static_cast<int>(length);
        if (out->write(p, n) != n) return writeFailure(out, fn);
        p += n;
        length -= static_cast<size_t>(n);
    }
    return nullptr;
}

Gf_Error* put(Gf_OutputStream* out, const std::string& text, const char* fn) {
    return put(out, text.data(), text.size(), fn);
}

Gf_Error* putObject(Gf_OutputStream* out, const Gf_ObjectR& obj, const char* fn) {
    if (out->writeObject(obj, true) < 0) return writeFailure(out, fn);
    return nullptr;
}

void appendInt(std::string& s, int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

// "%010d %05d %c \n": one 20-byte row of the table.
void appendRow(std::string& s, int64_t offset, int gen, char letter) {
    char buf[24];
    char* p = buf;
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, offset);
    for (int pad = 10 - static_cast<int>(r.ptr - digits); pad > 0; --pad) *p++ = '0';
    p = std::copy(digits, r.ptr, p);
    *p++ = ' ';
    r = std::to_chars(digits, digits + sizeof digits, gen);
    for (int pad = 5 - static_cast<int>(r.ptr - digits); pad > 0; --pad) *p++ = '0';
    p = std::copy(digits, r.ptr, p);
    *p++ = ' ';
    *p++ = letter;
    *p++ = ' ';
    *p++ = '\n';
    s.append(buf, p);
}

// The header's version, "%1.1f" without the process locale; never below 1.0, and a value
// that no header could mean is not spelled out in hundreds of digits.
std::string versionText(double v) {
    if (!(v >= 1.0)) v = 1.0;
    if (v > 9.9) v = 9.9;
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return std::string(buf, r.ptr);
}

bool isMetadata(const Gf_ObjectR& dict) {
    Gf_ObjectR type = dict.isType(GF_DICT) ? dict.getItem("Type") : Gf_ObjectR();
    return type.isType(GF_NAME) && std::strcmp(type.toName(), "Metadata") == 0;
}

// The stream's bytes run through a crypt filter into a new buffer.
Gf_Error* encryptBytes(Pdf_Crypt* c, int num, int gen, const unsigned char* data, int length, Gf_Buffer** out) {
    *out = nullptr;
    Gf_FilterRef filter;
    if (Gf_Error* e = c->cryptStream(filter.out(), num, gen)) return e;
    Gf_BufferRef buf;
    if (gf_NewBuffer(buf.out(), length + 64)) return gf_outOfMemory;
    Gf_Error* err = nullptr;
    try {
        Gf_StreamRef<Gf_BufferOutputStream> sink(new Gf_BufferOutputStream(buf.get()));
        Gf_StreamRef<Gf_FilterOutputStream> enc(new Gf_FilterOutputStream(filter.get(), sink.get()));
        if (length > 0 && enc->write(data, length) != length) err = writeFailure(enc.get(), kWriteStream);
        Gf_Error* closed = enc->close();
        if (!err) err = closed;
        closed = sink->close();
        if (!err) err = closed;
    } catch (const std::exception& ex) {
        return gf_SetError(kWriteStream, __FILE__, __LINE__, "%s", ex.what());
    }
    if (err) return err;
    buf->rp = buf->base;
    *out = buf.release();
    return nullptr;
}

// A file written under a temporary name in its target's folder and renamed over the target
// on commit; dropped without commit, the temporary file is removed. A target that exists and
// is not a regular file (a device, a pipe) is written in place: renaming over it would
// replace the device node.
class SafeTarget {
public:
    SafeTarget() = default;
    SafeTarget(const SafeTarget&) = delete;
    SafeTarget& operator=(const SafeTarget&) = delete;
    ~SafeTarget() { abandon(); }

    Gf_Error* open(const std::string& target) {
        target_ = target;
        struct stat lst;
        if (::lstat(target.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
            // Replace what the link names, not the link.
            if (char* real = ::realpath(target.c_str(), nullptr)) {
                target_ = real;
                std::free(real);
            }
        }
        struct stat st;
        bool exists = ::stat(target_.c_str(), &st) == 0;
        if (exists && !S_ISREG(st.st_mode)) {
            direct_ = true;
            return nullptr;
        }
        size_t slash = target_.find_last_of('/');
        std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target_.substr(0, slash);
        std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
        if (base.size() > 64) base.resize(64);  // the temporary name must stay a legal name
        static unsigned counter = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
            unsigned mix = static_cast<unsigned>(tick) ^ (static_cast<unsigned>(::getpid()) << 16) ^ (++counter * 2654435761u);
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "%08x", mix);
            std::string name = dir + "/." + base + "." + suffix + ".tmp";
            int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                return gf_SetError(kSave, __FILE__, __LINE__, "ioerror: cannot create a file in '%s': %s", dir.c_str(),
                                   std::strerror(errno));
            }
            // The new file keeps the permissions of the one it replaces.
            if (exists) (void)::fchmod(fd, st.st_mode & 07777);
            ::close(fd);
            temp_ = name;
            return nullptr;
        }
        return gf_SetError(kSave, __FILE__, __LINE__, "ioerror: cannot create a temporary file in '%s'", dir.c_str());
    }

    const std::string& writePath() const { return direct_ ? target_ : temp_; }

    Gf_Error* commit() {
        if (direct_ || temp_.empty()) return nullptr;
        if (::rename(temp_.c_str(), target_.c_str()) != 0)
            return gf_SetError(kSave, __FILE__, __LINE__, "ioerror: cannot replace '%s': %s", target_.c_str(),
                               std::strerror(errno));
        temp_.clear();
        return nullptr;
    }

    void abandon() {
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
    }

private:
    std::string target_;
    std::string temp_;
    bool direct_ = false;
};

// Writes text into a new file at target through a SafeTarget; committed by the caller.
Gf_Error* writeWhole(SafeTarget& file, const std::string& target, const std::string& text) {
    if (Gf_Error* e = file.open(target)) return e;
    try {
        Gf_StreamRef<Gf_FileOutputStream> out(new Gf_FileOutputStream(file.writePath().c_str()));
        if (Gf_Error* e = put(out.get(), text, kSave)) return e;
        return out->close();
    } catch (const std::exception& ex) {
        return gf_SetError(kSave, __FILE__, __LINE__, "%s", ex.what());
    }
}

}  // namespace

// What writing one stream takes: the file's stored bytes copied through a stream, or a block
// that already holds exactly the bytes to write.
struct Pdf_File::SavePlan {
    bool direct = false;
    Gf_BufferRef data;
    int64_t length = 0;
};

bool Pdf_File::encryptsOnSave(const Gf_ObjectR& obj) const {
    if (!cryptForSave || (cryptForSave->method != 1 && cryptForSave->method != 2)) return false;
    // The encryption dictionary itself is always written in the clear.
    return obj.get() != cryptForSave->getEncrypt().get();
}

Gf_Error* Pdf_File::planStream(int num, int gen, const Gf_ObjectR& dict, SavePlan* plan) {
    const Pdf_XrefEntry& e = table_[static_cast<size_t>(num)];
    // Metadata left in the clear by EncryptMetadata false stays in the clear.
    bool encrypt = encryptsOnSave(dict) && !(!cryptForSave->encryptMetadata && isMetadata(dict));
    if (e.stmbuf) {
        // Data held in memory is plain.
        if (!encrypt) {
            plan->data.reset(gf_KeepBuffer(e.stmbuf));
            plan->length = e.stmbuf->wp - e.stmbuf->base;
            return nullptr;
        }
        Gf_BufferRef held(gf_KeepBuffer(e.stmbuf));
        if (Gf_Error* err = encryptBytes(cryptForSave, num, gen, held->base, static_cast<int>(held->wp - held->base),
                                         plan->data.out()))
            return err;
        plan->length = plan->data->wp - plan->data->base;
        return nullptr;
    }
    if (!crypt && !encrypt) {
        // Plain to plain: the stored bytes are copied as they are, as many as the reader
        // would take (Length, cut at the end of the file's data).
        int64_t n = 0;
        if (Gf_Error* err = streamLength(dict, num, gen, &n)) return err;
        if (n < 0) n = 0;
        int64_t available = dataAvailable(num);
        if (available >= 0 && n > available) n = available;
        plan->direct = true;
        plan->length = n;
        return nullptr;
    }
    // Decrypted and encrypted again: the new length is known only once the bytes are.
    Gf_BufferRef plain;
    if (Gf_Error* err = loadRawStream(plain.out(), num, gen, true)) return err;
    if (encrypt) {
        if (Gf_Error* err = encryptBytes(cryptForSave, num, gen, plain->base, static_cast<int>(plain->wp - plain->base),
                                         plan->data.out()))
            return err;
    } else {
        plan->data = std::move(plain);
    }
    plan->length = plan->data->wp - plan->data->base;
    return nullptr;
}

Gf_Error* Pdf_File::writeStreamData(Gf_OutputStream* out, int num, int gen, SavePlan* plan) {
    if (Gf_Error* e = put(out, "stream\n", 7, kWriteStream)) return e;
    if (!plan->direct) {
        const Gf_Buffer* b = plan->data.get();
        if (Gf_Error* e = put(out, b->base, static_cast<size_t>(b->wp - b->base), kWriteStream)) return e;
        return put(out, "endstream\n", 10, kWriteStream);
    }
    // The stored bytes go on block by block, straight from the reading stream's buffer.
    int64_t copied = 0;
    Gf_Error* written = nullptr;
    Gf_Error* e = copyStream(num, gen, true, [&](const unsigned char* data, size_t n) {
        written = put(out, data, n, kWriteStream);
        copied += static_cast<int64_t>(n);
        return written == nullptr;
    });
    if (written) return written;
    if (e) return e;
    if (copied != plan->length)
        return gf_SetError(kWriteStream, __FILE__, __LINE__, "ioerror: stream %d %d gave %lld bytes of %lld", num, gen,
                           static_cast<long long>(copied), static_cast<long long>(plan->length));
    return put(out, "endstream\n", 10, kWriteStream);
}

Gf_Error* Pdf_File::writeStream(Gf_OutputStream* out, int num, int gen) {
    Gf_ObjectR obj;
    if (Gf_Error* e = loadObject(num, gen, obj)) return e;
    if (!obj.isType(GF_DICT) || !isStream(num, gen))
        return gf_SetError(kWriteStream, __FILE__, __LINE__, "Syntax Error: object is not a stream");
    SavePlan plan;
    if (Gf_Error* e = planStream(num, gen, obj, &plan)) return e;
    return writeStreamData(out, num, gen, &plan);
}

Gf_Error* Pdf_File::writeObject(Gf_OutputStream* out, int num, int gen) {
    Gf_ObjectR obj;
    if (Gf_Error* e = loadObject(num, gen, obj)) {
        // What cannot be read is lost already; the rest of the file is not. References to the
        // object stay valid and now name null, as a reader takes a missing object.
        std::string why = e->message;
        gf_Warn("object %d %d cannot be loaded (%s); written as null", num, gen, why.c_str());
        savedAsNull_.push_back(num);
        nullsWritten_.push_back({num, gen, why});
        std::string text = std::to_string(num) + " " + std::to_string(gen) + " obj\nnull\nendobj\n";
        return put(out, text, kWriteObject);
    }
    bool isStm = obj.isType(GF_DICT) && isStream(num, gen);
    SavePlan plan;
    if (isStm) {
        if (Gf_Error* e = planStream(num, gen, obj, &plan)) return e;
    }
    // The cached object stays plain; what is written is an encrypted copy.
    Gf_ObjectR text = obj;
    if (encryptsOnSave(obj)) {
        if (Gf_Error* e = cryptForSave->encryptObject(obj, num, gen, &text)) return e;
    }
    if (isStm) {
        // Length says how many bytes follow, whatever the dictionary said before.
        Gf_ObjectR declared = resolve(obj.getItem("Length"));
        bool matches = declared.isType(GF_NUMERIC) && !declared.isReal() && declared.toInt() == plan.length;
        if (!matches) {
            if (text == obj) {
                text = Gf_ObjectR::newDict(obj.dictSize());
                text.dict().items = obj.dict().items;
            }
            if (plan.length > std::numeric_limits<int>::max())
                return gf_SetError(kWriteObject, __FILE__, __LINE__, "RangeCheck: stream %d %d too long", num, gen);
            if (Gf_Error* e = text.putItem("Length", Gf_ObjectR::newInt(static_cast<int>(plan.length)))) return e;
        }
    }
    std::string head;
    appendInt(head, num);
    head += ' ';
    appendInt(head, gen);
    head += " obj\n";
    if (Gf_Error* e = put(out, head, kWriteObject)) return e;
    if (Gf_Error* e = putObject(out, text, kWriteObject)) return e;
    if (Gf_Error* e = put(out, "\n", 1, kWriteObject)) return e;
    if (isStm) {
        if (Gf_Error* e = writeStreamData(out, num, gen, &plan)) return e;
    }
    return put(out, "endobj\n", 7, kWriteObject);
}

// ---------------------------------------------------------------------------------------------

Gf_Error* Pdf_File::save(const char* path, int sideFile) { return saveXrefCommon(path, sideFile, false); }

Gf_Error* Pdf_File::saveW(const wchar_t* path, int sideFile) { return saveXrefCommon(path, sideFile, true); }

Gf_Error* Pdf_File::saveXrefCommon(const void* path, int sideFile, bool wide) {
    if (!path) return gf_SetError(kSave, __FILE__, __LINE__, "ioerror: no path to save to");
    std::string target = wide ? gf_WideToUtf8(static_cast<const wchar_t*>(path)) : std::string(static_cast<const char*>(path));
    size_t characters = wide ? std::wcslen(static_cast<const wchar_t*>(path)) : target.size();
    if (target.empty()) return gf_SetError(kSave, __FILE__, __LINE__, "ioerror: no path to save to");
    if (sideFile && characters + 4 > kMaxSidePath)
        return gf_SetError(kSave, __FILE__, __LINE__, "RangeCheck: side file path longer than %d characters",
                           static_cast<int>(kMaxSidePath));

    // The trailer that is written names its objects by number: they must be objects the
    // table writes.
    auto writtenGen = [this](int n) { return table_[static_cast<size_t>(n)].type == 'o' ? 0 : table_[static_cast<size_t>(n)].gen; };
    Gf_ObjectR root = trailer.isType(GF_DICT) ? trailer.getItem("Root") : Gf_ObjectR();
    if (!root.isType(GF_INDIRECT) || root.toObjNum() <= 0 || !inRange(root.toObjNum()) ||
        !inUse(table_[static_cast<size_t>(root.toObjNum())].type))
        return gf_SetError(kSave, __FILE__, __LINE__, "Syntax Error: trailer has no Root object to save");
    Gf_ObjectR info = trailer.getItem("Info");
    if (!info.isType(GF_INDIRECT) || info.toObjNum() <= 0 || !inRange(info.toObjNum()) ||
        !inUse(table_[static_cast<size_t>(info.toObjNum())].type))
        info = Gf_ObjectR();

    bool encrypted = cryptForSave && (cryptForSave->method == 1 || cryptForSave->method == 2);
    int encNum = 0, encGen = 0;
    if (encrypted) {
        gf_LogXref("make encryption dict\n");
        Gf_ObjectR encDict = cryptForSave->getEncrypt();
        if (!encDict.isType(GF_DICT))
            return gf_SetError(kSave, __FILE__, __LINE__, "Syntax Error: no encryption dictionary to save");
        // A save repeated without a collection in between uses the same object again.
        if (inRange(saveEncryptNum_) && saveEncryptNum_ > 0 && table_[static_cast<size_t>(saveEncryptNum_)].type == 'a' &&
            table_[static_cast<size_t>(saveEncryptNum_)].obj == encDict) {
            encNum = saveEncryptNum_;
            encGen = table_[static_cast<size_t>(encNum)].gen;
        } else {
            if (Gf_Error* e = allocobj(&encNum, &encGen)) return e;
            if (Gf_Error* e = updateObject(encNum, encGen, encDict)) return e;
            saveEncryptNum_ = encNum;
        }
    }

    int count = xrefCount();
    std::vector<int64_t> offsets;
    try {
        offsets.assign(static_cast<size_t>(count), 0);
    } catch (const std::bad_alloc&) {
        return gf_outOfMemory;
    }

    savedAsNull_.clear();
    nullsWritten_.clear();
    savedUnsure_.clear();
    SafeTarget mainFile;
    if (Gf_Error* e = mainFile.open(target)) return e;
    Gf_StreamRef<Gf_FileOutputStream> out;
    try {
        out.reset(new Gf_FileOutputStream(mainFile.writePath().c_str()));
    } catch (const std::exception& ex) {
        return gf_SetError(kSave, __FILE__, __LINE__, "%s", ex.what());
    }

    std::string text = "%PDF-" + versionText(version) + "\n%\xE2\xE3\xCF\xD3\n\n";
    if (Gf_Error* e = put(out.get(), text, kSave)) return e;

    for (int n = 1; n < count; ++n) {
        char type = table_[static_cast<size_t>(n)].type;
        if (!inUse(type)) continue;
        int64_t at = out->tell();
        if (at < 0) return writeFailure(out.get(), kSave);
        if (at > kMaxRowOffset) return gf_SetError(kSave, __FILE__, __LINE__, "RangeCheck: file too large for its table");
        offsets[static_cast<size_t>(n)] = at;
        if (Gf_Error* e = writeObject(out.get(), n, writtenGen(n))) return e;
        if (!unsureStreams_.empty() && unsureStreams_.count(n)) savedUnsure_.push_back(n);
    }

    // What the collection reached but the file does not have is written as nothing: its
    // references read as null, in the new file as in this one.
    for (const auto& missing : missingReached_) {
        const Missing& m = missing.second;
        if (m.why == kNotInFile)
            gf_Warn("object %d %d is not in the file; references to it are written as null", missing.first, m.gen);
        else
            gf_Warn("object %d %d cannot be loaded (%s); references to it are written as null", missing.first, m.gen,
                    m.why.c_str());
        savedAsNull_.push_back(missing.first);
        nullsWritten_.push_back({missing.first, m.gen, m.why});
    }
    if (!missingReached_.empty()) {
        std::sort(savedAsNull_.begin(), savedAsNull_.end());
        savedAsNull_.erase(std::unique(savedAsNull_.begin(), savedAsNull_.end()), savedAsNull_.end());
        std::stable_sort(nullsWritten_.begin(), nullsWritten_.end(),
                         [](const NullWritten& a, const NullWritten& b) { return a.num < b.num; });
        nullsWritten_.erase(std::unique(nullsWritten_.begin(), nullsWritten_.end(),
                                        [](const NullWritten& a, const NullWritten& b) { return a.num == b.num; }),
                            nullsWritten_.end());
    }

    int64_t xrefAt = out->tell();
    if (xrefAt < 0) return writeFailure(out.get(), kSave);
    text = "xref\n0 ";
    appendInt(text, count);
    text += '\n';
    std::string side;
    for (int n = 0; n < count; ++n) {
        const Pdf_XrefEntry& e = table_[static_cast<size_t>(n)];
        if (n > 0 && inUse(e.type)) {
            appendRow(text, offsets[static_cast<size_t>(n)], writtenGen(n), 'n');
            if (sideFile) appendRow(side, offsets[static_cast<size_t>(n)], writtenGen(n), 'n');
        } else if (n == 0 && e.type != 'f' && e.type != 'd') {
            // Entry 0 heads the free list; an object there is not one a reader could name.
            appendRow(text, 0, 65535, 'f');
        } else {
            // Free, deleted, and numbers no table ever defined (reached only by a dangling
            // reference): free rows. A next-free number outside the table is not passed on.
            bool free = e.type == 'f' || e.type == 'd';
            int next = free && e.ofs > 0 && e.ofs < count ? e.ofs : 0;
            appendRow(text, next, free ? e.gen : 0, 'f');
        }
        if (text.size() >= (1u << 20)) {
            if (Gf_Error* err = put(out.get(), text, kSave)) return err;
            text.clear();
        }
    }

    text += "\ntrailer\n<<\n  /Size ";
    appendInt(text, count);
    text += "\n  /Root ";
    appendInt(text, root.toObjNum());
    text += ' ';
    appendInt(text, writtenGen(root.toObjNum()));
    text += " R";
    if (info) {
        text += "\n  /Info ";
        appendInt(text, info.toObjNum());
        text += ' ';
        appendInt(text, writtenGen(info.toObjNum()));
        text += " R";
    }
    if (encrypted) {
        text += "\n  /Encrypt ";
        appendInt(text, encNum);
        text += ' ';
        appendInt(text, encGen);
        text += " R\n  /ID [";
    }
    if (Gf_Error* e = put(out.get(), text, kSave)) return e;
    if (encrypted) {
        Gf_ObjectR id = cryptForSave->getId();
        if (!id.isType(GF_STRING)) id = Gf_ObjectR::newString("", 0);
        if (Gf_Error* e = putObject(out.get(), id, kSave)) return e;
        if (Gf_Error* e = putObject(out.get(), id, kSave)) return e;
        if (Gf_Error* e = put(out.get(), "]", 1, kSave)) return e;
    }
    text = "\n>>\n\nstartxref\n";
    appendInt(text, xrefAt);
    text += "\n%%EOF\n";
    if (Gf_Error* e = put(out.get(), text, kSave)) return e;
    if (Gf_Error* e = out->close()) return e;
    out.reset();

    SafeTarget sideTarget;
    if (sideFile) {
        if (Gf_Error* e = writeWhole(sideTarget, target + ".sig", side)) return e;
        if (Gf_Error* e = sideTarget.commit()) return e;
    }
    if (Gf_Error* e = mainFile.commit()) return e;
    startxref = xrefAt > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(xrefAt);
    return nullptr;
}
