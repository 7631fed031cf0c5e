// The main dialog's logic: the single-instance rule, fetching the update list and the history,
// deciding what is due, filling the product list, keeping exclusive rows exclusive, and
// starting a download run for the ticked rows.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/download_files.h"
#include "core/services.h"
#include "core/update_list.h"

namespace updater {

// The main dialog's controls as the logic sees them.
class UpdateDlgView {
public:
    virtual ~UpdateDlgView() = default;
    virtual void deleteAllRows() = 0;
    // Appends a row and returns its index.
    virtual int insertRow(const std::string& name, const std::string& version, const std::string& type) = 0;
    virtual int rowCount() const = 0;
    virtual std::string rowName(int row) const = 0;
    virtual bool isRowChecked(int row) const = 0;
    virtual void setRowChecked(int row, bool checked) = 0;
    virtual void enableList(bool enable) = 0;
    // Why no update can be made, "" when one can: shown in place of the line that says the
    // products can be updated, with the Update button disabled while it is not "".
    virtual void setBlockedReason(const std::string& reason) = 0;
    virtual void setHistoryText(const std::string& text) = 0;
    // Runs the download dialog modally around the run's logic; returns kIdOk or kIdCancel.
    virtual int runDownloadDialog(CDownloadFiles& run) = 0;
    virtual void showAbout() = 0;
    // The program is to end with this exit code; the logic does nothing more after asking.
    virtual void exitProgram(int code) = 0;
};

// The update manager's folder of skins: the program's folder followed by "/Styles/" (only
// "/Styles/" when the path has no "/" after its first character).
std::string StyleFolder(const std::string& ownPath);
inline constexpr const char* kSkinFile = "WinXP.Royale.cjstyles";
inline constexpr const char* kSkinScheme = "Normalroyale.INI";

// The command line selects automatic mode when its file argument (the first argument that is
// not an option) is exactly "update".
bool IsAutomaticMode(const std::vector<std::string>& arguments);

class CFolivantUpdateDlg {
public:
    static constexpr unsigned kIdmAboutBox = 0x0010;

    CFolivantUpdateDlg(Services services, UpdateDlgView& view, bool automaticMode);

    // The single-instance rule, then the first fetch. False when the program is to end.
    bool OnInitDialog();
    bool CheckSingleInstance();
    void FetchUpdateList();
    void ParseUpdateList();
    bool IsUpdateDue(int kind, const std::string& placement, const std::string& listed, const std::string& file,
                     std::string* destination, std::string* helpFolder);
    void OnUpdate();
    // The row's check box has just been ticked.
    void OnItemChangedList(int row);
    // The window-menu command; true when handled here.
    bool OnSysCommand(unsigned command);

    const std::vector<UpdateEntry>& pending() const { return pending_; }
    const std::string& historyText() const { return historyText_; }
    const std::string& listPath() const { return listPath_; }
    const std::string& historyPath() const { return historyPath_; }
    const std::string& ownPath() const { return ownPath_; }
    const std::string& styleFolder() const { return styleFolder_; }
    std::string skinFile() const { return styleFolder_ + kSkinFile; }
    int instanceCount() const { return instanceCount_; }
    bool selfUpdate() const { return selfUpdate_ != 0; }
    bool automaticMode() const { return automaticMode_; }
    // Setup kinds 2-6 and edition kinds 22-24.
    bool setupDue(int kind) const;
    bool editionDue(int kind) const;
    bool exiting() const { return exiting_; }
    const Services& services() const { return services_; }

private:
    void requestExit(int code);
    std::string text(int id) const;

    Services services_;
    UpdateDlgView& view_;
    std::string styleFolder_;
    std::string listPath_;
    std::string historyPath_;
    std::string ownPath_;
    std::string workFolder_;
    int instanceCount_ = 0;
    std::array<int, 5> setupDue_{};    // kinds 2-6
    std::array<int, 3> editionDue_{};  // kinds 22-24; nothing reads them
    int selfUpdate_ = 0;
    std::string historyText_;
    bool automaticMode_ = false;
    bool exiting_ = false;
    std::vector<UpdateEntry> pending_;
};

}  // namespace updater

namespace updater {

// The history text as a multi-line edit control shows it: only "\r\n" breaks a line; a lone
// "\r" or "\n" (the line ends kept from the history file) shows nothing.
std::string DisplayedHistory(const std::string& text);

}  // namespace updater
