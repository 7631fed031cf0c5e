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
