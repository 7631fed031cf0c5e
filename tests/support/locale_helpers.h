// Locales for the tests that check numbers are written the same whatever the process locale.
#pragma once

namespace testlocale {
// Switches LC_ALL to a locale whose decimal separator is a comma, making one from the system's
// locale sources when none is installed (about a second). False when none can be had.
bool useDecimalComma();
}  // namespace testlocale
