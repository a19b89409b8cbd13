/*
 * Holds the published state of a dialog and the requests that open, close and inspect it. The view
 * carries a revision number, and the open and close requests each carry the revision their sender
 * expects, so the two can be compared.
 */
#pragma once

// The Settings dialog: its tabs, its published state and the commands that move it.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::settings_navigation {

enum class Tab : std::uint8_t { general, satellite_view, assistants, script_settings, page };
const UnitEnumSpec& unit_enum_spec(Tab);

struct View {
    std::uint64_t revision = 0;
    Uuid window{};
    // An id that does not apply is left without a value, not set to a zero id.
    std::optional<Uuid> dialog{};
    std::optional<Uuid> page{};
    std::optional<Tab> tab{};
    bool blocked_by_other_modal = false;
    bool page_controls_prepared = false;
    static const RecordSpec<View>& spec();
    // The comparison covers revision too, so two views that differ in nothing else are unequal.
    friend bool operator==(const View&, const View&) = default;
};

struct Open {
    std::uint64_t expected_revision = 0;
    Tab tab = Tab::general;
    static const RecordSpec<Open>& spec();
};

struct Close {
    std::uint64_t expected_revision = 0;
    static const RecordSpec<Close>& spec();
};

struct Inspect {
    bool allow_older = false;
    static const RecordSpec<Inspect>& spec();
};

}  // namespace kelvanor::application::records::settings_navigation
