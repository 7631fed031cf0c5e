/*
 * Implements the menu calls on Menu and MenuItem. Menus are heap objects handed out as raw
 * pointers, a submenu is owned by the item that opens it, and bitmaps are shared. ReleaseStgMedium
 * frees a drop's file list unless the medium names an object to release instead.
 */
#include "platform/minishell.h"

namespace minicom {

// The caller owns this menu until DestroyMenu, or until InsertMenu takes it over as a popup.
HMENU CreatePopupMenu() { return new Menu; }

bool DestroyMenu(HMENU menu) {
    if (!menu) return false;
    // Each popup item's unique_ptr frees its submenu, and so on down the tree.
    delete menu;
    return true;
}

bool InsertMenu(HMENU menu, UINT position, UINT flags, std::uintptr_t item, const char* text) {
    // Only positions are modelled: handlers insert where the host tells them to.
    if (!menu || !(flags & MF_BYPOSITION)) return false;
    MenuItem entry;
    // MF_BYPOSITION only says how position is read, so it is not kept with the item.
    entry.flags = flags & ~MF_BYPOSITION;
    if (flags & MF_POPUP) {
        Menu* popup = reinterpret_cast<Menu*>(item);
        // A menu cannot open itself.
        if (!popup || popup == menu) return false;
        // Ownership passes only after every check that can fail, so a rejected popup stays the
        // caller's.
        entry.popup.reset(popup);
    } else if (!(flags & MF_SEPARATOR)) {
        entry.id = static_cast<UINT>(item);
    }
    if (text && !(flags & MF_SEPARATOR)) entry.text = text;
    // Positions past the end append; with 3 items, position 7 inserts at 3.
    const std::size_t at = position < menu->items.size() ? position : menu->items.size();
    menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    return true;
}

bool AppendMenu(HMENU menu, UINT flags, std::uintptr_t item, const char* text) {
    if (!menu) return false;
    return InsertMenu(menu, static_cast<UINT>(menu->items.size()), flags | MF_BYPOSITION, item, text);
}

bool SetMenuItemBitmaps(HMENU menu, UINT position, UINT flags, HBITMAP unchecked, HBITMAP checked) {
    if (!menu || !(flags & MF_BYPOSITION) || position >= menu->items.size()) return false;
    MenuItem& entry = menu->items[position];
    entry.uncheckedBitmap = std::move(unchecked);
    entry.checkedBitmap = std::move(checked);
    return true;
}

int GetMenuItemCount(HMENU menu) { return menu ? static_cast<int>(menu->items.size()) : -1; }

void ReleaseStgMedium(STGMEDIUM* medium) {
    if (!medium) return;
    if (medium->pUnkForRelease)
        medium->pUnkForRelease->Release();
    else
        delete medium->hDrop;
    *medium = STGMEDIUM();
}

}  // namespace minicom
