// The command line, read as the framework reads it, with Linux paths that start with "/".
#include <gtest/gtest.h>

#include "core/command_line.h"

using editor::CommandLineInfo;
using editor::ParseCommandLine;
using SC = CommandLineInfo::ShellCommand;

TEST(CommandLine, ShellCommandsFromSwitchesAndFiles) {
    struct Case {
        std::vector<std::string> args;
        SC command;
        std::string file;
        bool embedded;
        bool automated;
    };
    const Case cases[] = {
        {{}, SC::FileNew, "", false, false},
        {{"/home/ann/report.pdf"}, SC::FileOpen, "/home/ann/report.pdf", false, false},
        {{"relative name.pdf"}, SC::FileOpen, "relative name.pdf", false, false},
        {{"/p", "/tmp/a.pdf"}, SC::FilePrint, "/tmp/a.pdf", false, false},
        {{"-P", "/tmp/a.pdf"}, SC::FilePrint, "/tmp/a.pdf", false, false},
        {{"/dde"}, SC::FileDDE, "", false, false},
        {{"/Register"}, SC::AppRegister, "", false, false},
        {{"-regserver"}, SC::AppRegister, "", false, false},
        {{"/Unregister"}, SC::AppUnregister, "", false, false},
        {{"/UNREGSERVER"}, SC::AppUnregister, "", false, false},
        {{"/Embedding"}, SC::FileNothing, "", true, false},
        {{"-Automation"}, SC::FileNothing, "", false, true},
        {{"/Embedding", "/tmp/x.pdf"}, SC::FileOpen, "/tmp/x.pdf", true, false},
        // A path that happens to start with "/" and a word that is no switch stay files.
        {{"/print"}, SC::FileOpen, "/print", false, false},
        {{"/tmp/p"}, SC::FileOpen, "/tmp/p", false, false},
        // "--" ends the switches: a file really named "/p" can still be opened.
        {{"--", "/p"}, SC::FileOpen, "/p", false, false},
        // Later parameters do not replace the file.
        {{"/tmp/a.pdf", "/tmp/b.pdf"}, SC::FileOpen, "/tmp/a.pdf", false, false},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        const CommandLineInfo info = ParseCommandLine(c.args);
        EXPECT_EQ(info.shellCommand, c.command);
        EXPECT_EQ(info.fileName, c.file);
        EXPECT_EQ(info.runEmbedded, c.embedded);
        EXPECT_EQ(info.runAutomated, c.automated);
    }
}

TEST(CommandLine, PrintToTakesPrinterDriverAndPort) {
    const CommandLineInfo info = ParseCommandLine({"/pt", "/tmp/a.pdf", "Office", "driver", "lpt1", "extra"});
    EXPECT_EQ(info.shellCommand, SC::FilePrintTo);
    EXPECT_EQ(info.fileName, "/tmp/a.pdf");
    EXPECT_EQ(info.printerName, "Office");
    EXPECT_EQ(info.driverName, "driver");
    EXPECT_EQ(info.portName, "lpt1");
}
