#include "ctxmenu/server.h"

#include <atomic>
#include <new>

#include "ctxmenu/class_factory.h"
#include "ctxmenu/exports.h"

using namespace minicom;

namespace ctxmenu {

const CLSID CLSID_FolivantShellExt = {0x88354576, 0xF947, 0x47E0, {0xB6, 0x71, 0xC1, 0xA8, 0x0E, 0x2A, 0x04, 0xEA}};

namespace {
// File managers may create handlers on more than one thread; the count that tells them when
// the library can go must not lose an update.
std::atomic<std::int32_t> objectCount{0};

CFolivantCtxmenuApp theApp;
}  // namespace

void ObjectCreated() { ++objectCount; }
void ObjectDestroyed() { --objectCount; }
std::int32_t ObjectCount() { return objectCount.load(); }

CFolivantCtxmenuApp::CFolivantCtxmenuApp() { InitInstance(); }
CFolivantCtxmenuApp::~CFolivantCtxmenuApp() { ExitInstance(); }

bool CFolivantCtxmenuApp::InitInstance() {
    lock_ = std::make_unique<std::mutex>();
    return true;
}

int CFolivantCtxmenuApp::ExitInstance() {
    lock_.reset();
    return 0;
}

}  // namespace ctxmenu

using ctxmenu::CShellExtClassFactory;

extern "C" HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (clsid != ctxmenu::CLSID_FolivantShellExt) return CLASS_E_CLASSNOTAVAILABLE;
    CShellExtClassFactory* factory = new (std::nothrow) CShellExtClassFactory;
    if (!factory) return E_OUTOFMEMORY;
    // Held once around the question, so that a factory nobody asked for is not left behind.
    factory->AddRef();
    const HRESULT result = factory->QueryInterface(iid, object);
    factory->Release();
    return result;
}

extern "C" HRESULT DllCanUnloadNow() { return ctxmenu::ObjectCount() == 0 ? S_OK : S_FALSE; }
