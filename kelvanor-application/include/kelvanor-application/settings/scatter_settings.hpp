#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/settings/axis_settings.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application {

enum class ScatterAspectRatio : std::uint8_t {
    fill = 0,
    square = 1,
    four_three = 2,
    sixteen_nine = 3
};

// The editable settings of a scatter widget: one X channel against up to four
// Y axes for the selected laps.
struct ScatterSettings {
    std::string name;
    double x_min = 0.0;
    double x_max = 1.0;
    bool x_min_auto = true;
    bool x_max_auto = true;
    double y_min = 0.0;
    double y_max = 1.0;
    bool y_min_auto = true;
    bool y_max_auto = true;
    ScatterAspectRatio aspect_ratio = ScatterAspectRatio::fill;
    std::optional<bool> show_grid;
    float point_opacity = 1.0f;
    float point_radius = 1.5f;
    float current_radius = 3.0f;
    bool axis_values = true;
    std::uint8_t laps = 0;      // which laps are drawn
    std::uint8_t color_by = 0;  // what the colour follows
    AxisSettings x_axis;
    std::vector<AxisSettings> y_axes;

    // The checks before settings are applied, in order: the label, finite and
    // increasing manual bounds, point styling, the X axis (never logarithmic),
    // at most four Y axes, each Y axis.
    std::expected<void, ApplicationError> validate() const;
    // Copies the named fields (by JSON member name) from `source`; unknown
    // names are skipped.
    void copy_fields(const ScatterSettings& source, std::span<const std::string> names);
    // Whether every named field is equal; an unknown name is never equal.
    bool fields_equal(const ScatterSettings& other, std::span<const std::string> names) const;
};

struct UuidHash {
    std::size_t operator()(const Uuid& id) const;
};

struct PersistedChannelRef {
    Uuid id;
};

struct PersistedScatterAxis {
    AxisSettings axis;
    PersistedChannelRef channel;
};

// The saved scatter widget, as far as its identities go.
struct PersistedScatterWidget {
    Uuid id;
    PersistedChannelRef x_channel;
    std::vector<PersistedScatterAxis> y_axes;

    // Fresh identities where one is nil or already in use; the Y channels'
    // new identities join `used`.
    void ensure_unique_ids(std::unordered_set<Uuid, UuidHash>& used);
    // Fresh identities everywhere, each recorded as fresh -> previous.
    void renew_ids(std::map<Uuid, Uuid>& renewals);
    // Identities found as keys are replaced by their values.
    void restore_ids(const std::map<Uuid, Uuid>& renewals);
};

}  // namespace kelvanor::application
