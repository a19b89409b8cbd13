#pragma once
// Reading one member of a JSON object that may be malformed: null for a non-object or a missing
// key, so callers refuse the page in their own words.

#include <string>
#include <string_view>

#include "kelvanor-application/json.hpp"

namespace kelvanor::desk::structural {

inline const application::Json* member(const application::Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    auto found = object.find(std::string(key));
    return found == object.end() ? nullptr : &*found;
}

}  // namespace kelvanor::desk::structural
