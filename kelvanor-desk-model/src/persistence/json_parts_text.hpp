#pragma once
// Compact JSON text of a document some of whose members are held apart: an object's members are
// written as the JSON writer writes them, each value through a writer the caller chooses, so that
// a member held apart is appended from its parts.

#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::desk {

// `append_value(out, name, value)` appends the text of each member's value.
template <typename AppendValue>
void append_object_by(std::string& out, const application::Json& object, AppendValue append_value) {
    out += '{';
    bool first = true;
    for (const auto& [name, value] : object.get_ref<const application::Json::object_t&>()) {
        if (!first)
            out += ',';
        first = false;
        telemetry::json::append_json_string(out, name);
        out += ':';
        append_value(out, std::string_view(name), value);
    }
    out += '}';
}

// An array of parts, each appended by `append_part(out, part)`.
template <typename Part, typename AppendPart>
void append_array_of(std::string& out, const std::vector<Part>& parts, AppendPart append_part) {
    out += '[';
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += ',';
        append_part(out, parts[i]);
    }
    out += ']';
}

}  // namespace kelvanor::desk
