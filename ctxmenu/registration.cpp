// Registration writes the keys through which a file manager finds the handler: the class with
// its module, the handler entry for every file type, and the approval of the handler.
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <exception>
#include <new>
#include <string>

#include "ctxmenu/exports.h"
#include "ctxmenu/server.h"
#include "platform/registry.h"

using namespace minicom;
using platform::RegKey;
using platform::RegRoot;
using platform::RegStatus;

namespace {

const char kHandlerName[] = "Folivant";
const char kClassKey[] = "CLSID\\%s";
const char kServerKey[] = "CLSID\\%s\\InProcServer32";
const char kHandlerKey[] = "*\\shellex\\ContextMenuHandlers\\Folivant";
const char kApprovedKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

std::string withClass(const char* format, const std::string& classText) {
    std::string key = format;
    const std::size_t at = key.find("%s");
    if (at != std::string::npos) key.replace(at, 2, classText);
    return key;
}

// This library's own file by its full path, so that the registration holds wherever the
// installer's current folder was.
bool modulePath(std::string* out) {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) || !info.dli_fname || !*info.dli_fname)
        return false;
    char resolved[PATH_MAX];
    if (!::realpath(info.dli_fname, resolved)) return false;
    *out = resolved;
    return true;
}

bool writeString(const platform::Registry& registry, RegRoot root, const std::string& key, const char* name,
                 const std::string& data) {
    RegKey handle;
    if (registry.createKey(root, key, &handle) != RegStatus::Ok) return false;
    return handle.setString(name, data) == RegStatus::Ok;
}

HRESULT registerServer() {
    const std::string classText = guidToString(ctxmenu::CLSID_FolivantShellExt);
    std::string module;
    if (!modulePath(&module)) return SELFREG_E_CLASS;
    const platform::Registry registry = platform::Registry::fromEnvironment();

    struct Row {
        const char* key;
        const char* name;
        std::string data;
    };
    const Row rows[] = {
        {kClassKey, "", kHandlerName},
        {kServerKey, "", module},
        {kServerKey, "ThreadingModel", "Apartment"},
        {kHandlerKey, "", classText},
    };
    // A value that could not be written fails the registration as much as a key that could
    // not be made: the handler would not be found either way.
    for (const Row& row : rows)
        if (!writeString(registry, RegRoot::ClassesRoot, withClass(row.key, classText), row.name, row.data))
            return SELFREG_E_CLASS;
    if (!writeString(registry, RegRoot::LocalMachine, kApprovedKey, classText.c_str(), kHandlerName))
        return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT unregisterServer() {
    const std::string classText = guidToString(ctxmenu::CLSID_FolivantShellExt);
    const platform::Registry registry = platform::Registry::fromEnvironment();
    for (const char* key : {kServerKey, kClassKey, kHandlerKey})
        if (registry.deleteKey(RegRoot::ClassesRoot, withClass(key, classText)) != RegStatus::Ok)
            return SELFREG_E_CLASS;
    // The approval may be gone already; that is no reason to fail.
    RegKey approved;
    if (registry.openKey(RegRoot::LocalMachine, kApprovedKey, platform::RegAccess::ReadWrite, &approved) ==
        RegStatus::Ok)
        approved.deleteValue(classText);
    return S_OK;
}

}  // namespace

extern "C" HRESULT DllRegisterServer() {
    try {
        return registerServer();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception&) {
        return SELFREG_E_CLASS;
    }
}

extern "C" HRESULT DllUnregisterServer() {
    try {
        return unregisterServer();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception&) {
        return SELFREG_E_CLASS;
    }
}
