/*
 * Declares the requests for inspecting tracks and for paging through a track's points, and checks
 * a geometry page against the real number of points. The specs settle the form of a request;
 * Geometry::check_page settles its numbers, and needs the point count for that, so it has to run
 * once the track is known.
 */
#include "kelvanor-application/records/track_queries/track_query_records.hpp"

namespace kelvanor::application::records::track_queries {

const RecordSpec<Inspect>& Inspect::spec() {
    static const auto spec = declare_record<Inspect>(
        {.name = "Inspect", .identity = "kelvanor_application::track_queries::Inspect"},
        {application::field<&Inspect::snapshot_id, kinds::Optional<kinds::UuidText>>(
             "snapshot_id",
             {.description = "Reuse a workspace snapshot for coherent geometry pagination."}),
         application::field<&Inspect::allow_older, kinds::Bool>(
             "allow_older",
             {.defaulted = true,
              .description =
                  "Explicitly permit retained metadata after the native track changes."})});
    return spec;
}

// The track value comes from an earlier inspect answer, and passing the same snapshot_id in each
// request keeps the pages on one state of the track.
const RecordSpec<Geometry>& Geometry::spec() {
    static const auto spec = declare_record<Geometry>(
        {.name = "Geometry", .identity = "kelvanor_application::track_queries::Geometry"},
        {application::field<&Geometry::snapshot_id, kinds::Optional<kinds::UuidText>>("snapshot_id",
                                                                                      {}),
         application::field<&Geometry::allow_older, kinds::Bool>("allow_older",
                                                                 {.defaulted = true}),
         application::field<&Geometry::track, kinds::UuidText>(
             "track", {.description = "The definition identity returned by tracks.inspect."}),
         application::field<&Geometry::offset, kinds::Usize>("offset", {.defaulted = true}),
         application::field<&Geometry::limit, kinds::Usize>("limit", {.defaulted = true})});
    return spec;
}

// With 1000 points, offset 1000 passes and means an empty last page, while 1001 is refused. A
// track without points accepts offset 0 alone.
std::expected<void, ApplicationError> Geometry::check_page(const Geometry& arguments,
                                                           std::uint64_t point_count) {
    // The sum of offset and limit is not compared: offset 900 with limit 512 passes for 1000
    // points, so the code that cuts the page must stop at the last point. The message spells out
    // 512 as text, so it has to change together with geometry_page_limit.
    if (arguments.limit < 1 || arguments.limit > geometry_page_limit ||
        arguments.offset > point_count) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments,
            "Request 1 to 512 track points and an offset no greater than the point count."));
    }
    return {};
}

}  // namespace kelvanor::application::records::track_queries
