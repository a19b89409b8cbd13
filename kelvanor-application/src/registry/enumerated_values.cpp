/*
 * Reads enum values from JSON by name and reports failures as text. A name's position in its table
 * is cast straight to the enum, so each table has to list its names in the order of the
 * enumerators. `read_named` serves the plain enums and the first element of a widget pair, while
 * the layout kind does its own lookup because it also accepts a map.
 */
#include "kelvanor-application/registry/enumerated_values.hpp"

#include <array>
#include <span>

#include "telemetry-lib/util/json_form.hpp"

namespace kelvanor::application {
namespace {

namespace form = telemetry::json;

// `"ascending"` stands at position 1 and so becomes the `SortDirection` with value 1.
constexpr std::array<std::string_view, 2> sort_names = {"descending", "ascending"};
// Keep the stated size equal to the number of names: a larger one would leave empty names at the
// end, which an empty text would match.
constexpr std::array<std::string_view, 9> aggregation_names = {
    "current", "first", "last", "change", "mean", "integral", "median", "min", "max"};
constexpr std::array<std::string_view, 2> direction_names = {"lower", "higher"};
constexpr std::array<std::string_view, 2> weight_names = {"sample_count", "time_occupancy"};
constexpr std::array<std::string_view, 11> layout_names = {
    "plot",      "widget_row", "value", "table", "histogram", "scatter",
    "track_map", "events",     "axis",  "trace", "stint"};
// The same order as the widget tags in `PersistedTelemetryWidget::spec`. It differs from
// `layout_names`, where `events` is 7 instead of 0, so the two tables are not interchangeable.
constexpr std::array<std::string_view, 7> widget_names = {
    "events", "value", "table", "histogram", "scatter", "track_map", "stint"};

std::string names_text(std::span<const std::string_view> names) {
    // Two names read "`a` or `b`"; more read "one of `a`, `b`, ...".
    if (names.size() == 2) {
        return "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
    }
    std::string text = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "`" : ", `") + std::string(names[i]) + "`";
    }
    return text;
}

// The comparison is exact, including case: `"Ascending"` gives "unknown variant `Ascending`,
// expected `descending` or `ascending`".
std::expected<std::size_t, std::string> index_of(std::string_view name,
                                                 std::span<const std::string_view> names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return i;
        }
    }
    return std::unexpected("unknown variant `" + std::string(name) + "`, expected " +
                           names_text(names));
}

// The compiler does not check that `names` belongs to `E`, so each caller has to pass the matching
// table.
template <typename E>
std::expected<E, std::string> read_named(const Json& value,
                                         std::span<const std::string_view> names) {
    if (!value.is_string()) {
        return std::unexpected(form::invalid_type(value, "a string").message);
    }
    auto index = index_of(value.get_ref<const std::string&>(), names);
    if (!index) {
        return std::unexpected(index.error());
    }
    // For example, `"median"` is found at 6 and becomes the `Aggregation` with value 6.
    return static_cast<E>(*index);
}

}  // namespace

std::expected<SortDirection, std::string> read_sort_direction(const Json& value) {
    return read_named<SortDirection>(value, sort_names);
}
std::expected<Aggregation, std::string> read_aggregation(const Json& value) {
    return read_named<Aggregation>(value, aggregation_names);
}
std::expected<PerformanceDirection, std::string> read_performance_direction(const Json& value) {
    return read_named<PerformanceDirection>(value, direction_names);
}
std::expected<HistogramWeight, std::string> read_histogram_weight(const Json& value) {
    return read_named<HistogramWeight>(value, weight_names);
}

// Accepts `"plot"` as well as `{"plot": {...}}`. In the map form the key alone decides, and the
// value under it is not looked at.
std::expected<LayoutKind, std::string> read_layout_kind(const Json& value) {
    if (!value.is_string() && !value.is_object()) {
        return std::unexpected(form::invalid_type(value, "string or map").message);
    }
    // Has to come before the key is taken: an empty map has no first key, and with two keys the
    // choice would be arbitrary.
    if (value.is_object() && value.size() != 1) {
        return std::unexpected(std::string("invalid value: map, expected map with a single key"));
    }
    const std::string& name =
        value.is_string() ? value.get_ref<const std::string&>() : value.begin().key();
    auto index = index_of(name, layout_names);
    if (!index) {
        return std::unexpected(index.error());
    }
    return static_cast<LayoutKind>(*index);
}

// Splits `["table", {...}]` into the widget kind and a copy of its payload. The payload is not
// checked here, so the caller still has to read it according to the kind.
std::expected<std::pair<SavedWidgetKind, Json>, std::string> read_saved_widget_pair(
    const Json& value) {
    if (!value.is_array()) {
        return std::unexpected(form::invalid_type(value, "a sequence").message);
    }
    // This check and the next leave exactly two elements, which the accesses by index below depend
    // on. They are separate because too short and too long are worded differently.
    if (value.size() < 2) {
        return std::unexpected("invalid length " + std::to_string(value.size()) +
                               ", expected tuple variant with 2 elements");
    }
    if (value.size() > 2) {
        return std::unexpected("invalid length " + std::to_string(value.size()) +
                               ", expected fewer elements in array");
    }
    auto kind = read_named<SavedWidgetKind>(value[0], widget_names);
    if (!kind) {
        return std::unexpected(kind.error());
    }
    return std::pair{*kind, value[1]};
}

}  // namespace kelvanor::application
