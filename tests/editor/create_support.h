// What the Create PDF tests share: running the checkers (pdftoppm, pdfinfo, pdftotext, qpdf,
// pdfimages) on a written file and reading back what they report.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "cli.h"
#include "paths.h"
#include "scoped_env.h"

namespace createtest {

struct Output {
    int status = -1;  // -1 when the program did not exit normally
    std::string out;  // standard output and error together
};

inline Output runTool(const std::vector<std::string>& argv) {
    std::string command;
    for (const std::string& a : argv) command += (command.empty() ? "" : " ") + testcli::quote(a);
    command += " 2>&1";
    Output r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

using testenv::ScopedEnv;

inline std::string fixture(const std::string& name) { return testpaths::fixture("create/" + name); }

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// A page rendered by pdftoppm at exactly width x height pixels.
struct Raster {
    int width = 0, height = 0;
    std::string pixels;  // RGB rows
    Rgb at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
                static_cast<unsigned char>(pixels[i + 2])};
    }
};

inline Raster render(const std::string& pdf, int width, int height, int page = 1) {
    const std::string stem = testpaths::tempDir() + "/page";
    const std::string p = std::to_string(page);
    Raster raster;
    if (runTool({"pdftoppm", "-f", p, "-l", p, "-scale-to-x", std::to_string(width), "-scale-to-y",
                 std::to_string(height), "-singlefile", pdf, stem})
            .status != 0)
        return raster;
    const std::string ppm = testpaths::readFile(stem + ".ppm");
    int w = 0, h = 0, max = 0, used = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255) return raster;
    raster.width = w;
    raster.height = h;
    raster.pixels = ppm.substr(static_cast<std::size_t>(used) + 1);
    if (raster.pixels.size() < static_cast<std::size_t>(w) * h * 3) raster = Raster();
    return raster;
}

// A line's value from pdfinfo ("" when missing).
inline std::string pdfInfo(const std::string& pdf, const std::string& key) {
    const Output o = runTool({"pdfinfo", pdf});
    const std::string tag = "\n" + key + ":";
    const std::size_t at = ("\n" + o.out).find(tag);
    if (at == std::string::npos) return std::string();
    std::size_t from = at + tag.size() - 1;
    while (from < o.out.size() && o.out[from] == ' ') ++from;
    return o.out.substr(from, o.out.find('\n', from) - from);
}

inline std::string pdfText(const std::string& pdf) { return runTool({"pdftotext", "-enc", "UTF-8", pdf, "-"}).out; }

inline bool qpdfClean(const std::string& pdf) { return runTool({"qpdf", "--check", pdf}).status == 0; }

// The files in a folder, by name (to see that nothing was left or changed).
inline std::vector<std::string> listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace createtest
