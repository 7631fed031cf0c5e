// Helpers of the saving tests: files opened from disk (with a password when encrypted), the
// table rows of a written file, and the external checkers.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "file/crypt.h"
#include "file/file.h"
#include "paths.h"

namespace savetest {

// Opens a file from disk the way the document loader does for a readable table, and tests the
// password when it is encrypted. Null (with a failure recorded) when anything fails.
inline std::unique_ptr<Pdf_File> openPath(const std::string& path, const char* password = "") {
    std::unique_ptr<Pdf_File> f(new Pdf_File());
    Gf_StreamRef<Gf_Stream> in;
    try {
        in.reset(new Gf_FileInputStream(path.c_str()));
    } catch (const std::exception& ex) {
        ADD_FAILURE() << path << ": " << ex.what();
        return nullptr;
    }
    Gf_Error* e = f->loadXref(in.get());
    if (!e) e = f->setupDecryption();
    if (!e && f->crypt) {
        bool owner = false;
        e = f->crypt->setPassword(password, &owner);
        if (!e) f->cryptForSave->copyFileKey(*f->crypt);
    }
    if (e) {
        ADD_FAILURE() << path << ": " << e->message;
        return nullptr;
    }
    return f;
}

// The usual preparation of a save: objects of object streams into the cache, then the
// collection.
inline Gf_Error* collect(Pdf_File* f) {
    if (Gf_Error* e = f->loadObjStmObjects()) return e;
    return f->garbageCollect();
}

struct Row {
    long long offset;
    int gen;
    char letter;
};

// The rows of the one table a written file holds ("xref\n0 N\n" and N rows of 20 bytes).
inline std::vector<Row> tableRows(const std::string& bytes) {
    std::vector<Row> rows;
    size_t at = bytes.rfind("\nxref\n");
    if (at == std::string::npos) return rows;
    at += 6;
    int count = 0;
    if (std::sscanf(bytes.c_str() + at, "0 %d\n", &count) != 1) return rows;
    at = bytes.find('\n', at) + 1;
    for (int i = 0; i < count && at + 20 <= bytes.size(); ++i, at += 20) {
        Row r{};
        char letter = 0;
        if (std::sscanf(bytes.c_str() + at, "%10lld %5d %c", &r.offset, &r.gen, &letter) != 3) break;
        r.letter = letter;
        rows.push_back(r);
    }
    return rows;
}

// The bytes between "trailer\n" and the end of the file.
inline std::string trailerText(const std::string& bytes) {
    size_t at = bytes.rfind("trailer\n");
    return at == std::string::npos ? std::string() : bytes.substr(at);
}

inline std::string str(const Gf_ObjectR& o) {
    return o.isType(GF_STRING) ? std::string(o.toStrBuf(), static_cast<size_t>(o.toStrLen())) : std::string();
}

inline std::string loaded(Pdf_File* f, int num, bool decoded = true) {
    Gf_Buffer* b = nullptr;
    int gen = f->entry(num).type == 'o' ? 0 : f->entry(num).gen;
    Gf_Error* e = decoded ? f->loadStream(&b, num, gen) : f->loadRawStream(&b, num, gen, true);
    EXPECT_EQ(e, nullptr) << "stream " << num << ": " << (e ? e->message : "");
    if (!b) return std::string();
    std::string s(reinterpret_cast<char*>(b->base), static_cast<size_t>(b->wp - b->base));
    gf_DropBuffer(b);
    return s;
}

// Runs a shell command; its exit status, with standard output in *out when asked for.
inline int run(const std::string& command, std::string* out = nullptr) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool haveTool(const char* name) { return run(std::string("command -v ") + name + " >/dev/null 2>&1") == 0; }

// Names in a folder, for checks that nothing was left behind.
inline std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace savetest
