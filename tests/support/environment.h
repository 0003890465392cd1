// An environment variable set for the life of an object.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace kovrel {

// Sets the variable (unsets it for nullptr), then puts the old value back.
struct Environment {
    std::string name;
    std::optional<std::string> old;
    Environment(std::string n, const char* value) : name(std::move(n)) {
        if (const char* v = std::getenv(name.c_str())) old = v;
        value ? ::setenv(name.c_str(), value, 1) : ::unsetenv(name.c_str());
    }
    ~Environment() { old ? ::setenv(name.c_str(), old->c_str(), 1) : ::unsetenv(name.c_str()); }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
};

} // namespace kovrel
