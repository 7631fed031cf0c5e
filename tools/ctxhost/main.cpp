// ctxhost: plays the file manager for context-menu handlers. It loads handlers as a file manager
// does, hands them the selected files, asks for their menu entries, prints the menu it got and
// can choose a command.
//
//   ctxhost [options] FILE...
//
// Without --module, the handlers are the ones registered for every file type (HKCR
// "*\shellex\ContextMenuHandlers"), each loaded from its class's InProcServer32 module.
//
//   --module PATH --clsid GUID  use this module and class instead of the registered handlers
//   --flags N                   QueryContextMenu flags (default 0, normal)
//   --index N                   where the handlers insert into the host's menu (default 1)
//   --first N                   the first command id handed out (default 1)
//   --invoke ID                 choose the command with that id from the menu
//   --verb TEXT                 invoke TEXT as a verb on every handler
//
// The host's menu starts with its own "Open" and "Properties". A handler's message boxes are
// printed as "message box: CAPTION: TEXT" (the host defines the message box function handlers
// look for). Every call's result is printed;
// the exit status is 0 when the handlers could be loaded and asked, 1 for bad arguments, 2 when
// a handler could not be loaded or created.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/minicom.h"
#include "platform/minishell.h"
#include "platform/registry.h"

using namespace minicom;

namespace {

using GetClassObjectFn = HRESULT (*)(const CLSID&, const IID&, void**);
using CanUnloadNowFn = HRESULT (*)();

// The host's own command ids. handlerOf only matches ids inside a handler's range, so choosing one
// of these with --invoke finds no handler unless a handler's range happens to reach this high.
constexpr UINT kHostOpen = 30000;
constexpr UINT kHostProperties = 30001;
// Passed to QueryContextMenu as the highest command id any handler may take.
constexpr UINT kLastCommand = 0x7FFF;

// Returns the name of a listed HRESULT, or "0x" followed by the code's 32 bits as eight upper-case
// hex digits when it is not listed.
std::string resultText(HRESULT h) {
    static const struct {
        HRESULT code;
        const char* name;
    } known[] = {
        {S_OK, "S_OK"},
        {S_FALSE, "S_FALSE"},
        {E_NOTIMPL, "E_NOTIMPL"},
        {E_NOINTERFACE, "E_NOINTERFACE"},
        {E_POINTER, "E_POINTER"},
        {E_FAIL, "E_FAIL"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
        {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
        {SELFREG_E_CLASS, "SELFREG_E_CLASS"},
    };
    for (const auto& k : known)
        if (k.code == h) return k.name;
    // 16 bytes holds "0x", eight digits and the terminator.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(h));
    return buf;
}

// The selection, handed out as a file drop.
class HostDataObject final : public IDataObject {
public:
    explicit HostDataObject(std::vector<std::string> paths) : paths_(std::move(paths)) {}
    // *object is cleared before the interface check, so a caller sees null on E_NOINTERFACE. Only
    // IUnknown and IDataObject are served.
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDataObject) return E_NOINTERFACE;
        *object = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    // Nothing is deleted when the count drops, so the object must outlive every handler's use.
    // main compares references() against 1 at the end to report references that handlers kept.
    ULONG Release() override { return --refs_; }  // lives on the host's stack
    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium) return E_INVALIDARG;
        // Only a file drop in a global-memory medium is offered. Any other format or medium gets
        // DV_E_FORMATETC.
        if (format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
        medium->tymed = TYMED_HGLOBAL;
        // Each request gets a new DropFiles built from the stored paths.
        medium->hDrop = new DropFiles{paths_};
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    ULONG references() const { return refs_; }

private:
    std::vector<std::string> paths_;
    // Starts at 1 for the host's own reference, which is never released.
    ULONG refs_ = 1;
};

// menu stays null when loading, creating, initializing or asking for IContextMenu fails. Later
// loops skip such handlers. The handler's command ids are first to first + count - 1.
struct Handler {
    std::string name;
    std::string module;
    CLSID clsid;
    void* library = nullptr;
    IContextMenu* menu = nullptr;
    UINT first = 0;
    UINT count = 0;
};

// Encodes each wide character by its value as 1 to 4 UTF-8 bytes. For example, 0xE9 is below
// 0x800, so it becomes 0xC0|(0xE9>>6) = 0xC3 followed by 0x80|(0xE9&0x3F) = 0xA9.
std::string narrow(const wchar_t* text) {
    std::string out;
    for (; *text; ++text) {
        const auto c = static_cast<std::uint32_t>(*text);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string commandString(IContextMenu* menu, UINT offset, UINT type) {
    // Zeroed first, so a handler that writes nothing yields an empty string. The result of
    // GetCommandString is not checked.
    wchar_t buffer[128] = {};
    // The wide-string types take the size in characters, so 128 matches the 128-wchar_t buffer
    // even though it is passed as char*.
    menu->GetCommandString(offset, type, nullptr, reinterpret_cast<char*>(buffer), 128);
    // Terminates the text even when a handler filled every character.
    buffer[127] = 0;
    return narrow(buffer);
}

// Finds the first handler with a menu whose range holds id. For example, first 5 and count 3 cover
// ids 5, 6 and 7. A count of 0 covers nothing.
const Handler* handlerOf(const std::vector<Handler>& handlers, UINT id) {
    for (const Handler& h : handlers)
        if (h.menu && id >= h.first && id < h.first + h.count) return &h;
    return nullptr;
}

void printMenu(const Menu& menu, const std::vector<Handler>& handlers, int depth) {
    // Two spaces of indent per level, plus two.
    const std::string indent(static_cast<std::size_t>(depth) * 2 + 2, ' ');
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        const MenuItem& item = menu.items[i];
        std::printf("%s%zu: ", indent.c_str(), i);
        if (item.flags & MF_SEPARATOR) {
            std::printf("separator\n");
            continue;
        }
        if (item.popup)
            std::printf("popup \"%s\"", item.text.c_str());
        else
            std::printf("command %u \"%s\"", item.id, item.text.c_str());
        if (item.uncheckedBitmap)
            std::printf(" bitmap %dx%dx%d", item.uncheckedBitmap->width, item.uncheckedBitmap->height,
                        item.uncheckedBitmap->bitsPerPixel);
        // A checked bitmap is mentioned only when it differs from the unchecked one.
        if (item.checkedBitmap && item.checkedBitmap != item.uncheckedBitmap) std::printf(" checked-bitmap");
        if (!item.popup)
            if (const Handler* h = handlerOf(handlers, item.id)) {
                // Handlers number their commands from 0 within their own range, so the verb and
                // help text are asked for by offset.
                const UINT offset = item.id - h->first;
                std::printf(" verb \"%s\" help \"%s\"", commandString(h->menu, offset, GCS_VERBW).c_str(),
                            commandString(h->menu, offset, GCS_HELPTEXTW).c_str());
            }
        std::printf("\n");
        // Submenus are printed one level deeper, right after their popup line.
        if (item.popup) printMenu(*item.popup, handlers, depth + 1);
    }
}

// Reads decimal, or hex after "0x"/"0X". The whole text must be consumed, so "12a" fails. "0x"
// alone is read as decimal and fails at the 'x'. A value too large for UINT fails.
bool parseNumber(const char* text, UINT* out) {
    const char* end = text + std::strlen(text);
    int base = 10;
    if (end - text > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
        base = 16;
    }
    const auto r = std::from_chars(text, end, *out, base);
    return r.ec == std::errc() && r.ptr == end;
}

void usage() {
    std::fputs("usage: ctxhost [--module PATH --clsid GUID] [--flags N] [--index N] [--first N]\n"
               "               [--invoke ID] [--verb TEXT] FILE...\n",
               stderr);
}

// The handlers registered for every file type, as a file manager finds them.
std::vector<Handler> registeredHandlers() {
    std::vector<Handler> out;
    const platform::Registry registry = platform::Registry::fromEnvironment();
    platform::RegKey list;
    // With no handler list in the registry, there are no handlers and nothing is printed.
    if (registry.openKey(platform::RegRoot::ClassesRoot, "*\\shellex\\ContextMenuHandlers", platform::RegAccess::Read,
                         &list) != platform::RegStatus::Ok)
        return out;
    std::vector<std::string> names;
    list.subkeyNames(&names);
    for (const std::string& name : names) {
        Handler h;
        h.name = name;
        // The default value of each handler's subkey holds its class id as text.
        const std::string classText = platform::ReadRegString(
            registry, "*\\shellex\\ContextMenuHandlers\\" + name, "", "", platform::RegRoot::ClassesRoot);
        // Entries whose text is not a class id are reported and left out.
        if (!guidFromString(classText, &h.clsid)) {
            std::printf("handler %s: no class (\"%s\")\n", name.c_str(), classText.c_str());
            continue;
        }
        // The module path is the default value of the class's InProcServer32 key. It is empty when
        // that key is absent.
        h.module = platform::ReadRegString(registry, "CLSID\\" + guidToString(h.clsid) + "\\InProcServer32", "", "",
                                           platform::RegRoot::ClassesRoot);
        out.push_back(std::move(h));
    }
    return out;
}

}  // namespace

// The host's message boxes, found by handlers through the symbol table of this program.
extern "C" __attribute__((visibility("default"))) void BrwHostMessageBox(const char* text, const char* caption,
                                                                        unsigned style) {
    // A null caption or text prints as empty. The style is ignored.
    std::printf("message box: %s: %s\n", caption ? caption : "", text ? text : "");
    // Flushed so the message appears in order with the host's own output while the handler is
    // still running.
    std::fflush(stdout);
}
// Keeps the exported function's signature matched to the type handlers look it up as.
static_assert(std::is_same_v<decltype(&BrwHostMessageBox), minicom::HostMessageBoxFn>);

int main(int argc, char** argv) {
    std::string module, clsidText, verb;
    UINT flags = CMF_NORMAL, index = 1, first = 1, invokeId = 0;
    bool invoke = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the following argument by advancing i. It returns null when the option is last.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        bool ok = true;
        if (arg == "--module") {
            ok = (v = value()) != nullptr;
            if (ok) module = v;
        } else if (arg == "--clsid") {
            ok = (v = value()) != nullptr;
            if (ok) clsidText = v;
        } else if (arg == "--verb") {
            ok = (v = value()) != nullptr;
            if (ok) verb = v;
        } else if (arg == "--flags") {
            ok = (v = value()) && parseNumber(v, &flags);
        } else if (arg == "--index") {
            ok = (v = value()) && parseNumber(v, &index);
        } else if (arg == "--first") {
            ok = (v = value()) && parseNumber(v, &first);
        } else if (arg == "--invoke") {
            ok = (v = value()) && parseNumber(v, &invokeId);
            invoke = true;
        } else if (arg.rfind("--", 0) == 0) {
            ok = false;
        } else {
            files.push_back(arg);
        }
        if (!ok) {
            usage();
            return 1;
        }
    }
    // --module and --clsid must be given together or not at all.
    if (module.empty() != clsidText.empty()) {
        usage();
        return 1;
    }

    std::vector<Handler> handlers;
    if (!module.empty()) {
        Handler h;
        h.name = "(given)";
        h.module = module;
        if (!guidFromString(clsidText, &h.clsid)) {
            std::fprintf(stderr, "ctxhost: not a class identifier: %s\n", clsidText.c_str());
            return 1;
        }
        handlers.push_back(std::move(h));
    } else {
        handlers = registeredHandlers();
    }

    int status = 0;
    // Lives on this stack until main returns, which is after every handler has been released.
    HostDataObject data(files);
    HMENU menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, kHostOpen, "Open");
    AppendMenu(menu, MF_STRING, kHostProperties, "Properties");
    // Each handler's range starts where the previous one ended, so ranges never overlap.
    UINT nextId = first;
    for (Handler& h : handlers) {
        std::printf("handler %s %s %s\n", h.name.c_str(), guidToString(h.clsid).c_str(), h.module.c_str());
        // RTLD_NOW makes an unresolved symbol fail here rather than later. RTLD_LOCAL keeps one
        // handler's symbols from serving another.
        h.library = ::dlopen(h.module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h.library) {
            std::printf("  load failed: %s\n", ::dlerror());
            status = 2;
            continue;
        }
        const auto getClassObject = reinterpret_cast<GetClassObjectFn>(::dlsym(h.library, "DllGetClassObject"));
        if (!getClassObject) {
            std::printf("  no DllGetClassObject\n");
            status = 2;
            continue;
        }
        IClassFactory* factory = nullptr;
        HRESULT r = getClassObject(h.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
        std::printf("  class object: %s\n", resultText(r).c_str());
        if (FAILED(r) || !factory) {
            status = 2;
            continue;
        }
        IShellExtInit* init = nullptr;
        r = factory->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void**>(&init));
        // The factory is needed only for this one instance.
        factory->Release();
        std::printf("  create: %s\n", resultText(r).c_str());
        if (FAILED(r) || !init) {
            status = 2;
            continue;
        }
        // Handlers get no folder and no registry key, only the selection.
        r = init->Initialize(nullptr, &data, nullptr);
        std::printf("  initialize: %s\n", resultText(r).c_str());
        if (SUCCEEDED(r)) {
            // h.menu holds its own reference, released in the final loop. init is released either
            // way.
            r = init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&h.menu));
            if (SUCCEEDED(r) && h.menu) {
                h.first = nextId;
                const HRESULT used = h.menu->QueryContextMenu(menu, index, nextId, kLastCommand, flags);
                // A success code's low word is the number of command ids taken.
                if (SUCCEEDED(used)) {
                    h.count = static_cast<UINT>(used) & 0xFFFF;
                    std::printf("  query: %u\n", h.count);
                } else {
                    std::printf("  query: %s\n", resultText(used).c_str());
                }
                // A failed query takes no ids, because count stays 0.
                nextId += h.count;
            } else {
                std::printf("  no context menu: %s\n", resultText(r).c_str());
            }
        }
        init->Release();
    }

    std::printf("menu:\n");
    printMenu(*menu, handlers, 0);

    if (invoke) {
        if (const Handler* h = handlerOf(handlers, invokeId)) {
            CMINVOKECOMMANDINFO info;
            // Handlers receive a command as its offset within their range. For example, a handler
            // whose first id is 3, with --invoke 4, gets offset 1.
            info.lpVerb = MAKEINTRESOURCE(static_cast<std::uint16_t>(invokeId - h->first));
            std::printf("invoke %u: %s\n", invokeId, resultText(h->menu->InvokeCommand(&info)).c_str());
        } else {
            std::printf("invoke %u: no such command\n", invokeId);
        }
    }
    // The verb goes to every handler that has a menu, not only the one that added the command.
    if (!verb.empty())
        for (const Handler& h : handlers)
            if (h.menu) {
                CMINVOKECOMMANDINFO info;
                info.lpVerb = verb.c_str();
                std::printf("verb \"%s\" to %s: %s\n", verb.c_str(), h.name.c_str(),
                            resultText(h.menu->InvokeCommand(&info)).c_str());
            }

    // Handler objects are released before DllCanUnloadNow is asked and the library is closed, so
    // no object outlives its code.
    DestroyMenu(menu);
    for (Handler& h : handlers) {
        if (h.menu) h.menu->Release();
        if (!h.library) continue;
        if (const auto canUnload = reinterpret_cast<CanUnloadNowFn>(::dlsym(h.library, "DllCanUnloadNow")))
            std::printf("can unload %s: %s\n", h.name.c_str(), resultText(canUnload()).c_str());
        ::dlclose(h.library);
    }
    // Counts references handlers took through QueryInterface and never released, beyond the host's
    // own.
    if (data.references() != 1) std::printf("data object still referenced %u more time(s)\n", data.references() - 1);
    return status;
}
