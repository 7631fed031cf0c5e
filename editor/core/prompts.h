// The boxes and dialogs the program's logic asks the user through; the shell gives wx versions,
// tests give scripted ones.
#pragma once

#include <string>
#include <vector>

namespace editor {

// What an open or save dialog shows. The filter is written the framework's way,
// "Name|pattern;pattern|Name|pattern||" (see ParseFileFilter).
struct FileDialogSpec {
    std::string title;         // empty: the toolkit's own title
    std::string filter;
    std::string defaultExt;    // added to a typed name without an extension ("pdf")
    std::string initialDir;    // empty: wherever the toolkit starts
    std::string proposedName;  // empty: no name proposed
    bool overwritePrompt = false;  // save dialogs: ask before an existing file is chosen
};

class Prompts {
public:
    enum class Answer { Yes, No, Cancel };
    virtual ~Prompts() = default;
    // An information or error box with an OK button.
    virtual void message(const std::string& text) = 0;
    virtual Answer askYesNoCancel(const std::string& text) = 0;
    // A warning with Yes and No, No the default (replacing a file); true for Yes.
    virtual bool askYesNo(const std::string& text) = 0;
    // The open dialog for one file; false when it is cancelled.
    virtual bool chooseOpenPath(const FileDialogSpec& spec, std::string* path) = 0;
    // The open dialog with multiple choice; the chosen files in the dialog's order.
    virtual bool chooseOpenPaths(const FileDialogSpec& spec, std::vector<std::string>* paths) = 0;
    // The save dialog; false when it is cancelled. The default extension is already applied.
    virtual bool chooseSavePath(const FileDialogSpec& spec, std::string* path) = 0;
};

// One entry of a dialog's filter: its name and its patterns, each made to match any letter
// case ("*.pdf" becomes "*.[pP][dD][fF]"), because the toolkit's file chooser compares
// patterns case-sensitively and "*.PDF" would otherwise hide every "a.pdf".
struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;
};
// Reads "Name|pattern;...|...||": empty patterns are dropped, and so are entries left without
// any; a trailing name without patterns is ignored.
std::vector<FileFilter> ParseFileFilter(const std::string& filter);
// "*.pdf" -> "*.[pP][dD][fF]"; characters other than letters stay as they are.
std::string AnyCasePattern(const std::string& pattern);
// The path with "." and the extension added when its file name has no extension.
std::string ApplyDefaultExtension(const std::string& path, const std::string& extension);

// The save dialog of Save As and of the save prompts: PDF files, asking before an existing
// file is replaced.
FileDialogSpec SaveAsPdfDialog();

// "A file named "NAME" already exists." and whether to replace it: the words every place that
// may write over an existing file asks in.
std::string ReplaceFileQuestion(const std::string& name);

// The question asked before a save dialog's answer replaces an existing file that the toolkit
// did not ask about: the name typed had no extension, and the one added to it names that file.
// "" when nothing needs asking (no prompt wanted, nothing added, or no such file).
std::string ReplaceQuestion(const FileDialogSpec& spec, const std::string& typed, const std::string& applied);

// What the program's file dialogs show where their caller leaves it open, so that none starts
// wherever the toolkit would (the folder the program was started in, often its installation
// folder) or has no title: "Open" or "Save As", and the folder of the file last chosen in any
// of the program's file dialogs in this run, else the user's home. A proposed name with a
// folder ("/a/b/c.pdf") proposes that folder, and the name alone.
class FileDialogDefaults {
public:
    enum class Kind { Open, Save };
    static constexpr const char* kOpenTitle = "Open";
    static constexpr const char* kSaveTitle = "Save As";

    FileDialogSpec complete(const FileDialogSpec& spec, Kind kind, const std::string& home) const;
    // A dialog ended with this file chosen.
    void chosen(const std::string& path);
    const std::string& lastFolder() const { return lastFolder_; }

private:
    std::string lastFolder_;
};

}  // namespace editor
