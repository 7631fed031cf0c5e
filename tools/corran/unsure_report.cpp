// The report of streams whose end could not be told, after a save or a merge.
#include <cstdio>

#include "pdf_open.h"

int corranUnsureStreamsStatus(const std::vector<int>& numbers, const std::string& file) {
    if (numbers.empty()) return 0;
    std::string list;
    for (int n : numbers) list += (list.empty() ? "" : ", ") + std::to_string(n);
    std::fprintf(stderr, "corran: %s: written with streams whose end cannot be told: %s\n", file.c_str(), list.c_str());
    return 3;
}
