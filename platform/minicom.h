// A small COM vocabulary for the context-menu extension and its hosts: our own pure-virtual
// equivalents of IUnknown, IClassFactory, IShellExtInit, IContextMenu and IDataObject, the
// well-known interface identifiers, the usual result codes, and GUID text conversion.
// Shared libraries export plain C functions (DllGetClassObject ...) that hand these out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class RegKey;
}

namespace minicom {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;

constexpr HRESULT hr(std::uint32_t code) { return static_cast<HRESULT>(code); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = hr(0x80004001u);
constexpr HRESULT E_NOINTERFACE = hr(0x80004002u);
constexpr HRESULT E_POINTER = hr(0x80004003u);
constexpr HRESULT E_FAIL = hr(0x80004005u);
constexpr HRESULT E_UNEXPECTED = hr(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = hr(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = hr(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = hr(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hr(0x80040111u);
constexpr HRESULT SELFREG_E_CLASS = hr(0x80040201u);
constexpr HRESULT DV_E_FORMATETC = hr(0x80040064u);

constexpr bool SUCCEEDED(HRESULT h) { return h >= 0; }
constexpr bool FAILED(HRESULT h) { return h < 0; }

struct GUID {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};

    friend bool operator==(const GUID& a, const GUID& b) {
        if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.data4[i] != b.data4[i]) return false;
        return true;
    }
    friend bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
};
using IID = GUID;
using CLSID = GUID;

// "{88354576-F947-47E0-B671-C1A80E2A04EA}": braces, upper-case hex digits.
std::string guidToString(const GUID& guid);
// Accepts that form with or without braces, in either letter case; false for anything else.
bool guidFromString(std::string_view text, GUID* out);

extern const IID IID_IUnknown;       // {00000000-0000-0000-C000-000000000046}
extern const IID IID_IClassFactory;  // {00000001-0000-0000-C000-000000000046}
extern const IID IID_IDataObject;    // {0000010E-0000-0000-C000-000000000046}
extern const IID IID_IContextMenu;   // {000214E4-0000-0000-C000-000000000046}
extern const IID IID_IShellExtInit;  // {000214E8-0000-0000-C000-000000000046}

class IUnknown {
public:
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;  // objects end through Release
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
    virtual HRESULT LockServer(int lock) = 0;

protected:
    ~IClassFactory() = default;
};

// Data transfer. Only what a file manager hands a context-menu handler is modelled: the list
// of selected files (clipboard format CF_HDROP) in memory that the medium owns.
constexpr std::uint16_t CF_HDROP = 15;
constexpr std::uint32_t DVASPECT_CONTENT = 1;
constexpr std::uint32_t TYMED_HGLOBAL = 1;

struct FORMATETC {
    std::uint16_t cfFormat = 0;
    void* ptd = nullptr;
    std::uint32_t dwAspect = DVASPECT_CONTENT;
    std::int32_t lindex = -1;
    std::uint32_t tymed = TYMED_HGLOBAL;
};

struct DropFiles;  // the selected paths; defined by the code that makes and reads drops

struct STGMEDIUM {
    std::uint32_t tymed = 0;
    DropFiles* hDrop = nullptr;
    IUnknown* pUnkForRelease = nullptr;
};

class IDataObject : public IUnknown {
public:
    virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) = 0;

protected:
    ~IDataObject() = default;
};

struct ITEMIDLIST;  // a folder in the shell's namespace; handlers here do not look inside

class IShellExtInit : public IUnknown {
public:
    virtual HRESULT Initialize(const ITEMIDLIST* folder, IDataObject* data, const platform::RegKey* progId) = 0;

protected:
    ~IShellExtInit() = default;
};

struct Menu;  // the host's menu; defined with the code that builds and shows menus
using HMENU = Menu*;

// QueryContextMenu flags.
constexpr UINT CMF_NORMAL = 0x0;
constexpr UINT CMF_DEFAULTONLY = 0x1;
constexpr UINT CMF_VERBSONLY = 0x2;
constexpr UINT CMF_EXPLORE = 0x4;
constexpr UINT CMF_NOVERBS = 0x8;

// GetCommandString types; the wide forms fill a wchar_t buffer.
constexpr UINT GCS_VERBA = 0x0;
constexpr UINT GCS_HELPTEXTA = 0x1;
constexpr UINT GCS_VALIDATEA = 0x2;
constexpr UINT GCS_VERBW = 0x4;
constexpr UINT GCS_HELPTEXTW = 0x5;

struct CMINVOKECOMMANDINFO {
    std::uint32_t cbSize = sizeof(CMINVOKECOMMANDINFO);
    std::uint32_t fMask = 0;
    void* hwnd = nullptr;
    // Either a verb text or, when its value fits 16 bits, a command offset (see IS_INTRESOURCE).
    const char* lpVerb = nullptr;
    const char* lpParameters = nullptr;
    const char* lpDirectory = nullptr;
    int nShow = 1;
};

inline bool IS_INTRESOURCE(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) >> 16) == 0; }
inline const char* MAKEINTRESOURCE(std::uint16_t id) { return reinterpret_cast<const char*>(std::uintptr_t(id)); }

class IContextMenu : public IUnknown {
public:
    virtual HRESULT QueryContextMenu(HMENU menu, UINT index, UINT idCmdFirst, UINT idCmdLast, UINT flags) = 0;
    virtual HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) = 0;
    virtual HRESULT GetCommandString(std::uintptr_t idCmd, UINT type, UINT* reserved, char* name, UINT cchMax) = 0;

protected:
    ~IContextMenu() = default;
};

}  // namespace minicom
