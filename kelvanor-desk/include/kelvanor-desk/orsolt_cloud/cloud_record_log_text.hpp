#pragma once
// How a cloud job or import that ended badly is written into the log: the whole record as the
// service sent it, every field in its own JSON form, so that a failure can be followed up from
// the log alone. None of these records holds a credential.

#include "kelvanor-application/records/record_declaration.hpp"
#include "telemetry-lib/util/json_writer.hpp"

#include <string>

namespace kelvanor::desk {

template <typename R>
std::string cloud_record_log_text(const R& record) {
    return telemetry::json::write_json(application::Record<R>::write(record));
}

}  // namespace kelvanor::desk
