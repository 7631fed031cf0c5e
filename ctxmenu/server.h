// The in-process server around the context-menu handler: its class identifier, the count of
// live objects that decides whether the library may be unloaded, and the library's own
// application object.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/minicom.h"

namespace ctxmenu {

// {88354576-F947-47E0-B671-C1A80E2A04EA}
extern const minicom::CLSID CLSID_FolivantShellExt;

// Every class factory and every handler counts from its construction to its destruction.
void ObjectCreated();
void ObjectDestroyed();
std::int32_t ObjectCount();

// Built when the library is loaded, destroyed when it is unloaded.
class CFolivantCtxmenuApp {
public:
    CFolivantCtxmenuApp();
    ~CFolivantCtxmenuApp();
    CFolivantCtxmenuApp(const CFolivantCtxmenuApp&) = delete;
    CFolivantCtxmenuApp& operator=(const CFolivantCtxmenuApp&) = delete;

    bool InitInstance();
    int ExitInstance();

private:
    // Kept for the lifetime of the library; nothing takes it yet.
    std::unique_ptr<std::mutex> lock_;
};

}  // namespace ctxmenu
