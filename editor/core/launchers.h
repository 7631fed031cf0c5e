// Starting the suite's sibling programs and the user guide. The programs are found through the
// converter's "File Path" in the product key and started as argv vectors: nothing of the path
// is ever read by a shell.
#pragma once

#include <string>

#include "platform/codepage.h"
#include "platform/registry.h"

namespace editor {

// The desktop's "open" for a program file or a document; tests record the targets.
class ShellOpener {
public:
    virtual ~ShellOpener() = default;
    virtual bool open(const std::string& target) = 0;
};

// The real one (platform::shellOpen).
class PlatformShellOpener : public ShellOpener {
public:
    bool open(const std::string& target) override;
};

// Every occurrence of "Corvale.exe" in filePath replaced by program (letter case counts).
std::string SiblingProgramPath(const std::string& filePath, const std::string& program);

// "Edit PDF Page": starts "Tarnwick.exe" next to the converter. The result is not examined.
void OnEditPdfPage(const platform::Registry& registry, ShellOpener& opener);
// "PDF batch conversion": starts "Ombrel.exe" next to the converter.
void OnBulkConversion(const platform::Registry& registry, ShellOpener& opener);

// The user guide beside the program file: "Help/User Guide.pdf" for the Korean code page,
// "Help/User Guide_e.pdf" otherwise.
std::string UserGuidePath(const std::string& programFile, platform::CodePage codePage);
// Opens the guide for the running program and the user's code page.
void OnHelpUserGuide(ShellOpener& opener);

}  // namespace editor
