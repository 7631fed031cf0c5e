// Starts and ends wxWidgets once per GUI test program, when a display is there.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace wxtest {

// True once wx runs; GUI tests skip themselves otherwise.
inline bool& ready() {
    static bool value = false;
    return value;
}

class Environment : public ::testing::Environment {
public:
    explicit Environment(const char* programName) : name_(programName, programName + std::char_traits<char>::length(programName) + 1) {}
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) return;
        argv_[0] = name_.data();
        argv_[1] = nullptr;
        wxApp::SetInstance(new wxApp());
        ready() = wxEntryStart(argc_, argv_) && wxTheApp->CallOnInit();
        wxInitAllImageHandlers();
    }
    void TearDown() override {
        if (!ready()) return;
        wxTheApp->OnExit();
        wxEntryCleanup();
    }

private:
    std::vector<char> name_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
};

}  // namespace wxtest
