// Damaged files through the whole save road: open as a document (repaired when needed), import
// their pages, collect and write. Each save either fails with an error and leaves nothing in
// its folder, or writes a file whose own table reads back and whose every object loads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/stream.h"
#include "document/document.h"
#include "file/file.h"
#include "paths.h"

namespace {

// The written file must stand on its own table: no repair, every object in use loads.
std::string verifyWritten(const std::string& path) {
    std::string bytes = testpaths::readFile(path);
    Pdf_File f;
    Gf_StreamRef<Gf_Stream> in(new Gf_BufferInputStream(bytes.data(), static_cast<int>(bytes.size())));
    if (Gf_Error* e = f.loadXref(in.get())) return std::string("written file has no readable table: ") + e->message;
    for (int n = 1; n < f.xrefCount(); ++n) {
        char t = f.entry(n).type;
        if (t == 'f' || t == 'd' || t == 0) continue;
        if (t != 'n') return "entry " + std::to_string(n) + " has type " + std::to_string(t);
        Gf_ObjectR o;
        if (Gf_Error* e = f.loadObject(n, f.entry(n).gen, o)) return "object " + std::to_string(n) + ": " + e->message;
        if (f.isStream(n, f.entry(n).gen)) {
            Gf_Buffer* b = nullptr;
            if (Gf_Error* e = f.loadRawStream(&b, n, f.entry(n).gen, false))
                return "stream " + std::to_string(n) + ": " + e->message;
            int length = gf_ToInt(f.resolve(o.getItem("Length")));
            bool ok = length == static_cast<int>(b->wp - b->base);
            gf_DropBuffer(b);
            if (!ok) return "stream " + std::to_string(n) + " Length is not its size";
        }
    }
    return std::string();
}

int savedFiles = 0;  // saves that wrote a file, so the run is known to reach the writer

// Saves through a fresh folder; returns the verification failure, if any.
std::string saveAndVerify(Pdf_Document& doc, const std::string& what) {
    std::string dir = testpaths::tempDir();
    std::string path = dir + "/out.pdf";
    Gf_Error* e = doc.save(path.c_str(), 0);
    size_t left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) (void)entry, ++left;
    if (e) return left ? what + ": failed save left " + std::to_string(left) + " files" : std::string();
    savedFiles++;
    std::string problem = verifyWritten(path);
    return problem.empty() ? problem : what + ": " + problem;
}

// Opens bytes as a document, resaves it, and merges its pages into a new document.
void roundTrip(const std::string& bytes, const char* password, const std::string& what) {
    {
        Pdf_Document doc;
        if (doc.load(bytes.data(), static_cast<int>(bytes.size()), password)) return;
        EXPECT_EQ(saveAndVerify(doc, what + " resave"), "");
    }
    Pdf_Document src;
    if (src.load(bytes.data(), static_cast<int>(bytes.size()), password)) return;
    Pdf_Document merged;
    ASSERT_EQ(merged.create(), nullptr);
    try {
        if (merged.importPages(&src, 0, -1) || merged.rebuildPageTree()) return;
    } catch (const Gf_ObjectR::TypeInvalid&) {
        return;  // typed access at the edge the callers guard; not a crash
    }
    src.close();
    EXPECT_EQ(saveAndVerify(merged, what + " merge"), "");
}

std::string fixture(const char* name) { return testpaths::readFile(testpaths::fixture(std::string("save/") + name)); }

}  // namespace

TEST(SaveHostile, MutatedFilesSaveCleanlyOrFail) {
    struct Source {
        const char* name;
        const char* password;
    } sources[] = {{"letters.pdf", ""}, {"objstm.pdf", ""}, {"inherit.pdf", ""}, {"aes.pdf", "user"}, {"rc4.pdf", "user"}};
    std::mt19937 rng(20261212);
    savedFiles = 0;
    for (const Source& s : sources) {
        const std::string original = fixture(s.name);
        for (int round = 0; round < 60; ++round) {
            std::string bytes = original;
            int edits = 1 + static_cast<int>(rng() % 4);
            for (int k = 0; k < edits; ++k) {
                size_t at = rng() % bytes.size();
                switch (rng() % 4) {
                case 0: bytes[at] = static_cast<char>(rng()); break;                       // one byte
                case 1: bytes[at] = "0123456789 /<>[]()RnfobjR"[rng() % 25]; break;          // a token byte
                case 2: bytes.erase(at, 1 + rng() % 16); break;                            // a gap
                default: bytes.insert(at, bytes.substr(rng() % bytes.size(), 1 + rng() % 24)); // a repeat
                }
                if (bytes.empty()) bytes = "%";
            }
            roundTrip(bytes, s.password, std::string(s.name) + " round " + std::to_string(round));
        }
    }
    // Most damage is repaired or harmless: a run where hardly anything is written tests nothing.
    EXPECT_GT(savedFiles, 120);
}

TEST(SaveHostile, HandCraftedReferenceShapes) {
    auto file = [](const std::vector<std::string>& bodies, const std::string& trailer) {
        std::string f = "%PDF-1.4\n";
        std::vector<size_t> at;
        for (size_t i = 0; i < bodies.size(); ++i) {
            at.push_back(f.size());
            f += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
        }
        size_t x = f.size();
        f += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
        for (size_t o : at) {
            char row[32];
            std::snprintf(row, sizeof row, "%010zu 00000 n \n", o);
            f += row;
        }
        return f + "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " " + trailer + " >>\nstartxref\n" +
               std::to_string(x) + "\n%%EOF\n";
    };
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] ";
    struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"page refers to itself and its parent",
         file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page + "/Me 3 0 R /Up 2 0 R >>"},
              "/Root 1 0 R")},
        {"Parent loop above the page",
         file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 4 0 R >>",
               "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Pages /Parent 2 0 R >>"},
              "/Root 1 0 R")},
        {"stream Length refers to the stream",
         file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page + "/Contents 4 0 R >>",
               "<< /Length 4 0 R >>\nstream\nabc\nendstream"},
              "/Root 1 0 R")},
        {"Root is a number", file({"<< /Type /Pages /Kids [] /Count 0 >>"}, "/Root 7")},
        {"Root refers to a free entry", file({"<< /Type /Pages /Kids [] /Count 0 >>"}, "/Root 0 0 R")},
        {"Info is a loop", file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page + ">>",
                                 "<< /Again 4 0 R >>"},
                                "/Root 1 0 R /Info 4 0 R")},
        {"negative and huge numbers", file({"<< /Type /Catalog /Pages 2 0 R /A -3 0 R /B 2147483647 0 R /C 1 -1 R >>",
                                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page + ">>"},
                                           "/Root 1 0 R")},
    };
    savedFiles = 0;
    for (const auto& c : cases) roundTrip(c.bytes, "", c.what);
    EXPECT_GE(savedFiles, 8);
}
