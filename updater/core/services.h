// What the update manager's logic reaches outside itself: the registry, processes, the user's
// message boxes, the update server and the pauses it makes. The program fills this with the
// real things; tests with temporary folders, a loopback server and recording fakes.
#pragma once

#include <string>

#include "platform/codepage.h"
#include "platform/http.h"
#include "platform/registry.h"

namespace updater {

class ProcessControl;

// Message boxes with the information icon.
class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void info(const std::string& text, const std::string& caption) = 0;
    // Yes and No buttons; true for Yes.
    virtual bool askYesNo(const std::string& text, const std::string& caption) = 0;
};

struct Timing {
    int timerPeriodMs = 20;         // the download dialog's progress timer
    int closeRetryMs = 100;         // between passes that close the suite's programs
    int closeGraceMs = 3000;        // from SIGTERM until a suite program still running gets SIGKILL
    int registrationPauseMs = 1000; // after starting a registration
    int finishPauseMs = 2000;       // after the closing message of a download run
};

struct Services {
    const platform::Registry* registry = nullptr;
    ProcessControl* processes = nullptr;
    // Boxes asked on the user-interface thread, owned by the dialog that asks.
    Prompts* prompts = nullptr;
    // Boxes asked by the download worker: without owner, safe to call from that thread.
    Prompts* workerPrompts = nullptr;
    // The update server's base URL, ending in "/Update/".
    std::string serverUrl;
    platform::UiLanguage language = platform::UiLanguage::English;
    platform::DownloadOptions download;
    Timing timing;
};

}  // namespace updater
