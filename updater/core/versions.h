// Comparing dotted version texts, part by part as integers.
#pragma once

#include <string_view>

namespace updater {

// 1 when installed is older than listed, else 0. Both are split at "." (empty parts dropped)
// and walked in step while both have parts left; the first unequal pair decides. When either
// runs out first the result is 0, so 4.5 is not older than 4.5.1, and 4.10 is newer than 4.9.
int CompareVersions(std::string_view installed, std::string_view listed);

}  // namespace updater
