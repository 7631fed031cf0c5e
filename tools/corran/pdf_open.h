// Opening a PDF file for the object-level subcommands (objects, show, stream, repair): the
// cross-reference table is read, and rebuilt by scanning when it cannot be (or on request).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/pagetree.h"
#include "file/file.h"

class CorranPdf {
public:
    // Opens path. forceRepair skips the table and scans at once. False with error() set on
    // failure.
    bool open(const std::string& path, const std::string& password, bool forceRepair);
    // An object that does not load from a table that did (a wrong offset, a header that names
    // another object) means the table is damaged: the file is opened again through the repair
    // scan, as the document loader does. False when the file was already repaired or the error
    // is an input failure.
    bool retryRepaired(const Gf_Error* cause);

    Pdf_File* file() const { return file_.get(); }
    bool repaired() const { return repaired_; }
    const std::string& error() const { return error_; }

private:
    // IfDamaged reads the table and scans when it cannot be read; Asked scans at once; Damaged
    // scans at once because the table read before proved wrong.
    enum class Scan { IfDamaged, Asked, Damaged };
    bool openAs(const std::string& path, const std::string& password, Scan scan);

    std::unique_ptr<Pdf_File> file_;
    std::string path_;
    std::string password_;
    bool repaired_ = false;
    std::string error_;
};

// Splits "FILE [NUM] [--password PW] [--raw]" arguments. False with a message on bad usage.
struct CorranPdfArgs {
    std::string path;
    std::vector<std::string> positional;
    std::string password;
    bool raw = false;
};
bool corranParsePdfArgs(const std::vector<std::string>& args, bool allowRaw, CorranPdfArgs& out, std::string& err);

// The kind word of an object as the objects listing prints it.
const char* corranObjectKind(Pdf_File* file, int num, int gen, const Gf_ObjectR& obj);

// Prints the listing of every object in use ("NUM GEN KIND"); returns the exit status.
int corranListObjects(CorranPdf& pdf);

// Loads object num with the generation its entry holds; a failure from a table that was read
// (not scanned) retries once through the repair scan. False with a message otherwise.
bool corranLoadObject(CorranPdf& pdf, int num, Gf_ObjectR& obj, std::string& err);
// A decimal object number within the int range.
bool corranObjectNumber(const std::string& text, int* num);

// The exit status of a document save that succeeded: 0, or 3 after naming (on stderr) the
// objects that could not be loaded and were written as null.
int corranSaveStatus(const Pdf_File* file, const std::string& path);

// Names on stderr, from index from on, the pages that a save or an import left out because they
// cannot be loaded ("corran: SOURCE: page N cannot be loaded: WHY; written without it", "pages
// N–M" for a range), SOURCE being the file that lists them; 3 when there are any, else 0.
int corranDroppedPagesStatus(const std::vector<Pdf_LostPage>& pages, size_t from, const std::string& source);

// Names on stderr, in the words of a save, the objects of source that an import wrote as null
// (entries from to to of nulls); 3 when there are any, else 0.
int corranImportNullsStatus(const std::vector<Pdf_File::NullWritten>& nulls, size_t from, size_t to,
                            const std::string& source);

// Names on stderr the streams of file (its numbers) whose data was written up to their object's
// end because where it ends could not be told ("corran: FILE: written with streams whose end
// cannot be told: N, M"); 3 when there are any, else 0.
int corranUnsureStreamsStatus(const std::vector<int>& numbers, const std::string& file);
