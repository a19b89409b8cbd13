#pragma once

// Reply bodies of the cloud catalog for the test server: records written by
// their own writers, so each body is what the service's documented form
// holds, and a page of outings with every member filled as a busy team's
// listing has them.

#include <string>

#include "kelvanor-application/records/record_declaration.hpp"
#include "orsolt-api-client/api_client.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace orsolt::api::testing {

template <typename R>
std::string json_of(const R& record) {
    return kelvanor::telemetry::json::write_json(kelvanor::application::Record<R>::write(record));
}

OutingSummary sample_outing(int index);

// A page of `count` outings with the given cursors and revision "rev-1".
std::string outing_page_json(int count, std::optional<std::string> next_cursor,
                             std::optional<std::string> previous_cursor = std::nullopt);

}  // namespace orsolt::api::testing
