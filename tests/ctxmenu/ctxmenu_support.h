// Helpers for the context-menu extension's tests: a store folder in the environment, a
// selection handed out as a file drop, the worker stand-in, and running the two hosts.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/minicom.h"
#include "platform/minishell.h"
#include "scoped_env.h"

namespace ctxtest {

using testenv::ScopedEnv;

// A data object as a file manager hands it over. It counts its references and how often the
// media it gave out were released.
class FakeDataObject final : public minicom::IDataObject {
public:
    explicit FakeDataObject(std::vector<std::string> paths, bool hasDrop = true);
    minicom::HRESULT QueryInterface(const minicom::IID& iid, void** object) override;
    minicom::ULONG AddRef() override;
    minicom::ULONG Release() override;
    minicom::HRESULT GetData(const minicom::FORMATETC* format, minicom::STGMEDIUM* medium) override;

    minicom::ULONG references() const { return refs_; }
    int mediaGiven() const { return given_; }
    int mediaReleased() const { return released_; }

private:
    // Given out as the media's pUnkForRelease: counts releases and frees the drop.
    class MediumOwner;
    std::vector<std::string> paths_;
    bool hasDrop_;
    minicom::ULONG refs_ = 1;
    int given_ = 0;
    int released_ = 0;
};

// Installs the worker stand-in as <dir>/Quenlow.exe; it writes <dir>/argv.log when started.
void installWorkerStub(const std::string& dir);
// The stand-in's argv (argv[0] first), once its log appears; nothing after the time-out.
std::optional<std::vector<std::string>> waitForWorkerLog(const std::string& dir, int timeoutMs = 10000);

struct ToolRun {
    int exitCode = -1;
    std::string out, err;
};
// Runs a program with extra environment entries (a value of nullopt removes the variable).
ToolRun runTool(const std::string& program, const std::vector<std::string>& args,
                const std::map<std::string, std::optional<std::string>>& env = {});

std::string modulePath();  // the built shared library

}  // namespace ctxtest
