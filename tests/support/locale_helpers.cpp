/*
 * Switches the process's C locale to one that writes numbers with a decimal comma. It tries
 * installed German and French locales, then compiles a German locale with localedef into a
 * temporary folder and loads it through LOCPATH.
 */
#include "locale_helpers.h"

#include <clocale>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "paths.h"

namespace testlocale {

bool useDecimalComma() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"}) {
        // With LC_ALL the locale of the whole process changes, and it stays in effect after
        // returning.
        if (std::setlocale(LC_ALL, name)) return true;
    }
    if (std::system("command -v localedef >/dev/null 2>&1") != 0) return false;
    if (access("/usr/share/i18n/locales/de_DE", R_OK) != 0) return false;
    // Made once per process: a second test reuses the folder.
    static std::string dir;
    if (dir.empty()) {
        dir = testpaths::tempDir();
        std::string cmd = "localedef -i de_DE -f ISO-8859-1 -c '" + dir + "/de_DE' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0 && access((dir + "/de_DE/LC_NUMERIC").c_str(), R_OK) != 0) return false;
    }
    // LOCPATH is set only for this setlocale call; the locale it loads stays after the variable is
    // unset.
    setenv("LOCPATH", dir.c_str(), 1);
    bool ok = std::setlocale(LC_ALL, "de_DE") != nullptr;
    unsetenv("LOCPATH");
    return ok;
}

}  // namespace testlocale
