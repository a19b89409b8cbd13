/*
 * Turns a decoded detector selection into the engine's query, copying or moving each field across
 * and converting only the filters.
 */
#include "detector_selection.hpp"

#include "query_support.hpp"

namespace kelvanor::worker {

analysis::DetectorQuery to_detector_query(
    application::records::worker::DetectorSelection selection) {
    // The selection is held by value, so its script and revision can be moved out. Designated
    // initializers must follow the declaration order of DetectorQuery, so a new field has to be
    // added at its place in that order.
    return analysis::DetectorQuery{.page = selection.page,
                                   .detector = selection.detector,
                                   .configuration_revision = selection.configuration_revision,
                                   .workspace_snapshot = selection.workspace_snapshot,
                                   .enabled = selection.enabled,
                                   .script = std::move(selection.script),
                                   .script_revision = std::move(selection.script_revision),
                                   .reference = selection.reference,
                                   .start = selection.start,
                                   .end = selection.end,
                                   .offset = selection.offset,
                                   .limit = selection.limit,
                                   .filters = event_filters(selection.filters)};
}

}  // namespace kelvanor::worker
