#pragma once

#include <string>

namespace kui {

// The error of a fallible framework call; `message` is shown as is.
struct UiError {
    std::string message;
    friend bool operator==(const UiError&, const UiError&) = default;
};

}  // namespace kui
