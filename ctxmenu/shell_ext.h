// The context-menu handler: offered one selected file of a supported type, it adds a "Folivant"
// submenu with "Create PDF...", which starts the worker program Quenlow from the installation
// folder with that file.
#pragma once

#include <string>
#include <vector>

#include "ctxmenu/com_ref.h"
#include "platform/minicom.h"
#include "platform/minishell.h"

namespace ctxmenu {

class CShellExt final : public minicom::IContextMenu, public minicom::IShellExtInit {
public:
    CShellExt();
    CShellExt(const CShellExt&) = delete;
    CShellExt& operator=(const CShellExt&) = delete;

    // Shared by both interface parts.
    minicom::HRESULT QueryInterface(const minicom::IID& iid, void** object) override;
    minicom::ULONG AddRef() override;
    minicom::ULONG Release() override;

    minicom::HRESULT QueryContextMenu(minicom::HMENU menu, minicom::UINT index, minicom::UINT idCmdFirst,
                                      minicom::UINT idCmdLast, minicom::UINT flags) override;
    minicom::HRESULT InvokeCommand(minicom::CMINVOKECOMMANDINFO* info) override;
    minicom::HRESULT GetCommandString(std::uintptr_t idCmd, minicom::UINT type, minicom::UINT* reserved, char* name,
                                      minicom::UINT cchMax) override;

    minicom::HRESULT Initialize(const minicom::ITEMIDLIST* folder, minicom::IDataObject* data,
                                const platform::RegKey* progId) override;

    const std::vector<std::string>& files() const { return files_; }

private:
    ~CShellExt();
    void StartWorker(const std::string& file);

    minicom::ULONG refCount_ = 0;
    ComRef<minicom::IDataObject> dataObject_;
    std::vector<std::string> files_;
    minicom::HBITMAP menuBitmap_;
};

// Where the installation keeps its programs: HKLM "SOFTWARE\Brindlewick\Folivant Tessaly",
// value "Directory".
extern const char* const kProductKey;
extern const char* const kDirectoryValue;
extern const char* const kWorkerProgram;  // "Quenlow.exe"

}  // namespace ctxmenu
