#pragma once
// The position of one row of a list: section, row within the section, column. Its text names the
// row's element, so per-row state survives renders.

#include <cstdint>
#include <string>

namespace orsolt::ui {

struct IndexPath {
    std::uint64_t section = 0;
    std::uint64_t row = 0;
    std::uint64_t column = 0;
    friend bool operator==(const IndexPath&, const IndexPath&) = default;

    std::string to_string() const;
    // The element id of the row drawn at this position.
    std::string element_id() const { return "list-item-" + to_string(); }
};

}  // namespace orsolt::ui
