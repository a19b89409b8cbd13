/*
 * Builds the tooltip for one sector in a comparison of two laps. The sector inputs are read from
 * the app, the title is formed from them, and the sector's content is looked up; without content
 * the tooltip is the title alone. With content, the tooltip gets a builder that stacks the title,
 * one row for each lap and the coloured time difference.
 */
#include "kelvanor-desk/widgets/track_map/track_map_sector_tooltip.hpp"

#include "kelvanor-desk-model/util/sector_texts.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_best_sectors.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/tooltip/tooltip.hpp"
#include "telemetry-lib/telemetry_files/telemetry_value_helpers.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace design = orsolt::ui::design;

// Both sizes are fractions of a rem and are multiplied by the window's rem size: at 14 pixels the
// swatch is 8 pixels wide, at 21 pixels it is 12.
constexpr float swatch_rems = 8.0F / 14.0F;
constexpr float gap_rems = 6.0F / 14.0F;

kui::Div line_text(std::string text, kui::Hsla colour) {
    auto element = kui::div();
    element.text_color(colour).whitespace_nowrap().child(kui::text(kui::SharedString(text)));
    return element;
}

// A lap's row: its colour, its label and the time it set.
kui::Div lap_row(const std::string& label, kui::Hsla colour, double seconds, float rem) {
    // The label takes the width left over, which pushes the time to the end of the row. A corner
    // radius of half the swatch's size turns the square into a disc.
    auto row = kui::div();
    row.flex().flex_row().items_center().gap(kui::px(gap_rems * rem));
    row.child(kui::div()
                  .flex_none()
                  .size(kui::px(swatch_rems * rem))
                  .rounded(kui::px(swatch_rems * rem / 2.0F))
                  .bg(colour))
        .child(line_text(label, design::design_color("foreground")).flex_1())
        .child(line_text(telemetry::format_lap_time(seconds), design::design_color("muted")));
    return row;
}

kui::Hsla delta_colour(const SectorTooltipContent& content) {
    return sector_delta_color(std::pair{content.time_a, content.time_b}, sector_design_colours());
}

}  // namespace

std::string sector_tooltip_title(std::size_t sector, const std::vector<std::string>& sector_names) {
    // Sectors count from zero in the code and from one on screen: sector 0 named Hairpin reads
    // "S1: Hairpin". A sector with an empty name, or one past the end of the names, shows its
    // number alone.
    std::string title = "S" + std::to_string(sector + 1);
    if (sector < sector_names.size() && !sector_names[sector].empty())
        title += ": " + sector_names[sector];
    return title;
}

kui::AnyView build_sector_tooltip(const BestSectorComparison& comparison, std::size_t sector,
                                  kui::Window& window, kui::App& app) {
    const BestSectorInputs inputs = best_sector_inputs(app);
    std::string title = sector_tooltip_title(sector, inputs.sector_names);
    const auto content = sector_tooltip_content(sector, comparison, inputs);
    if (!content)
        return orsolt::ui::Tooltip::text(kui::SharedString(std::move(title)), window, app);
    // The builder holds its own copies of the title and the content, so it does not depend on this
    // function's locals or on `comparison`. The rem size comes from the window it is called with.
    return orsolt::ui::Tooltip::element([title, content = *content](kui::Window& w, kui::App&) {
               const float rem = w.rem_size();
               const TimeDeltaTexts delta = format_time_delta(content.time_a, content.time_b);
               auto column = kui::div();
               column.flex().flex_col().gap(kui::px(2.0F / 14.0F * rem));
               column.child(line_text(title, design::design_color("foreground")))
                   .child(lap_row(content.lap_a_label, content.lap_a_colour, content.time_a, rem))
                   .child(lap_row(content.lap_b_label, content.lap_b_colour, content.time_b, rem))
                   .child(line_text(delta.delta + "  " + delta.percent, delta_colour(content)));
               return kui::into_any(std::move(column));
           })
        .build(window, app);
}

}  // namespace kelvanor::desk::widgets
