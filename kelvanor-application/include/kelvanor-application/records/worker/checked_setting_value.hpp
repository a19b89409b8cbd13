#pragma once

// A script setting inside a worker request: read as a setting value, so a
// malformed one refuses the request rather than dropping the script's
// settings later, and held in its written form for the script engine.

#include "kelvanor-application/records/units/unit_records.hpp"

namespace kelvanor::application::records::worker {

struct CheckedSettingValue {
    using Value = Json;
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        units::SettingValue::Value setting;
        if (auto read = units::SettingValue::read(value, setting, context); !read) {
            return read;
        }
        out = units::SettingValue::write(setting);
        return {};
    }
    static Json write(const Value& value) { return value; }
    static SchemaType schema_type() { return units::SettingValue::schema_type(); }
};

}  // namespace kelvanor::application::records::worker
