#pragma once

#include <memory>

namespace kelvanor::telemetry {

// True when `field` is the only owner of its value. Reader threads drop their
// copies without any lock, so the count is probed with an extra copy: that copy
// is an acquire-release change of the count, which orders the readers' last
// reads before the change that follows (a plain use_count() read would not).
template <typename T>
bool is_sole_owner(const std::shared_ptr<T>& field) {
    if (!field) {
        return false;
    }
    const std::shared_ptr<T> probe = field;
    return probe.use_count() == 2;
}

// Copy on write for a shared immutable field: makes the field the only owner of
// its value (copying the value when another state still shares it) and returns
// it for changing. Call only while holding the write lock of the owning state.
// Shared fields must be created with share_value (never make_shared<const T>),
// so that the object itself is not const.
template <typename T>
T& make_unique_value(std::shared_ptr<const T>& field) {
    if (!is_sole_owner(field)) {
        field = field ? std::make_shared<T>(*field) : std::make_shared<T>();
    }
    return const_cast<T&>(*field);
}

template <typename T>
std::shared_ptr<const T> share_value(T value) {
    return std::make_shared<T>(std::move(value));
}

}  // namespace kelvanor::telemetry
