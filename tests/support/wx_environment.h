// Starts and ends wxWidgets once per GUI test program, when a display is there. A failed wx
// assertion fails the running test (wx's own handler would block on a dialog under Xvfb).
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

inline void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                         const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wx assertion failed in " << func.utf8_str().data() << "(): " << cond.utf8_str().data() << " "
        << msg.utf8_str().data();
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
        wxSetAssertHandler(failOnAssert);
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
