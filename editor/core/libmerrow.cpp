#include "core/libmerrow.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "core/font_unicode_ps.h"
#include "core/office_profile.h"
#include "core/text_postscript.h"
#include "platform/files.h"
#include "platform/process.h"

namespace editor {

namespace {

namespace fs = std::filesystem;

// Text files larger than this are refused rather than printed to thousands of pages.
constexpr std::uintmax_t kMaxTextBytes = 16u * 1024 * 1024;

// A file URL for the path, every byte outside the unreserved set percent-encoded.
std::string fileUrl(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char ch : path) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += ch;
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

// Runs one step of the office conversion; "" when it ended with status 0.
std::string runStep(const std::string& name, const std::vector<std::string>& argv, const std::string& temporaryFolder,
                    int timeoutMs, bool* timedOut = nullptr, int inheritFd = -1) {
    platform::SpawnOptions options;
    options.wait = true;
    options.nullStdio = true;
    options.timeoutMs = timeoutMs;
    options.ownProcessGroup = true;
    // The program ends with this process even when it is killed outright; what the program
    // started goes with its group when a signal lets this process end it.
    options.parentDeathSignal = SIGKILL;
    // The office suite's launcher hands the work to a process of its own, which outlives the
    // launcher when this process is killed outright; the CPU limit it inherits ends it all the
    // same. Twice the time limit: a sound conversion may keep more than one core busy.
    options.limits.cpuSeconds = 2 * platform::kConversionTimeLimitMs / 1000;
    options.inheritFd = inheritFd;
    // What the program keeps in its temporary folder (the office suite's certificate databases)
    // goes with the conversion's own folder, however the program ends.
    options.temporaryFolder = temporaryFolder;
    const platform::SpawnResult run = platform::spawnProcess(argv, options);
    if (!run.started) {
        if (run.error == ENOENT) return name + " is not installed";
        return name + " could not be started: " + std::strerror(run.error);
    }
    if (timedOut) *timedOut = run.timedOut;
    if (run.timedOut) return name + " did not finish within the time limit and was ended";
    if (!run.exited && run.exitCode > 128) return name + " " + platform::EndText(run);
    if (!run.exited || run.exitCode != 0)
        return name + " could not convert the document (status " + std::to_string(run.exitCode) + ")";
    return std::string();
}

// The finished PostScript file; no partial one stays after a failure.
std::string writePostScript(const std::string& psPath, const std::string& ps) {
    std::ofstream out(psPath, std::ios::binary | std::ios::trunc);
    out.write(ps.data(), static_cast<std::streamsize>(ps.size()));
    out.close();
    if (!out) {
        std::remove(psPath.c_str());
        return "the PostScript file cannot be written";
    }
    return std::string();
}

bool isImageType(const std::string& extension) {
    static const char* const kImages[] = {".jpg", ".jpeg", ".jpe", ".png", ".bmp", ".gif", ".tif",
                                          ".tiff", ".pcx", ".dds", ".psd", ".cut", ".dcx"};
    return std::find(std::begin(kImages), std::end(kImages), extension) != std::end(kImages);
}

}  // namespace

std::string LowerExtension(const std::string& path) {
    const std::string name = platform::baseName(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::string();
    std::string ext = name.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool IsTextType(const std::string& extension) { return extension == ".txt"; }

bool IsOfficeType(const std::string& extension) {
    static const char* const kOffice[] = {".doc", ".docx", ".rtf", ".xls", ".xlsx", ".ppt", ".pptx", ".hwp"};
    return std::find(std::begin(kOffice), std::end(kOffice), extension) != std::end(kOffice);
}

void LibmerrowStandIn::SetGSLIBPath(const std::string& path) { calls_.push_back("SetGSLIBPath " + path); }
void LibmerrowStandIn::SetGSFONTPath(const std::string& path) { calls_.push_back("SetGSFONTPath " + path); }
void LibmerrowStandIn::SetHWPVWPath(const std::string& path) { calls_.push_back("SetHWPVWPath " + path); }
void LibmerrowStandIn::SwitchToFolivant() { calls_.push_back("SwitchToFolivant"); }
void LibmerrowStandIn::ReturnToDefPrinter() { calls_.push_back("ReturnToDefPrinter"); }

std::string LibmerrowStandIn::ConvertToPS(const std::string& source, const std::string& psPath) {
    calls_.push_back("ConvertToPS " + source + " " + psPath);
    const std::string extension = LowerExtension(source);
    if (IsTextType(extension)) return convertText(source, psPath);
    if (IsOfficeType(extension)) return convertOffice(source, psPath);
    if (isImageType(extension)) return "the image cannot be read, or images of its kind cannot be converted";
    if (extension.empty()) return "files without an extension cannot be converted";
    return "files of type " + extension + " cannot be converted";
}

std::string LibmerrowStandIn::convertText(const std::string& source, const std::string& psPath) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(source, error);
    if (error) return "the text file cannot be read: " + error.message();
    if (size > kMaxTextBytes) return "the text file is too large";
    std::ifstream in(source, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return "the text file cannot be read";
    return writePostScript(psPath, TextToPostScript(bytes, platform::baseName(source)));
}

std::string LibmerrowStandIn::convertOffice(const std::string& source, const std::string& psPath) {
    platform::PrivateFolder work;
    if (!work.create("folivant-office-")) return std::string("no temporary folder can be made: ") + std::strerror(errno);
    std::error_code error;
    const std::string absolute = fs::absolute(source, error).string();
    if (error) return "the document cannot be found: " + error.message();
    const std::string outFolder = work.path() + "/out";
    std::string pdf;
    {
        // Never the user's own profile: a LibreOffice the user is running would take the
        // request over and the conversion would never happen here.
        OfficeProfile profile(work.path() + "/profile");
        bool timedOut = false;
        std::string why = runStep("soffice",
                                  {officeProgram, "-env:UserInstallation=" + fileUrl(profile.path()), "--headless",
                                   "--norestore", "--convert-to", "pdf", "--outdir", outFolder, absolute},
                                  work.path(), timeoutMs, &timedOut, profile.lockFd());
        if (timedOut) profile.discard();
        if (!why.empty()) return why;
        std::string stem = platform::baseName(absolute);
        const std::size_t dot = stem.rfind('.');
        if (dot != std::string::npos && dot > 0) stem.erase(dot);
        pdf = outFolder + "/" + stem + ".pdf";
    }
    if (!fs::is_regular_file(pdf, error)) return "soffice could not convert the document";
    const std::string printed = work.path() + "/printed.ps";
    if (std::string why = runStep("pdftops", {pdftopsProgram, pdf, printed}, work.path(), timeoutMs); !why.empty())
        return why;

    std::ifstream in(printed, std::ios::binary);
    std::string ps((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return "the PostScript file cannot be read";
    in.close();
    AddGlyphUnicodeTables(ps, pdf);
    return writePostScript(psPath, ps);
}

}  // namespace editor
