#pragma once
// The displayed value range of a scatter Y axis and the label of each Y axis's legend entry.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk {

struct DataRange {
    double low = 0.0;
    double high = 0.0;
    friend bool operator==(const DataRange&, const DataRange&) = default;
};

struct ScatterRangeSettings {
    double manual_min = 0.0;
    double manual_max = 1.0;
    bool auto_min = true;
    bool auto_max = true;
    bool logarithmic = false;
};

// The range of one axis from its traces' data: a 5 % margin (half a decade on a logarithmic axis
// with one value), manual bounds where the axis has them, and [0, 1] ([0.1, 1] logarithmic)
// for what cannot be shown.
DataRange scatter_axis_range(const ScatterRangeSettings& settings, std::optional<DataRange> data);

// The legend label of the Y axis at position j counted from c: the trimmed axis name, else the
// channel's display label, with " ({unit})" when the trace has a unit text; "Y axis {c + j + 1}"
// without either.
std::string scatter_legend_label(const std::string& axis_name,
                                 const std::optional<std::string>& channel_label,
                                 const std::string& unit_text, std::size_t first, std::size_t j);

}  // namespace kelvanor::desk
