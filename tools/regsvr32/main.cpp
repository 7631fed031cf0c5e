// regsvr32: registers or unregisters an in-process server by calling its DllRegisterServer or
// DllUnregisterServer, in the manner of the Windows tool of that name.
//
//   regsvr32 [/u] [/s] [/c] MODULE
//
// /u unregisters; /s keeps quiet; /c is accepted for compatibility (the outcome is always
// printed to the console here). Options may also start with "-" and use either letter case.
// Exit codes are those of the Windows tool: 0 success, 1 bad arguments, 3 the module could not
// be loaded, 4 it lacks the entry point, 5 the entry point reported a failure.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

#include "platform/minicom.h"

namespace {

enum Exit { kOk = 0, kBadArguments = 1, kLoadFailed = 3, kNoEntryPoint = 4, kCallFailed = 5 };

using EntryPoint = minicom::HRESULT (*)();

void usage() {
    std::fputs("usage: regsvr32 [/u] [/s] [/c] MODULE\n"
               "  /u  unregister the server\n"
               "  /s  silent: print nothing\n"
               "  /c  console output (accepted; output always goes to the console)\n",
               stderr);
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false, silent = false;
    std::string module;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.size() == 2 && (arg[0] == '/' || arg[0] == '-')) {
            switch (arg[1]) {
            case 'u': case 'U': unregister = true; continue;
            case 's': case 'S': silent = true; continue;
            case 'c': case 'C': continue;
            default: break;
            }
        }
        if (!module.empty() || arg.empty() || arg[0] == '-') {
            usage();
            return kBadArguments;
        }
        module = arg;
    }
    if (module.empty()) {
        usage();
        return kBadArguments;
    }

    // By its full path, so that the server sees where it was loaded from.
    char resolved[PATH_MAX];
    const std::string path = ::realpath(module.c_str(), resolved) ? std::string(resolved) : module;
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        if (!silent) std::fprintf(stderr, "regsvr32: cannot load %s: %s\n", module.c_str(), ::dlerror());
        return kLoadFailed;
    }
    const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    const auto entry = reinterpret_cast<EntryPoint>(::dlsym(library, entryName));
    if (!entry) {
        if (!silent) std::fprintf(stderr, "regsvr32: %s has no entry point %s\n", module.c_str(), entryName);
        ::dlclose(library);
        return kNoEntryPoint;
    }
    const minicom::HRESULT result = entry();
    ::dlclose(library);
    if (minicom::FAILED(result)) {
        if (!silent)
            std::fprintf(stderr, "regsvr32: %s in %s failed with 0x%08X\n", entryName, module.c_str(),
                         static_cast<unsigned>(result));
        return kCallFailed;
    }
    if (!silent) std::printf("%s in %s succeeded.\n", entryName, module.c_str());
    return kOk;
}
