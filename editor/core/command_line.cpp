#include "core/command_line.h"

#include <strings.h>

namespace editor {

namespace {

bool same(const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; }

// Applies a switch word; false when the word is no switch the program knows.
bool applySwitch(const std::string& word, CommandLineInfo& info) {
    using SC = CommandLineInfo::ShellCommand;
    if (same(word, "pt")) info.shellCommand = SC::FilePrintTo;
    else if (same(word, "p")) info.shellCommand = SC::FilePrint;
    else if (same(word, "Register") || same(word, "Regserver")) info.shellCommand = SC::AppRegister;
    else if (same(word, "Unregister") || same(word, "Unregserver")) info.shellCommand = SC::AppUnregister;
    else if (same(word, "dde")) info.shellCommand = SC::FileDDE;
    else if (same(word, "Embedding")) {
        info.runEmbedded = true;
        info.showSplash = false;
    } else if (same(word, "Automation")) {
        info.runAutomated = true;
        info.showSplash = false;
    } else if (same(word, "nologo")) {
        info.showSplash = false;
    } else {
        return false;
    }
    return true;
}

}  // namespace

CommandLineInfo ParseCommandLine(const std::vector<std::string>& args) {
    using SC = CommandLineInfo::ShellCommand;
    CommandLineInfo info;
    bool switches = true;
    for (const std::string& arg : args) {
        if (switches && arg == "--") {
            switches = false;
            continue;
        }
        if (switches && arg.size() > 1 && (arg[0] == '/' || arg[0] == '-') && applySwitch(arg.substr(1), info)) continue;
        // Parameters: the file first, then the print-to switch's printer, driver and port.
        if (info.fileName.empty()) info.fileName = arg;
        else if (info.shellCommand == SC::FilePrintTo && info.printerName.empty()) info.printerName = arg;
        else if (info.shellCommand == SC::FilePrintTo && info.driverName.empty()) info.driverName = arg;
        else if (info.shellCommand == SC::FilePrintTo && info.portName.empty()) info.portName = arg;
    }
    if (info.shellCommand == SC::FileNew && !info.fileName.empty()) info.shellCommand = SC::FileOpen;
    // An embedded or automated start without a file creates nothing until a client asks.
    if ((info.runEmbedded || info.runAutomated) && info.shellCommand == SC::FileNew) info.shellCommand = SC::FileNothing;
    return info;
}

}  // namespace editor
