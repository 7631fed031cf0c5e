#include "core/launchers.h"

#include "core/app_strings.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace editor {

bool PlatformShellOpener::open(const std::string& target) { return platform::shellOpen(target); }

std::string SiblingProgramPath(const std::string& filePath, const std::string& program) {
    static const std::string kConverter = "Corvale.exe";
    std::string out;
    std::size_t from = 0;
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

namespace {

void startSibling(const platform::Registry& registry, ShellOpener& opener, const char* program) {
    const std::string filePath =
        platform::ReadRegString(registry, kProductKey, "File Path", "", platform::RegRoot::LocalMachine);
    // Without a converter path there is nothing to open; the shell would refuse the empty name.
    if (filePath.empty()) return;
    opener.open(SiblingProgramPath(filePath, program));
}

}  // namespace

void OnEditPdfPage(const platform::Registry& registry, ShellOpener& opener) {
    startSibling(registry, opener, "Tarnwick.exe");
}

void OnBulkConversion(const platform::Registry& registry, ShellOpener& opener) {
    startSibling(registry, opener, "Ombrel.exe");
}

std::string UserGuidePath(const std::string& programFile, platform::CodePage codePage) {
    const std::size_t slash = programFile.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : programFile.substr(0, slash + 1);
    return folder + (codePage == platform::CodePage::Cp949 ? "Help/User Guide.pdf" : "Help/User Guide_e.pdf");
}

void OnHelpUserGuide(ShellOpener& opener) {
    opener.open(UserGuidePath(platform::ownExecutablePath(), platform::ansiCodePage()));
}

}  // namespace editor
