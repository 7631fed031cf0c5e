/*
 * Starts sibling programs and opens documents through a ShellOpener, reporting through Prompts
 * each reason an open cannot happen. Each command first checks its target with stat and access to
 * get a readable reason, and only then calls the opener. An opener that fails at once is reported
 * right away. A failure that comes later is posted back to the user-interface thread through the
 * poster and reported then. Sibling paths come from the product key's "File Path", with the
 * converter's name replaced.
 */
#include "core/launchers.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/app_strings.h"
#include "core/prompts.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace editor {

namespace {

// Why path cannot be started as a program; "" when it can.
std::string unusableProgramReason(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        // ENOTDIR means a component of the path is a file rather than a folder, which is reported
        // the same as a missing program.
        if (errno == ENOENT || errno == ENOTDIR) return "It is not installed: " + path + " does not exist.";
        return std::string("It cannot be reached: ") + std::strerror(errno) + ".";
    }
    if (!S_ISREG(st.st_mode)) return "It is not a program file.";
    // The execute check comes after the regular-file test because a folder can also carry execute
    // permission.
    if (::access(path.c_str(), X_OK) != 0) return "It is not allowed to run (the file is not executable).";
    return std::string();
}

// Why the document at path cannot be handed to the desktop; "" when it can.
std::string unusableDocumentReason(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "It does not exist.";
        return std::string("It cannot be reached: ") + std::strerror(errno) + ".";
    }
    if (!S_ISREG(st.st_mode)) return "It is not a file.";
    if (::access(path.c_str(), R_OK) != 0) return "It cannot be read.";
    return std::string();
}

// Opens target when why is empty, and tells the user when it cannot be, now or later.
void openOrTell(ShellOpener& opener, Prompts& prompts, const std::string& target, std::string why) {
    if (why.empty()) {
        // target is copied into the callback because it may run after this call has returned;
        // prompts is held by reference and must outlive the open.
        why = opener.open(target, [&prompts, target](const std::string& late) {
            prompts.message(OpenFailedText(target, late));
        });
    }
    // Covers both a reason found before the open and an opener that could not start; a later
    // failure is reported only by the callback.
    if (!why.empty()) prompts.message(OpenFailedText(target, why));
}

void startSibling(const platform::Registry& registry, ShellOpener& opener, Prompts& prompts, const char* program) {
    const std::string filePath =
        platform::ReadRegString(registry, kProductKey, "File Path", "", platform::RegRoot::LocalMachine);
    // An absent value also yields "", the default passed above.
    if (filePath.empty()) {
        prompts.message(OpenFailedText(program, "The installation does not say where the suite's programs are "
                                                "(\"File Path\" is not set)."));
        return;
    }
    const std::string path = SiblingProgramPath(filePath, program);
    openOrTell(opener, prompts, path, unusableProgramReason(path));
}

}  // namespace

std::string PlatformShellOpener::open(const std::string& target, LateFailure failed) {
    std::function<void(int)> openerFailed;
    // Without a callback or a poster, no status handler is passed, so late failures go unreported.
    // post_ is copied so that a later setPoster does not affect opens already started.
    if (failed && post_) {
        openerFailed = [post = post_, failed](int status) {
            const std::string why = OpenerFailureText(status);
            // The status may arrive off the user-interface thread, so the callback is handed to
            // the poster instead of being called directly.
            post([failed, why] { failed(why); });
        };
    }
    const int error = platform::shellOpen(target, std::move(openerFailed));
    if (error == 0) return std::string();
    // ENOENT for a target that is not a program file means the opener itself could not be found;
    // for a program file the generic text below applies.
    if (error == ENOENT && !platform::isProgramFile(target))
        return "The desktop's opener (xdg-open) is not installed.";
    return std::string("It could not be started: ") + std::strerror(error) + ".";
}

std::string OpenerFailureText(int status) {
    // xdg-open's documented exit statuses.
    switch (status) {
    case 1: return "The desktop's opener did not understand the request.";
    case 2: return "The desktop's opener did not find the file.";
    case 3: return "No application to open it is installed.";
    case 4: return "The application that opens it failed.";
    default: return "The desktop's opener ended with status " + std::to_string(status) + ".";
    }
}

std::string OpenFailedText(const std::string& target, const std::string& why) {
    return target + " could not be opened.\n" + why;
}

std::string SiblingProgramPath(const std::string& filePath, const std::string& program) {
    static const std::string kConverter = "Corvale.exe";
    std::string out;
    std::size_t from = 0;
    // Example: "/opt/s/Corvale.exe" with "Ombrel.exe" gives "/opt/s/Ombrel.exe". from moves past
    // each match, so inserted text is never searched again. A path without the name comes back
    // unchanged.
    for (;;) {
        const std::size_t at = filePath.find(kConverter, from);
        if (at == std::string::npos) break;
        out.append(filePath, from, at - from);
        out += program;
        from = at + kConverter.size();
    }
    out.append(filePath, from, std::string::npos);
    return out;
}

void OpenDocumentOrTell(ShellOpener& opener, Prompts& prompts, const std::string& path) {
    openOrTell(opener, prompts, path, unusableDocumentReason(path));
}

void OnEditPdfPage(const platform::Registry& registry, ShellOpener& opener, Prompts& prompts) {
    startSibling(registry, opener, prompts, "Tarnwick.exe");
}

void OnBulkConversion(const platform::Registry& registry, ShellOpener& opener, Prompts& prompts) {
    startSibling(registry, opener, prompts, "Ombrel.exe");
}

std::string UserGuidePath(const std::string& programFile, platform::CodePage codePage) {
    const std::string help = platform::folderOf(programFile) + "/Help/";
    // The Korean guide is used only when it is readable. Otherwise the English path is returned
    // even if that file is missing, and the caller then reports it.
    if (codePage == platform::CodePage::Cp949) {
        const std::string korean = help + "User Guide.pdf";
        if (unusableDocumentReason(korean).empty()) return korean;
    }
    return help + "User Guide_e.pdf";
}

void OnHelpUserGuide(ShellOpener& opener, Prompts& prompts) {
    const std::string guide = UserGuidePath(platform::ownExecutablePath(), platform::ansiCodePage());
    openOrTell(opener, prompts, guide, unusableDocumentReason(guide));
}

}  // namespace editor
