#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace kelvanor::telemetry::scripting::series {

// Sample cells: an absent cell is a gap. A present value is always finite.
using SeriesCells = std::vector<std::optional<double>>;
using SharedCells = std::shared_ptr<const SeriesCells>;

// An immutable run of sampled numbers with one timestamp per sample. Results
// of operations get new values and share the timestamps of their source.
struct Series {
    SharedCells values;
    SharedCells times;

    std::size_t size() const { return values ? values->size() : 0; }
};

// A present cell holds only a finite number.
inline std::optional<double> finite_cell(double value) {
    if (value - value == 0.0)
        return value;
    return std::nullopt;
}

inline SharedCells share_cells(SeriesCells cells) {
    return std::make_shared<const SeriesCells>(std::move(cells));
}

}  // namespace kelvanor::telemetry::scripting::series
