// Helpers of the open-file tests: small PDF files built in memory with exact offsets, and
// files opened the way the document loader opens them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "file/file.h"
#include "paths.h"

namespace filetest {

// Builds a PDF text object by object and ends it with a classic table (or none).
class PdfBuilder {
public:
    explicit PdfBuilder(const std::string& header = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n") : text_(header) {}

    // "num gen obj BODY [stream DATA endstream] endobj"; returns the header's offset.
    size_t add(int num, const std::string& body, const std::string* stream = nullptr, int gen = 0) {
        size_t at = text_.size();
        offsets_[num] = {at, gen};
        text_ += std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body;
        if (stream) text_ += "\nstream\n" + *stream + "\nendstream";
        text_ += "\nendobj\n";
        return at;
    }
    size_t addStream(int num, const std::string& dict, const std::string& data) { return add(num, dict, &data); }
    void raw(const std::string& bytes) { text_ += bytes; }
    size_t tell() const { return text_.size(); }
    size_t offsetOf(int num) const { return offsets_.at(num).first; }

    // A classic table over every object added (rows may be overridden), its trailer with
    // Size = highest number + 1 unless the trailer text names one, and startxref.
    std::string finish(const std::string& trailerEntries, const std::map<int, std::string>& rowOverride = {}) {
        int top = offsets_.empty() ? 0 : offsets_.rbegin()->first;
        size_t x = text_.size();
        text_ += "xref\n0 " + std::to_string(top + 1) + "\n";
        for (int n = 0; n <= top; ++n) {
            char row[32];
            auto o = rowOverride.find(n);
            if (o != rowOverride.end()) {
                text_ += o->second;
                continue;
            }
            auto it = offsets_.find(n);
            if (it == offsets_.end())
                std::snprintf(row, sizeof row, "%010d %05d f \n", 0, n == 0 ? 65535 : 0);
            else
                std::snprintf(row, sizeof row, "%010zu %05d n \n", it->second.first, it->second.second);
            text_ += row;
        }
        std::string entries = trailerEntries;
        if (entries.find("/Size") == std::string::npos) entries = "/Size " + std::to_string(top + 1) + " " + entries;
        text_ += "trailer\n<< " + entries + " >>\nstartxref\n" + std::to_string(x) + "\n%%EOF\n";
        return text_;
    }
    std::string withoutTable() { return text_ + "%%EOF\n"; }

private:
    std::string text_;
    std::map<int, std::pair<size_t, int>> offsets_;
};

// An open file over bytes held by the fixture (the file reads them in place).
struct OpenFile {
    std::string bytes;
    std::unique_ptr<Pdf_File> file{new Pdf_File()};
    Gf_Error* loadError = nullptr;
    std::string loadMessage;
    bool repaired = false;

    // The document loader's path: read the table; any failure but an input failure is
    // repaired by scanning.
    explicit OpenFile(std::string data, bool allowRepair = true) : bytes(std::move(data)) {
        Gf_StreamRef<Gf_Stream> in(new Gf_BufferInputStream(bytes.data(), static_cast<int>(bytes.size())));
        loadError = file->loadXref(in.get());
        if (loadError) loadMessage = loadError->message;
        if (loadError && allowRepair && !file->inputFailed()) {
            repaired = true;
            loadError = file->repairXref(in.get());
            if (loadError) loadMessage = loadError->message;
        }
    }
    Pdf_File* operator->() const { return file.get(); }

    Gf_ObjectR object(int num) {
        Gf_ObjectR out;
        Gf_Error* e = file->loadObject(num, file->entry(num).gen, out);
        EXPECT_EQ(e, nullptr) << "object " << num << ": " << (e ? e->message : "");
        return out;
    }
    std::string stream(int num, bool raw = false, bool decrypt = true) {
        Gf_Buffer* b = nullptr;
        Gf_Error* e = raw ? file->loadRawStream(&b, num, file->entry(num).gen, decrypt)
                          : file->loadStream(&b, num, file->entry(num).gen);
        EXPECT_EQ(e, nullptr) << "stream " << num << ": " << (e ? e->message : "");
        if (!b) return std::string();
        std::string s(reinterpret_cast<char*>(b->base), static_cast<size_t>(b->wp - b->base));
        gf_DropBuffer(b);
        return s;
    }
};

inline std::string fixture(const std::string& name) { return testpaths::readFile(testpaths::fixture("xref/" + name)); }

// "NUM KIND" for every entry in use, as the objects listing names kinds.
inline std::string listing(OpenFile& f) {
    std::string out;
    for (int n = 0; n < f->xrefCount(); ++n) {
        char t = f->entry(n).type;
        if (t != 'n' && t != 'o' && t != 'a') continue;
        Gf_ObjectR o;
        if (f->loadObject(n, f->entry(n).gen, o)) {
            out += std::to_string(n) + " error;";
            continue;
        }
        const char* kind = o.isType(GF_DICT) ? (f->isStream(n, f->entry(n).gen) ? "stream" : "dict")
                           : o.isType(GF_NUMERIC) ? "number"
                           : o.isType(GF_NULL)    ? "null"
                                                  : "other";
        out += std::to_string(n) + " " + kind + ";";
    }
    return out;
}

inline std::string name(const Gf_ObjectR& dict, const char* key) {
    Gf_ObjectR v = dict.isType(GF_DICT) ? dict.getItem(key) : Gf_ObjectR();
    return v.isType(GF_NAME) ? v.toName() : std::string();
}
inline std::string text(const Gf_ObjectR& dict, const char* key) {
    Gf_ObjectR v = dict.isType(GF_DICT) ? dict.getItem(key) : Gf_ObjectR();
    return v.isType(GF_STRING) ? std::string(v.toStrBuf(), static_cast<size_t>(v.toStrLen())) : std::string();
}

// A file made of numbered objects given as text (plain objects, or streams given their entries
// and data); object 1 is a catalog so that the file opens through its table. Derived fixtures
// add the take operation of their resource kind.
template <class Derived>
class ObjectFile {
public:
    Derived& dict(int num, const std::string& body) {
        objects_.push_back({num, body, false, {}});
        return static_cast<Derived&>(*this);
    }
    Derived& stream(int num, const std::string& entries, const std::string& data) {
        objects_.push_back({num, entries, true, data});
        return static_cast<Derived&>(*this);
    }

    // Opens the file built so far (once).
    OpenFile& open() {
        if (!open_) {
            PdfBuilder b;
            b.add(1, "<< /Type /Catalog >>");
            for (const Obj& o : objects_) {
                if (o.isStream)
                    b.addStream(o.num, "<< " + o.body + " /Length " + std::to_string(o.data.size()) + " >>", o.data);
                else
                    b.add(o.num, o.body);
            }
            open_.reset(new OpenFile(b.finish("/Root 1 0 R")));
            EXPECT_EQ(open_->loadError, nullptr) << open_->loadMessage;
        }
        return *open_;
    }
    Pdf_File* file() { return open().file.get(); }
    Pdf_ResourceManager* manager() { return file()->resources; }

private:
    struct Obj {
        int num;
        std::string body;
        bool isStream;
        std::string data;
    };
    std::vector<Obj> objects_;
    std::unique_ptr<OpenFile> open_;
};

}  // namespace filetest
