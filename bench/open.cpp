// Opening large files: "corran objects" (table, every object parsed) against
// "qpdf --show-xref" on the same generated files. Both run as programs, so process start-up
// is part of both figures.
//
//   classic: 100 MB, 10 000 objects (5 000 streams of 20 000 bytes, 5 000 dictionaries), one
//            classic table;
//   objstm:  10 000 small objects in object streams of 100, one cross-reference stream.
//
// CORRAN names the corran program (scripts/bench sets it).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

using benchutil::corran;
using benchutil::run;
using benchutil::tempDir;

// Object 1 is the catalog, even numbers are small dictionaries and odd numbers from 3 are streams
// that all carry the same data buffer. Each object is written as soon as it is built, so the whole
// file is never held in memory.
void writeClassic(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    std::string header = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    out << header;
    size_t pos = header.size();
    const int objects = 10000;
    // Indexed by object number; slot 0 stays unused because row 0 of the table is the fixed free
    // entry.
    std::vector<size_t> offsets(objects + 1, 0);
    std::string data(20000, '\0');
    unsigned seed = 7;
    // The same linear congruential step as the other benchmarks; the char cast keeps bits 16 to 23
    // of each seed. The buffer is filled once, and every stream reuses it.
    for (char& c : data) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    for (int n = 1; n <= objects; ++n) {
        std::string text;
        if (n == 1) {
            text = "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
        } else if (n % 2 == 0) {
            text = std::to_string(n) + " 0 obj\n<< /Type /Example /Index " + std::to_string(n) + " /Next " +
                   std::to_string(n + 1) + " 0 R /Kids [1 0 R 2 0 R 3 0 R] /Name (object " + std::to_string(n) +
                   ") >>\nendobj\n";
        } else {
            text = std::to_string(n) + " 0 obj\n<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                   "\nendstream\nendobj\n";
        }
        // pos counts every byte written so far, and the stream is binary, so it is the exact
        // offset of object n.
        offsets[static_cast<size_t>(n)] = pos;
        out << text;
        pos += text.size();
    }
    size_t xref = pos;
    out << "xref\n0 " << objects + 1 << "\n0000000000 65535 f \n";
    char row[32];
    for (int n = 1; n <= objects; ++n) {
        // Ten digits, a space, five digits, a space, "n", a space and a newline make each table
        // row 20 bytes long.
        std::snprintf(row, sizeof row, "%010zu 00000 n \n", offsets[static_cast<size_t>(n)]);
        out << row;
    }
    out << "trailer\n<< /Size " << objects + 1 << " /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
}

// Objects 1 to 10000 go into 100 object streams numbered 10001 to 10100, and the cross-reference
// stream takes 10101. That makes 10102 rows, indices 0 to 10101.
void writeObjectStreams(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    std::string text = "%PDF-1.5\n";
    const int objects = 10000, perStream = 100;
    // Objects 1..10000 in streams numbered 10001 and up; rows as W [1 4 2].
    std::vector<std::string> rows(static_cast<size_t>(objects + objects / perStream + 2));
    // Packs field 2 into four bytes and field 3 into two, both big-endian. For example, packRow(2,
    // 10001, 5) gives 02 00 00 27 11 00 05.
    auto packRow = [](int type, size_t f2, int f3) {
        std::string r(1, static_cast<char>(type));
        for (int k = 3; k >= 0; --k) r += static_cast<char>((f2 >> (8 * k)) & 0xff);
        r += static_cast<char>((f3 >> 8) & 0xff);
        r += static_cast<char>(f3 & 0xff);
        return r;
    };
    rows[0] = packRow(0, 0, 65535);
    int stmNum = objects + 1;
    for (int first = 1; first <= objects; first += perStream, ++stmNum) {
        std::string pairs, body;
        for (int k = 0; k < perStream; ++k) {
            int n = first + k;
            // Offsets are measured from the first object, so /First, set to pairs.size(), is what
            // turns them into stream positions.
            pairs += std::to_string(n) + " " + std::to_string(body.size()) + " ";
            body += n == 1 ? "<< /Type /Catalog >>\n"
                           : "<< /Type /Example /Index " + std::to_string(n) + " /Name (object " + std::to_string(n) + ") >>\n";
            // A type 2 row holds the containing stream's number and the object's index within it.
            rows[static_cast<size_t>(n)] = packRow(2, static_cast<size_t>(stmNum), k);
        }
        std::string data = pairs + body;
        // Taken before the stream is appended, so text.size() is where the stream starts.
        rows[static_cast<size_t>(stmNum)] = packRow(1, text.size(), 0);
        text += std::to_string(stmNum) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(perStream) + " /First " +
                std::to_string(pairs.size()) + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                "\nendstream\nendobj\n";
    }
    size_t xref = text.size();
    // After the loop stmNum is 10101; this row points the cross-reference stream at its own
    // offset.
    rows[static_cast<size_t>(stmNum)] = packRow(1, xref, 0);
    std::string packed;
    for (const auto& r : rows) packed += r;
    // No trailer follows: the cross-reference stream's dictionary carries /Size and /Root itself.
    text += std::to_string(stmNum) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(rows.size()) +
            " /W [1 4 2] /Root 1 0 R /Length " + std::to_string(packed.size()) + " >>\nstream\n" + packed +
            "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    out << text;
}

// Each file is written once per program and then reused from the static string; any kind other
// than "classic" gives the object-stream file.
const std::string& fileFor(const std::string& kind) {
    static std::string classic, objstm;
    std::string& path = kind == "classic" ? classic : objstm;
    if (path.empty()) {
        path = tempDir() + "/" + kind + ".pdf";
        if (kind == "classic") writeClassic(path);
        else writeObjectStreams(path);
    }
    return path;
}

void BM_CorranObjects_Classic100MB(benchmark::State& state) {
    run(state, corran() + " objects " + fileFor("classic") + " > /dev/null");
}
void BM_QpdfShowXref_Classic100MB(benchmark::State& state) {
    run(state, "qpdf --show-xref " + fileFor("classic") + " > /dev/null");
}
void BM_CorranObjects_ObjectStreams(benchmark::State& state) {
    run(state, corran() + " objects " + fileFor("objstm") + " > /dev/null");
}
void BM_QpdfShowXref_ObjectStreams(benchmark::State& state) {
    run(state, "qpdf --show-xref " + fileFor("objstm") + " > /dev/null");
}

BENCHMARK(BM_CorranObjects_Classic100MB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QpdfShowXref_Classic100MB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CorranObjects_ObjectStreams)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QpdfShowXref_ObjectStreams)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// The default reporter runs these, so no ratios are printed.
BENCHMARK_MAIN();
