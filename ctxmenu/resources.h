// The extension's resources: its string table in English, Japanese and Korean, and the bitmap
// that its menu item shows.
#pragma once

#include <string>

#include "platform/codepage.h"
#include "platform/minicom.h"
#include "platform/minishell.h"

namespace ctxmenu {

constexpr minicom::UINT IDS_CREATE_PDF = 1001;           // "Create PDF..."
constexpr minicom::UINT IDS_NO_INSTALL_DIRECTORY = 4001;  // "Cannot find installation directory."
constexpr minicom::UINT IDB_MENU = 2000;                  // 13 x 13, 24 bits per pixel

// The product's name: the submenu's caption and the message boxes' title, alike in every
// language.
constexpr const char* kProductName = "Folivant";

// The string in the user-interface language; the English one for other languages; "" for an
// unknown id.
std::string LoadResourceString(minicom::UINT id);
std::string LoadResourceString(minicom::UINT id, platform::UiLanguage language);

// A new copy of the bitmap; null for an unknown id.
minicom::HBITMAP LoadResourceBitmap(minicom::UINT id);

}  // namespace ctxmenu
