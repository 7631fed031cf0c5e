// The boxes and dialogs the program's logic asks the user through; the shell gives wx versions,
// tests give scripted ones.
#pragma once

#include <string>

namespace editor {

class Prompts {
public:
    enum class Answer { Yes, No, Cancel };
    virtual ~Prompts() = default;
    // An information or error box with an OK button.
    virtual void message(const std::string& text) = 0;
    virtual Answer askYesNoCancel(const std::string& text) = 0;
    // The Save As dialog for PDF files; false when it is cancelled.
    virtual bool chooseSavePath(std::string* path) = 0;
};

}  // namespace editor
