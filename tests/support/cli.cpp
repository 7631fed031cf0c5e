/*
 * Runs a built program through the shell, reading its standard output from a pipe and sending its
 * standard error to a temporary file, and parses what the programs print: first words of listing
 * lines and a count of non-white PPM samples.
 */
#include "cli.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

#include "paths.h"

namespace testcli {

std::string quote(const std::string& text) {
    std::string q = "'";
    // Each single quote closes the quoted word, adds an escaped quote and reopens the word: it's
    // becomes 'it'\''s'.
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

Result run(const std::string& program, const std::vector<std::string>& args) {
    std::string errFile = testpaths::tempDir() + "/stderr";
    std::string cmd = quote(testpaths::bin(program));
    for (const auto& a : args) cmd += " " + quote(a);
    cmd += " 2>" + quote(errFile);
    Result r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.err = testpaths::readFile(errFile);
    return r;
}

std::string firstWords(const std::string& listing) {
    std::string out;
    size_t at = 0;
    while (at < listing.size()) {
        size_t end = listing.find('\n', at);
        if (end == std::string::npos) end = listing.size();
        // The word ends at the first space or at the line's end, whichever comes first, so a line
        // without a space gives its whole text.
        out += listing.substr(at, std::min(listing.find(' ', at), end) - at) + " ";
        at = end + 1;
    }
    return out;
}

int inked(const std::string& ppm) {
    int w = 0, h = 0, max = 0, used = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || w <= 0 || h <= 0) return -1;
    // %n records where the maximum value ended, and the one byte after it is the whitespace before
    // the samples.
    size_t at = static_cast<size_t>(used) + 1;
    if (ppm.size() < at + static_cast<size_t>(w) * h * 3) return -1;
    int count = 0;
    for (size_t i = at; i < ppm.size(); ++i) count += static_cast<unsigned char>(ppm[i]) != 255;
    return count;
}

}  // namespace testcli
