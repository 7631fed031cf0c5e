// Starting the suite's sibling programs and the user guide. The programs are found through the
// converter's "File Path" in the product key and started as argv vectors: nothing of the path
// is ever read by a shell. A start that cannot happen, or a guide the desktop cannot open, is
// told to the user in a message box: these commands never do nothing silently.
#pragma once

#include <functional>
#include <string>

#include "platform/codepage.h"
#include "platform/registry.h"

namespace editor {

class Prompts;

// The desktop's "open" for a program file or a document; tests record the targets.
class ShellOpener {
public:
    // Told why an open that had started came to nothing.
    using LateFailure = std::function<void(const std::string& why)>;
    virtual ~ShellOpener() = default;
    // Starts target: a program file runs, anything else goes to the desktop's opener. "" when
    // it started, otherwise why not. When the desktop's opener ends later without having opened
    // the document, failed is called with the reason on the user-interface thread.
    virtual std::string open(const std::string& target, LateFailure failed = {}) = 0;
};

// The real one (platform::shellOpen).
class PlatformShellOpener : public ShellOpener {
public:
    // Runs work later on the user-interface thread; callable from any thread.
    using Poster = std::function<void(std::function<void()> work)>;
    // The window shell sets it before the first open; without one, late failures are not told.
    void setPoster(Poster post) { post_ = std::move(post); }
    std::string open(const std::string& target, LateFailure failed = {}) override;

private:
    Poster post_;
};

// Why the desktop's opener (xdg-open) ended with status.
std::string OpenerFailureText(int status);
// The box that says target could not be opened, and why.
std::string OpenFailedText(const std::string& target, const std::string& why);

// Every occurrence of "Corvale.exe" in filePath replaced by program (letter case counts).
std::string SiblingProgramPath(const std::string& filePath, const std::string& program);

// Hands the document at path to the desktop's opener; a document that is missing or cannot be
// read, or that the opener cannot start on or later fails on, is reported with the reason.
void OpenDocumentOrTell(ShellOpener& opener, Prompts& prompts, const std::string& path);

// "Edit PDF Page": starts "Tarnwick.exe" next to the converter. A program that is missing or
// cannot be run is reported; the program's own outcome is not waited for.
void OnEditPdfPage(const platform::Registry& registry, ShellOpener& opener, Prompts& prompts);
// "PDF batch conversion": starts "Ombrel.exe" next to the converter, reported the same way.
void OnBulkConversion(const platform::Registry& registry, ShellOpener& opener, Prompts& prompts);

// The user guide beside the program file: "Help/User Guide.pdf" for the Korean code page when
// it is there, "Help/User Guide_e.pdf" otherwise.
std::string UserGuidePath(const std::string& programFile, platform::CodePage codePage);
// Opens the guide for the running program and the user's code page; a missing guide, or one
// the desktop cannot open, is reported.
void OnHelpUserGuide(ShellOpener& opener, Prompts& prompts);

}  // namespace editor
