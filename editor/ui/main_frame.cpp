/*
 * Builds the main window from the core's command tables: the menus, the accelerators, one AUI
 * toolbar per bar spec (the page and zoom ids become text boxes) and the form view as the centre
 * pane. Every menu, tool and key event in the id map's toolkit range is mapped back to a command
 * id and handed to the core for running and for enable and check state. In the other direction,
 * the core drives the window through the FrameShell calls: box texts, one timer, colour themes,
 * toolbar visibility and closing. The toolbar layout goes to the registry profile, and the window
 * placement goes to the app, when the window closes. The default layout is captured before any
 * stored one is loaded so that it can serve as the fallback.
 */
#include "ui/main_frame.h"

#include <wx/accel.h>
#include <wx/dnd.h>
#include <wx/menu.h>

#include "core/app_strings.h"
#include "core/toolbar_edits.h"
#include "ui/command_art.h"
#include "ui/first_show.h"
#include "ui/form_view.h"
#include "ui/frame_dialogs.h"

namespace editor::ui {

namespace {

// Layouts longer than this are not taken from the profile (eight panes take about 1,400).
constexpr std::size_t kMaxLayoutChars = 64 * 1024;

// The page and zoom boxes' width; the page box grows beyond it for long documents.
constexpr int kBoxWidth = 90;

// Each bar's pane name comes from its resource number, so resource 128 gives "bar128".
// loadBarState checks stored layouts for these names.
wxString paneName(const BarSpec& bar) { return wxString::Format("bar%d", bar.resource); }

// Maps the table's key kinds to wx key codes. A letter passes through as its character code, and a
// value outside the listed kinds gives 0.
int toolkitKey(const Accelerator& a) {
    switch (a.key) {
    case Key::Letter: return a.letter;
    case Key::Insert: return WXK_INSERT;
    case Key::Delete: return WXK_DELETE;
    case Key::Back: return WXK_BACK;
    case Key::F6: return WXK_F6;
    }
    return 0;
}

// A menu text keeps the key after its tab only when the accelerator table gives that key to
// the same command: the Create PDF item names Ctrl+C, which belongs to the copy command.
wxString menuLabel(const MenuItem& item) {
    std::string text = item.text;
    const std::size_t tab = text.find('\t');
    if (tab != std::string::npos) {
        const std::string key = text.substr(tab + 1);
        bool bound = false;
        // The text after the tab is compared with AcceleratorName of every table entry for this
        // same id. Any one match keeps the text whole.
        for (const Accelerator& a : AcceleratorTable()) bound |= a.id == item.id && AcceleratorName(a) == key;
        // Without a match, the tab and the key name are cut, so the menu shows no shortcut that
        // the key table does not back.
        if (!bound) text.erase(tab);
    }
    return wxString::FromUTF8(text);
}

// A drop target that hands each dropped path, as UTF-8, to the core's OpenDocumentFile.
class FileDrop : public wxFileDropTarget {
public:
    explicit FileDrop(CMainFrame& core) : core_(core) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        // Each file opens in turn and replaces the one before, as the framework does it.
        for (const wxString& name : names) core_.OpenDocumentFile(name.utf8_string());
        // Returns true for the drop whatever each open did.
        return true;
    }

private:
    CMainFrame& core_;
};

}  // namespace

// Members are built in declaration order: dialogs_ exists before core_, which takes it by
// reference, and doc_ and control_ exist before view_. A null dialogs argument gets the program's
// own dialogs from MakeFrameDialogs.
MainFrame::MainFrame(WendmereApp& app, const platform::Registry& registry, Prompts& prompts,
                     std::unique_ptr<FrameDialogs> dialogs)
    : wxFrame(nullptr, wxID_ANY, wxString(kUntitled) + kTitleSuffix, wxDefaultPosition, wxSize(1000, 760)),
      app_(app),
      registry_(registry),
      prompts_(prompts),
      dialogs_(dialogs ? std::move(dialogs) : MakeFrameDialogs(*this, app, registry, prompts)),
      doc_(prompts),
      core_(app, registry, *this, *dialogs_),
      view_(app, core_, doc_, control_, prompts, registry),
      timer_(this) {
    // The manager must manage the frame before any pane is added.
    aui_.SetManagedWindow(this);
    form_ = new FormView(this);
    panel_ = form_->control();
    // The panel's events go to the view, and the core learns its document and view. The app then
    // finds this core through mainFrame(), which the destructor clears again.
    control_.attach(panel_);
    panel_->setEventSink(&view_);
    core_.attach(&doc_, &view_);
    app_.setMainFrame(&core_);
    doc_.setTitleListener([this](const std::string& title) { SetTitle(wxString::FromUTF8(title) + kTitleSuffix); });

    // Menus and bars ask view_ through isCheckable and toolTip, so view_ must already be built at
    // this point.
    buildMenuBar();
    buildAccelerators();
    buildCommandBars();
    aui_.AddPane(form_, wxAuiPaneInfo().Name("form").CenterPane().PaneBorder(false));
    // Theme 3 is the starting colour set. It needs bars_ filled, so it comes after
    // buildCommandBars.
    applyTheme(3);
    aui_.Update();
    // Captured before any profile layout is loaded, so loadBarState can fall back to it.
    defaultLayout_ = aui_.SavePerspective();
    // Gives the frame its size in GTK before its first show.
    PrepareFirstShow(*this);

    // One binding per event type over the map's toolkit id range serves menus, tools and
    // accelerators alike.
    const int first = ids_.first(), last = ids_.last();
    Bind(wxEVT_MENU, &MainFrame::onCommand, this, first, last);
    Bind(wxEVT_UPDATE_UI, &MainFrame::onUpdateUI, this, first, last);
    Bind(wxEVT_MENU_OPEN, &MainFrame::onMenuOpen, this);
    Bind(wxEVT_SIZE, &MainFrame::onSize, this);
    Bind(wxEVT_AUI_PANE_CLOSE, &MainFrame::onPaneClose, this);
    Bind(wxEVT_TIMER, &MainFrame::onTimer, this);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::onClose, this);
    // Both boxes must have been created by buildCommandBars, so the bar table has to hold both the
    // page and the zoom id.
    pageEdit_->Bind(wxEVT_TEXT_ENTER, &MainFrame::onPageEnter, this);
    zoomEdit_->Bind(wxEVT_TEXT_ENTER, &MainFrame::onZoomEnter, this);
}

// The timer is stopped and the panel's sink is cleared first, so that no late event reaches the
// view being destroyed. The app's pointers are cleared only while they still point here.
MainFrame::~MainFrame() {
    timer_.Stop();
    panel_->setEventSink(nullptr);
    if (app_.mainFrame() == &core_) app_.setMainFrame(nullptr);
    if (app_.view() == &view_) app_.setView(nullptr);
    // Detaches the manager before the wxFrame base goes away.
    aui_.UnInit();
}

// ---- menus and keys ----

wxMenu* MainFrame::buildMenu(const MenuItem& submenu) {
    auto* menu = new wxMenu;
    for (const MenuItem& item : submenu.items) {
        switch (item.kind) {
        case MenuItem::Kind::Separator: menu->AppendSeparator(); break;
        case MenuItem::Kind::Submenu: menu->AppendSubMenu(buildMenu(item), wxString::FromUTF8(item.text)); break;
        case MenuItem::Kind::Command:
            // The first recent-file item is not appended. Its menu and position are remembered
            // instead; if New, Open and a separator come before it, the list starts at position 3.
            if (item.id == ID_FILE_MRU_FILE1) {
                fileMenu_ = menu;
                recentPosition_ = static_cast<int>(menu->GetMenuItemCount());
                break;
            }
            // The help string is empty unless the viewer lacks the command, in which case it is
            // the not-available text.
            menu->Append(wxId(item.id), menuLabel(item), toolTip(item.id, wxEmptyString),
                         isCheckable(item.id) ? wxITEM_CHECK : wxITEM_NORMAL);
            // Grayed items start disabled, and onUpdateUI sets their state from then on.
            if (item.grayed) menu->Enable(wxId(item.id), false);
            break;
        }
    }
    return menu;
}

void MainFrame::buildMenuBar() {
    auto* bar = new wxMenuBar;
    for (const MenuItem& top : MainMenu()) bar->Append(buildMenu(top), wxString::FromUTF8(top.text));
    SetMenuBar(bar);
    // Fills the slot that buildMenu marked, so it must run after all the menus exist.
    refreshRecentFiles();
}

void MainFrame::refreshRecentFiles() {
    if (!fileMenu_) return;
    // Removes the items inserted last time, which have consecutive ids starting at
    // ID_FILE_MRU_FILE1.
    for (int i = 0; i < recentShown_; ++i) fileMenu_->Destroy(wxId(ID_FILE_MRU_FILE1 + i));
    const auto& files = app_.recentFiles().files();
    // Shows at least one item (the placeholder when the list is empty) and at most
    // kRecentFileCommands. If that limit were 4, twelve files would show 4.
    recentShown_ = std::max(1, std::min(static_cast<int>(files.size()), kRecentFileCommands));
    if (files.empty()) {
        // The placeholder the framework shows while the list is empty (disabled: no entry).
        fileMenu_->Insert(recentPosition_, wxId(ID_FILE_MRU_FILE1), CommandText(ID_FILE_MRU_FILE1));
        return;
    }
    // Each entry gets a numbered mnemonic: the second file reads "&2 " followed by its path.
    for (int i = 0; i < recentShown_; ++i) {
        wxString path = wxString::FromUTF8(files[i]);
        path.Replace("&", "&&");  // a path's own "&" is no mnemonic
        fileMenu_->Insert(recentPosition_ + i, wxId(ID_FILE_MRU_FILE1 + i), wxString::Format("&%d ", i + 1) + path);
    }
}

// Turns each table entry's modifier flags and key into a wx entry aimed at the command's toolkit
// id.
void MainFrame::buildAccelerators() {
    std::vector<wxAcceleratorEntry> entries;
    for (const Accelerator& a : AcceleratorTable()) {
        int flags = wxACCEL_NORMAL;
        if (a.ctrl) flags |= wxACCEL_CTRL;
        if (a.shift) flags |= wxACCEL_SHIFT;
        if (a.alt) flags |= wxACCEL_ALT;
        entries.emplace_back(flags, toolkitKey(a), wxId(a.id));
    }
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

wxString MainFrame::toolTip(int commandId, const wxString& tip) {
    // The viewer's answer does not change while the program runs: the tip is set once.
    return view_.CommandAvailable(commandId) ? tip : wxString(kStrNotAvailable);
}

// The toolbar command is always a check item and the two boxes never are. Any other command is
// checkable when the view's UpdateCommandUI returns true; the state it fills is discarded.
bool MainFrame::isCheckable(int commandId) {
    if (commandId == ID_VIEW_TOOLBAR) return true;
    if (commandId == ID_PAGE_EDIT || commandId == ID_ZOOM_EDIT) return false;
    CommandState state;
    return view_.UpdateCommandUI(commandId, &state);
}

// ---- command bars ----

void MainFrame::buildCommandBars() {
    // bars_ holds kBarCount slots, so the table must have no more specs than that. centerPageBar
    // and fitPageBox take the last slot as the page bar.
    const auto& specs = CommandBars();
    int row = 0;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const BarSpec& spec = specs[i];
        auto* bar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_HORZ_LAYOUT);
        bar->SetToolBitmapSize(wxSize(kToolButtonSize, kToolButtonSize));
        for (int id : spec.buttons) {
            // The page and zoom ids get a text box instead of a tool. Enter in the box reaches the
            // handlers bound in the constructor.
            if (id == ID_PAGE_EDIT || id == ID_ZOOM_EDIT) {
                auto* box = new wxTextCtrl(bar, wxId(id), wxEmptyString, wxDefaultPosition, wxSize(kBoxWidth, -1),
                                           wxTE_PROCESS_ENTER | wxTE_CENTRE);
                bar->AddControl(box);
                (id == ID_PAGE_EDIT ? pageEdit_ : zoomEdit_) = box;
                continue;
            }
            const wxString label = wxString::FromUTF8(CommandTip(id));
            // The command's tip text is both the tool's label and its tooltip, unless the viewer
            // lacks the command.
            bar->AddTool(wxId(id), label, ToolBitmap(id), toolTip(id, label),
                         isCheckable(id) ? wxITEM_CHECK : wxITEM_NORMAL);
        }
        // Lays out the tools before the pane takes the bar's size.
        bar->Realize();
        wxAuiPaneInfo pane;
        pane.Name(paneName(spec)).Caption(wxString::FromUTF8(spec.caption)).ToolbarPane().Gripper(false);
        // Bottom bars all start at position 0; top bars take positions in table order, so the
        // third top bar gets position 2.
        if (spec.bottom) pane.Bottom().Row(0).Position(0);
        else pane.Top().Row(0).Position(row++);
        aui_.AddPane(bar, pane);
        bars_[i] = bar;
    }
}

// Does nothing for a hidden, floating or unknown page bar. It calls Update only when the offset
// changes, so repeated size events cause no relayout.
void MainFrame::centerPageBar() {
    wxAuiToolBar* pageBar = bars_[kBarCount - 1];
    if (!pageBar) return;
    wxAuiPaneInfo& pane = aui_.GetPane(pageBar);
    if (!pane.IsOk() || !pane.IsShown() || pane.IsFloating()) return;
    // The core derives the offset from the client width and the bar width. A negative answer, from
    // a bar wider than the frame, is clamped to 0.
    const int x = CMainFrame::CenterPageBar(GetClientSize().x, pageBar->GetSize().x);
    // In a toolbar row the position is the pane's offset in pixels.
    if (pane.dock_pos == std::max(0, x)) return;
    pane.Position(std::max(0, x));
    aui_.Update();
}

void MainFrame::loadBarState(const std::string& section) {
    // Remembered so that saveBarState writes back to the same section.
    barSection_ = section;
    platform::RegKey key;
    std::string layout;
    // If the key or the value cannot be read (the read is given kMaxLayoutChars), the present
    // layout stays as it is.
    if (registry_.openKey(platform::RegRoot::CurrentUser, std::string(kProfileKey) + "\\" + section,
                          platform::RegAccess::Read, &key) != platform::RegStatus::Ok ||
        key.queryString(kLayoutValue, kMaxLayoutChars, &layout) != platform::RegStatus::Ok)
        return;
    const wxString perspective = wxString::FromUTF8(layout);
    // Only a layout that names every bar is taken; anything else leaves the default.
    bool complete = perspective.StartsWith("layout2|");
    // Every bar's "name=barN;" must appear in the stored text. A layout that lacks even one of
    // them falls back to the default.
    for (const BarSpec& spec : CommandBars()) complete &= perspective.Contains("name=" + paneName(spec) + ";");
    // The false argument leaves the update to the explicit Update call below.
    if (!complete || !aui_.LoadPerspective(perspective, false)) {
        aui_.LoadPerspective(defaultLayout_, false);
    }
    // The form is always the centre, whatever the stored text says about it.
    aui_.GetPane(form_).CenterPane().Show();
    aui_.Update();
    centerPageBar();
}

// Writes under the section last given to loadBarState, or the default section. If the key cannot
// be created, nothing is saved.
void MainFrame::saveBarState() {
    platform::RegKey key;
    if (registry_.createKey(platform::RegRoot::CurrentUser, std::string(kProfileKey) + "\\" + barSection_, &key) !=
        platform::RegStatus::Ok)
        return;
    key.setString(kLayoutValue, aui_.SavePerspective().utf8_string());
}

void MainFrame::acceptDroppedFiles() { SetDropTarget(new FileDrop(core_)); }

// ---- FrameShell ----

void MainFrame::setPageBoxText(const std::string& text) {
    if (pageEdit_) pageEdit_->ChangeValue(wxString::FromUTF8(text));
}

void MainFrame::fitPageBox(const std::string& widest) {
    wxAuiToolBar* pageBar = bars_[kBarCount - 1];
    if (!pageEdit_ || !pageBar) return;
    // The toolkit's own answer grows with the box's present size; the entry's frame and inner
    // padding take less than a line's height on each side.
    const int wanted = pageEdit_->GetTextExtent(wxString::FromUTF8(widest)).x + 2 * pageEdit_->GetCharHeight();
    // A 70-pixel widest text with a 16-pixel line height gives 102. Anything under kBoxWidth keeps
    // 90.
    const int width = std::max(kBoxWidth, wanted);
    if (width == pageEdit_->GetSize().x) return;
    const wxSize size(width, pageEdit_->GetSize().y);
    pageEdit_->SetMinSize(size);
    pageEdit_->SetSize(size);
    // The toolbar item, the realized bar and the pane's best and minimum sizes each get the new
    // width.
    if (wxAuiToolBarItem* item = pageBar->FindTool(pageEdit_->GetId())) item->SetMinSize(size);
    pageBar->Realize();
    aui_.GetPane(pageBar).BestSize(pageBar->GetBestSize()).MinSize(pageBar->GetBestSize());
    aui_.Update();
    centerPageBar();
}

void MainFrame::setZoomBoxText(const std::string& text) {
    if (zoomEdit_) zoomEdit_->ChangeValue(wxString::FromUTF8(text));
}

// One wx timer serves every core timer id. A new start replaces the earlier id and period, so only
// the id started last fires.
void MainFrame::startTimer(int id, int milliseconds) {
    timerId_ = id;
    timer_.StartOnce(milliseconds);
}

void MainFrame::killTimer(int id) {
    // A kill for any id other than the one started last is ignored.
    if (id == timerId_) timer_.Stop();
}

void MainFrame::applyTheme(int kitTheme) {
    const ThemeColours colours = KitThemeColours(kitTheme);
    for (wxAuiToolBar* bar : bars_) {
        if (!bar) continue;
        // Each bar gets its own new art object, because a wx toolbar owns its art provider.
        bar->SetArtProvider(new ThemedToolBarArt(colours));
        bar->Refresh();
    }
    aui_.GetArtProvider()->SetColour(wxAUI_DOCKART_BACKGROUND_COLOUR, colours.dock);
    aui_.Update();
    Refresh();
}

bool MainFrame::toolbarsShown() {
    // True only when the pane of every built bar is shown; one hidden bar makes it false.
    for (wxAuiToolBar* bar : bars_)
        if (bar && !aui_.GetPane(bar).IsShown()) return false;
    return true;
}

void MainFrame::showToolbars(bool show) {
    // Shows or hides all the bars together, then recentres the page bar for the new row.
    for (wxAuiToolBar* bar : bars_)
        if (bar) aui_.GetPane(bar).Show(show);
    aui_.Update();
    centerPageBar();
}

// Close(true) produces a close event that cannot be vetoed, so onClose does not ask the core
// again.
void MainFrame::closeWindow() { Close(true); }

// ---- events ----

void MainFrame::onCommand(wxCommandEvent& event) {
    // An unmapped id, or one the core does not handle, is skipped on to other handlers.
    const int id = ids_.fromToolkit(event.GetId());
    if (id < 0 || !core_.OnCmdMsg(id)) event.Skip();
}

void MainFrame::onUpdateUI(wxUpdateUIEvent& event) {
    const int id = ids_.fromToolkit(event.GetId());
    if (id < 0) return;
    const CommandState state = core_.OnUpdateCmdUI(id);
    event.Enable(state.enabled);
    // Enabling always follows the core; the check mark is set only for checkable commands.
    if (isCheckable(id)) event.Check(state.checked);
}

void MainFrame::onMenuOpen(wxMenuEvent& event) {
    // The recent list is rebuilt each time the File menu opens, so it follows changes to the app's
    // list.
    if (event.GetMenu() == fileMenu_) refreshRecentFiles();
    event.Skip();
}

void MainFrame::onPageEnter(wxCommandEvent&) {
    // The box's whole text goes to the page edit logic as an Enter key.
    PageNavEdit::OnEditKey(kKeyEnter, pageEdit_->GetValue().utf8_string(), core_);
}

void MainFrame::onZoomEnter(wxCommandEvent&) {
    ZoomEdit::OnEditKey(kKeyEnter, zoomEdit_->GetValue().utf8_string(), core_);
}

void MainFrame::onSize(wxSizeEvent& event) {
    event.Skip();
    // After the frame's own layout, which the manager does on the same event.
    CallAfter([this] { centerPageBar(); });
}

void MainFrame::onPaneClose(wxAuiManagerEvent& event) {
    event.Skip();
    // Closing a toolbar pane changes its row, so the page bar is recentred once AUI has handled
    // the close.
    CallAfter([this] { centerPageBar(); });
}

// Hands the core the id last given to startTimer.
void MainFrame::onTimer(wxTimerEvent&) { core_.OnTimer(timerId_); }

void MainFrame::onClose(wxCloseEvent& event) {
    // A second close that arrives after closing has started does nothing.
    if (closing_) return;
    // Close(true) comes from End, which has asked already.
    if (event.CanVeto() && !core_.OnClose()) {
        event.Veto();
        return;
    }
    // Set before the save and Destroy, so that a nested close does not save a second time.
    closing_ = true;
    timer_.Stop();
    saveBarState();
    const WindowState state = IsIconized() ? WindowState::Minimised
                              : IsMaximized() ? WindowState::Maximised
                                              : WindowState::Normal;
    const wxRect r = GetRect();
    // Stored as left, top, right and bottom: a 1000 x 760 window at (10, 20) gives right 1010 and
    // bottom 780.
    app_.SaveWindowPlacement(state, WindowRect{r.x, r.y, r.x + r.width, r.y + r.height});
    Destroy();
}

}  // namespace editor::ui
