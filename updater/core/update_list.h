// The update list "update.txt": one component a line, seven or more fields separated by ";".
//
//   kind;name;file;folder;placement;type;version
//
// Empty fields are dropped before the fields are counted, so ";;" is one separator and the
// fields after it shift left. The line end is not removed: it stays at the end of the last
// field. Files are read the way a text-mode reader with a 1024-byte line buffer reads them.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

struct UpdateEntry {
    int kind = 0;
    std::string name;         // shown in the product list and matched against the row table
    std::string file;         // file name on the server and on this machine
    std::string folder;       // server sub-folder below the base URL, also below the work folder
    std::string version;      // the current version, dotted decimal
    std::string destination;  // where the new file goes; set when the entry is due
    std::string helpFolder;   // the product's installation folder followed by "/" (modules)
    std::string placement;    // "S": system folder; "R": register after copying
    std::string type;         // "S": a setup; anything else: a module
};

// Component kinds whose file and folder fields name files that are downloaded and copied.
bool IsModuleKind(int kind);

// The line's fields, empty ones dropped.
std::vector<std::string> SplitFields(std::string_view line);

// Fills *out from a line; false for a line with fewer than 7 fields, and for a module line
// whose file or folder could reach outside the folders they are meant for.
bool ParseUpdateLine(std::string_view line, UpdateEntry* out);

// A file name that stays inside the folder it is joined to: not empty, not "." or "..",
// no "/" or "\", no control characters.
bool IsSafeFileName(std::string_view name);
// A relative folder of one or more safe names separated by "/".
bool IsSafeFolderName(std::string_view name);

// The integer at the start of text, as the C runtime's atoi reads it: leading white space, an
// optional sign, then digits; 0 when there are none; clamped to the range of int.
int ParseInt(std::string_view text);

// Reads a file in pieces the way fgets with a 1024-byte buffer does in text mode: each piece
// ends after "\n" or after 1023 bytes, "\r\n" reads as "\n", and a NUL byte ends the piece's
// text. Not copyable; closes the file when destroyed.
class TextLineReader {
public:
    static constexpr std::size_t kBufferSize = 1024;

    explicit TextLineReader(const std::string& path);
    ~TextLineReader();
    TextLineReader(const TextLineReader&) = delete;
    TextLineReader& operator=(const TextLineReader&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    // The next piece; false at the end of the file. *complete says whether the piece ends a
    // line (it ended with "\n" or at the end of the file).
    bool next(std::string* piece, bool* complete = nullptr);

private:
    std::FILE* file_ = nullptr;
};

// Text shown in a list cell: the field without the line end it may carry.
std::string WithoutLineEnd(std::string text);

}  // namespace updater
