/*
 * Splits dotted version texts into their non-empty parts and compares them pair by pair as
 * integers through ParseInt, answering whether the installed version is the older one.
 */
#include "core/versions.h"

#include <string>
#include <vector>

#include "core/update_list.h"

namespace updater {

namespace {

std::vector<std::string_view> parts(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // Looping while start <= size lets the part after the last dot be examined; "4..5" gives
    // {"4","5"} and "4." gives {"4"}.
    while (start <= text.size()) {
        const std::size_t dot = text.find('.', start);
        const std::size_t end = dot == std::string_view::npos ? text.size() : dot;
        if (end > start) out.push_back(text.substr(start, end - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

}  // namespace

int CompareVersions(std::string_view installed, std::string_view listed) {
    const std::vector<std::string_view> a = parts(installed);
    const std::vector<std::string_view> b = parts(listed);
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int x = ParseInt(a[i]);
        const int y = ParseInt(b[i]);
        // For "3.2.7" against "3.3" the first pair is equal and the second, 2 < 3, returns 1.
        if (x < y) return 1;
        if (x > y) return 0;
    }
    return 0;
}

}  // namespace updater
