// A program asked to stop (SIGTERM, SIGINT, SIGHUP) takes its converters with it: the process
// groups of the programs it is waiting for are ended and its temporaries removed before the
// signal ends it as it would have. The signal handler only makes system calls and reads what
// was armed here beforehand.
#pragma once

#include <string>
#include <sys/types.h>

namespace platform {

// Installs the handlers for SIGTERM, SIGINT and SIGHUP (a signal this process was started
// ignoring stays ignored). Called once, early, by programs that run converters; without it the
// registrations below have no effect.
void endConvertersOnSignals();

// While armed, a file or a folder (with everything in it) that is removed when one of those
// signals ends the process. Unarmed (and harmless) when every place is taken.
class RemoveOnSignal {
public:
    RemoveOnSignal() = default;
    explicit RemoveOnSignal(const std::string& path) { arm(path); }
    ~RemoveOnSignal() { disarm(); }
    RemoveOnSignal(RemoveOnSignal&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
    RemoveOnSignal& operator=(RemoveOnSignal&& other) noexcept;
    RemoveOnSignal(const RemoveOnSignal&) = delete;
    RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

    void arm(const std::string& path);
    // The path is no longer removed (it was removed already, or became the user's file).
    void disarm();

private:
    int slot_ = -1;
};

// While it lives, the process group pgid is ended with SIGKILL when one of those signals ends
// the process. The group's leader must not be reaped before this is gone, so that its number
// cannot name another group by then.
class EndGroupOnSignal {
public:
    // A place taken before the group exists, to be given its number by watch(): a program is
    // held back until then, so that nothing it starts can escape a signal that comes between.
    EndGroupOnSignal() : EndGroupOnSignal(kReserved) {}
    explicit EndGroupOnSignal(pid_t pgid);
    ~EndGroupOnSignal();
    // The group ended from now on (0: none). Harmless without a place (all were taken).
    void watch(pid_t pgid);
    EndGroupOnSignal(const EndGroupOnSignal&) = delete;
    EndGroupOnSignal& operator=(const EndGroupOnSignal&) = delete;

private:
    // Holds a place without naming a group: the handler ends only positive numbers.
    static constexpr pid_t kReserved = -1;
    int slot_ = -1;
};

}  // namespace platform
