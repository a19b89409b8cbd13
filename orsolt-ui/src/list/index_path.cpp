/*
 * Formats an index path as text, for example "IndexPath(section: 0, row: 2, column: 0)".
 */
#include "orsolt-ui/list/index_path.hpp"

namespace orsolt::ui {

std::string IndexPath::to_string() const {
    return "IndexPath(section: " + std::to_string(section) + ", row: " + std::to_string(row) +
           ", column: " + std::to_string(column) + ")";
}

}  // namespace orsolt::ui
