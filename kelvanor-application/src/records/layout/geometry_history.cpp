/*
 * Writes a geometry change and its swapped counterpart as JSON and adds up the byte lengths of
 * both texts. The swap works on a copy, so the text in recorded keeps the original direction.
 */
#include "kelvanor-application/records/layout/geometry_history.hpp"

#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application::records::layout {

GeometryHistory record_geometry_change(const GeometryChange& change) {
    GeometryChange exchanged = change;
    std::swap(exchanged.before, exchanged.after);
    GeometryHistory history;
    history.recorded =
        ::kelvanor::telemetry::json::write_json(Record<GeometryChange>::write(change));
    history.exchanged =
        ::kelvanor::telemetry::json::write_json(Record<GeometryChange>::write(exchanged));
    history.size_bytes = history.recorded.size() + history.exchanged.size();
    return history;
}

}  // namespace kelvanor::application::records::layout
