// The main program's document: it holds no PDF data of its own (the viewer control does), only
// the full path of the file the control shows and the title the window carries. The program
// stays an automation server in name only: nothing beyond the registration is served.
#pragma once

#include <functional>
#include <string>

#include "core/prompts.h"

namespace editor {

constexpr const char* kUntitled = "Untitled";  // string 128's new-file name

class CWendmereDoc {
public:
    explicit CWendmereDoc(Prompts& prompts) : prompts_(prompts) {}

    // The framework's new document; the stored path is kept so that the view's initial update
    // opens the same file again.
    bool OnNewDocument();
    // The file must open for reading; otherwise a message names it and nothing changes. On
    // success the full path is stored.
    bool OnOpenDocument(const std::string& path);

    const std::string& path() const { return path_; }
    void setPath(const std::string& path) { path_ = path; }
    const std::string& title() const { return title_; }
    void SetTitle(const std::string& title);
    // Told whenever the title changes (the window's caption follows it).
    void setTitleListener(std::function<void(const std::string&)> listener) { titleListener_ = std::move(listener); }

private:
    Prompts& prompts_;
    std::string path_;
    std::string title_ = kUntitled;
    std::function<void(const std::string&)> titleListener_;
};

// The file name of a path (what follows the last "/").
std::string FileNameOf(const std::string& path);
// Why the file cannot be read ("" when it can): a missing file, a folder, no permission.
std::string UnreadableReason(const std::string& path);

}  // namespace editor
