// The main window in wx: the menu bar and the accelerators from the command tables, seven AUI
// toolbars (two with their boxes), the form view with the viewer panel as the centre pane, and
// one binding of the mapped command range that hands every command to the frame's logic.
#pragma once

#include <array>
#include <memory>
#include <wx/aui/aui.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "core/app.h"
#include "core/commands.h"
#include "core/document.h"
#include "core/main_frame.h"
#include "core/ostrel.h"
#include "core/view.h"
#include "viewer/wx/viewer_panel.h"

class wxMenu;

namespace editor::ui {

class FormView;

class MainFrame : public wxFrame, private FrameShell {
public:
    static constexpr const char* kTitleSuffix = " - Folivant Tessaly";
    static constexpr const char* kLayoutValue = "Layout";
    static constexpr int kBarCount = 7;

    // dialogs: the frame's dialogs (null: the program's own).
    MainFrame(WendmereApp& app, const platform::Registry& registry, Prompts& prompts,
              std::unique_ptr<FrameDialogs> dialogs = nullptr);
    ~MainFrame() override;

    viewer::ViewerPanel* viewerPanel() const { return panel_; }
    COstrel& control() { return control_; }
    CMainFrame& core() { return core_; }
    CWendmereView& view() { return view_; }
    CWendmereDoc& document() { return doc_; }
    const CommandIdMap& ids() const { return ids_; }
    wxAuiManager& aui() { return aui_; }
    wxAuiToolBar* bar(int index) const { return bars_[index]; }
    wxTextCtrl* pageEdit() const { return pageEdit_; }
    wxTextCtrl* zoomEdit() const { return zoomEdit_; }
    // The toolkit id of a command (-1 when it has none).
    int wxId(int commandId) const { return ids_.toToolkit(commandId); }

    // The command-bar layout in the application profile, restored at start and stored when the
    // window closes; a missing or damaged layout gives the default one.
    void loadBarState(const std::string& section);
    void saveBarState();
    // Files dropped on the window open one after another, as the framework opens them.
    void acceptDroppedFiles();
    // Puts the page bar in the middle of its row.
    void centerPageBar();

private:
    // FrameShell
    void setPageBoxText(const std::string& text) override;
    void fitPageBox(const std::string& widest) override;
    void setZoomBoxText(const std::string& text) override;
    void startTimer(int id, int milliseconds) override;
    void killTimer(int id) override;
    void applyTheme(int kitTheme) override;
    bool toolbarsShown() override;
    void showToolbars(bool show) override;
    void closeWindow() override;

    void buildMenuBar();
    void buildAccelerators();
    void buildCommandBars();
    wxMenu* buildMenu(const MenuItem& submenu);
    void refreshRecentFiles();
    bool isCheckable(int commandId);
    // tip, or the text saying that the viewer does not carry the command out.
    wxString toolTip(int commandId, const wxString& tip);

    void onCommand(wxCommandEvent& event);
    void onUpdateUI(wxUpdateUIEvent& event);
    void onMenuOpen(wxMenuEvent& event);
    void onPageEnter(wxCommandEvent& event);
    void onZoomEnter(wxCommandEvent& event);
    void onSize(wxSizeEvent& event);
    void onPaneClose(wxAuiManagerEvent& event);
    void onTimer(wxTimerEvent& event);
    void onClose(wxCloseEvent& event);

    WendmereApp& app_;
    const platform::Registry& registry_;
    Prompts& prompts_;
    CommandIdMap ids_;
    std::unique_ptr<FrameDialogs> dialogs_;
    COstrel control_;
    CWendmereDoc doc_;
    CMainFrame core_;
    CWendmereView view_;

    wxAuiManager aui_;
    std::array<wxAuiToolBar*, kBarCount> bars_{};
    wxTextCtrl* pageEdit_ = nullptr;
    wxTextCtrl* zoomEdit_ = nullptr;
    FormView* form_ = nullptr;
    viewer::ViewerPanel* panel_ = nullptr;
    wxMenu* fileMenu_ = nullptr;
    int recentPosition_ = -1;  // where the recent files start in the File menu
    int recentShown_ = 0;      // how many recent items the File menu holds now
    std::string barSection_ = kBarStateSection;
    wxString defaultLayout_;
    wxTimer timer_;
    int timerId_ = 0;
    bool closing_ = false;
};

}  // namespace editor::ui
