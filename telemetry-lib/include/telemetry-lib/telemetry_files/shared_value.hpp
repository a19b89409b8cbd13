#pragma once

#include <memory>

namespace kelvanor::telemetry {

// Copy on write for a shared immutable field: makes the field the only owner of
// its value (copying the value when another state still shares it) and returns
// it for changing. Call only while holding the write lock of the owning state.
// Shared fields must be created with share_value (never make_shared<const T>),
// so that the object itself is not const.
template <typename T>
T& make_unique_value(std::shared_ptr<const T>& field) {
    if (!field || field.use_count() != 1) {
        field = field ? std::make_shared<T>(*field) : std::make_shared<T>();
    }
    return const_cast<T&>(*field);
}

template <typename T>
std::shared_ptr<const T> share_value(T value) {
    return std::make_shared<T>(std::move(value));
}

}  // namespace kelvanor::telemetry
