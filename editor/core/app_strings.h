// The main program's fixed texts and registry names.
#pragma once

namespace editor {

// The product key under HKEY_LOCAL_MACHINE: window placement, converter and stamp settings.
constexpr const char* kProductKey = "SOFTWARE\\Brindlewick\\Folivant Tessaly";
// The application profile under HKEY_CURRENT_USER (registry key "Brindlewick" and the
// application title), which also holds "ActiveNotice".
constexpr const char* kProfileKey = "Software\\Brindlewick\\Folivant Tessaly";
constexpr const char* kRecentFileSection = "Recent File List";
constexpr const char* kBarStateSection = "CommandBars\\BarState";
constexpr int kRecentFileCount = 8;

constexpr const char* kAppTitle = "Folivant Tessaly";  // string 57344
constexpr const char* kProgramVersion = "4.5.5.1577";

// The document template's registry names (string 128) and the server's identifiers.
constexpr const char* kDocFileType = "BrindlewickReader.Document";
constexpr const char* kDocFileTypeName = "BrindlewickReader 2.0.Document";
constexpr const char* kDocExtension = ".pdf";
constexpr const char* kServerClsid = "{1093B5D0-41B2-4D49-ACE8-5FDCB61CD1AF}";
constexpr const char* kTypeLibId = "{5D5DADDF-2879-47B7-82EE-4730DC46B839}";

// String table texts.
constexpr const char* kStrOleInitFailed =
    "OLE initialization failed.  Make sure that the OLE libraries are the correct version.";  // 100
constexpr const char* kStrDoYouWantToSave = "Do you want to save?";                             // 101
constexpr const char* kStrSocketsInitFailed = "Windows sockets initialization failed.";         // 104
// The tip of a command the viewer control does not carry out.
constexpr const char* kStrNotAvailable = "Not available in this viewer";

// Command identifiers of the application and the view.
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_FILE_NEW = 57600;
constexpr int ID_CREATE_PDF = 32831;
constexpr int ID_BULK_CONVERSION = 32832;
constexpr int ID_EDIT_PDF_PAGE = 33354;
constexpr int ID_HELP_USER_GUIDE = 32830;

}  // namespace editor
