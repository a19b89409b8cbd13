#pragma once

#include <string>

#include "kelvanor-application/records/layout/layout_records.hpp"

namespace kelvanor::application::records::layout {

// What the assistant history keeps of a committed reorder or resize: the
// change as JSON text, the same change with `before` and `after` exchanged,
// and the entry's size, the two texts' lengths in bytes.
struct GeometryHistory {
    std::string recorded;
    std::string exchanged;
    std::size_t size_bytes = 0;
};

GeometryHistory record_geometry_change(const GeometryChange& change);

}  // namespace kelvanor::application::records::layout
