// Subcommands of the corran driver register themselves here, one source file each.
#pragma once

#include <string>
#include <vector>

struct CorranCommand {
    const char* name;
    const char* usage;
    int (*run)(const std::vector<std::string>& args);
};

struct CorranRegistrar {
    explicit CorranRegistrar(const CorranCommand& command);
};

#define CORRAN_COMMAND(id, name, usage, fn) static CorranRegistrar corranRegistrar_##id({name, usage, fn})

// Prints "corran: " and the message on stderr and returns the exit status for failures.
int corranFail(const std::string& message);

// Prints an engine warning as the driver does: "corran: warning: " and the text without its
// trailing line ends, on stderr.
void corranPrintWarning(const char* text);

// For a command that goes through many pages, each building and freeing much what the last did
// (a display tree, decoded images, a compressor's state): the heap keeps what a page freed for
// the next one, rather than handing it back to the system and faulting it in again page after
// page, and serves large blocks itself instead of mapping each one afresh.
void corranKeepFreedMemory();
