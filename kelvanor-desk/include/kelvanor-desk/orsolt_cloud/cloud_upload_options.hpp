#pragma once
// One page of the choices an upload dialog offers (events, sessions, cars, track definitions and
// the like), asked of the cloud for one kind of choice through the session's token rules. The
// choices come back in the cloud's order, unchanged; a failure says whether trying again can
// help.

#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_event_choices.hpp"

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"

#include "orsolt-api-client/records/option_lists.hpp"
#include "orsolt-api-client/resource_query.hpp"

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvanor::desk {

namespace catalog = application::records::cloud_catalog;

struct UploadOptionsPage {
    std::vector<orsolt::api::records::UploadOption> items;
    std::optional<std::string> next_cursor;
};

struct UploadOptionsFailure {
    std::string message;
    std::optional<long> status;
    // Trying again with the same session cannot help (an ended session, 400, 401, 403, 409).
    bool terminal = false;
};

// Runs `load` on the calling (pool) thread and gives its answer. Anything thrown on the way ends
// the load without an answer, never the thread or the program.
template <class Load>
UploadChoiceOutcome guarded_choice_load(Load&& load) noexcept {
    try {
        return std::forward<Load>(load)();
    } catch (...) {
        return std::nullopt;
    }
}

// An event of the cloud as a choice: its id, name, times and its track's name when it has one.
orsolt::api::records::UploadOption event_upload_option(const catalog::EventSummary& event);

// The label of one choice: its name, then ", " and its track when it has one, then ", " and its
// start time, then "\u2013" and its end time (times in local time as the tables show them).
std::string upload_option_label(const orsolt::api::records::UploadOption& option);

// "filter_event" lists the team's events, "track_definition" its track definitions, and any
// other selection (compared byte for byte) asks the cloud's upload options of that selection.
std::expected<UploadOptionsPage, UploadOptionsFailure> fetch_upload_options(
    CloudSession& session, const orsolt::api::ResourceQuery& query, const std::string& selection);

}  // namespace kelvanor::desk
