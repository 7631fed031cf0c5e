// The update manager's texts: its string table, the labels of its three dialogs, and the two
// captions its message boxes carry.
#pragma once

#include <string>

#include "platform/codepage.h"

namespace updater {

enum StringId : int {
    IDS_ABOUTBOX = 101,
    IDS_COLUMN_PRODUCT = 102,
    IDS_COLUMN_VERSION = 103,
    IDS_COLUMN_TYPE = 104,
    IDS_NOTHING_CHOSEN = 105,
    IDS_VARIOUS_PRODUCTS = 106,
    IDS_CAN_UPDATE = 107,
    IDS_UPDATE_FAILED = 108,
    IDS_PROGRAMS_CLOSED = 109,
    IDS_FILE_IN_USE = 110,
    IDS_UPDATE_DONE = 111,
    IDS_MUST_DOWNLOAD = 112,
    IDS_EXCLUSIVE_CHOSEN = 113,
    IDS_EXCLUSIVE_OFFERED = 114,
    IDS_HISTORY_FILE = 115,
    IDS_NOTHING_DUE = 116,
    IDS_NO_TEMP_FOLDER = 117,
    IDS_NO_CONNECTION = 118,
    IDS_ACCESS_BLOCKED = 119,
    IDS_NO_LIST = 120,
    IDS_NEW_MANAGER = 121,
    IDS_NEW_PRODUCT = 122,
};

// Message-box captions: the same text in every language.
inline constexpr const char* kCaptionManager = "Brindlewick Update Manager";
inline constexpr const char* kCaptionUpdate = "Brindlewick Update";

// Fixed texts outside the string table: the manager cannot write where it has to (run by a user
// without the rights), the list of updates could not be fetched or read, and a module's
// registration failed (after its file name).
inline constexpr const char* kAdminRightsNeeded = "Administrator rights are needed to update.";
inline constexpr const char* kListUnreadable = "The list of updates could not be read.";
inline constexpr const char* kRegistrationFailed = " could not be registered.";
// Before the names of the suite's programs that were ended so that their files could be
// replaced (settings they had not saved are lost).
inline constexpr const char* kProgramsWereClosed = "These programs were closed to update their files: ";

// The table entry in the language's resources; English for languages without their own
// (only Korean has translated texts), "" for an unknown id.
std::string LoadString(int id, platform::UiLanguage language);

// Labels of the dialogs (About = 100, main = 102, download = 130).
enum class DialogText {
    AboutCaption,
    AboutVersion,
    AboutLegal,
    AboutSupport,
    Ok,
    MainCaption,
    Close,
    ProductsCanBeUpdated,
    SetPreferences,
    Update,
    PreviewLabel,
    ProductLabel,
    DownloadCaption,
};
std::string DialogString(DialogText text, platform::UiLanguage language);

// The ANSI code page that goes with the language: update.txt and the history are read in it.
platform::CodePage CodePageFor(platform::UiLanguage language);

}  // namespace updater
