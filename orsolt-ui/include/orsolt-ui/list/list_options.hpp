#pragma once
// What a list shows and says, apart from its rows: the kit's size value, the display options a
// list element hands its state every frame, the lines of the row table and the list's events.

#include "orsolt-ui/list/index_path.hpp"
#include "orsolt-ui/styled/size_step.hpp"

#include "ui-framework/length.hpp"
#include "ui-framework/shared_string.hpp"

#include <cstdint>
#include <optional>
#include <variant>

namespace orsolt::ui {

struct ListPaddings {
    std::optional<kui::DefiniteLength> top;
    std::optional<kui::DefiniteLength> right;
    std::optional<kui::DefiniteLength> bottom;
    std::optional<kui::DefiniteLength> left;
    friend bool operator==(const ListPaddings&, const ListPaddings&) = default;
};

struct ListOptions {
    ListPaddings paddings;
    SizeStep size;
    std::optional<kui::Length> max_height;
    std::optional<kui::SharedString> search_placeholder;
    bool scrollbar_visible = true;
};

// One line of the row table: a selectable item, or the header or footer of a section.
struct RowEntry {
    enum class Kind : std::uint8_t { Entry, SectionHeader, SectionFooter };
    Kind kind = Kind::Entry;
    IndexPath index;  // the item for Entry; only `section` for the others

    static RowEntry entry(IndexPath ix) { return {Kind::Entry, ix}; }
    static RowEntry header(std::uint64_t section) { return {Kind::SectionHeader, {section, 0, 0}}; }
    static RowEntry footer(std::uint64_t section) { return {Kind::SectionFooter, {section, 0, 0}}; }
    bool is_entry() const { return kind == Kind::Entry; }
    friend bool operator==(const RowEntry&, const RowEntry&) = default;
};

// Events a list state emits to its owner.
struct ListSelected {
    IndexPath index;
};
// The confirmed row alone: whether the secondary variant confirmed it goes to the delegate.
struct ListConfirmed {
    IndexPath index;
};
struct ListCancelled {};
using ListEvent = std::variant<ListSelected, ListConfirmed, ListCancelled>;

}  // namespace orsolt::ui
