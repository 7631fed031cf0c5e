// Shared pieces of the fuzz targets: the guard every run goes through, the small in-memory file
// that the resource targets read their objects from, and the run's temporary folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "file/file.h"
#include "objects/object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzzsupport {

// Runs body as an outside caller of the engine does: a type fault in a file's objects and a
// standard exception end the run like an error record would. Anything else is a finding.
template <class Body>
int guarded(Body body) {
    try {
        body();
    } catch (const Gf_ObjectR::TypeInvalid&) {
    } catch (const std::exception&) {
    }
    return 0;
}

// A file made of the objects in the input ("num gen obj ... endobj", streams included): a
// header and a catalog are put in front and the table is rebuilt by scanning, as a damaged file
// would be. The object of interest is the first one the input defines.
struct MiniFile {
    explicit MiniFile(const uint8_t* data, size_t size);
    bool ok() const { return loaded; }
    Pdf_File* operator->() const { return file.get(); }

    std::string bytes;
    std::unique_ptr<Pdf_File> file{new Pdf_File()};
    Gf_ObjectR rootRef;  // reference to the first object of the input
    Gf_ObjectR root;     // that object, resolved (null handle when it does not load)
    bool loaded = false;
};

// A folder of this process below the system's temporary folder, made on first use and removed
// when the process ends.
const std::string& runFolder();

// The input split at its first newline (at most limit bytes in): the line and the rest.
void splitFirstLine(const uint8_t* data, size_t size, size_t limit, std::string* line, std::string* rest);

// A parsed object from text (a null handle when the text does not parse).
Gf_ObjectR parseObjectText(const std::string& text);

}  // namespace fuzzsupport
