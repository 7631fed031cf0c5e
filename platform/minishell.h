// The shell data that mini-COM hosts and handlers pass each other: menus (what a handler adds to
// a file manager's context menu), the bitmaps menu items show, and the list of selected files.
// Menu handles are plain pointers to Menu, as menu handles are on Windows; the functions below
// are the few menu calls that handlers make. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/minicom.h"

namespace minicom {

// A host that shows a handler's message boxes itself defines this function, with C linkage and
// exported from its program (so that dlsym(RTLD_DEFAULT, kHostMessageBoxSymbol) finds it);
// handlers without it write the message to standard error.
using HostMessageBoxFn = void (*)(const char* text, const char* caption, unsigned style);
constexpr const char* kHostMessageBoxSymbol = "BrwHostMessageBox";

// A device-independent bitmap: rows from top to bottom, pixels of bitsPerPixel / 8 bytes in
// blue, green, red order.
struct Bitmap {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 24;
    std::vector<std::uint8_t> pixels;
};
// Shared, so that a menu can still show a bitmap whose maker has already let it go.
using HBITMAP = std::shared_ptr<const Bitmap>;

// Menu item flags.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

struct MenuItem {
    UINT flags = MF_STRING;
    UINT id = 0;                  // command id of a string item
    std::string text;
    std::unique_ptr<Menu> popup;  // the submenu a popup item opens; the item owns it
    HBITMAP uncheckedBitmap;
    HBITMAP checkedBitmap;
};

struct Menu {
    std::vector<MenuItem> items;
};

HMENU CreatePopupMenu();
// Destroys the menu and every submenu it holds. A menu inserted into another as a popup belongs
// to that one and goes with it.
bool DestroyMenu(HMENU menu);
// Only by position (MF_BYPOSITION); positions past the end append. With MF_POPUP, item is the
// submenu's handle, which the menu takes over when the call succeeds (on failure it stays the
// caller's); otherwise item is the command id.
bool InsertMenu(HMENU menu, UINT position, UINT flags, std::uintptr_t item, const char* text);
bool AppendMenu(HMENU menu, UINT flags, std::uintptr_t item, const char* text);
// Only by position (MF_BYPOSITION).
bool SetMenuItemBitmaps(HMENU menu, UINT position, UINT flags, HBITMAP unchecked, HBITMAP checked);
int GetMenuItemCount(HMENU menu);  // -1 for a null handle

// The files a drop carries, in selection order.
struct DropFiles {
    std::vector<std::string> paths;
};
using HDROP = DropFiles*;

// Gives a medium back: through its pUnkForRelease when it has one, else by freeing the drop.
// Leaves the medium empty.
void ReleaseStgMedium(STGMEDIUM* medium);

}  // namespace minicom
