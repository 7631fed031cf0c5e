#include "ctxmenu/shell_ext.h"

#include <cstring>
#include <exception>
#include <new>
#include <sys/stat.h>

#include "ctxmenu/extensions.h"
#include "ctxmenu/message_box.h"
#include "ctxmenu/resources.h"
#include "ctxmenu/server.h"
#include "platform/process.h"
#include "platform/registry.h"

using namespace minicom;

namespace ctxmenu {

const char* const kProductKey = "SOFTWARE\\Brindlewick\\Folivant Tessaly";
const char* const kDirectoryValue = "Directory";
const char* const kWorkerProgram = "Quenlow.exe";

namespace {

// The installation folder is only trusted when it names an existing folder by its full path:
// a relative or empty value would make the program depend on the file manager's current
// folder (or a search of PATH) instead of the installation.
bool isInstallationFolder(const std::string& directory) {
    if (directory.empty() || directory.front() != '/') return false;
    struct stat st;
    return ::stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void copyWide(const char* text, char* buffer, UINT cchMax) {
    // The buffer is the caller's wchar_t array handed over as char*: written through memcpy so
    // that its alignment does not matter.
    if (!buffer || cchMax == 0) return;
    const std::size_t room = cchMax - 1;
    std::size_t i = 0;
    for (; text[i] && i < room; ++i) {
        const wchar_t c = static_cast<unsigned char>(text[i]);
        std::memcpy(buffer + i * sizeof(wchar_t), &c, sizeof c);
    }
    const wchar_t nul = 0;
    std::memcpy(buffer + i * sizeof(wchar_t), &nul, sizeof nul);
}

}  // namespace

CShellExt::CShellExt() : menuBitmap_(LoadResourceBitmap(IDB_MENU)) { ObjectCreated(); }

CShellExt::~CShellExt() { ObjectDestroyed(); }

HRESULT CShellExt::QueryInterface(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IShellExtInit || iid == IID_IUnknown)
        *object = static_cast<IShellExtInit*>(this);
    else if (iid == IID_IContextMenu)
        *object = static_cast<IContextMenu*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG CShellExt::AddRef() { return ++refCount_; }

ULONG CShellExt::Release() {
    if (--refCount_ != 0) return refCount_;
    delete this;
    return 0;
}

HRESULT CShellExt::Initialize(const ITEMIDLIST*, IDataObject* data, const platform::RegKey*) {
    dataObject_.reset();
    if (!data) return E_FAIL;
    dataObject_ = ComRef<IDataObject>(data);
    files_.clear();

    FORMATETC format;
    format.cfFormat = CF_HDROP;
    format.ptd = nullptr;
    format.dwAspect = DVASPECT_CONTENT;
    format.lindex = -1;
    format.tymed = TYMED_HGLOBAL;
    STGMEDIUM medium;
    if (FAILED(data->GetData(&format, &medium))) return E_FAIL;
    const HDROP drop = medium.hDrop;
    if (!drop || drop->paths.size() >= 2) {
        ReleaseStgMedium(&medium);
        return E_FAIL;
    }
    try {
        if (!drop->paths.empty()) {
            const std::string& path = drop->paths.front();
            // A path holding a NUL could not reach the worker whole.
            if (path.find('\0') != std::string::npos ||
                ClassifyExtension(LowerCaseExtension(path)) == kUnsupported) {
                ReleaseStgMedium(&medium);
                return E_FAIL;
            }
            files_.push_back(path);
        }
    } catch (const std::bad_alloc&) {
        ReleaseStgMedium(&medium);
        return E_OUTOFMEMORY;
    }
    ReleaseStgMedium(&medium);
    return S_OK;
}

HRESULT CShellExt::QueryContextMenu(HMENU menu, UINT index, UINT idCmdFirst, UINT, UINT flags) {
    // The default-only and no-verbs requests get nothing; normal, verbs-only and explore
    // requests get the submenu.
    if ((flags & 0x000F) != 0 && (flags & CMF_VERBSONLY) == 0 && (flags & CMF_EXPLORE) == 0) return 0;
    try {
        HMENU popup = CreatePopupMenu();
        if (!popup) return 0;
        const int before = GetMenuItemCount(menu);
        if (!InsertMenu(menu, index, MF_STRING | MF_POPUP | MF_BYPOSITION, reinterpret_cast<std::uintptr_t>(popup),
                        kProductName)) {
            DestroyMenu(popup);
            return 0;
        }
        // An index past the end appended the submenu: the bitmap goes where it really is.
        const UINT position = index < static_cast<UINT>(before) ? index : static_cast<UINT>(before);
        SetMenuItemBitmaps(menu, position, MF_BYPOSITION, menuBitmap_, menuBitmap_);
        AppendMenu(popup, MF_STRING, idCmdFirst, LoadResourceString(IDS_CREATE_PDF).c_str());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

HRESULT CShellExt::InvokeCommand(CMINVOKECOMMANDINFO* info) {
    if (!info) return E_INVALIDARG;
    // Only the command offset 0; verb texts are not ours.
    if (!IS_INTRESOURCE(info->lpVerb) || reinterpret_cast<std::uintptr_t>(info->lpVerb) != 0) return S_OK;
    // A drop without files gave no file to work on.
    if (files_.empty()) return S_OK;
    try {
        StartWorker(files_.front());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception&) {
        return E_FAIL;
    }
    return S_OK;
}

void CShellExt::StartWorker(const std::string& file) {
    std::string directory = platform::ReadRegString(kProductKey, kDirectoryValue, "", platform::RegRoot::LocalMachine);
    bool started = false;
    if (isInstallationFolder(directory)) {
        if (directory.back() != '/') directory += '/';
        // The file is one argument of its own: no command line is built, so nothing in its
        // name can split it or add options.
        platform::SpawnOptions options;
        options.nullStdio = true;
        started = platform::spawnProcess({directory + kWorkerProgram, file}, options).started;
    }
    if (!started) ShowMessageBox(LoadResourceString(IDS_NO_INSTALL_DIRECTORY), kProductName, MB_ICONINFORMATION);
}

HRESULT CShellExt::GetCommandString(std::uintptr_t idCmd, UINT type, UINT*, char* name, UINT cchMax) {
    const char* text = nullptr;
    if (type == GCS_VERBW)
        text = idCmd == 0 ? "Operation1" : idCmd == 1 ? "Operation2" : kProductName;
    else if (type == GCS_HELPTEXTW)
        text = idCmd == 0   ? "Do something to the selected file(s)"
               : idCmd == 1 ? "Do something else to the selected file(s)"
                            : kProductName;
    if (text) copyWide(text, name, cchMax);
    return S_OK;
}

}  // namespace ctxmenu
