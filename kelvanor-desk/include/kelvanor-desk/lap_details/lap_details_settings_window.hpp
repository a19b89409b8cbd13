#pragma once
// The settings of the lap details table, opened from its settings button: one tab per metric
// column, with "Add metric" and a "Remove metric" tile on the tabs, and under them the form of the
// selected metric (channel, column name, aggregation, better, display unit, smoothness). The
// settings edit the preferences of the table copy above them, and every change of those (a sort
// clicked in the copy too) is carried on to the files panel's table when the two differ. The
// exchange runs one way: a change made in the files panel's table, or a restored workspace, does
// not reach the window, whose next change carries its whole preferences back.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelvanor-application/records/widgets/lap_details_preference_records.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk-model/state/lap_details_preferences.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/geometry.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/window_options.hpp"

namespace kui {
class Window;
}

namespace kelvanor::desk {

struct FilesPanel;
struct LapDetailsTable;

class LapDetailsSettingsWindow {
  public:
    // The files panel's outings tell which units a metric's channel can be shown in; the
    // table above the settings brings the selected metric's column into view, and its
    // preferences are the ones the settings edit.
    static kui::Entity<LapDetailsSettingsWindow> create(kui::WeakEntity<FilesPanel> files_panel,
                                                        const kui::Entity<LapDetailsTable>& table,
                                                        kui::App& app);

    // "Add metric": the new metric becomes the selection.
    void add_metric(kui::Context<LapDetailsSettingsWindow>& cx);
    // "Remove metric" on the tab of metric `index`; a selection at or after it moves up by one.
    void remove_metric(std::size_t index, kui::Context<LapDetailsSettingsWindow>& cx);
    void select_metric(std::size_t index, kui::Context<LapDetailsSettingsWindow>& cx);

    kui::AnyElement render(kui::Window& window, kui::Context<LapDetailsSettingsWindow>& cx);

  private:
    // One column-name input per metric, kept by the metric's identity so that a redraw or
    // another metric's removal never resets what is being typed.
    struct NameInput {
        application::Uuid metric;
        kui::Entity<orsolt::ui::InputState> input;
        kui::Subscription changes;
    };
    void sync_name_inputs(kui::Window& window, kui::App& app);
    // Tells the table which metric the settings show, once per change of the selection or of
    // the selected metric, not once per frame.
    void report_selected_metric(
        std::size_t selection,
        const application::records::widgets::PersistedLapDetailsMetric& metric, kui::App& app);
    const NameInput* name_input(const application::Uuid& metric) const;

    kui::WeakEntity<FilesPanel> files_panel_;
    kui::WeakEntity<LapDetailsTable> table_;
    // The table's preferences; set on creation.
    std::optional<LapDetailsPreferencesHandle> preferences_;
    // The selection and the selected metric's saved text last told to the table.
    std::optional<std::pair<std::size_t, std::string>> reported_metric_;
    // Clamped to the list when read; only the three actions above change it.
    std::size_t selected_ = 0;
    std::vector<NameInput> name_inputs_;
    kui::Subscription preferences_changes_;
};

// The settings window's size and least size at the design font size; both follow the font size.
inline constexpr kui::Size lap_details_window_size{784, 720};
inline constexpr kui::Size lap_details_window_minimum_size{560, 420};

// A window titled "Lap details" of the given font size, centred on the primary display when
// its bounds are known.
kui::WindowOptions lap_details_window_options(float font_size_px,
                                              const std::optional<kui::Bounds>& primary_display);

// Opens the settings in a window of their own: a headerless copy of the table, scrolled as the
// table was, over the settings. While that window is open, asking again draws it afresh. None
// when the window cannot be opened (the failure is logged).
std::optional<kui::WindowHandle> open_lap_details_window(kui::WeakEntity<FilesPanel> files_panel,
                                                         float scroll_x_px, kui::App& app);
// The open settings window, if any.
std::optional<kui::WindowHandle> lap_details_window(const kui::App& app);

}  // namespace kelvanor::desk
