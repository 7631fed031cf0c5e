// Every function object of the corpus files that carry functions: each loads and evaluates over
// its domain, and calculator programs give what Ghostscript gives for the same inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "file_fixture.h"
#include "resources/function.h"
#include "resources/resource.h"

namespace {

// The variable lets a checkout outside the usual layout point at the corpus.
std::string corpusDir() {
    const char* env = std::getenv("FOLIVANT_CORPUS_DIR");
    // An empty FOLIVANT_CORPUS_DIR counts as unset and falls back on the fixture's corpus folder.
    return env && *env ? env : testpaths::corpusDir();
}

// Keeps the first tab-separated field of each manifest line that mentions "function-" anywhere;
// with no MANIFEST.tsv the list is empty and the test skips.
std::vector<std::string> corpusFilesWithFunctions() {
    std::vector<std::string> files;
    if (!std::filesystem::exists(corpusDir() + "/MANIFEST.tsv")) return files;
    std::istringstream manifest(testpaths::readFile(corpusDir() + "/MANIFEST.tsv"));
    std::string line;
    while (std::getline(manifest, line)) {
        if (line.find("function-") == std::string::npos) continue;
        files.push_back(line.substr(0, line.find('\t')));
    }
    return files;
}

// Ghostscript counts as present when `gs --version` exits with status 0.
bool haveGhostscript() { return std::system("gs --version >/dev/null 2>&1") == 0; }

// Runs a calculator program in Ghostscript once per row of inputs. Each row gives the numbers
// left on the stack (bottom to top), or failed when the program stopped with an error.
struct GsRow {
    bool failed = false;
    std::vector<double> stack;
};
// Each row becomes one PostScript line: a mark, the inputs, then the program run under stopped. An
// error clears back to the mark and prints ERR. Otherwise everything above the mark is gathered
// into an array, each value is printed with ==, and END follows.
std::vector<GsRow> ghostscript(const std::string& program, const std::vector<std::vector<double>>& rows) {
    std::string dir = testpaths::tempDir();
    std::string ps;
    for (const auto& row : rows) {
        ps += "mark";
        for (double x : row) {
            char num[64];
            // Nine decimals keep the inputs close to the doubles evaluated on our side.
            std::snprintf(num, sizeof num, " %.9f", x);
            ps += num;
        }
        ps += " { " + program +
              " exec } stopped { cleartomark (ERR) = } { counttomark array astore { == } forall pop (END) = } ifelse\n";
    }
    testpaths::writeFile(dir + "/prog.ps", ps);
    std::string cmd = "gs -q -dNODISPLAY -dBATCH -dNOPAUSE -dSAFER " + dir + "/prog.ps 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    // An empty result fails the size assertion in the caller rather than crashing here.
    if (!p) return {};
    std::string out;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
    pclose(p);
    // One row is always open. Each END or ERR closes it and opens the next, so the trailing empty
    // row is dropped afterwards. For example, "0.5 END ERR" gives {0.5} and then a failed row.
    std::vector<GsRow> result(1);
    std::istringstream words(out);
    for (std::string w; words >> w;) {
        if (w == "END" || w == "ERR") {
            result.back().failed = w == "ERR";
            result.emplace_back();
        } else {
            // == prints booleans as true and false, so they are read as 1 and 0; every other word
            // goes through strtod.
            result.back().stack.push_back(w == "true" ? 1 : w == "false" ? 0 : std::strtod(w.c_str(), nullptr));
        }
    }
    result.pop_back();
    return result;
}

// Only FunctionType 3 with a non-empty Bounds array and a Domain array qualifies. For example,
// Domain [0 1] with Bounds [0 0.5] is true, because the first bound is not above 0.
bool boundsTouchDomain(Pdf_File* file, const Gf_ObjectR& dict) {
    Gf_ObjectR bounds = file->resolve(dict.getItem("Bounds")), domain = file->resolve(dict.getItem("Domain"));
    if (gf_ToInt(dict.getItem("FunctionType")) != 3 || !bounds.isType(GF_ARRAY) || !domain.isType(GF_ARRAY) ||
        bounds.arraySize() == 0)
        return false;
    return gf_ToReal(bounds.getAt(0)) <= gf_ToReal(domain.getAt(0)) ||
           gf_ToReal(bounds.getAt(static_cast<unsigned>(bounds.arraySize() - 1))) >= gf_ToReal(domain.getAt(1));
}

TEST(FunctionCorpus, EveryFunctionLoadsAndEvaluates) {
    std::vector<std::string> files = corpusFilesWithFunctions();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    bool gs = haveGhostscript();
    int functions = 0, calculators = 0, compared = 0, refused = 0;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        filetest::OpenFile f(testpaths::readFile(corpusDir() + "/" + name));
        ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
        // Object 0 is skipped, and only xref entries of type 'n' or 'o' are tried.
        for (int num = 1; num < f->xrefCount(); ++num) {
            char t = f->entry(num).type;
            if (t != 'n' && t != 'o') continue;
            int gen = f->entry(num).gen;
            Gf_ObjectR obj;
            // A nonzero return from loadObject, a non-dictionary, or a dictionary without
            // FunctionType means the object is not a function.
            if (f->loadObject(num, gen, obj) || !obj.isType(GF_DICT) || !obj.getItem("FunctionType")) continue;
            ++functions;
            Pdf_ResourceR r = f->resources->takeFunction(f.file.get(), Gf_ObjectR::newIndirect(num, gen), "");
            if (!r) {
                // Refused on purpose: Bounds that reach an end of the Domain (files do have them).
                EXPECT_TRUE(boundsTouchDomain(f.file.get(), obj)) << "object " << num << ": " << gf_GetError()->message;
                ++refused;
                continue;
            }
            auto* fp = r.cast<Pdf_Function>();

            // The corners and the middle of the domain for each input (the same position for
            // every input beyond the fourth).
            std::vector<std::vector<double>> rows;
            // Odd-numbered inputs run the opposite way. With both domains [0 10] and pos 0.25, the
            // inputs are 2.5 and 7.5.
            for (double pos : {0.0, 0.25, 0.5, 0.75, 1.0}) {
                std::vector<double> in;
                for (int i = 0; i < fp->m; ++i) {
                    double p = i % 2 ? 1 - pos : pos;
                    in.push_back(fp->domain[i][0] + p * (fp->domain[i][1] - fp->domain[i][0]));
                }
                rows.push_back(in);
            }
            std::vector<std::vector<double>> ours;
            std::vector<std::string> errors;
            for (const auto& in : rows) {
                std::vector<double> out(static_cast<size_t>(fp->n));
                Gf_Error* e = fp->evaluate(in.data(), fp->m, out.data(), fp->n);
                // An empty message marks success, so each row can later be matched against
                // Ghostscript's ERR.
                errors.push_back(e ? e->message : "");
                ours.push_back(out);
                // Only a calculator program may fail, and only where Ghostscript fails too.
                if (e) {
                    EXPECT_EQ(fp->functionType, 4) << "object " << num << ": " << e->message;
                    continue;
                }
                for (int j = 0; j < fp->n; ++j) {
                    EXPECT_TRUE(std::isfinite(out[j])) << "object " << num;
                    if (fp->hasRange) {
                        EXPECT_TRUE(out[j] >= fp->range[j][0] && out[j] <= fp->range[j][1]);
                    }
                }
            }

            // Only calculator programs are compared, and only when Ghostscript is there.
            if (fp->functionType != 4 || !gs) continue;
            ++calculators;
            std::string program = f.stream(num);
            std::vector<GsRow> theirs = ghostscript(program, rows);
            ASSERT_EQ(theirs.size(), rows.size()) << "object " << num << ": Ghostscript gave no result";
            for (size_t row = 0; row < rows.size(); ++row) {
                // Both sides must agree on whether a row fails.
                EXPECT_EQ(theirs[row].failed, !errors[row].empty())
                    << "object " << num << " row " << row << ": " << errors[row];
                if (theirs[row].failed || !errors[row].empty()) continue;
                ASSERT_GE(theirs[row].stack.size(), static_cast<size_t>(fp->n)) << "object " << num;
                // The function's n outputs are the top n values Ghostscript left on the stack.
                size_t first = theirs[row].stack.size() - static_cast<size_t>(fp->n);
                for (int j = 0; j < fp->n; ++j) {
                    double v = theirs[row].stack[first + static_cast<size_t>(j)];
                    // Ghostscript's raw values are clamped into Range before comparing; our
                    // outputs were already checked against Range above.
                    v = std::fmin(std::fmax(v, fp->range[j][0]), fp->range[j][1]);
                    // The tolerance grows with size: for v = 100 it is 1e-4 + 1e-3 = 1.1e-3.
                    EXPECT_NEAR(ours[row][static_cast<size_t>(j)], v, 1e-4 + 1e-5 * std::fabs(v))
                        << "object " << num << " row " << row << " output " << j;
                }
                ++compared;
            }
        }
    }
    // The corpus must hold more than 20 function objects in all, refused ones included.
    EXPECT_GT(functions, 20);
    if (gs) {
        // With Ghostscript present, at least one row must actually have been compared.
        EXPECT_GT(compared, 0);
    }
    std::printf("%d functions (%d refused), %d calculator programs compared on %d rows\n", functions, refused,
                calculators, compared);
}

}  // namespace
