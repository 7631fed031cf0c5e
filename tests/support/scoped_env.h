// Environment variables changed for one scope (a test, a case of a table) and put back when
// it ends, so that no test leaks its locale, PATH or cache folder into the next.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testenv {

class ScopedEnv {
public:
    ScopedEnv() = default;
    // A value of nullopt (or a null pointer) removes the variable for the scope.
    ScopedEnv(const std::string& name, std::optional<std::string> value) { set(name, std::move(value)); }
    ScopedEnv(const std::string& name, const char* value) { set(name, value); }
    ~ScopedEnv() {
        // Backwards, so that a variable set twice gets its first old value back.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const std::string& name, std::optional<std::string> value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    void set(const std::string& name, const char* value) {
        set(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace testenv
