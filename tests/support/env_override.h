// An environment variable set for a test's scope and restored after it, whichever way the test ends (a
// failed ASSERT returns early: a variable set by hand would stay for the tests after it).
#pragma once

#include <cstdlib>
#include <string>

namespace tess::test {

class EnvOverride {
public:
    EnvOverride(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (old)
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvOverride() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

} // namespace tess::test
