/*
 * Drives the main update dialog through an abstract view and injected services. OnInitDialog
 * enforces a single running copy, then FetchUpdateList downloads update.txt and the history into
 * the work folder, builds the history text and hands off to ParseUpdateList. ParseUpdateList keeps
 * the due entries in pending_ and adds one row for each run of equal kinds. IsUpdateDue compares
 * installed versions, read from files or the registry, and records due setups in setupDue_; later
 * module lines consult that record, so list order matters. OnUpdate turns the ticked rows into a
 * CDownloadFiles run and fetches the list again after a successful download.
 */
#include "core/update_dialog.h"

#include <climits>
#include <filesystem>

#include "core/file_version.h"
#include "core/installed.h"
#include "core/processes.h"
#include "core/server.h"
#include "core/strings.h"
#include "core/versions.h"
#include "platform/paths.h"

namespace updater {

namespace {

// What a ticked row of the product list selects; an exclusive row ends the walk over the rows.
struct RowChoice {
    // Compared exactly with a row's shown name, which comes from a list line's name field.
    const char* name;
    // Selects which flag of the download run a ticked row sets.
    enum What { SelfUpdate, Setup, Modules } what;
    int index;  // setup number, or module group (0 for kind 1, 1-5 for kinds 7-11)
    bool exclusive;
};

// OnUpdate keeps the last entry whose name matches. The names are distinct, so at most one entry
// matches a row.
const RowChoice kRowChoices[] = {
    {"Brindlewick Update Manager", RowChoice::SelfUpdate, 0, true},
    {"Brindlewick Common Module", RowChoice::Modules, 0, false},
    {"Folivant 4.5 Setup", RowChoice::Setup, 0, true},
    {"Folivant 4.5 Free Setup", RowChoice::Setup, 1, true},
    {"Folivant 4.5 Demo Setup", RowChoice::Setup, 2, true},
    {"Folivant 4.5 Form Setup", RowChoice::Setup, 3, true},
    {"Quillory Setup", RowChoice::Setup, 4, true},
    {"Folivant 4.5 Module", RowChoice::Modules, 1, false},
    {"Folivant 4.5 Free Module", RowChoice::Modules, 2, false},
    {"Folivant 4.5 Demo Module", RowChoice::Modules, 3, false},
    {"Folivant 4.5 Form Module", RowChoice::Modules, 4, false},
    {"Quillory Module", RowChoice::Modules, 5, false},
};

// The five setup rows that must stand alone. Unlike kRowChoices, this set does not include the
// manager's own row.
bool isExclusiveSetupRow(const std::string& name) {
    return name == "Folivant 4.5 Setup" || name == "Folivant 4.5 Demo Setup" || name == "Folivant 4.5 Free Setup" ||
           name == "Folivant 4.5 Form Setup" || name == "Quillory Setup";
}

}  // namespace

// Example: "/opt/app/mgr" gives "/opt/app/Styles/". "mgr" (no slash) and "/mgr" (slash at position
// 0) both give "/Styles/".
std::string StyleFolder(const std::string& ownPath) {
    const std::size_t slash = ownPath.rfind('/');
    const std::string folder = slash == std::string::npos || slash == 0 ? std::string() : ownPath.substr(0, slash);
    return folder + "/Styles/";
}

// Arguments starting with '-' or '/' are skipped, and only the first remaining argument decides.
// For example, {"-q","update"} gives true, {"x","update"} gives false, and an empty list gives
// false.
bool IsAutomaticMode(const std::vector<std::string>& arguments) {
    for (const std::string& a : arguments) {
        if (!a.empty() && (a[0] == '-' || a[0] == '/')) continue;
        return a == "update";
    }
    return false;
}

// The view is held by reference and must outlive the dialog logic.
CFolivantUpdateDlg::CFolivantUpdateDlg(Services services, UpdateDlgView& view, bool automaticMode)
    : services_(std::move(services)), view_(view), automaticMode_(automaticMode) {
    ownPath_ = platform::ownExecutablePath();
    styleFolder_ = StyleFolder(ownPath_);
}

std::string CFolivantUpdateDlg::text(int id) const { return LoadString(id, services_.language); }

// exiting_ is set before the view is asked to end the program, so OnInitDialog can report the end
// even while it is still pending.
void CFolivantUpdateDlg::requestExit(int code) {
    exiting_ = true;
    view_.exitProgram(code);
}

// Kinds 2-6 map to indices 0-4; any other kind gives false.
bool CFolivantUpdateDlg::setupDue(int kind) const { return kind >= 2 && kind <= 6 && setupDue_[kind - 2] != 0; }

bool CFolivantUpdateDlg::editionDue(int kind) const { return kind >= 22 && kind <= 24 && editionDue_[kind - 22] != 0; }

// FetchUpdateList can itself request an exit (automatic mode with nothing due), and then this
// returns false.
bool CFolivantUpdateDlg::OnInitDialog() {
    if (!CheckSingleInstance()) return false;
    FetchUpdateList();
    return !exiting_;
}

bool CFolivantUpdateDlg::CheckSingleInstance() {
    // Counts every process in the list whose name matches kManagerProgram.
    for (const platform::ProcessInfo& p : services_.processes->list()) {
        if (!IsProcessNamed(*services_.processes, p.pid, kManagerProgram)) continue;
        // The running program counts itself: a second one means another copy is running.
        if (++instanceCount_ >= 2) {
            // Exit code 1 marks that another copy is already running.
            requestExit(1);
            return false;
        }
    }
    return true;
}

void CFolivantUpdateDlg::FetchUpdateList() {
    // The rows and the self-update flag are reset on every fetch, so a fetch after a download
    // starts from an empty list.
    view_.deleteAllRows();
    selfUpdate_ = 0;
    GetUpdateFolder(&workFolder_);
    // Without the right to write the work folder nothing can be fetched; the server is not to
    // blame, and is not asked.
    if (!CanWriteFolder(workFolder_)) {
        services_.prompts->info(kAdminRightsNeeded, kCaptionManager);
        // The dialog behind the box says the same, rather than offering an update.
        view_.setBlockedReason(kAdminRightsNeeded);
        return;
    }
    view_.setBlockedReason("");
    // Both files sit in the work folder. The history's name comes from the language's string
    // table.
    listPath_ = workFolder_ + "/update.txt";
    historyPath_ = workFolder_ + "/" + text(IDS_HISTORY_FILE);

    std::string message;
    // A nonzero result is a failure, and message then holds the text shown to the user.
    if (DownloadFile(services_, ServerUrl(services_.serverUrl, "update.txt"), listPath_, &message) != 0) {
        services_.prompts->info(message, kCaptionManager);
        // Nothing is listed, so nothing can be updated: the dialog says why instead.
        view_.setBlockedReason(kListUnreadable);
        return;
    }
    // The history is optional: its result is ignored, and a missing file leaves only the header.
    DownloadFile(services_, ServerUrl(services_.serverUrl, text(IDS_HISTORY_FILE)), historyPath_, nullptr);

    pending_.clear();
    // Uses "\r\n" line ends because DisplayedHistory breaks lines only there.
    historyText_ = "\r\n [Brindlewick Update Manager] \r\n\r\n";
    historyText_ += " Folivant 4.5 Series, Quillory " + text(IDS_VARIOUS_PRODUCTS) + "\r\n";
    historyText_ += text(IDS_CAN_UPDATE) + "\r\n\r\n\r\n\r\n";
    TextLineReader history(historyPath_);
    std::string piece, converted;
    while (history.next(&piece)) {
        // An empty piece, such as one starting with a NUL byte, adds nothing. Each kept piece
        // still carries its own "\n" before the added "\r\n".
        if (piece.empty()) continue;
        platform::codePageToUtf8(CodePageFor(services_.language), piece, &converted);
        historyText_ += converted + "\r\n";
    }
    view_.setHistoryText(historyText_);
    ParseUpdateList();
}

void CFolivantUpdateDlg::ParseUpdateList() {
    TextLineReader list(listPath_);
    std::string piece, line;
    bool complete = true;
    bool restOfLongLine = false;
    while (list.next(&piece, &complete)) {
        // A line longer than the line buffer is not a list line: its pieces would read as
        // lines of their own, so the whole line is dropped.
        if (restOfLongLine || !complete) {
            restOfLongLine = !complete;
            continue;
        }
        // After "\r\n" becomes "\n", a blank line reads as "\n".
        if (piece.empty() || piece == "\n") continue;
        platform::codePageToUtf8(CodePageFor(services_.language), piece, &line);
        UpdateEntry entry;
        if (!ParseUpdateLine(line, &entry)) continue;
        // A module of kind 7-11 is dropped when the setup of kind 2-6 at the same index is already
        // due. This works only if that setup's line came earlier in the file.
        if (entry.kind >= 7 && entry.kind <= 11 && setupDue_[entry.kind - 7]) continue;
        // The destination and help folder are written straight into the entry that is kept.
        if (IsUpdateDue(entry.kind, entry.placement, entry.version, entry.file, &entry.destination, &entry.helpFolder))
            pending_.push_back(std::move(entry));
    }

    // In automatic mode the program ends quietly with code 0. Otherwise a box reports that nothing
    // is due, and the dialog stays open.
    if (pending_.empty()) {
        if (automaticMode_) {
            requestExit(0);
            return;
        }
        services_.prompts->info(text(IDS_NOTHING_DUE), kCaptionUpdate);
        return;
    }

    // One row per run of consecutive entries of the same kind, so a product with several files is
    // listed once. INT_MIN makes the first entry always start a row.
    int previousKind = INT_MIN;
    for (const UpdateEntry& e : pending_) {
        if (e.kind == previousKind) continue;
        previousKind = e.kind;
        // The version is the last field, so the line end it carries is trimmed before display.
        const int row = view_.insertRow(e.name, WithoutLineEnd(e.version), e.type == "S" ? "Setup" : "Module");
        if (e.kind == 0) {
            // The manager replaces itself before anything else: nothing else can be chosen.
            view_.setRowChecked(row, true);
            selfUpdate_ = 1;
            view_.enableList(false);
        }
    }

    // A self-update is offered at once. In automatic mode, declining a product update ends the
    // program; accepting leaves the rows for the user to tick.
    if (selfUpdate_) {
        if (services_.prompts->askYesNo(text(IDS_NEW_MANAGER), kCaptionUpdate)) OnUpdate();
    } else if (automaticMode_) {
        if (!services_.prompts->askYesNo(text(IDS_NEW_PRODUCT), kCaptionUpdate)) requestExit(0);
    }
}

// Due means CompareVersions returns 1 for the installed and listed versions. Kinds 0, 1 and 7-11
// set a destination; setup and edition kinds leave it empty, and unknown kinds are never due.
bool CFolivantUpdateDlg::IsUpdateDue(int kind, const std::string& placement, const std::string& listed,
                                     const std::string& file, std::string* destination, std::string* helpFolder) {
    const platform::Registry& registry = *services_.registry;
    std::string installed;
    bool due = false;
    destination->clear();
    helpFolder->clear();
    if (kind == 0) {
        *destination = ownPath_;
        // If the manager's own version cannot be read, it is not due.
        if (GetFileVersionString(ownPath_, &installed)) due = CompareVersions(installed, listed) == 1;
    } else if (kind == 1) {
        *destination = platform::systemDir() + "/" + file;
        // Due as soon as any installed product in kCommonModuleProducts needs it. A file with no
        // readable version counts as due, and with none of the products installed it is not due.
        for (const char* product : kCommonModuleProducts) {
            if (!ProductKeyExists(registry, product)) continue;
            due = GetFileVersionString(*destination, &installed) ? CompareVersions(installed, listed) == 1 : true;
            if (due) break;
        }
    } else if (kind >= 2 && kind <= 6) {
        // The installed version is the last subkey name under the product's key. An empty name
        // counts as not installed.
        if (LastSubkeyName(registry, ProductOfKind(kind), &installed) && !installed.empty()) {
            due = CompareVersions(installed, listed) == 1;
            if (due) setupDue_[kind - 2] = 1;
        }
    } else if (kind >= 7 && kind <= 11) {
        const std::string product = ProductOfKind(kind);
        if (!ProductKeyExists(registry, product)) return false;
        const std::string directory =
            ReadInstallDirectory(registry, product, "Directory", "", platform::RegRoot::LocalMachine);
        // Without a known installation folder there is nowhere to put the module (an empty one
        // would put it, and its help, at the root of the file system).
        if (directory.empty() || directory[0] != '/') return false;
        *helpFolder = directory + "/";
        // placement "S" puts the file in the system folder, but helpFolder still names the
        // installation folder.
        const std::string folder = placement == "S" ? platform::systemDir() : directory;
        *destination = folder + "/" + file;
        // A file with no readable version, a missing one for instance, counts as due.
        due = GetFileVersionString(*destination, &installed) ? CompareVersions(installed, listed) == 1 : true;
    } else if (kind >= 22 && kind <= 24) {
        // Edition versions come from the uninstall information. A due edition is only recorded.
        if (GetUninstallVersion(registry, EditionOfKind(kind), &installed) && !installed.empty()) {
            due = CompareVersions(installed, listed) == 1;
            if (due) editionDue_[kind - 22] = 1;
        }
    }
    return due;
}

// The run works on pending_ through a pointer, so the entries and their destinations are shared
// with it.
void CFolivantUpdateDlg::OnUpdate() {
    std::string workFolder;
    GetUpdateFolder(&workFolder);
    CDownloadFiles run(services_, workFolder, ownPath_, &pending_);
    int ticked = 0;
    // Rows are walked top to bottom, and the first ticked exclusive row ends the walk. For
    // example, with the common-module row and then a setup row ticked, both are set, but a row
    // ticked below that setup is ignored.
    for (int row = 0; row < view_.rowCount(); ++row) {
        if (!view_.isRowChecked(row)) continue;
        ++ticked;
        const std::string name = view_.rowName(row);
        const RowChoice* choice = nullptr;
        for (const RowChoice& c : kRowChoices)
            if (name == c.name) choice = &c;
        // A ticked row with an unknown name still counts as ticked but sets nothing.
        if (!choice) continue;
        switch (choice->what) {
            case RowChoice::SelfUpdate: run.selfUpdate = true; break;
            case RowChoice::Setup: run.setups[choice->index] = true; break;
            case RowChoice::Modules: run.modules[choice->index] = true; break;
        }
        if (choice->exclusive) break;
    }
    if (ticked == 0) {
        services_.prompts->info(text(IDS_NOTHING_CHOSEN), kCaptionManager);
        return;
    }
    // A folder that is missing altogether is no question of rights: its copy fails and says so.
    bool allowed = CanWriteFolder(workFolder);
    std::error_code ec;
    for (const std::string& folder : run.foldersToWrite())
        if (std::filesystem::is_directory(folder, ec) && !CanWriteFolder(folder)) allowed = false;
    if (!allowed) {
        services_.prompts->info(kAdminRightsNeeded, kCaptionManager);
        return;
    }
    // When the download dialog ends with OK, the list is fetched again to show what is still due.
    // On cancel the rows stay as they are.
    if (view_.runDownloadDialog(run) == kIdOk) FetchUpdateList();
}

void CFolivantUpdateDlg::OnItemChangedList(int row) {
    if (row < 0 || row >= view_.rowCount()) return;
    bool refused = false;
    for (int other = 0; other < view_.rowCount(); ++other) {
        // The box appears once for each other ticked exclusive setup row.
        if (other == row || !view_.isRowChecked(other) || !isExclusiveSetupRow(view_.rowName(other))) continue;
        services_.prompts->info(text(IDS_EXCLUSIVE_CHOSEN), kCaptionManager);
        view_.setRowChecked(row, false);
        refused = true;
    }
    // A refused row is no longer ticked: there is nothing left to offer for it.
    if (refused) return;
    const std::string name = view_.rowName(row);
    // Only ticking an exclusive setup row can clear the other rows.
    if (!isExclusiveSetupRow(name)) return;
    bool othersTicked = false;
    for (int other = 0; other < view_.rowCount(); ++other)
        if (other != row && view_.isRowChecked(other)) othersTicked = true;
    if (!othersTicked) return;
    // The row's name is put in front of the question. Yes unticks every other row; no unticks this
    // row.
    if (services_.prompts->askYesNo(name + text(IDS_EXCLUSIVE_OFFERED), kCaptionManager)) {
        for (int other = 0; other < view_.rowCount(); ++other)
            if (other != row) view_.setRowChecked(other, false);
    } else {
        view_.setRowChecked(row, false);
    }
}

bool CFolivantUpdateDlg::OnSysCommand(unsigned command) {
    // The low four bits are masked off before comparing. False leaves every other command to the
    // caller.
    if ((command & 0xFFF0) != kIdmAboutBox) return false;
    view_.showAbout();
    return true;
}

}  // namespace updater

namespace updater {

// Example: "a\r\nb\nc\r" gives "a\nbc". A history piece ends in "\n\r\n", which gives exactly one
// break.
std::string DisplayedHistory(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out.push_back('\n');
            ++i;
        } else if (text[i] != '\r' && text[i] != '\n') {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace updater
