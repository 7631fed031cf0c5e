/*
 * Holds the engine's warnings while a page is worked so they print after the page's verdict. The
 * constructor installs hold as the warning sink, keeping the previous one; finish() prints and
 * clears; the destructor prints what remains and restores the sink. Held state is file-wide, so
 * one report lives at a time.
 */
#include "page_report.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "command.h"

namespace {

// The warnings held, in order. Hostile content can warn without end: beyond this many only a
// count is kept.
constexpr size_t kMaxHeld = 1000;
std::vector<std::string> held;
long long notHeld = 0;
Gf_WarnSink previous = nullptr;

void hold(const char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) --n;
    if (held.size() < kMaxHeld) held.emplace_back(text, n);
    else ++notHeld;
}

void printHeld(const std::string* skipOnce) {
    bool skipped = skipOnce == nullptr;
    for (const std::string& w : held) {
        // Only the first copy equal to the first cause is skipped; later copies print.
        if (!skipped && w == *skipOnce) {
            skipped = true;
            continue;
        }
        corranPrintWarning(w.c_str());
    }
    if (notHeld > 0) std::fprintf(stderr, "corran: warning: %lld further warnings not shown\n", notHeld);
    held.clear();
    notHeld = 0;
}

}  // namespace

CorranPageReport::CorranPageReport() { previous = gf_SetWarnSink(hold); }

CorranPageReport::~CorranPageReport() {
    printHeld(nullptr);
    gf_SetWarnSink(previous);
}

void CorranPageReport::cause(const std::string& message, bool warned) { causes_.push_back({message, warned}); }

int CorranPageReport::finish(int page) {
    if (causes_.empty()) {
        printHeld(nullptr);
        return 0;
    }
    const Cause& first = causes_.front();
    std::fprintf(stderr, "corran: page %d: %s\n", page, first.message.c_str());
    // The first cause's own warning is its line now.
    printHeld(first.warned ? &first.message : nullptr);
    for (size_t i = 1; i < causes_.size(); ++i)
        if (!causes_[i].warned) corranPrintWarning(causes_[i].message.c_str());
    causes_.clear();
    // Status 3 marks a page with causes; a clean page gives 0.
    return 3;
}
