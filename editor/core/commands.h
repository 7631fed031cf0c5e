// The main window's commands as data: their identifiers and texts, the menu bar, the seven
// toolbars, the accelerator table, and the mapping of command identifiers into the range the
// windowing toolkit accepts.
#pragma once

#include <string>
#include <vector>

#include "core/app_strings.h"

namespace editor {


// ---- command identifiers ----
// File and application.
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_FILE_SAVE_AS = 57604;
constexpr int ID_FILE_PRINT = 57607;
constexpr int ID_FILE_MRU_FILE1 = 57616;  // the recent-file entries follow one after another
constexpr int ID_APP_EXIT = 57665;
constexpr int ID_FILE_PROPERTIES = 32820;
constexpr int ID_ENCRYPT_PDF = 32885;
constexpr int ID_FIND = 32807;
// Keys of the accelerator table that nothing handles.
constexpr int ID_EDIT_COPY = 57634;
constexpr int ID_EDIT_CUT = 57635;
constexpr int ID_EDIT_PASTE = 57637;
constexpr int ID_EDIT_UNDO = 57643;
constexpr int ID_NEXT_PANE = 57680;
constexpr int ID_PREV_PANE = 57681;
// Navigation.
constexpr int ID_FIRST_PAGE = 32771;
constexpr int ID_PREVIOUS_PAGE = 32772;
constexpr int ID_NEXT_PAGE = 32773;
constexpr int ID_LAST_PAGE = 32774;
constexpr int ID_GO_BACK = 32775;
constexpr int ID_GO_FORWARD = 32776;
// Rotation and zoom.
constexpr int ID_ROTATE_CW = 32777;
constexpr int ID_ROTATE_CCW = 32778;
constexpr int ID_ZOOM_IN = 32779;
constexpr int ID_ZOOM_OUT = 32780;
constexpr int ID_ZOOM_ACTUAL = 32781;
constexpr int ID_ZOOM_FIT_PAGE = 32782;
constexpr int ID_ZOOM_FIT_WIDTH = 32783;
// Tools.
constexpr int ID_TOOL_HAND = 32784;
constexpr int ID_TOOL_ZOOM_IN = 32785;
constexpr int ID_TOOL_ZOOM_OUT = 32786;
constexpr int ID_TOOL_SNAPSHOT = 32787;
constexpr int ID_TOOL_COPY_TEXT = 32788;
constexpr int ID_INSERT_NOTE = 32809;
constexpr int ID_TOOL_STAMP = 32812;
constexpr int ID_TOOL_NOTE = 32813;
constexpr int ID_TOOL_HIGHLIGHT = 32814;
constexpr int ID_TOOL_UNDERLINE = 32815;
constexpr int ID_TOOL_STRIKE = 32816;
constexpr int ID_TOOL_INK = 32817;
constexpr int ID_TOOL_FORM_TEXT = 32861;
constexpr int ID_TOOL_SELECT_FORM_FIELD = 32863;
constexpr int ID_TOOL_FORM_CHECKBOX = 32869;
constexpr int ID_TOOL_FORM_SIGNATURE = 32870;
constexpr int ID_TOOL_FORM_COMBOBOX = 32876;
constexpr int ID_TOOL_SIGN_PAD = 32882;
constexpr int ID_TOOL_EPINCODE = 32883;
constexpr int ID_TOOL_EPINCODE_ALT = 32886;
constexpr int ID_TOOL_SIGN = 32887;
constexpr int ID_TOOL_COPY_SHIELD = 32888;
constexpr int ID_TOOL_BARCODE = 32889;
constexpr int ID_CONFIG = 32890;
constexpr int ID_PROOFREAD = 33000;
constexpr int ID_PAGE_PART_FRONT = 32900;
constexpr int ID_PAGE_PART_WHOLE = 32901;
constexpr int ID_PAGE_PART_BACK = 32902;
// Layouts.
constexpr int ID_LAYOUT_SINGLE = 32789;
constexpr int ID_LAYOUT_CONTINUOUS = 32790;
constexpr int ID_LAYOUT_DOUBLE = 32791;
constexpr int ID_LAYOUT_DOUBLE_CONTINUOUS = 32792;
constexpr int ID_LAYOUT_EBOOK = 32818;
constexpr int ID_LAYOUT_COMPARE = 32891;
constexpr int ID_LAYOUT_EBOOK_REVERT = 32892;
// View.
constexpr int ID_VIEW_ANNOTATION = 32822;
constexpr int ID_VIEW_LEFT_PANE = 32826;
constexpr int ID_THEME_OFFICE_XP = 32877;
constexpr int ID_THEME_OFFICE_2003 = 32878;
constexpr int ID_THEME_WIN_XP = 32879;
constexpr int ID_THEME_WHIDBEY = 32880;
constexpr int ID_VIEW_TOOLBAR = 59392;
// The toolbar boxes.
constexpr int ID_PAGE_EDIT = 32793;
constexpr int ID_ZOOM_EDIT = 32794;

constexpr int kRecentFileCommands = 8;

// The command's menu text or toolbar tip ("" for the commands that have none).
const char* CommandText(int id);
// The text without its "&" marks and without the key name after a tab: a toolbar tip.
std::string CommandTip(int id);

// ---- menu 128 ----
struct MenuItem {
    enum class Kind { Command, Separator, Submenu };
    Kind kind = Kind::Command;
    int id = 0;               // Command
    std::string text;         // Command and Submenu
    bool grayed = false;      // as marked in the menu resource
    std::vector<MenuItem> items;  // Submenu
};
// The menu bar: one Submenu item per top-level menu, in order. ID_FILE_MRU_FILE1 stands for the
// framework's recent-file list.
const std::vector<MenuItem>& MainMenu();

// ---- command bars ----
struct BarSpec {
    int resource;         // toolbar resource
    int captionString;    // string table entry of the caption
    const char* caption;
    std::vector<int> buttons;  // command ids in order; ID_PAGE_EDIT and ID_ZOOM_EDIT are boxes
    bool bottom;          // the page bar sits alone at the bottom, centred
};
// File, Rotation, Zoom, Standard, Layout, Annotation (top row, left to right), then the page bar.
const std::vector<BarSpec>& CommandBars();
constexpr int kToolButtonSize = 24;
// The toolbar images' transparent colour (red E3, green E2, blue E2).
constexpr unsigned kToolbarMaskColour = 0xE2E2E3;
constexpr int kPageBarResource = 131;

// ---- accelerator table 128 ----
enum class Key { Letter, Insert, Delete, Back, F6 };
struct Accelerator {
    bool ctrl, shift, alt;
    Key key;
    char letter;  // Key::Letter: the upper-case letter
    int id;
};
const std::vector<Accelerator>& AcceleratorTable();
// "Ctrl+Shift+S" and the like.
std::string AcceleratorName(const Accelerator& accelerator);

// ---- identifiers for the toolkit ----
// The toolkit refuses identifiers of 32767 and above and keeps 4999 to 5999 for its own (OK and
// Cancel among them), so every command identifier above is given a number in a block clear of
// both; the block is contiguous so that one binding covers it.
class CommandIdMap {
public:
    static constexpr int kFirst = 20000;
    CommandIdMap();
    // -1 for identifiers outside the map.
    int toToolkit(int commandId) const;
    int fromToolkit(int toolkitId) const;
    int first() const { return kFirst; }
    int last() const { return kFirst + static_cast<int>(ids_.size()) - 1; }
    const std::vector<int>& commandIds() const { return ids_; }

private:
    std::vector<int> ids_;  // sorted
};

}  // namespace editor
