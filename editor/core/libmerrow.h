// Our print-to-PostScript library. It never touches the machine's printers: the printer calls
// are only recorded. Text files go through our own PostScript writer; office documents are
// converted by LibreOffice (without its window) to PDF and then to PostScript by pdftops, with
// the fonts' characters carried over so that the text survives.
#pragma once

#include <string>
#include <vector>

#include "core/create_pdf.h"
#include "platform/process.h"

namespace editor {

// The file types ConvertToPS takes (lower case, with the dot).
bool IsTextType(const std::string& extension);
bool IsOfficeType(const std::string& extension);
// The extension of path's file name, lower case with its dot ("" without one).
std::string LowerExtension(const std::string& path);

class LibmerrowStandIn : public Libmerrow {
public:
    void SetGSLIBPath(const std::string& path) override;
    void SetGSFONTPath(const std::string& path) override;
    void SetHWPVWPath(const std::string& path) override;
    void SwitchToFolivant() override;
    std::string ConvertToPS(const std::string& source, const std::string& psPath) override;
    void ReturnToDefPrinter() override;

    // Every call in order ("SwitchToFolivant", "SetGSLIBPath <path>", ...).
    const std::vector<std::string>& calls() const { return calls_; }

    // The programs run for office documents (looked up in PATH when they hold no "/").
    std::string officeProgram = "soffice";
    std::string pdftopsProgram = "pdftops";
    // The wait for each of them (-1: as long as they run); a program still running then is
    // ended with everything it started.
    int timeoutMs = platform::kConversionTimeLimitMs;

private:
    std::string convertText(const std::string& source, const std::string& psPath);
    std::string convertOffice(const std::string& source, const std::string& psPath);

    std::vector<std::string> calls_;
};

}  // namespace editor
