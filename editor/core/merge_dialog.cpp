#include "core/merge_dialog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "base/wide.h"
#include "core/app_strings.h"
#include "core/document_info.h"
#include "core/prompts.h"
#include "document/document.h"
#include "document/pagetree.h"
#include "objects/object.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace editor {

namespace {

using platform::RegRoot;
using platform::RegStatus;

constexpr std::size_t kMaxProfilePath = 4096;

std::string profileSection(const char* section) { return std::string(kProfileKey) + "\\" + section; }

std::string readProfile(const platform::Registry& registry, const char* section, const char* key) {
    platform::RegKey k;
    std::string value;
    if (registry.openKey(RegRoot::CurrentUser, profileSection(section), platform::RegAccess::Read, &k) != RegStatus::Ok)
        return value;
    if (k.queryString(key, kMaxProfilePath, &value) != RegStatus::Ok) value.clear();
    return value;
}

void writeProfile(const platform::Registry& registry, const char* section, const char* key, const std::string& value) {
    platform::RegKey k;
    if (registry.createKey(RegRoot::CurrentUser, profileSection(section), &k) != RegStatus::Ok) return;
    k.setString(key, value);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    const char* blanks = " \t\r\n";
    std::size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return std::string();
    std::size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

bool isFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool endsWithPdf(const std::string& path) {
    return path.size() >= 4 && lower(path.substr(path.size() - 4)) == ".pdf";
}

// The user's text in the code page the engine's passwords are compared in.
std::string narrowPassword(const std::string& utf8) { return platform::toAnsiCodePage(utf8); }

int clampIndex(int index, int count) { return std::max(0, std::min(index, count - 1)); }

// Where the import of pages first..last (from 0) of source, read from path, failed with message:
// the first page of the range that the source's tree lists but that cannot be loaded, with the
// engine's reason, else the range with the import's own message.
std::string rangeFailure(Pdf_Document& source, const std::string& path, int first, int last, const std::string& message) {
    int lostPage = -1;
    std::string why;
    try {
        // A lost range that starts before the pages asked for is named from the first of them.
        if (source.pageTree)
            source.pageTree->forEachPage([](int, const Gf_ObjectR&) -> Gf_Error* { return nullptr; },
                                         [&](const Pdf_LostPage& lost) {
                                             if (lostPage < 0 && lost.number <= last && lost.lastNumber() >= first) {
                                                 lostPage = std::max(lost.number, first);
                                                 why = lost.why;
                                             }
                                         });
    } catch (...) {
    }
    if (lostPage >= 0) return path + ": " + pdf_PagesText(lostPage + 1, lostPage + 1) + ": " + why;
    return path + ": " + pdf_PagesText(first + 1, last + 1) + ": " + message;
}

}  // namespace

bool ParsePageRange(const char* text, const char** rest, int* first, int* last, int minimum, int maximum) {
    enum State { Empty, First, Hyphen, Second } state = Empty;
    // Numbers stop growing here so that long digit runs cannot overflow; any page count is
    // far below it, so the clamping below still gives the nearest page.
    constexpr int kCap = 1000000000;
    auto accumulate = [](int value, char digit) {
        if (value >= kCap / 10) return kCap;
        return value * 10 + (digit - '0');
    };
    int f = 0, l = 0;
    const char* p = text;
    for (; *p && *p != ','; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9') {
            if (state == Empty || state == First) {
                f = accumulate(f, c);
                state = First;
            } else {
                l = accumulate(l, c);
                state = Second;
            }
        } else if (c == '-') {
            if (state == Empty) {
                f = minimum;
                state = Hyphen;
            } else if (state == First) {
                state = Hyphen;
            } else {
                *rest = p;
                return false;
            }
        } else if (c == ' ') {
            continue;
        } else {
            *rest = p;
            return false;
        }
    }
    if (*p == ',') ++p;
    *rest = p;
    switch (state) {
    case Empty:
        f = minimum;
        l = maximum;
        break;
    case First:
        l = std::min(f, maximum);
        f = std::max(f, minimum);
        break;
    case Hyphen:
        l = maximum;
        f = std::max(std::min(f, maximum), minimum);
        break;
    case Second:
        if (f > l) return false;
        f = std::max(std::min(f, maximum), minimum);
        l = std::max(std::min(l, maximum), minimum);
        break;
    }
    *first = f;
    *last = l;
    return true;
}

bool CanModify(std::int32_t p) { return (p & 8) != 0; }

Gf_Error* RewriteMergedInfo(const std::string& infoPath, const std::string& outputPath) {
    return RewriteProgramInfo(infoPath, outputPath, ProgramInfo{kMergedCreator, kMergedDefaultTitle},
                              "RewriteMergedInfo");
}

std::string ErrorMessageId(const Gf_Error* error) {
    if (!error) return std::string();
    static const struct {
        const char* keyword;
        const char* text;
    } table[] = {
        {"ioerror", kStrNoPdfFile},
        {"syntax error", kStrNotCorrectPdf},
        {"wrong password", kStrWrongPassword},
        {"unsupported encryption", kStrUnsupportedEncryption},
        {"permission denied", kStrNotAuthorized},
        {"file locked", kStrFileLocked},
    };
    std::string message = lower(std::string(error->message, strnlen(error->message, sizeof error->message)));
    for (const auto& entry : table)
        if (message.find(entry.keyword) != std::string::npos) return entry.text;
    return std::string();
}

CPDFMerge::CPDFMerge(const platform::Registry& registry, MergePrompts& prompts)
    : registry_(registry), prompts_(prompts) {}

void CPDFMerge::OnInitDialog() { outputPath_ = readProfile(registry_, kMergeOutputSection, kMergeOutputKey); }

std::string CPDFMerge::initialDir() const { return readProfile(registry_, kMergeDirSection, kMergeDirKey); }

void CPDFMerge::AddSourceFiles(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    // The folder of the chosen files, with its trailing separator.
    const std::string& firstPath = paths.front();
    std::size_t slash = firstPath.rfind('/');
    if (slash != std::string::npos) writeProfile(registry_, kMergeDirSection, kMergeDirKey, firstPath.substr(0, slash + 1));
    for (const std::string& p : paths) rows_.push_back(MergeRow{p, std::string(), false});
}

void CPDFMerge::OnDropFiles(const std::vector<std::string>& dropped) {
    for (const std::string& raw : dropped) {
        std::string path = trim(raw.substr(0, std::min<std::size_t>(raw.size(), 2048)));
        if (path.empty() || isFolder(path) || !endsWithPdf(path)) continue;
        rows_.push_back(MergeRow{path, std::string(), false});
    }
}

void CPDFMerge::OnDelete() {
    rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [](const MergeRow& r) { return r.selected; }), rows_.end());
}

void CPDFMerge::moveSelected(int delta) {
    if (rows_.size() < 2) return;
    int selected = -1;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!rows_[i].selected) continue;
        if (selected >= 0) return;  // more than one
        selected = static_cast<int>(i);
    }
    if (selected < 0) return;
    int other = selected + delta;
    if (other < 0 || other >= static_cast<int>(rows_.size())) return;
    std::swap(rows_[selected], rows_[other]);
}

void CPDFMerge::OnUp() { moveSelected(-1); }
void CPDFMerge::OnDown() { moveSelected(1); }

void CPDFMerge::OnEndLabelEdit(int row, int column, const char* text) {
    if (!text || column != 1 || row < 0 || row >= static_cast<int>(rows_.size())) return;
    rows_[row].option = text;
}

void CPDFMerge::OnOK() { writeProfile(registry_, kMergeOutputSection, kMergeOutputKey, outputPath_); }

std::string CPDFMerge::failureText(const Gf_Error* error) {
    return std::string(kStrFailedMerge) + "\nCode: " + std::to_string(error ? error->code : 0) + "\n" +
           ErrorMessageId(error);
}

void CPDFMerge::OnOutputChosen(const std::string& path) {
    outputPath_ = path;
    confirmedOutput_ = path;
}

bool CPDFMerge::confirmReplace() {
    struct stat out;
    // Nothing there to lose; a folder cannot be written over and fails the save as it is.
    if (::lstat(outputPath_.c_str(), &out) != 0 || S_ISDIR(out.st_mode)) return true;
    struct stat target;
    const bool resolved = ::stat(outputPath_.c_str(), &target) == 0;
    bool isSource = false;
    for (const MergeRow& row : rows_) {
        struct stat st;
        // The same file under any name: a link, a relative path, another spelling of its folder.
        if (row.path == outputPath_ ||
            (resolved && ::stat(row.path.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino))
            isSource = true;
    }
    const std::string name = platform::baseName(outputPath_);
    if (isSource) {
        // Agreed to or not before, the merge would now read the file it replaces.
        if (!prompts_.askYesNo("The file \"" + name +
                               "\" is one of the files being merged: replacing it with the merged file loses the "
                               "pages it holds now.\nDo you want to replace it?"))
            return false;
    } else if (outputPath_ != confirmedOutput_) {
        if (!prompts_.askYesNo(ReplaceFileQuestion(name))) return false;
    }
    confirmedOutput_ = outputPath_;
    return true;
}

bool CPDFMerge::OnRun() {
    outputPath_ = trim(outputPath_);
    if (outputPath_.empty()) {
        prompts_.message(kStrNoOutputPath);
        return false;
    }
    std::string lowered = lower(outputPath_);
    if (lowered.size() < 5 || lowered.compare(lowered.size() - 4, 4, ".pdf") != 0) outputPath_ += ".pdf";
    // A document without pages has no page tree that a reader accepts: nothing is written.
    if (rows_.empty()) {
        prompts_.message(kStrNoPdfFile);
        return false;
    }
    if (!confirmReplace()) return false;

    std::string failure;
    {
        // The documents outlive the report's text: closing them may touch the live error record.
        Pdf_Document source;
        Pdf_Document output;
        Gf_Error* error;
        try {
            error = runMerge(source, output, outputPath_);
        } catch (const Gf_ObjectR::TypeInvalid&) {
            // A malformed source met through typed access: the run fails without a user text.
            error = gf_SetError("CPDFMerge::OnRun", "pdfmerge", 0, "Invalid object type");
        } catch (const std::exception& e) {
            // Memory or a container giving up on a hostile source ends the run, not the program.
            error = gf_SetError("CPDFMerge::OnRun", "pdfmerge", 0, "%s", e.what());
        }
        if (error) {
            failure = failureText(error);
            // After the text above, which reads the live record that finding the page writes.
            const FailedRow& r = failedRow_;
            if (!r.path.empty())
                failure += "\n\n" + (r.first >= 0 ? rangeFailure(source, r.path, r.first, r.last, r.message)
                                                  : r.path + ": " + r.message);
        }
    }
    if (!failure.empty()) {
        prompts_.message(failure);
        return false;
    }

    // The information is rewritten from a copy moved aside under a name of its own in the
    // output's folder, so that no file of the user's is replaced or deleted on the way; a failed
    // rewrite leaves the merged file.
    const std::string info = platform::makeTemporaryBeside(outputPath_, ".merge-info-", "");
    if (!info.empty()) {
        if (std::rename(outputPath_.c_str(), info.c_str()) == 0) {
            if (RewriteMergedInfo(info, outputPath_)) std::rename(info.c_str(), outputPath_.c_str());
        }
        std::remove(info.c_str());
    }
    // The file is this dialog's own now: running again replaces it without asking.
    confirmedOutput_ = outputPath_;
    // A page left out is said, so that a file shorter than its sources is never taken for whole.
    std::string done = kStrSucceedMerge;
    if (!leftOut_.empty()) done += "\n\n" + pdf_FormatLeftOut(leftOut_);
    prompts_.message(done);
    return true;
}

Gf_Error* CPDFMerge::runMerge(Pdf_Document& source, Pdf_Document& output, const std::string& outputPath) {
    leftOut_ = Pdf_LeftOut();
    failedRow_ = FailedRow();
    if (Gf_Error* e = output.create()) return e;
    for (const MergeRow& row : rows_) {
        if (Gf_Error* e = mergeRow(row, source, output)) {
            failedRow_.path = row.path;
            failedRow_.message = e->message;
            return e;
        }
    }
    if (Gf_Error* e = output.save(outputPath.c_str(), 0)) return e;
    return output.close();
}

Gf_Error* CPDFMerge::mergeRow(const MergeRow& row, Pdf_Document& source, Pdf_Document& output) {
    const size_t droppedBefore = output.droppedPages().size();
    const size_t shortBefore = output.shortTrees().size();
    const size_t nullsBefore = output.nullsImported().size();
    int encrypted = 0;
    pdf_IsEncryptedFile(row.path.c_str(), &encrypted);
    std::string password;
    if (encrypted) password = prompts_.ownerPassword(row.path);
    const std::string narrow = narrowPassword(password);
    const std::wstring wide = gf_Utf8ToWide(row.path.c_str());
    if (Gf_Error* e = source.loadW(wide.c_str(), narrow.c_str())) return e;

    int permissions = 0;
    if (source.getPermissions(&permissions) && !source.isOwnerAuthenticated() && !CanModify(permissions))
        return gf_SetError("CPDFMerge::OnRun", "pdfmerge", 624, "Permission denied");

    // The page tree's pages: an XFA source counts as one page but holds them all.
    const int count = source.getTreePageCount();
    if (row.option.empty()) {
        // To the end: the pages the tree holds, should its Count claim more.
        if (Gf_Error* e = output.importPages(&source, 0, -1)) {
            // The failure text names the first page of the file that cannot be loaded, if any.
            if (count > 0) {
                failedRow_.first = 0;
                failedRow_.last = count - 1;
            }
            return e;
        }
        if (Gf_Error* e = output.rebuildPageTree()) return e;
    } else {
        const char* rest = row.option.c_str();
        while (*rest) {
            int first = 0, last = 0;
            if (!ParsePageRange(rest, &rest, &first, &last, 1, count))
                return gf_SetError("CPDFMerge::OnRun", "pdfmerge", 653, "Page option invalid");
            int a = first - 1, b = last - 1;
            // The importer reads -1 as "to the end"; a range the parser left outside the
            // pages (option 0, or a page past the end) must give the nearest page instead.
            if (count > 0) {
                a = clampIndex(a, count);
                b = clampIndex(b, count);
            }
            if (Gf_Error* e = output.importPages(&source, a, b)) {
                failedRow_.first = a;
                failedRow_.last = b;
                return e;
            }
            if (Gf_Error* e = output.rebuildPageTree()) return e;
        }
    }
    for (size_t i = droppedBefore; i < output.droppedPages().size(); ++i) {
        const Pdf_LostPage& lost = output.droppedPages()[i];
        leftOut_.pages.push_back({row.path, lost.number + 1, lost.lastNumber() + 1, lost.why});
    }
    for (size_t i = shortBefore; i < output.shortTrees().size(); ++i)
        leftOut_.pages.push_back({row.path, 0, 0, pdf_ShortTreeText(output.shortTrees()[i])});
    for (size_t i = nullsBefore; i < output.nullsImported().size(); ++i) {
        const Pdf_File::NullWritten& n = output.nullsImported()[i];
        leftOut_.nullObjects.push_back({row.path, n.num, n.gen, n.why});
    }
    return source.close();
}

}  // namespace editor
