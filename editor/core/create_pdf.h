// Create PDF: a document or an image becomes a PDF file with the program's document information
// and the watermark on every page, and opens in the viewer. The outside steps (the image
// library, the print-to-PostScript library, the converter program, the pause, the window) sit
// behind the interfaces below, so that the command's logic runs with recording fakes in tests.
#pragma once

#include <string>
#include <vector>

#include "core/prompts.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace editor {

class WendmereApp;

constexpr const char* kStrInvalidInstallation = "Invalid Installation.";
// The first line of every failure box; the cause follows on the next line.
constexpr const char* kStrCreateFailed = "The PDF file could not be created.";
constexpr const char* kCreatedCreator = "Brindlewick Folivant Tessaly";
constexpr const char* kCreatedDefaultTitle = "Brindlewick PDF Document";
constexpr const char* kDocumentsTitle = "Documents";
constexpr const char* kDocumentsFilter =
    "All Supported Files|*.doc;*.rtf;*.ppt;*.xls;*.docx;*.xlsx;*.pptx;*.txt;*.hwp;*.hwd;*.gul;*.jpg;*.bmp;*.cut;*.dcx;"
    "*.dds;*.gif;*.jpg;*.jpeg;*.jpe;*.pcx;*.png;*.psd;*.tif;*.tiff||";
// Below the start-up working folder (or the installation folder).
constexpr const char* kWatermarkImage = "/StampData/watermark.jpg";
// Registry values of the product key that the command reads.
constexpr const char* kGsLibPathValue = "GSLibPath";
constexpr const char* kGsFontPathValue = "GSFontPath";
constexpr const char* kHwpvwPathValue = "HwpvwPath";
constexpr const char* kConverterPathValue = "File Path";
// The most value data the two converter folders may hold.
constexpr std::size_t kGsPathRoom = 1024;

// The image library: writes target as a PDF file made from the image source.
class Libvesk {
public:
    virtual ~Libvesk() = default;
    // 0 when target was written; anything else: not an image it handles (nothing written).
    virtual int libimage2pdf(const std::string& source, const std::string& target) = 0;
};

// The conversion library that prints documents into PostScript files.
class Libmerrow {
public:
    virtual ~Libmerrow() = default;
    virtual void SetGSLIBPath(const std::string& path) = 0;
    virtual void SetGSFONTPath(const std::string& path) = 0;
    virtual void SetHWPVWPath(const std::string& path) = 0;
    virtual void SwitchToFolivant() = 0;
    // Prints source into the PostScript file psPath. Empty when the file is complete, otherwise
    // one line that says why it is not.
    virtual std::string ConvertToPS(const std::string& source, const std::string& psPath) = 0;
    virtual void ReturnToDefPrinter() = 0;
};

// Starts programs (the converter); the real one is platform::spawnProcess.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    virtual platform::SpawnResult spawn(const std::vector<std::string>& argv, const platform::SpawnOptions& options) = 0;
};

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleep(int milliseconds) = 0;
};

// What the command asks of the main window.
class CreatePdfWindow {
public:
    virtual ~CreatePdfWindow() = default;
    // The wait cursor, shown from after the dialogs to the command's end.
    virtual void beginWait() {}
    virtual void endWait() {}
    // The view's save command: the viewer's document, if any, is saved.
    virtual void saveDocument() = 0;
    // The view opens path in the viewer (asking to save a modified document first).
    virtual bool openDocument(const std::string& path) = 0;
    virtual void setTitle(const std::string& title) = 0;
};

// The main window as the application knows it: the view's save and open, the document's title.
class ViewCreatePdfWindow : public CreatePdfWindow {
public:
    explicit ViewCreatePdfWindow(WendmereApp& app) : app_(app) {}
    void saveDocument() override;
    bool openDocument(const std::string& path) override;
    void setTitle(const std::string& title) override;

private:
    WendmereApp& app_;
};

// The command's collaborators; a null member means the real one.
struct CreatePdfServices {
    Libvesk* libvesk = nullptr;
    Libmerrow* libmerrow = nullptr;
    ProcessRunner* runner = nullptr;
    Sleeper* sleeper = nullptr;
    CreatePdfWindow* window = nullptr;
    // The wait for the converter; -1 waits as long as it runs (tests set a limit).
    int converterTimeoutMs = -1;
};

// One conversion after the dialogs: where the settings are read, where the user is told of
// failures, the outside steps (null members: the real ones; no window: nothing to save before
// the stamp) and the watermark image.
struct CreatePdfJob {
    const platform::Registry& registry;
    Prompts& prompts;
    CreatePdfServices services;
    std::string watermarkImage;
};

// Create PDF's steps between the dialogs and the opening of the result: source becomes the PDF file target through the
// image library, or by printing to PostScript and the converter; the program's information is
// written and the watermark stamped. True when target was written; otherwise the user was told
// why (in one box, or "Invalid Installation." for a converter that cannot be used) and target
// is as it was. The main program's command and the context menu's worker both run it.
bool CreatePdfFile(const CreatePdfJob& job, const std::string& source, const std::string& target);

// The save dialog of Create PDF: PDF files, proposing the source's name with ".pdf".
FileDialogSpec CreatePdfSaveDialog(const std::string& source);

// The watermark image: "StampData/watermark.jpg" in the start-up working folder, or, when it
// is not there (a program started from a desktop menu or another folder), beside the program
// file. The working folder's path when neither exists.
std::string WatermarkImagePath(const std::string& workingFolder, const std::string& programFile);
// Stamps the RGB JPEG image on every page of the PDF file target. The file is replaced only
// when the stamped copy was written; otherwise it stays as it was.
void StampWatermarkImage(const std::string& target, const std::string& image);

// The created file's information (RewriteProgramInfo with the program's name and default
// title). 0 on success, -1 on any failure.
int RewriteDocumentInfo(const std::string& infoPath, const std::string& targetPath);

// The message box text of a failure: the first line, then the cause.
std::string CreateFailedText(const std::string& cause);

}  // namespace editor
