#pragma once
// The fields of one channel row of a settings view: channel picker, display-unit select,
// smoothness slider and, for math channels whose script takes arguments, the argument fields.
// One builder serves the lap details metrics, the table widget's metrics and the track map's
// colour channel; the caller lays the fields out in its metric form.
//
// The select and slider states are kept by the window under identifiers that contain the
// channel's key, so choosing another channel gives them fresh states read from the row, while
// the picker keeps its state.

#include "kelvanor-desk/lap_details/lap_details_metric.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/entity.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk {

// The parsed metadata of scripts, as far as the rows need it: how many arguments a script
// declares, by its hash. A script not parsed yet has no entry.
struct ScriptMetaCache {
    std::map<std::string, std::size_t, std::less<>> argument_counts;
    std::optional<std::size_t> cached_argument_count(std::string_view script) const;
};

// The owner of the rows: a list owner (metric lists) or a single-channel owner (track map).
class ChannelRowOwner {
  public:
    virtual ~ChannelRowOwner() = default;
    // Null while the owner has no list yet.
    virtual const std::vector<ChannelChoice>* channel_rows() const = 0;
};

// Which row: by index for list owners; a single-channel owner passes its channel as row 0 and
// sets `hidden` when its mode needs no channel.
struct ChannelRowRef {
    std::size_t index = 0;
    bool hidden = false;
};

struct DisplayUnitSelectState {
    std::size_t row = 0;
    std::vector<telemetry::ConcreteUnit> offered;  // every unit of the channel's kind
    std::optional<telemetry::ConcreteUnit> selected;
};

struct SmoothnessSliderState {
    double min = 0;
    double max = 1.0;
    double step = 0.01;
    double value = 0;
};

// The channel list with its sections; its size setting is lowered for rows.
struct ChannelPicker {
    std::string id;
    std::optional<std::string> selected_key;
    std::vector<std::string> sections = {"All Channels", "Math Channels"};
    float size_rems = 20;
};

inline constexpr float channel_row_picker_size_rems = 10;

struct ChannelRowFields {
    ChannelPicker channel_picker;
    std::string display_unit_id;  // "{prefix}-display-unit-{key}"
    kui::Entity<DisplayUnitSelectState> display_unit;
    std::string smoothness_id;  // "{prefix}-smoothness-{key}"
    kui::Entity<SmoothnessSliderState> smoothness;
    std::optional<std::string> script_arguments_id;  // "{prefix}-args" when shown
};

// "none" when no channel is chosen, else the channel's key text.
std::string channel_key_text(const ChannelChoice& channel);

// Nothing when the row index is past the owner's list, the owner has no list, or the row is
// hidden; no element state is made then.
std::optional<ChannelRowFields> build_channel_row_fields(std::string_view prefix,
                                                         kui::Window& window,
                                                         const ChannelRowOwner& owner,
                                                         ChannelRowRef row, kui::App& app);

inline constexpr const char* use_global_unit_text = "Use global";

// The display-unit select: full width, identified by ("select", its state's entity id), showing
// the chosen unit or "Use global".
kui::Div display_unit_override_select(const ChannelRowFields& fields, const kui::App& app);

}  // namespace kelvanor::desk
