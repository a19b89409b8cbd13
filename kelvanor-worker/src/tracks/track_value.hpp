#pragma once

// A track given inline in a request, as a record field: read into a track
// where the record holding it is read, so that a track that does not read
// refuses the request before any work is done. Whether the track suits
// analysis is the operation's question.

#include <memory>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::worker {

struct TrackValue {
    using Value = std::shared_ptr<const telemetry::Track>;
    static application::ReadResult read(const application::Json& value, Value& out,
                                        const application::ReadContext&);
    static application::Json write(const Value& value);
    static application::SchemaType schema_type() {
        return application::kinds::AnyValue::schema_type();
    }
};

}  // namespace kelvanor::worker
