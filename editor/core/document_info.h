// The document information the program writes into a PDF file it has made (a merged file, a
// created one): one rewrite for both, so that both treat the titles they find alike.
#pragma once

#include <string>

#include "base/error.h"

namespace editor {

// What a rewrite puts into the file.
struct ProgramInfo {
    const char* creator;       // Creator and Producer alike
    const char* defaultTitle;  // the Title of a file that has none, or an empty one
};

// Reloads the PDF file at infoPath and writes it to targetPath with Creator and Producer set to
// info.creator. A missing or empty Title (or one that is not a string) becomes info.defaultTitle;
// a present one stays as it is, whatever its encoding: a UTF-16 title holds zero bytes that a
// narrow copy would cut it at. caller names the rewrite in the error record of a failure that
// the engine does not record itself. Null on success.
Gf_Error* RewriteProgramInfo(const std::string& infoPath, const std::string& targetPath, const ProgramInfo& info,
                             const char* caller);

}  // namespace editor
