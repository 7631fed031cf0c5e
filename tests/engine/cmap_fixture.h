// Helpers of the CMap tests: parsing a CMap program from text, CMaps taken from small files,
// and the CMap folder switched for one test.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "file_fixture.h"
#include "resources/cmap.h"
#include "resources/resource.h"

namespace cmaptest {

// The folder where the collections' CMap files are installed (poppler-data).
inline const char* kSystemFolder = "/usr/share/poppler/cMap";

inline bool haveSystemCMaps() { return access(kSystemFolder, R_OK) == 0; }

// Sets CMAPDIR (or unsets it with null) and restores the old value afterwards.
class CMapDir {
public:
    explicit CMapDir(const char* value) {
        const char* old = std::getenv("CMAPDIR");
        had_ = old != nullptr;
        if (old) old_ = old;
        if (value)
            setenv("CMAPDIR", value, 1);
        else
            unsetenv("CMAPDIR");
    }
    ~CMapDir() {
        if (had_)
            setenv("CMAPDIR", old_.c_str(), 1);
        else
            unsetenv("CMAPDIR");
    }

private:
    bool had_ = false;
    std::string old_;
};

// Parses program into cmap; the parse's error message, "" on success.
inline std::string parse(Pdf_CMap& cmap, const std::string& program) {
    Gf_StreamRef<Gf_Stream> s(new Gf_BufferInputStream(program.data(), static_cast<int>(program.size())));
    Gf_Error* e = cmap.parseCMap(s.get());
    return e ? e->message : "";
}

// A CMap program with the given sections between begincmap and endcmap.
inline std::string program(const std::string& body) {
    return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" + body +
           "\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
}

// Codes of a byte string, decoded one after another.
inline std::vector<int32_t> decodeAll(const Pdf_CMap& cmap, const std::string& bytes) {
    std::vector<int32_t> codes;
    auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    auto* end = p + bytes.size();
    while (p < end) {
        int32_t code;
        p = cmap.decode(p, end, &code);
        codes.push_back(code);
    }
    return codes;
}

// The values of a code mapped to a sequence (kind 3) in this CMap alone; empty otherwise.
inline std::vector<int32_t> sequence(const Pdf_CMap& cmap, int32_t code) {
    for (const auto& r : cmap.ranges) {
        if (r.kind != Pdf_CMap::Sequence || r.low != code) continue;
        int32_t n = cmap.table.at(static_cast<size_t>(r.value));
        return std::vector<int32_t>(cmap.table.begin() + r.value + 1, cmap.table.begin() + r.value + 1 + n);
    }
    return {};
}

// A file whose numbered objects are CMap streams (entries, data) or plain objects.
class CMapFile : public filetest::ObjectFile<CMapFile> {
public:
    Pdf_ResourceR take(int num) { return manager()->takeEmbeddedCMap(file(), Gf_ObjectR::newIndirect(num, 0)); }
};

inline Pdf_CMap* cm(const Pdf_ResourceR& r) { return r.cast<Pdf_CMap>(); }

}  // namespace cmaptest
