/*
 * Holds the program's command tables: menu and tip texts by command id, the menu tree, the command
 * bars and the keyboard accelerators. Texts carry "&" mnemonic marks and, after a tab, a shortcut
 * hint, which CommandTip removes. Each table is a function-local static built on its first call
 * and shared afterwards. CommandIdMap collects every command id the tables use and gives each a
 * dense toolkit id from kFirst, in ascending order of command id.
 */
#include "core/commands.h"

#include <algorithm>
#include <map>

#include "core/merge_dialog.h"

namespace editor {

namespace {

// Because std::map keeps its keys in ascending order, CommandIdMap sees these ids sorted.
// ID_PAGE_EDIT and ID_ZOOM_EDIT have empty texts but still need an entry here so that they receive
// toolkit ids.
const std::map<int, const char*>& textTable() {
    static const std::map<int, const char*> table = {
        {ID_FILE_OPEN, "Open(&O)...\tCtrl+O"},
        {ID_FILE_SAVE, "Save(&S)\tCtrl+S"},
        {ID_FILE_SAVE_AS, "Save As"},
        {ID_FILE_PRINT, "Print(&P)\tCtrl+P"},
        {ID_FILE_MRU_FILE1, "Recent File"},
        {ID_APP_EXIT, "End(&X)"},
        {ID_FILE_PROPERTIES, "Property(&R)...\tCtrl+D"},
        {ID_ENCRYPT_PDF, "Encrypt PDF"},
        {ID_FIND, "Search(&S)\tCtrl+F"},
        {ID_CREATE_PDF, "Create PDF\tCtrl+C"},
        {ID_BULK_CONVERSION, "PDF batch conversion"},
        {ID_EDIT_PDF_PAGE, "Edit PDF Page"},
        {ID_MERGE_PDF, "Merge PDF File"},
        {ID_FIRST_PAGE, "First page(&F)"},
        {ID_PREVIOUS_PAGE, "Previous page(&P)"},
        {ID_NEXT_PAGE, "Next page(&N)"},
        {ID_LAST_PAGE, "Last page(&L)"},
        {ID_GO_BACK, "Go back"},
        {ID_GO_FORWARD, "Go forward"},
        {ID_ROTATE_CW, "Clockwise(&C)"},
        {ID_ROTATE_CCW, "Counter-clock wise(&W)"},
        {ID_ZOOM_IN, "Zoom in"},
        {ID_ZOOM_OUT, "Zoom out"},
        {ID_ZOOM_ACTUAL, "Actual size(&N)"},
        {ID_ZOOM_FIT_PAGE, "Fit page(&P)"},
        {ID_ZOOM_FIT_WIDTH, "Fit width(&W)"},
        {ID_TOOL_HAND, "Hand(&H)"},
        {ID_TOOL_ZOOM_IN, "Zoom in(&I)"},
        {ID_TOOL_ZOOM_OUT, "Zoom out(&O)"},
        {ID_TOOL_SNAPSHOT, "Copy image(&S)"},
        {ID_TOOL_COPY_TEXT, "Copy text(&T)"},
        {ID_TOOL_STAMP, "Stamp(&S)"},
        {ID_TOOL_NOTE, "Note(&N)"},
        {ID_TOOL_HIGHLIGHT, "Highlighter(&H)"},
        {ID_TOOL_UNDERLINE, "Underline(&U)"},
        {ID_TOOL_STRIKE, "Strikeout(&O)"},
        {ID_TOOL_INK, "Pencil(&I)"},
        {ID_TOOL_FORM_TEXT, "Insert Form Text Field"},
        {ID_TOOL_SELECT_FORM_FIELD, "Select Form Text Field"},
        {ID_TOOL_FORM_CHECKBOX, "Insert Form CheckBox"},
        {ID_TOOL_FORM_SIGNATURE, "Insert Form Signature"},
        {ID_TOOL_FORM_COMBOBOX, "Insert Form ComboBox"},
        {ID_TOOL_SIGN_PAD, "Insert signature using the signpad"},
        {ID_TOOL_EPINCODE, "Insert e-pincode"},
        {ID_TOOL_EPINCODE_ALT, "Insert e-pincode"},
        {ID_TOOL_SIGN, "sign"},
        {ID_TOOL_COPY_SHIELD, "copyshield"},
        {ID_TOOL_BARCODE, "barcode"},
        {ID_CONFIG, "config"},
        {ID_LAYOUT_SINGLE, "Single page view(&S)"},
        {ID_LAYOUT_CONTINUOUS, "Continuous view(&C)"},
        {ID_LAYOUT_DOUBLE, "Double page view(&F)"},
        {ID_LAYOUT_DOUBLE_CONTINUOUS, "Double page continuous(&O)"},
        {ID_LAYOUT_EBOOK, "Ebook(&E)"},
        {ID_LAYOUT_EBOOK_REVERT, "e-Book(Revert)"},
        {ID_LAYOUT_COMPARE, "Compare"},
        {ID_VIEW_ANNOTATION, "Show annotation"},
        {ID_VIEW_LEFT_PANE, "View left panel"},
        {ID_HELP_USER_GUIDE, "Folivant Tessaly Help(&H)"},
        {ID_APP_ABOUT, "Folivant Tessaly Info(&A)... "},
        {ID_THEME_OFFICE_XP, "OfficeXP theme(&X)"},
        {ID_THEME_OFFICE_2003, "Office2003 theme(&O)"},
        {ID_THEME_WIN_XP, "WinXP theme(&N)"},
        {ID_THEME_WHIDBEY, "Whidbey theme(&W)"},
        {ID_VIEW_TOOLBAR, "toolbar(&T)"},
        {ID_PAGE_EDIT, ""},
        {ID_ZOOM_EDIT, ""},
    };
    return table;
}

// An id missing from the table gets empty text, not a failure.
MenuItem command(int id, bool grayed = false) {
    MenuItem item;
    item.id = id;
    item.text = CommandText(id);
    item.grayed = grayed;
    return item;
}

MenuItem separator() {
    MenuItem item;
    item.kind = MenuItem::Kind::Separator;
    return item;
}

// The child items are moved into the submenu, so the vector passed in is consumed.
MenuItem submenu(const char* text, std::vector<MenuItem> items) {
    MenuItem item;
    item.kind = MenuItem::Kind::Submenu;
    item.text = text;
    item.items = std::move(items);
    return item;
}

// Every item built here is enabled; a grayed item has to use command(id, true) instead.
std::vector<MenuItem> commands(std::initializer_list<int> ids) {
    std::vector<MenuItem> items;
    for (int id : ids) items.push_back(command(id));
    return items;
}

}  // namespace

// An unknown id returns "" rather than null, so callers can build a std::string from the result.
const char* CommandText(int id) {
    const auto& table = textTable();
    const auto it = table.find(id);
    return it == table.end() ? "" : it->second;
}

// "Folivant Tessaly Info(&A)... " loses nothing at the tab (it has none), becomes "Folivant
// Tessaly Info(A)... " once the "&" is removed, then "Folivant Tessaly Info(A)..." once the
// trailing space is cut. Only "&" goes; the brackets stay.
std::string CommandTip(int id) {
    std::string text = CommandText(id);
    const std::size_t tab = text.find('\t');
    if (tab != std::string::npos) text.erase(tab);
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Save and Search start grayed. The single ID_FILE_MRU_FILE1 item stands for the whole recent-file
// list.
const std::vector<MenuItem>& MainMenu() {
    static const std::vector<MenuItem> menu = {
        submenu("File(&F)", {command(ID_FILE_OPEN), command(ID_FILE_SAVE, true), command(ID_FILE_SAVE_AS), separator(),
                             command(ID_ENCRYPT_PDF), separator(), command(ID_FILE_PROPERTIES), separator(),
                             command(ID_FILE_PRINT), separator(), command(ID_FILE_MRU_FILE1), separator(),
                             command(ID_APP_EXIT)}),
        submenu("PDF(&P)", {command(ID_CREATE_PDF), command(ID_BULK_CONVERSION), separator(), command(ID_FIND, true),
                            separator(), command(ID_EDIT_PDF_PAGE), command(ID_MERGE_PDF)}),
        submenu("View(&V)",
                {submenu("Tools(&T)", commands({ID_VIEW_TOOLBAR})), separator(), command(ID_ZOOM_ACTUAL),
                 command(ID_ZOOM_FIT_PAGE), command(ID_ZOOM_FIT_WIDTH), separator(),
                 submenu("Move page(&G)", commands({ID_FIRST_PAGE, ID_PREVIOUS_PAGE, ID_NEXT_PAGE, ID_LAST_PAGE})),
                 separator(),
                 submenu("Set theme(&S)",
                         commands({ID_THEME_OFFICE_2003, ID_THEME_OFFICE_XP, ID_THEME_WIN_XP, ID_THEME_WHIDBEY})),
                 submenu("Layout(&L)", commands({ID_LAYOUT_SINGLE, ID_LAYOUT_CONTINUOUS, ID_LAYOUT_DOUBLE,
                                                 ID_LAYOUT_DOUBLE_CONTINUOUS, ID_LAYOUT_EBOOK})),
                 separator(), submenu("Rotate(&R)", commands({ID_ROTATE_CW, ID_ROTATE_CCW})),
                 command(ID_VIEW_ANNOTATION), command(ID_VIEW_LEFT_PANE)}),
        submenu("Tools(&T)", {submenu("Standard(&S)", commands({ID_TOOL_HAND, ID_TOOL_COPY_TEXT, ID_TOOL_SNAPSHOT})),
                              submenu("Zoom(&Z)", commands({ID_TOOL_ZOOM_IN, ID_TOOL_ZOOM_OUT})),
                              submenu("Annotation(&A)", commands({ID_TOOL_STAMP, ID_TOOL_NOTE, ID_TOOL_HIGHLIGHT,
                                                                  ID_TOOL_UNDERLINE, ID_TOOL_STRIKE, ID_TOOL_INK}))}),
        submenu("Help(&H)", commands({ID_HELP_USER_GUIDE, ID_APP_ABOUT})),
    };
    return menu;
}

// ID_ZOOM_EDIT and ID_PAGE_EDIT sit among the bar buttons; their empty texts in textTable give
// them no caption and no tip.
const std::vector<BarSpec>& CommandBars() {
    static const std::vector<BarSpec> bars = {
        {129, 61500, "File", {ID_FILE_OPEN, ID_CREATE_PDF, ID_FILE_SAVE, ID_FILE_PRINT}, false},
        {133, 61501, "Rotation", {ID_ROTATE_CCW, ID_ROTATE_CW}, false},
        {135, 61502, "Zoom In/Out",
         {ID_ZOOM_IN, ID_ZOOM_EDIT, ID_ZOOM_OUT, ID_ZOOM_ACTUAL, ID_ZOOM_FIT_WIDTH, ID_ZOOM_FIT_PAGE}, false},
        {137, 61503, "Standard", {ID_TOOL_HAND, ID_TOOL_ZOOM_IN, ID_TOOL_ZOOM_OUT, ID_TOOL_SNAPSHOT, ID_TOOL_COPY_TEXT},
         false},
        {139, 61504, "Layout",
         {ID_LAYOUT_SINGLE, ID_LAYOUT_CONTINUOUS, ID_LAYOUT_DOUBLE, ID_LAYOUT_DOUBLE_CONTINUOUS, ID_LAYOUT_EBOOK,
          ID_LAYOUT_EBOOK_REVERT},
         false},
        {142, 61505, "Annotation",
         {ID_TOOL_STAMP, ID_TOOL_NOTE, ID_TOOL_HIGHLIGHT, ID_TOOL_UNDERLINE, ID_TOOL_STRIKE, ID_TOOL_INK}, false},
        {kPageBarResource, 8007, "Move Page",
         {ID_GO_BACK, ID_FIRST_PAGE, ID_PREVIOUS_PAGE, ID_PAGE_EDIT, ID_NEXT_PAGE, ID_LAST_PAGE, ID_GO_FORWARD}, true},
    };
    return bars;
}

// Several keys lead to the same command (copy, cut, paste and undo twice each), so CommandIdMap
// removes repeats.
const std::vector<Accelerator>& AcceleratorTable() {
    static const std::vector<Accelerator> table = {
        {true, false, false, Key::Letter, 'C', ID_EDIT_COPY},
        {true, false, false, Key::Insert, 0, ID_EDIT_COPY},
        {false, true, false, Key::Delete, 0, ID_EDIT_CUT},
        {true, false, false, Key::Letter, 'X', ID_EDIT_CUT},
        {true, false, false, Key::Letter, 'V', ID_EDIT_PASTE},
        {false, true, false, Key::Insert, 0, ID_EDIT_PASTE},
        {true, false, false, Key::Letter, 'F', ID_FIND},
        {false, false, true, Key::Back, 0, ID_EDIT_UNDO},
        {true, false, false, Key::Letter, 'Z', ID_EDIT_UNDO},
        {true, false, false, Key::Letter, 'N', ID_FILE_NEW},
        {true, false, false, Key::Letter, 'O', ID_FILE_OPEN},
        {true, false, false, Key::Letter, 'P', ID_FILE_PRINT},
        {true, false, false, Key::Letter, 'S', ID_FILE_SAVE},
        {true, false, false, Key::Letter, 'D', ID_FILE_PROPERTIES},
        {false, false, false, Key::F6, 0, ID_NEXT_PANE},
        {false, true, false, Key::F6, 0, ID_PREV_PANE},
        {true, true, false, Key::Letter, 'S', ID_FILE_SAVE_AS},
    };
    return table;
}

// The modifiers always come in the order Ctrl, Alt, Shift. With ctrl and shift set and the letter
// 'S', the result is "Ctrl+Shift+S".
std::string AcceleratorName(const Accelerator& a) {
    std::string name;
    if (a.ctrl) name += "Ctrl+";
    if (a.alt) name += "Alt+";
    if (a.shift) name += "Shift+";
    switch (a.key) {
    case Key::Letter: name += a.letter; break;
    case Key::Insert: name += "Insert"; break;
    case Key::Delete: name += "Delete"; break;
    case Key::Back: name += "Backspace"; break;
    case Key::F6: name += "F6"; break;
    }
    return name;
}

// The recent-file loop starts at 1 because ID_FILE_MRU_FILE1 itself is already in textTable.
// Sorting and then unique leave each id once, so an id's position is its toolkit offset.
CommandIdMap::CommandIdMap() {
    for (const auto& [id, text] : textTable()) ids_.push_back(id);
    for (int i = 1; i < kRecentFileCommands; ++i) ids_.push_back(ID_FILE_MRU_FILE1 + i);
    for (const Accelerator& a : AcceleratorTable()) ids_.push_back(a.id);
    for (int id : {ID_FILE_NEW, ID_INSERT_NOTE, ID_PROOFREAD, ID_PAGE_PART_FRONT, ID_PAGE_PART_WHOLE,
                   ID_PAGE_PART_BACK})
        ids_.push_back(id);
    std::sort(ids_.begin(), ids_.end());
    ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
}

// lower_bound needs ids_ sorted, which the constructor ensures. With ids_ = {100, 200, 300}, 200
// gives kFirst + 1, and 250 gives -1 because the found 300 does not match.
int CommandIdMap::toToolkit(int commandId) const {
    const auto it = std::lower_bound(ids_.begin(), ids_.end(), commandId);
    if (it == ids_.end() || *it != commandId) return -1;
    return kFirst + static_cast<int>(it - ids_.begin());
}

// This reverses toToolkit: kFirst + 1 gives 200 with the table above. Any toolkit id below kFirst
// or past the last entry gives -1.
int CommandIdMap::fromToolkit(int toolkitId) const {
    const int index = toolkitId - kFirst;
    if (index < 0 || index >= static_cast<int>(ids_.size())) return -1;
    return ids_[index];
}

}  // namespace editor
