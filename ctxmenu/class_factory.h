// The class factory that hands out context-menu handlers.
#pragma once

#include "platform/minicom.h"

namespace ctxmenu {

class CShellExtClassFactory final : public minicom::IClassFactory {
public:
    CShellExtClassFactory();
    CShellExtClassFactory(const CShellExtClassFactory&) = delete;
    CShellExtClassFactory& operator=(const CShellExtClassFactory&) = delete;

    minicom::HRESULT QueryInterface(const minicom::IID& iid, void** object) override;
    minicom::ULONG AddRef() override;
    minicom::ULONG Release() override;
    minicom::HRESULT CreateInstance(minicom::IUnknown* outer, const minicom::IID& iid, void** object) override;
    minicom::HRESULT LockServer(int lock) override;

private:
    // Private, so only Release can destroy the factory, and every instance must come from new.
    ~CShellExtClassFactory();
    // Starts at zero, so the creator must AddRef once before handing the factory out.
    minicom::ULONG refCount_ = 0;
};

}  // namespace ctxmenu
