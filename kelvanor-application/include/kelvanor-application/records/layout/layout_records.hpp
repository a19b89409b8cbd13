/*
 * Carries layout changes in and the resulting layout out as plain records. Each record's spec()
 * names the members that are read and written, so a new member stays out of the JSON until that
 * declaration lists it. A snapshot holds pages, whose items are flat lists linked by parent ids.
 */
#pragma once

// Layout commands, item sizes, geometry changes and the published layout items and pages.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::layout {

struct ItemSize {
    Uuid id{};
    float fraction = 0;
    static const RecordSpec<ItemSize>& spec();
};

struct Resize {
    std::uint64_t expected_revision = 0;
    Uuid target{};
    // Each size brings its own id, whereas the bare ids of a Reorder carry their meaning by
    // position.
    std::vector<ItemSize> sizes{};
    static const RecordSpec<Resize>& spec();
};

struct Reorder {
    std::uint64_t expected_revision = 0;
    Uuid target{};
    std::vector<Uuid> order{};
    static const RecordSpec<Reorder>& spec();
};

// One committed reorder or resize, kept for undo and redo.
struct GeometryChange {
    Uuid container{};
    bool widgets = false;
    bool reorder = false;
    // Ids and fractions in sequence, so one list shape can hold an order as well as sizes: [a
    // 0.25, b 0.75] and [b 0.75, a 0.25] differ only in order.
    std::vector<ItemSize> before{};
    std::vector<ItemSize> after{};
    static const RecordSpec<GeometryChange>& spec();
};

enum class LayoutKind : std::uint8_t {
    plot,
    widget_row,
    value,
    table,
    histogram,
    scatter,
    track_map,
    events,
    axis,
    trace,
    stint
};
// Declared in the enum's own namespace, so that argument-dependent lookup finds it from others.
const UnitEnumSpec& unit_enum_spec(LayoutKind);

struct LayoutItem {
    Uuid id{};
    Uuid parent{};
    LayoutKind kind = LayoutKind::plot;
    std::string name{};
    float fraction = 0;
    static const RecordSpec<LayoutItem>& spec();
    friend bool operator==(const LayoutItem&, const LayoutItem&) = default;
};

struct LayoutColumn {
    float video_fraction = 0;
    std::vector<LayoutItem> items{};
    static const RecordSpec<LayoutColumn>& spec();
    friend bool operator==(const LayoutColumn&, const LayoutColumn&) = default;
};

struct LayoutPage {
    Uuid id{};
    std::string name{};
    // None and an empty list are different values, and == tells them apart.
    std::optional<std::vector<LayoutItem>> items{};
    std::optional<LayoutColumn> column{};
    static const RecordSpec<LayoutPage>& spec();
    friend bool operator==(const LayoutPage&, const LayoutPage&) = default;
};

struct LayoutSnapshot {
    std::uint64_t revision = 0;
    std::vector<LayoutPage> pages{};
    static const RecordSpec<LayoutSnapshot>& spec();
};

struct Inspect {
    std::optional<Uuid> page{};
    static const RecordSpec<Inspect>& spec();
};

}  // namespace kelvanor::application::records::layout
