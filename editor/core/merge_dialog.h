// The merge dialog's logic: the list of source files with their page options, the profile
// values it keeps, and the run that builds one new PDF file from the chosen pages of all sources.
// The wx shell draws the list and the buttons and forwards the user's actions here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "document/left_out.h"
#include "platform/registry.h"

class Pdf_Document;

namespace editor {

// String table texts of the merge dialog.
constexpr const char* kStrFileName = "File Name";                                                  // 102
constexpr const char* kStrNoPdfFile = "There is no PDF file.";                                     // 103
constexpr const char* kStrNotCorrectPdf = "This is not a correct PDF file.";                       // 105
constexpr const char* kStrWrongPassword = "It is not the correct password.";                      // 106
constexpr const char* kStrUnsupportedEncryption = "Not supported encryption algorithm.";           // 107
constexpr const char* kStrNotAuthorized =
    "Your password is not authorized to change the security settings of this PDF file.";          // 108
constexpr const char* kStrFileLocked = "The PDF file is in use by another program.";              // 109
constexpr const char* kStrSelectPage = "Select Page";                                              // 161
constexpr const char* kStrNoOutputPath = "You did not specify the path for the output PDF file.";  // 162
constexpr const char* kStrFailedMerge = "Failed Merge";                                            // 163
constexpr const char* kStrSucceedMerge = "Succeed Merge";                                          // 164
// Follows the success text when source pages that cannot be loaded were left out.
constexpr const char* kStrMergeLeftOut = kPdfLeftOutPagesHead;

constexpr int ID_MERGE_PDF = 33353;

// Profile values (sections below the application profile key).
constexpr const char* kMergeDirSection = "Paramter";
constexpr const char* kMergeDirKey = "strInitialDir";
constexpr const char* kMergeOutputSection = "SplitPDF";
constexpr const char* kMergeOutputKey = "m_strOutputPDF";

constexpr const char* kMergedCreator = "Brindlewick Folivant Tessaly";
constexpr const char* kMergedDefaultTitle = "Brindlewick PDF Document";

// Parses the next range of a page option such as "1,3-5,8-": reads up to the end or the first
// comma (consumed), sets *rest to where reading stopped and *first / *last to 1-based pages
// bounded by minimum and maximum. False for a malformed range, with *rest at the bad character.
bool ParsePageRange(const char* text, const char** rest, int* first, int* last, int minimum, int maximum);

// Whether the permission value P lets the contents be modified.
bool CanModify(std::int32_t p);

// The merged file's information, rewritten as a created file's is (RewriteProgramInfo with the
// merge's creator and default title). Null on success.
Gf_Error* RewriteMergedInfo(const std::string& infoPath, const std::string& outputPath);

// The user text for a failed run, chosen by keywords in the error's message; empty when none
// matches.
std::string ErrorMessageId(const Gf_Error* error);

// The dialogs the merge asks the user through.
class MergePrompts {
public:
    virtual ~MergePrompts() = default;
    virtual void message(const std::string& text) = 0;
    // A question with Yes and No (No the default); true for Yes.
    virtual bool askYesNo(const std::string& question) = 0;
    // The owner-password dialog for an encrypted source; closing it without OK gives "".
    virtual std::string ownerPassword(const std::string& fileName) = 0;
};

// One source row: the file's full path and its page option ("" = every page).
struct MergeRow {
    std::string path;
    std::string option;
    bool selected = false;
};

class CPDFMerge {
public:
    CPDFMerge(const platform::Registry& registry, MergePrompts& prompts);

    // Reads the last output path from the profile.
    void OnInitDialog();

    // The folder the open-file dialog starts in.
    std::string initialDir() const;
    // The open-file dialog's result: the chosen files in its order. Their folder goes to the
    // profile and one row per file is appended.
    void AddSourceFiles(const std::vector<std::string>& paths);
    // Appends the dropped paths that are PDF files (not folders), in the order dropped.
    void OnDropFiles(const std::vector<std::string>& dropped);
    void OnDelete();
    // Exchange the one selected row with its neighbour; the selection follows the moved row.
    void OnUp();
    void OnDown();
    // The end of an in-place edit of the page option; null text (Escape) changes nothing.
    void OnEndLabelEdit(int row, int column, const char* text);
    // Stores the output path in the profile; the dialog then ends with OK.
    void OnOK();
    // The output path chosen through the save dialog, which asked before an existing file was
    // chosen: a run into it asks again only when it is one of the sources.
    void OnOutputChosen(const std::string& path);
    // Runs the merge and reports its outcome; true on success. An output file that exists is
    // replaced only when the user agreed (in the save dialog, to this run's question, or by a
    // run of this dialog that wrote it); one that is a source is asked about every time, and the
    // question says so. No writes nothing and says nothing more.
    bool OnRun();

    std::vector<MergeRow>& rows() { return rows_; }
    std::string& outputPath() { return outputPath_; }

    // The text shown for a failed run.
    static std::string failureText(const Gf_Error* error);

private:
    Gf_Error* runMerge(Pdf_Document& source, Pdf_Document& output, const std::string& outputPath);
    Gf_Error* mergeRow(const MergeRow& row, Pdf_Document& source, Pdf_Document& output);
    // False when the output exists and the user does not want it replaced.
    bool confirmReplace();
    void moveSelected(int delta);

    const platform::Registry& registry_;
    MergePrompts& prompts_;
    std::vector<MergeRow> rows_;
    std::string outputPath_;
    // What the run wrote the file without: the source pages that could not be loaded, and the
    // source objects the pages reach but their files lack, written as null.
    Pdf_LeftOut leftOut_;
    // The source whose row failed, for the failure text to name it: the pages whose import
    // failed, for it to name the page.
    struct FailedRow {
        std::string path;           // "" when no row failed
        int first = -1, last = -1;  // from 0; -1 when no import failed
        std::string message;
    } failedRow_;
    // The output file the user agreed to have replaced, or that a run of this dialog wrote.
    std::string confirmedOutput_;
};

}  // namespace editor
