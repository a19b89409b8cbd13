#pragma once
// The Configure Channels dialog: which recorded channel of one telemetry source plays each of
// the fifteen predefined channels and, for sources that record no units (CSV, VBO, PI), the unit
// each chosen channel and the time column were recorded in. Saving applies the choices to the
// file on the background executor, remembers them for the next file with the same columns, and
// hands the configured file to the opener (the load continues) or to the outing it configures.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk/bridge/channel_service.hpp"
#include "kelvanor-desk/files_panel/channel_mapping_columns.hpp"
#include "orsolt-ui/select/select_state.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "ui-framework/subscription.hpp"

namespace kelvanor::desk {

inline constexpr const char* configure_channels_title = "Configure Channels";
inline constexpr const char* configure_channels_changed_message =
    "Channel choices changed while saving. Save again to apply them.";
inline constexpr const char* configure_channels_none_entry = "None";

// Receives the configured file, or the reason the dialog ended without one: empty when the user
// closed it.
using ConfigureChannelsCompletion =
    std::function<void(std::expected<telemetry::FileHandle, std::string>, kui::App&)>;

struct PredefinedChannelRow {
    telemetry::LabeledChannel channel;
    const char* label;
    const char* slug;
    bool required;
    std::optional<telemetry::ConcreteUnit> default_unit;
};
// The fifteen rows in their fixed order.
const std::vector<PredefinedChannelRow>& predefined_channel_rows();

// The choices of the dialog, apart from its drawing.
struct ChannelChoices {
    telemetry::LabeledAssignments assignments{};
    std::map<telemetry::LabeledChannel, telemetry::ConcreteUnit> source_units{};
    std::optional<telemetry::TimeUnit> time_unit{};
    bool requires_source_units = false;
    // Most recent edit last; decides which choices are remembered.
    std::vector<telemetry::LabeledChannel> edited_channels{};

    bool assigned(telemetry::LabeledChannel channel) const;
    void select_channel(telemetry::LabeledChannel channel,
                        std::optional<telemetry::ChannelName> choice,
                        const telemetry::TelemetryFile& file);
    void select_source_unit(telemetry::LabeledChannel channel,
                            std::optional<telemetry::ConcreteUnit> unit);
    void select_time_unit(std::optional<telemetry::TimeUnit> unit);
    // Speed, Heading, Latitude, Longitude and Distance assigned, and where units are required,
    // a time unit and one offered unit per assigned channel, equal for a shared channel.
    bool complete() const;
    telemetry::Configuration configuration() const;
};

// The channels the app remembers for roles the file leaves open, as requests for the file's
// channels: one per role that remembers a channel the file records by that name (the newest such
// choice), carrying its role and the unit it was recorded in.
ChannelSourceRequest remembered_channels_request(const telemetry::TelemetryFile& file,
                                                 const kui::App& app);

// The file's own choices, with the remembered channels (the slots the remembered requests
// resolved to; none: nothing remembered) and the remembered time unit filled in where the file
// has none.
ChannelChoices remembered_channel_choices(const telemetry::TelemetryFile& file,
                                          const ChannelSlots* remembered, const kui::App& app);

// The same, the remembered channels resolved here when `apply_remembered`.
ChannelChoices initial_channel_choices(const telemetry::TelemetryFile& file, bool apply_remembered,
                                       const kui::App& app);

// Whether a file must go through the dialog before it is loaded: its source records no units.
bool needs_channel_configuration(const telemetry::TelemetryFile& file);

struct ConfigureChannelsDialog {
    telemetry::FileHandle file;
    std::vector<telemetry::ChannelName> all_options{};
    std::vector<telemetry::ChannelName> required_options{};
    ChannelChoices choices{};
    std::optional<std::string> error{};
    std::optional<telemetry::FileHandle> configured_file{};
    std::optional<kui::WeakEntity<LoadedOuting>> outing{};
    std::shared_ptr<std::optional<ConfigureChannelsCompletion>> completion{};
    bool saving = false;
    std::map<telemetry::LabeledChannel, kui::Entity<orsolt::ui::SelectState>> channel_selects{};
    std::map<telemetry::LabeledChannel, kui::Entity<orsolt::ui::SelectState>> unit_selects{};
    std::optional<kui::Entity<orsolt::ui::SelectState>> time_select{};
    // What each of those selects confirms reaches the dialog, by the select's entity id.
    std::map<kui::EntityId, kui::Subscription> select_confirmations{};
    // The rows' column widths, measured again when the window's rem size changes.
    std::optional<ChannelMappingColumns> columns{};

    kui::AnyElement render(kui::Window& window, kui::Context<ConfigureChannelsDialog>& cx);
};

// Opens the dialog in the window's root. `outing` is the loaded outing configured from its menu
// (none while a file is being loaded); `completion` runs once, when the dialog ends.
kui::Entity<ConfigureChannelsDialog> open_configure_channels(
    telemetry::FileHandle file, std::optional<kui::Entity<LoadedOuting>> outing,
    bool apply_remembered, std::optional<ConfigureChannelsCompletion> completion,
    kui::Window& window, kui::App& app);
// The same, starting from choices made beforehand.
kui::Entity<ConfigureChannelsDialog> open_configure_channels(
    telemetry::FileHandle file, std::optional<kui::Entity<LoadedOuting>> outing,
    ChannelChoices choices, std::optional<ConfigureChannelsCompletion> completion,
    kui::Window& window, kui::App& app);

// The Save button and Enter: applies the choices in the background.
void save_channel_configuration(const kui::Entity<ConfigureChannelsDialog>& dialog,
                                kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
