/*
 * Plain value records that hold data and do no checking themselves; each describes its fields
 * through a static spec(), and Tab through unit_enum_spec, whose Tab argument only picks the
 * overload. SelectTab and OpenEditor carry an expected_revision of the same numeric type as the
 * revision in View.
 */
#pragma once

// The Scripts window: its library tabs, its published view and the commands that move it.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::script_navigation {

enum class Tab : std::uint8_t { math, events, aggregations, modules };
const UnitEnumSpec& unit_enum_spec(Tab);

struct View {
    std::uint64_t revision = 0;
    std::optional<Uuid> window{};
    std::optional<Tab> tab{};
    bool library_visible = false;
    bool filtering = false;
    std::uint64_t visible_results = 0;
    std::string search{};
    bool search_truncated = false;
    std::optional<std::string> selected{};
    std::optional<std::string> editor{};
    bool dirty = false;
    bool saving = false;
    bool validating = false;
    bool changed_on_disk = false;
    static const RecordSpec<View>& spec();
    // Compares every field, revision included, so views with equal content at revisions 4 and 5
    // are unequal.
    friend bool operator==(const View&, const View&) = default;
};

struct SelectTab {
    std::uint64_t expected_revision = 0;
    Tab tab = Tab::math;
    static const RecordSpec<SelectTab>& spec();
};

struct OpenEditor {
    std::uint64_t expected_revision = 0;
    std::string path{};
    // Text, unlike the numeric expected_revision: check_open_editor requires 64 hexadecimal
    // digits, so the empty default is refused.
    std::string script_revision{};
    static const RecordSpec<OpenEditor>& spec();
};

struct Inspect {
    bool allow_older = false;
    static const RecordSpec<Inspect>& spec();
};

}  // namespace kelvanor::application::records::script_navigation
