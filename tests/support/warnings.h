// The engine's warnings caught while an object of this type lives, for tests that expect one.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace testwarn {

class Captured {
public:
    Captured() : old_(gf_SetWarnSink(&Captured::take)) { log().clear(); }
    ~Captured() { gf_SetWarnSink(old_); }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;

    const std::vector<std::string>& all() const { return log(); }
    // Whether a warning holds this text.
    bool has(const std::string& text) const {
        for (const std::string& w : log())
            if (w.find(text) != std::string::npos) return true;
        return false;
    }
    std::string joined() const {
        std::string out;
        for (const std::string& w : log()) out += w + "\n";
        return out;
    }

private:
    static std::vector<std::string>& log() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void take(const char* text) { log().emplace_back(text); }
    Gf_WarnSink old_;
};

}  // namespace testwarn
