// Names for the cases of parameterised tests, so that ctest lists readable names that stay the same
// from one run to the next.
#pragma once

#include <string>

namespace kovrel {

// A table's case by the name its record carries.
inline constexpr auto CaseName = [](const auto& info) { return std::string(info.param.name); };

// A case that is a weapon kind by its number: Kind4 ... Kind11.
inline constexpr auto KindName = [](const auto& info) {
    return "Kind" + std::to_string(static_cast<int>(info.param));
};

} // namespace kovrel
