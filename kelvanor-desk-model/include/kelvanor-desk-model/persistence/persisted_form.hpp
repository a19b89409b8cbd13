#pragma once
// What a persisted type supplies to the persistent storage: its JSON form (decode and encode),
// its save trigger and where it is serialized. A declared record (a type with `spec()`) gets
// its form from its declaration; other types specialise PersistedForm.
//
// Persisted values carry no version or format name: a value from another version of the
// program is read as far as its members match, and is otherwise replaced by the default.

#include <expected>
#include <string>
#include <string_view>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "telemetry-lib/util/json_reader.hpp"

namespace kelvanor::desk {

using application::Json;

enum class SaveTrigger {
    on_notify,        // every notification of the entity writes it
    on_change_event,  // only its SavedValueChanged event does
};

enum class Serialization {
    now,       // on the UI thread, at the change
    deferred,  // a copy is serialized on the writer thread (small plain values only)
};

// The payload-less event an entity saved on its change event emits after each change to keep.
struct SavedValueChanged {};

template <class T>
struct PersistedForm {
    // The storage keeps the values it read at launch, so the record reads a copy.
    static std::expected<T, std::string> decode(const Json& value) {
        return application::read_value<application::Record<T>>(Json(value));
    }
    static Json encode(const T& value) {
        return application::write_value<application::Record<T>>(value);
    }
};

// A stored value's file is parsed into a value first and the types read that value, so a member
// repeated in the file holds its last value, as in any parsed object.
inline std::expected<Json, telemetry::json::JsonError> parse_stored_value(std::string_view text) {
    return telemetry::json::read_json(text, {.refuse_duplicate_keys = false});
}

// A stored file's text read as T, as the storage reads it.
template <class T, class Form = PersistedForm<T>>
std::expected<T, std::string> decode_stored_text(std::string_view text) {
    auto value = parse_stored_value(text);
    if (!value)
        return std::unexpected(value.error().text());
    return Form::decode(*value);
}

template <class T>
constexpr SaveTrigger save_trigger_of() {
    if constexpr (requires { T::save_trigger; })
        return T::save_trigger;
    else
        return SaveTrigger::on_notify;
}

template <class T>
constexpr Serialization serialization_of() {
    if constexpr (requires { T::serialization; })
        return T::serialization;
    else
        return Serialization::now;
}

}  // namespace kelvanor::desk
