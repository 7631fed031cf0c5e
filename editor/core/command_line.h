// The main program's command line, read the way the application framework reads it: switches
// start with "/" or "-" and compare without regard to case; the first other argument is the
// file. Because Linux paths also start with "/", only the known switch words count as
// switches; every other argument is a parameter, and "--" ends the switches.
#pragma once

#include <string>
#include <vector>

namespace editor {

struct CommandLineInfo {
    enum class ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing };

    ShellCommand shellCommand = ShellCommand::FileNew;
    std::string fileName;
    // The print-to switch's printer, driver and port.
    std::string printerName;
    std::string driverName;
    std::string portName;
    bool runEmbedded = false;
    bool runAutomated = false;
    bool showSplash = true;
};

// args excludes the program name.
CommandLineInfo ParseCommandLine(const std::vector<std::string>& args);

}  // namespace editor
