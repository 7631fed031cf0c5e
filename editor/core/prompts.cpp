/*
 * Builds what the program's file dialogs need from plain settings. It turns a
 * "name|patterns|...||" filter into named pattern lists whose letters match either case, adds a
 * default extension to a typed name that lacks one, and words the replace question for a name the
 * extension turned into an existing file. It also fills a dialog's title and start folder.
 * FileDialogDefaults keeps the folder last chosen between dialogs: chosen records it and complete
 * reads it.
 */
#include "core/prompts.h"

#include <cctype>
#include <sys/stat.h>

namespace editor {

namespace {

// Always returns at least one part; "a||" gives "a", "", "", since adjacent or trailing separators
// leave empty parts.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

// Only spaces are removed, not tabs.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// Each ASCII letter becomes a class of both cases, so "*.pdf" becomes "*.[pP][dD][fF]"; other
// characters, bytes above 0x7F included, are copied unchanged.
std::string AnyCasePattern(const std::string& pattern) {
    std::string out;
    for (const char c : pattern) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u) && u < 0x80) {
            out += '[';
            out += static_cast<char>(std::tolower(u));
            out += static_cast<char>(std::toupper(u));
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<FileFilter> ParseFileFilter(const std::string& filter) {
    std::vector<FileFilter> out;
    const std::vector<std::string> fields = split(filter, '|');
    // Fields come in pairs; the "||" at the end leaves empty fields that end the list.
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        if (fields[i].empty() && fields[i + 1].empty()) break;
        FileFilter entry;
        entry.name = fields[i];
        for (const std::string& raw : split(fields[i + 1], ';')) {
            const std::string pattern = trimmed(raw);
            if (!pattern.empty()) entry.patterns.push_back(AnyCasePattern(pattern));
        }
        // A filter whose patterns are all blank is dropped.
        if (!entry.patterns.empty()) out.push_back(std::move(entry));
    }
    return out;
}

std::string ApplyDefaultExtension(const std::string& path, const std::string& extension) {
    if (path.empty() || extension.empty()) return path;
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return path;
    const std::size_t dot = name.rfind('.');
    // "a." counts as having no extension; a leading dot alone names a hidden file.
    if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) return path;
    // "report" with "pdf" gives "report.pdf"; "report." gives "report.pdf" without a second dot.
    std::string out = path;
    if (out.back() != '.') out += '.';
    return out + extension;
}

FileDialogSpec SaveAsPdfDialog() {
    FileDialogSpec spec;
    spec.filter = "PDF Files (*.pdf)|*.pdf||";
    spec.defaultExt = "pdf";
    spec.overwritePrompt = true;
    return spec;
}

std::string ReplaceQuestion(const FileDialogSpec& spec, const std::string& typed, const std::string& applied) {
    struct stat st;
    // Empty means no question: the prompt is off, the extension changed nothing, or nothing exists
    // there; lstat also counts a dangling symbolic link as existing.
    if (!spec.overwritePrompt || applied == typed || ::lstat(applied.c_str(), &st) != 0) return std::string();
    const std::size_t slash = applied.rfind('/');
    return ReplaceFileQuestion(slash == std::string::npos ? applied : applied.substr(slash + 1));
}

std::string ReplaceFileQuestion(const std::string& name) {
    return "A file named \"" + name + "\" already exists.\nDo you want to replace it?";
}

FileDialogSpec FileDialogDefaults::complete(const FileDialogSpec& spec, Kind kind, const std::string& home) const {
    FileDialogSpec out = spec;
    if (out.title.empty()) out.title = kind == Kind::Open ? kOpenTitle : kSaveTitle;
    const std::size_t slash = out.proposedName.rfind('/');
    // A folder in the proposed name is stripped from it and becomes the start folder only when
    // none was set; "/a.pdf" gives "/".
    if (slash != std::string::npos) {
        if (out.initialDir.empty()) out.initialDir = slash == 0 ? "/" : out.proposedName.substr(0, slash);
        out.proposedName.erase(0, slash + 1);
    }
    if (out.initialDir.empty()) out.initialDir = lastFolder_.empty() ? home : lastFolder_;
    return out;
}

void FileDialogDefaults::chosen(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // A path without a slash leaves the remembered folder unchanged.
    if (slash == std::string::npos) return;
    lastFolder_ = slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace editor
