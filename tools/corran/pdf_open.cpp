#include "pdf_open.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "base/stream.h"
#include "command.h"
#include "document/left_out.h"
#include "file/crypt.h"
#include "file/numtext.h"

bool CorranPdf::open(const std::string& path, const std::string& password, bool forceRepair) {
    return openAs(path, password, forceRepair ? Scan::Asked : Scan::IfDamaged);
}

bool CorranPdf::openAs(const std::string& path, const std::string& password, Scan scan) {
    path_ = path;
    password_ = password;
    // A failed attempt keeps the file opened before (if any): its objects stay listable.
    Gf_StreamRef<Gf_Stream> in;
    try {
        in.reset(new Gf_FileInputStream(path.c_str()));
    } catch (const std::exception& ex) {
        error_ = path + ": " + ex.what();
        return false;
    }
    std::unique_ptr<Pdf_File> f(new Pdf_File());
    Gf_Error* e = nullptr;
    if (scan == Scan::IfDamaged) {
        e = f->loadXref(in.get());
        if (e && !f->inputFailed()) e = f->repairXref(in.get());
    } else {
        e = f->repairXref(in.get(), scan == Scan::Damaged);
    }
    if (!e) e = f->setupDecryption();
    if (!e && f->crypt) {
        bool owner = false;
        e = f->crypt->setPassword(password.c_str(), &owner);
        if (!e) f->cryptForSave->copyFileKey(*f->crypt);
    }
    if (e) {
        error_ = e->message;
        return false;
    }
    file_ = std::move(f);
    repaired_ = file_->rebuiltByScan;
    return true;
}

bool CorranPdf::retryRepaired(const Gf_Error* cause) {
    if (repaired_ || file_->inputFailed()) return false;
    std::fprintf(stderr, "corran: %s; rebuilding the table by scanning\n", cause->message);
    repaired_ = true;  // once: a scan that fails too leaves the file read before
    return openAs(path_, password_, Scan::Damaged);
}

bool corranParsePdfArgs(const std::vector<std::string>& args, bool allowRaw, CorranPdfArgs& out, std::string& err) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--password") {
            if (i + 1 >= args.size()) {
                err = "--password needs a value";
                return false;
            }
            out.password = args[++i];
        } else if (allowRaw && a == "--raw") {
            out.raw = true;
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            err = "unknown option '" + a + "'";
            return false;
        } else if (out.path.empty()) {
            out.path = a;
        } else {
            out.positional.push_back(a);
        }
    }
    if (out.path.empty()) {
        err = "missing FILE";
        return false;
    }
    return true;
}

const char* corranObjectKind(Pdf_File* file, int num, int gen, const Gf_ObjectR& obj) {
    switch (obj.type()) {
    case GF_NULL: return "null";
    case GF_BOOL: return "bool";
    case GF_NUMERIC: return "number";
    case GF_STRING: return "string";
    case GF_NAME: return "name";
    case GF_ARRAY: return "array";
    case GF_DICT: return file->isStream(num, gen) ? "stream" : "dict";
    case GF_INDIRECT: return "ref";
    default: return "null";
    }
}

namespace {

// The generation under which object num of the table resolves, -1 when it names no object. A
// row that gives no place (blank, or with a damaged type letter) leads where the scan for lost
// objects finds the number, as a save reaches it; only such rows make that scan. The table holds
// one entry past the trailer's Size, blank unless a section gives it a row: blank numbers from
// Size on are past what the table covers, so that a file whose sections give every number a row
// is listed without the scan.
int resolvedGeneration(Pdf_File* f, int num) {
    const Pdf_XrefEntry& e = f->entry(num);
    if (e.type == 'n' || e.type == 'o' || e.type == 'a') return e.gen;
    if (e.type == 'f' || e.type == 'd') return -1;
    if (e.type == 0) {
        const Gf_ObjectR trailer = f->getTrailer();
        const Gf_ObjectR size = trailer.isType(GF_DICT) ? trailer.getItem("Size") : Gf_ObjectR();
        if (!size.isType(GF_NUMERIC) || num >= size.toInt()) return -1;
    }
    const int scanned = f->scannedGeneration(num);
    // A damaged row keeps its generation, as the references that reach it do.
    return e.type == 0 || scanned == e.gen ? scanned : -1;
}

}  // namespace

int corranListObjects(CorranPdf& pdf) {
    for (;;) {
        Pdf_File* f = pdf.file();
        std::string out;
        std::vector<std::string> failures;
        bool retried = false;
        for (int n = 0; n < f->xrefCount(); ++n) {
            int gen = resolvedGeneration(f, n);
            if (gen < 0) continue;
            Gf_ObjectR obj;
            if (Gf_Error* e = f->loadObject(n, gen, obj)) {
                std::string message = e->message;
                if (pdf.retryRepaired(e)) {
                    retried = true;
                    break;
                }
                failures.push_back("object " + std::to_string(n) + " " + std::to_string(gen) + ": " + message);
                continue;
            }
            out += std::to_string(n) + " " + std::to_string(gen) + " " + corranObjectKind(f, n, gen, obj) + "\n";
        }
        if (retried) continue;
        std::fwrite(out.data(), 1, out.size(), stdout);
        for (const auto& msg : failures) std::fprintf(stderr, "corran: %s\n", msg.c_str());
        if (std::fflush(stdout) != 0) return corranFail("cannot write standard output");
        return failures.empty() ? 0 : 1;
    }
}

namespace {

bool parseNumber(const std::string& text, int* out) {
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    int64_t v = numtext::leadingInt(text.c_str());
    if (v > INT32_MAX) return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

// Loads object num of an opened file with the generation its entry holds; a failure from a
// table that was read (not scanned) retries once through the repair scan.
bool corranLoadObject(CorranPdf& pdf, int num, Gf_ObjectR& obj, std::string& err) {
    for (;;) {
        Pdf_File* f = pdf.file();
        if (!f->inRange(num)) {
            err = "object " + std::to_string(num) + " is not in the file";
            return false;
        }
        const int gen = resolvedGeneration(f, num);
        if (gen < 0) {
            err = "object " + std::to_string(num) + " is not in use";
            return false;
        }
        Gf_Error* e = f->loadObject(num, gen, obj);
        if (!e) return true;
        err = e->message;
        if (!pdf.retryRepaired(e)) return false;
    }
}

bool corranObjectNumber(const std::string& text, int* num) { return parseNumber(text, num); }


int corranSaveStatus(const Pdf_File* file, const std::string& path) {
    if (!file || file->savedAsNull().empty()) return 0;
    std::string list;
    for (int n : file->savedAsNull()) list += (list.empty() ? "" : ", ") + std::to_string(n);
    std::fprintf(stderr, "corran: %s: written with objects that cannot be loaded stored as null: %s\n", path.c_str(),
                 list.c_str());
    return 3;
}

int corranDroppedPagesStatus(const std::vector<Pdf_LostPage>& pages, size_t from, const std::string& source) {
    for (size_t i = from; i < pages.size(); ++i)
        std::fprintf(stderr, "corran: %s: %s; written without it\n", source.c_str(),
                     pdf_LostPageText(pages[i]).c_str());
    return pages.size() > from ? 3 : 0;
}

int corranImportNullsStatus(const std::vector<Pdf_File::NullWritten>& nulls, size_t from, size_t to,
                            const std::string& source) {
    to = std::min(to, nulls.size());
    if (from >= to) return 0;
    std::string list;
    for (size_t i = from; i < to; ++i) list += (list.empty() ? "" : ", ") + std::to_string(nulls[i].num);
    std::fprintf(stderr, "corran: %s: written with objects that cannot be loaded stored as null: %s\n", source.c_str(),
                 list.c_str());
    return 3;
}
