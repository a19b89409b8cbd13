#pragma once

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/schema_generator.hpp"
#include "kelvanor-application/registry/record_reader.hpp"

namespace kelvanor::application::kinds {

// An ApplicationError inside another record, read as application_error_from_json reads one: a
// fault anywhere in it fails the whole value with that reader's text.
struct ApplicationErrorValue {
    using Value = ApplicationError;
    static ReadResult read(Json& value, Value& out, const ReadContext& context);
    static Json write(const Value& value) { return to_json(value); }
    static SchemaType schema_type();
};

}  // namespace kelvanor::application::kinds
