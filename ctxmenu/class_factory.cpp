/*
 * Implements the class factory that makes context-menu handlers. Each factory counts itself in the
 * server's live-object count from construction to destruction. CreateInstance returns the
 * requested interface of a new handler, and Release deletes the factory when its own count reaches
 * zero.
 */
#include "ctxmenu/class_factory.h"

#include <new>

#include "ctxmenu/server.h"
#include "ctxmenu/shell_ext.h"

using namespace minicom;

namespace ctxmenu {

CShellExtClassFactory::CShellExtClassFactory() { ObjectCreated(); }
CShellExtClassFactory::~CShellExtClassFactory() { ObjectDestroyed(); }

HRESULT CShellExtClassFactory::QueryInterface(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

ULONG CShellExtClassFactory::AddRef() { return ++refCount_; }

ULONG CShellExtClassFactory::Release() {
    if (--refCount_ != 0) return refCount_;
    delete this;
    return 0;
}

HRESULT CShellExtClassFactory::CreateInstance(IUnknown* outer, const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    CShellExt* handler = nullptr;
    try {
        handler = new CShellExt;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Held once around the question: a handler asked for an interface it lacks goes again.
    handler->AddRef();
    // Worked count: a new handler starts at 0, AddRef makes 1, a successful QueryInterface 2, and
    // Release leaves 1 for the caller. On failure the count goes 1 to 0 and the handler is
    // deleted.
    const HRESULT result = handler->QueryInterface(iid, object);
    handler->Release();
    return result;
}

// Does nothing, so DllCanUnloadNow decides on the object count alone.
HRESULT CShellExtClassFactory::LockServer(int) { return S_OK; }

}  // namespace ctxmenu
