/*
 * Builds the table of select collections, each a kind, its titles and whether it is searchable.
 * Titles come from the program's own title functions, run over enum values, choice lists or sample
 * units and channels, so the tests show the wording the program shows. Every call builds the table
 * afresh, which lets a caller move titles out of its copy.
 */
#include "support/select_item_collections.hpp"

#include "orsolt-ui/design/token_sets.hpp"

namespace kelvanor::desk::testing {

namespace {

using telemetry::CanonicalUnit;
using telemetry::ConcreteUnit;

std::vector<kui::SharedString> texts(std::initializer_list<std::string_view> items) {
    std::vector<kui::SharedString> out;
    for (std::string_view item : items)
        out.emplace_back(std::string(item));
    return out;
}

// Casts 0 to count - 1 to the enum: `every<HistogramMode>(2)` gives the values 0 and 1. The
// enumerators must therefore run from zero without gaps, and the count is kept by hand: an
// enumerator added at the end stays out of the table until the count at the call is raised.
template <class E>
std::vector<E> every(std::size_t count) {
    std::vector<E> values;
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(static_cast<E>(i));
    return values;
}

// The titles depend on the color vision setting at the moment of the call; a list built earlier
// does not follow a later change.
std::vector<kui::SharedString> palette_titles() {
    std::vector<kui::SharedString> out;
    for (auto palette : every<widget_records::TrackMapPalette>(5))
        out.emplace_back(
            std::string(palette_title(palette, orsolt::ui::design::color_vision_index())));
    return out;
}

// The title function is a parameter because the same units are worded differently by the display
// unit select and the plain unit select.
std::vector<kui::SharedString> unit_titles(const std::vector<ConcreteUnit>& units,
                                           std::string (*title)(ConcreteUnit)) {
    std::vector<kui::SharedString> out;
    for (ConcreteUnit unit : units)
        out.emplace_back(title(unit));
    return out;
}

std::vector<kui::SharedString> built_in_aggregation_titles() {
    std::vector<kui::SharedString> out;
    for (auto kind : every<telemetry::Aggregation>(9))
        out.emplace_back(aggregation_title({kind}));
    return out;
}

}  // namespace

// The kind strings also serve as keys: the gallery looks for "upload option" and "aggregation" by
// name and matches title elements by kind, so renaming one here means changing it there. `kind` is
// a view, which holds because each one is a literal.
std::vector<SelectItemCollection> program_select_collections() {
    using namespace widget_records;
    return {
        {"static texts", texts({"Speed", "Throttle", "Brake"})},
        {"searchable static texts",
         texts({"Speed", "Throttle", "Brake", "Steering", "Left-front suspension displacement",
                "Engine speed"}),
         true},
        {"histogram weight", select_titles(every<HistogramWeight>(2))},
        {"histogram mode", select_titles(every<HistogramMode>(2))},
        {"drawn laps", select_titles(every<DrawnLaps>(2))},
        {"color by", select_titles(color_by_choices())},
        {"stint show", select_titles(every<StintShow>(2))},
        {"line style", select_titles(every<PlotLineStyle>(4))},
        {"axis grid", select_titles(every<AxisGrid>(2))},
        {"display unit",
         unit_titles(display_unit_options(CanonicalUnit::Percentage), &display_unit_title)},
        {"performance direction", select_titles(every<PerformanceDirection>(2))},
        {"table lap scope", select_titles(every<TableLapScope>(2))},
        {"scatter aspect ratio", select_titles(every<ScatterAspectRatio>(4))},
        {"track map color mode", select_titles(every<TrackMapColorMode>(3))},
        {"track map channel layout", select_titles(channel_layout_choices())},
        {"track map palette", palette_titles()},
        {"track map orientation", select_titles(every<TrackMapOrientation>(2))},
        {"track map line width", select_titles(every<TrackMapLineWidth>(2))},
        {"integral scope", select_titles(every<IntegralScope>(2))},
        {"builder axis", select_titles(every<BuilderAxis>(3))},
        {"builder operation", select_titles(every<BuilderOperation>(9))},
        {"export format", select_titles(export_choices(true))},
        {"unit", unit_titles({ConcreteUnit(telemetry::SpeedUnit::KilometersPerHour),
                              ConcreteUnit(telemetry::PercentageUnit::UnitFraction),
                              ConcreteUnit::none(), ConcreteUnit::custom()},
                             &unit_select_title)},
        {"channel",
         {kui::SharedString(channel_title("Speed", false)),
          kui::SharedString(channel_title("Brake Bias", true))}},
        {"aggregation", built_in_aggregation_titles()},
        {"choice", texts({"Left", "Right"})},
        {"cloud option", texts({"Team Alpha", "Team Beta"})},
        {"upload option", texts({"Summer Cup", "Winter Series"})},
    };
}

}  // namespace kelvanor::desk::testing
