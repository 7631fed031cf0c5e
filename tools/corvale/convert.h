// The work of Corvale.exe: a PostScript file converted into a PDF file by Ghostscript's pdfwrite
// device, the target replaced only by a complete file.
#pragma once

#include <string>

#include "platform/process.h"

namespace corvale {

struct Settings {
    std::string libPath;   // Ghostscript's library folder ("" leaves it out)
    std::string fontPath;  // its font folder ("" leaves it out)
    std::string ghostscript = "gs";
    // Ghostscript still running then is ended (with whatever it started).
    int timeLimitMs = platform::kConversionTimeLimitMs;
};

// Exit status: Ghostscript's; 1 when it cannot be run or the file cannot be put in place;
// platform::kConversionTimedOutStatus when it ran past the limit. Errors go to standard error.
int ConvertPostScript(const std::string& target, const std::string& source, const Settings& settings);

}  // namespace corvale
