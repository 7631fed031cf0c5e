// Stand-ins for engine pieces that later work builds: the display tree, the content
// interpreter, the inline-image cache and the shared colour spaces. Each keeps the name of the
// real piece and does the least that keeps pages loadable; the real ones replace this file.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "base/stream.h"
#include "content/displaytree.h"
#include "objects/object.h"

class Pdf_File;
class Pdf_ResourceManager;

// One-entry cache of inline images, lent to the file while a page's contents run.
class Pdf_InlineImageCache;
Gf_Error* pdf_NewInlineImageCache(Pdf_InlineImageCache** out);
void pdf_DropInlineImageCache(Pdf_InlineImageCache* cache);

// Sets up the shared device colour spaces.

// The content interpreter. The stand-in runs nothing: it notes each request in
// pdf_StubInterpreterRuns() and leaves its tree with an empty root group.
class Pdf_CSInterpreter {
public:
    explicit Pdf_CSInterpreter(int flag);
    ~Pdf_CSInterpreter();
    Pdf_CSInterpreter(const Pdf_CSInterpreter&) = delete;
    Pdf_CSInterpreter& operator=(const Pdf_CSInterpreter&) = delete;

    Gf_Error* RunOne(Pdf_File* file, Pdf_ResourceManager* resourceManager, Gf_ObjectR resources,
                     Gf_ObjectR contents);
    Gf_Error* RunMany(Pdf_File* file, Pdf_ResourceManager* resourceManager, Gf_ObjectR resources,
                      Gf_ObjectR contentsArray);
    Gf_Error* runContentStreamInterpreter(Pdf_File* file, Pdf_ResourceManager* resourceManager,
                                          Gf_ObjectR resources, Gf_Stream* stream);

    Gf_DisplayTree* tree = nullptr;
    Gf_Error* initError = nullptr;
    // What the interpreter was made with (1 where content starts without colour, as a pattern
    // cell of PaintType 2 or a glyph); each recorded run line ends with it.
    int flag = 0;

private:
    std::string flagText() const { return " flag " + std::to_string(flag); }
};

// What the stand-in interpreter was asked to run, one line per request, each ending with the
// interpreter's flag: "RunOne 5 0 flag 0", "RunMany [5 0, 6 0] flag 0",
// "content <N> bytes flag 1".
std::vector<std::string>& pdf_StubInterpreterRuns();
