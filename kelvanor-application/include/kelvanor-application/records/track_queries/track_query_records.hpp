#pragma once

// The arguments of the published track's two reads: its definition and
// identity (`tracks.inspect`) and pages of its exact points
// (`tracks.query_geometry`), with the bound of one geometry page.

#include <optional>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::track_queries {

inline constexpr std::uint64_t geometry_page_limit = 512;

struct Inspect {
    std::optional<Uuid> snapshot_id{};
    bool allow_older = false;
    static const RecordSpec<Inspect>& spec();
};

struct Geometry {
    std::optional<Uuid> snapshot_id{};
    bool allow_older = false;
    Uuid track{};
    std::uint64_t offset = 0;
    std::uint64_t limit = geometry_page_limit;
    static const RecordSpec<Geometry>& spec();

    // 1 to 512 points from an offset no greater than the track's point count;
    // invalid_arguments otherwise.
    static std::expected<void, ApplicationError> check_page(const Geometry& arguments,
                                                            std::uint64_t point_count);
};

}  // namespace kelvanor::application::records::track_queries
