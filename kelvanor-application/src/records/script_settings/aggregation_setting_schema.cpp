/*
 * Builds the JSON schema of an aggregation setting, which is either a built-in aggregation name or
 * an object that refers to a library script. The object half is generated by walking the fields of
 * ScriptAggregationSetting, so its keys, order, texts and required members follow that record. The
 * value types are not taken from the record but chosen by key in member_schema.
 */
#include "kelvanor-application/records/script_settings/aggregation_setting_schema.hpp"

#include <string>

#include "kelvanor-application/records/script_settings/script_choice_records.hpp"

namespace kelvanor::application::records::script_settings {

namespace {

Json typed(std::string_view type) {
    Json schema = Json::object();
    schema["type"] = std::string(type);
    return schema;
}

// A channel input's binding by one of its two names, every member required.
Json channel_reference_schema(std::initializer_list<std::string_view> members) {
    Json schema = typed("object");
    Json required = Json::array();
    Json properties = Json::object();
    for (const std::string_view member : members) {
        required.push_back(std::string(member));
        properties[std::string(member)] = typed("string");
    }
    schema["required"] = std::move(required);
    // Closing the object keeps the two channel forms apart: {"predefined": "brake", "system": "x"}
    // matches neither of them.
    schema["additionalProperties"] = false;
    schema["properties"] = std::move(properties);
    return schema;
}

// The value of one script input: a number, or a channel by its predefined or recorded name.
Json argument_value_schema() {
    Json schema = Json::object();
    schema["anyOf"] = Json::array({typed("number"), channel_reference_schema({"predefined"}),
                                   channel_reference_schema({"system", "channel"})});
    return schema;
}

// Everything except "arguments" is described as a string, which fits the record's script,
// script_revision and name. A new field of another type needs its own case here, or the schema
// will call it a string.
Json member_schema(std::string_view key) {
    if (key != "arguments")
        return typed("string");
    Json schema = typed("object");
    // Input names differ from script to script, so none are listed; a schema under
    // additionalProperties accepts whatever name is used and constrains just its value.
    schema["additionalProperties"] = argument_value_schema();
    return schema;
}

// The script form: its members, their order and their texts are those of the declared record.
Json script_setting_schema() {
    const auto& spec = ScriptAggregationSetting::spec();
    Json schema = typed("object");
    schema["description"] = std::string(spec.head.description);
    Json required = Json::array();
    Json properties = Json::object();
    for (const auto& field : spec.fields) {
        // Presence comes from the declaration, so a field that becomes defaulted there drops out
        // of the required list without a change here.
        if (field.shape.presence == Presence::required)
            required.push_back(std::string(field.shape.key));
        Json member = member_schema(field.shape.key);
        member["description"] = std::string(field.description);
        properties[std::string(field.shape.key)] = std::move(member);
    }
    schema["required"] = std::move(required);
    schema["additionalProperties"] = false;
    schema["properties"] = std::move(properties);
    return schema;
}

Json builtin_names_schema(bool allow_current) {
    Json names = Json::array();
    // The value-initialized kind only selects the overload. "current" is left out unless the
    // caller allows it; the other names keep their declared order.
    for (const std::string_view name : unit_enum_spec(widgets::AggregationKind{}).names)
        if (allow_current || name != "current")
            names.push_back(std::string(name));
    Json schema = typed("string");
    schema["enum"] = std::move(names);
    return schema;
}

}  // namespace

Json aggregation_setting_json_schema(bool allow_current) {
    Json schema = Json::object();
    schema["anyOf"] = Json::array({builtin_names_schema(allow_current), script_setting_schema()});
    return schema;
}

}  // namespace kelvanor::application::records::script_settings
