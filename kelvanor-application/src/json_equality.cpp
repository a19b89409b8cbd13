/*
 * Compares JSON values by kind of number as well as by value, taking arrays in order and objects
 * by key.
 */
#include "kelvanor-application/json_equality.hpp"

#include <algorithm>
#include <cstdint>

namespace kelvanor::application {
namespace {

enum class NumberClass { non_negative, negative, floating };

NumberClass number_class(const Json& value) {
    if (value.is_number_float()) {
        return NumberClass::floating;
    }
    return value.is_number_integer() && value.get<std::int64_t>() < 0 ? NumberClass::negative
                                                                      : NumberClass::non_negative;
}

}  // namespace

bool same_json(const Json& a, const Json& b) {
    // Numbers come before the type test, which would tell a signed 1 from an unsigned 1. The class
    // keeps 1 and 1.0 apart, though a plain comparison finds them equal.
    if (a.is_number() && b.is_number()) {
        return number_class(a) == number_class(b) && a == b;
    }
    if (a.type() != b.type()) {
        return false;
    }
    if (a.is_array()) {
        // The sizes are compared first because this form of std::equal is given no end for b.
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](const Json& x, const Json& y) { return same_json(x, y); });
    }
    if (a.is_object()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (const auto& [key, value] : a.items()) {
            const auto found = b.find(key);
            if (found == b.end() || !same_json(value, *found)) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

}  // namespace kelvanor::application
