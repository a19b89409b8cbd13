/*
 * Turns a request for a whole page into the JSON document of a persisted page, or into the first
 * error met. Counts are checked on the raw arguments before a script is resolved or a widget
 * built; then the row heights are settled and the rows, their axes, widgets and traces are
 * composed in request order. One flag travels by reference through the composing functions and
 * ends up true when some part draws on library scripts. The record specs further down describe the
 * shape of the request, and no live page is changed here.
 */
#include "kelvanor-desk/root/page_composition.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kelvanor-application/records/value_kinds.hpp"
#include "kelvanor-application/records/workspace/page_edit_history.hpp"
#include "kelvanor-desk/events/event_filter_checks.hpp"
#include "kelvanor-desk/page/relative_sizes.hpp"
#include "kelvanor-desk/page/structural/channel_choice.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/widgets/settings_overlay.hpp"
#include "kelvanor-desk/widgets/widget_kinds.hpp"
#include "page/structural/widget_creation.hpp"

namespace kelvanor::desk::root {
namespace {

using application::ErrorCode;
using application::field;
namespace kinds = application::kinds;
namespace plot = application::records::plot;
namespace workspace = application::records::workspace;

constexpr std::size_t max_rows = 10;
constexpr std::size_t max_detectors = 16;
constexpr std::size_t max_axes = 4;
constexpr std::size_t max_traces = 8;
constexpr std::size_t max_row_widgets = 5;
constexpr std::size_t max_views = 16;
constexpr std::size_t max_channels = 32;
// Holds for row heights both before and after scaling.
constexpr float min_row_height = 0.05F;
// Holds for normalized widths only; the raw widths of a request may be smaller.
constexpr float min_widget_width = 0.1F;
constexpr float max_layout_size = 100.0F;

std::unexpected<ApplicationError> invalid(std::string_view message) {
    return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments, message));
}

// ---- limits, on the raw arguments ----

std::expected<void, ApplicationError> check_plot_capacity(const ComposedPlotRow& row,
                                                          std::size_t& channels) {
    // Traces are summed over the whole plot, not per axis.
    std::size_t traces = 0;
    bool empty_axis = false;
    for (const auto& axis : row.axes) {
        traces += axis.channels.size();
        empty_axis = empty_axis || axis.channels.empty();
    }
    // Four axes with two channels each make 8 traces and just fit; three axes with three each make
    // 9 and fail. An axis without channels fails the plot even when the total is within the limit.
    if (row.axes.empty() || row.axes.size() > max_axes || empty_axis || traces > max_traces)
        return invalid("Use 1\u20134 nonempty axes and at most 8 traces per plot.");
    // Only a plot that fits adds to the page's total, which check_capacity compares with
    // max_channels at its end. Five plots of 8 traces pass here one by one, yet their 40 channels
    // are too many for the page.
    channels += traces;
    return {};
}

// Counts a plot as one view and each widget of a row as a view of its own. Three rows of five
// widgets and one plot make 16 views and pass; a second plot makes 17 and fails. The page totals
// are compared after the loop, so a bad row is reported before an overfull page.
std::expected<void, ApplicationError> check_capacity(const ComposePage& page) {
    if (page.rows.empty() || page.rows.size() > max_rows ||
        page.events.detectors.size() > max_detectors)
        return invalid("Compose 1\u201310 rows and at most sixteen detectors.");
    std::size_t views = 0;
    std::size_t channels = 0;
    for (const auto& row : page.rows) {
        if (const auto* plot_row = std::get_if<ComposedPlotRow>(&row.value)) {
            if (auto fits = check_plot_capacity(*plot_row, channels); !fits)
                return fits;
            ++views;
            continue;
        }
        // ComposedRow::spec names two alternatives, so a row that is no plot is taken as a widget
        // row. With a third alternative this std::get would throw, as would the one in row_height.
        const auto& widgets = std::get<ComposedWidgetRow>(row.value).widgets;
        if (widgets.empty() || widgets.size() > max_row_widgets)
            return invalid("Use 1\u20135 widgets per row.");
        views += widgets.size();
        for (const auto& widget : widgets)
            channels += widget.channels.size();
    }
    if (views > max_views || channels > max_channels)
        return invalid("Compose at most sixteen views and thirty-two channels per page.");
    return {};
}

float row_height(const ComposedRow& row) {
    if (const auto* plot_row = std::get_if<ComposedPlotRow>(&row.value))
        return plot_row->height;
    return std::get<ComposedWidgetRow>(row.value).height;
}

// Heights of a page of plots only are scaled to fit; a page with widget rows keeps them.
std::expected<std::vector<float>, ApplicationError> row_heights(const ComposePage& page) {
    // Stays parallel to page.rows: compose_page_configuration looks heights up by row index.
    std::vector<float> heights;
    bool plots_only = true;
    for (const auto& row : page.rows) {
        heights.push_back(row_height(row));
        plots_only = plots_only && std::holds_alternative<ComposedPlotRow>(row.value);
    }
    // Checked before scaling, so that a NaN, an infinity or a height under 0.05 is refused as
    // requested and never enters the arithmetic.
    if (auto valid = validate_layout_sizes(heights, min_row_height); !valid)
        return std::unexpected(valid.error());
    // A single widget row switches scaling off for the whole page, its plots included.
    if (plots_only)
        normalize_relative_sizes(heights, false, false);
    // Scaling changes the values, so the limits must be shown to hold again. For a page with
    // widget rows the heights are unchanged and this check passes as the first did.
    if (auto valid = validate_layout_sizes(heights, min_row_height); !valid)
        return std::unexpected(valid.error());
    return heights;
}

// ---- members ----

std::expected<Json, ApplicationError> compose_trace(const rc::ComposedTrace& trace,
                                                    const LibraryScripts& library,
                                                    bool& uses_library_scripts) {
    // Or-ing keeps a true that an earlier trace has set. The question is put to the requested
    // choice, because the code below works on the resolved channel only.
    uses_library_scripts = uses_library_scripts || structural::is_script_choice(trace.channel);
    auto channel = structural::resolve_channel_choice(trace.channel, library);
    if (!channel)
        return std::unexpected(channel.error());
    auto binding = structural::plot_channel_binding(std::move(*channel), trace.smoothness);
    if (!binding)
        return std::unexpected(binding.error());
    auto presentation = apply_partial_trace_settings(trace.presentation);
    if (!presentation)
        return std::unexpected(presentation.error());
    // The presentation is applied last, so whatever plot_channel_binding left in these four fields
    // is replaced.
    binding->fill_opacity = presentation->fill_opacity;
    binding->line_style = presentation->line_style;
    binding->point_radius = presentation->point_radius;
    binding->show_value = presentation->show_value;
    return application::write_value<application::Record<plot::PersistedTelemetryPlotChannel>>(
        *binding);
}

std::expected<Json, ApplicationError> compose_traces(const std::vector<rc::ComposedTrace>& traces,
                                                     const LibraryScripts& library,
                                                     bool& uses_library_scripts) {
    // An empty list gives an empty array rather than an error; for plots check_capacity has
    // already ruled that out, while a widget may come without channels.
    Json written = Json::array();
    for (const auto& trace : traces) {
        auto channel = compose_trace(trace, library, uses_library_scripts);
        if (!channel)
            return std::unexpected(channel.error());
        written.push_back(std::move(*channel));
    }
    return written;
}

std::expected<Json, ApplicationError> compose_axis(const rc::ComposedAxis& axis,
                                                   std::size_t position,
                                                   const LibraryScripts& library,
                                                   bool& uses_library_scripts) {
    // The key lookup and assignment below need an object, so a null or an array is turned away
    // first.
    if (!axis.settings.is_object())
        return invalid("Axis settings must be an object.");
    Json settings = axis.settings;
    // An axis without a color of its own takes its zero-based position in the plot: the first gets
    // 0, the third gets 2. A key that is present, even with a null value, is left for
    // apply_partial_axis_settings to judge.
    if (!settings.contains("color_index"))
        settings["color_index"] = position;
    auto resolved = apply_partial_axis_settings(settings);
    if (!resolved)
        return std::unexpected(resolved.error());
    auto traces = compose_traces(axis.channels, library, uses_library_scripts);
    if (!traces)
        return std::unexpected(traces.error());
    Json written = application::write_value<application::Record<plot::AxisSettings>>(*resolved);
    // Set after the settings are written, so this key holds the composed traces whatever the
    // settings record put there.
    written["channels"] = std::move(*traces);
    return written;
}

std::expected<Json, ApplicationError> compose_plot_row(const ComposedPlotRow& row, float height,
                                                       const LibraryScripts& library,
                                                       bool& uses_library_scripts) {
    // The height comes in as an argument because row_heights may have scaled it; row.height still
    // holds the requested number.
    Json axes = Json::array();
    for (std::size_t i = 0; i < row.axes.size(); ++i) {
        auto axis = compose_axis(row.axes[i], i, library, uses_library_scripts);
        if (!axis)
            return std::unexpected(axis.error());
        axes.push_back(std::move(*axis));
    }
    return Json{{"type", "plot"}, {"row", {{"height", height}, {"axes", std::move(axes)}}}};
}

std::expected<std::vector<float>, ApplicationError> widget_widths(const ComposedWidgetRow& row) {
    std::vector<float> widths;
    for (const auto& widget : row.widgets)
        widths.push_back(widget.width);
    // Raw widths are only relative, so any positive finite value up to 100 will do. The minimum is
    // the smallest positive float, which refuses zero and negative widths but lets two widgets of
    // 0.05 each through to be normalized.
    if (auto valid = validate_layout_sizes(widths, std::numeric_limits<float>::denorm_min());
        !valid)
        return std::unexpected(valid.error());
    normalize_relative_sizes(widths, true, false);
    // The real minimum of 0.1 applies to the normalized width, so a widget that is very narrow
    // beside its neighbors fails here even if its requested number was large.
    if (auto valid = validate_layout_sizes(widths, min_widget_width); !valid)
        return std::unexpected(valid.error());
    return widths;
}

std::expected<Json, ApplicationError> compose_widget_row(
    const ComposedWidgetRow& row, float height, const std::vector<WidgetKindDescriptor>& kinds,
    const LibraryScripts& library, bool& uses_library_scripts) {
    auto widths = widget_widths(row);
    if (!widths)
        return std::unexpected(widths.error());
    Json widgets = Json::array();
    for (std::size_t i = 0; i < row.widgets.size(); ++i) {
        const ComposedWidget& widget = row.widgets[i];
        // An unknown kind ends the composition before the widget's channels are resolved.
        const WidgetKindDescriptor* kind = find_widget_kind(kinds, widget.kind);
        if (kind == nullptr)
            return invalid("Unknown widget kind. Inspect widgets.kinds.");
        WidgetChannels channels;
        for (const auto& trace : widget.channels) {
            auto channel = compose_trace(trace, library, uses_library_scripts);
            if (!channel)
                return std::unexpected(channel.error());
            // compose_trace returns JSON while construct takes records, so each channel is read
            // back. The dereference relies on both directions using the same record: what was just
            // written through it must be readable through it.
            channels.push_back(
                *application::read_value<application::Record<plot::PersistedTelemetryPlotChannel>>(
                    std::move(*channel)));
        }
        // A widget can refer to scripts in its settings as well as in its channels, so both count
        // towards the flag.
        uses_library_scripts =
            uses_library_scripts || structural::contains_script_reference(widget.settings);
        // construct is not told the width. The normalized one is written into its result
        // afterwards and replaces a width the kind may have set itself.
        auto built = kind->construct(widget.settings, std::move(channels), library);
        if (!built)
            return std::unexpected(built.error());
        (*built)["widget"]["width"] = static_cast<double>((*widths)[i]);
        widgets.push_back(std::move(*built));
    }
    return Json{{"type", "widgets"},
                {"row", {{"height", height}, {"widgets", std::move(widgets)}}}};
}

std::expected<Json, ApplicationError> compose_events(const rc::Events& events,
                                                     const LibraryScripts& library,
                                                     bool& uses_library_scripts) {
    if (auto valid = validate_event_filter_alternatives(events.filters); !valid)
        return std::unexpected(valid.error());
    Json detectors = Json::array();
    for (const auto& configuration : events.detectors) {
        // Each detector is bound to a script, so one detector is enough to set the flag, even a
        // disabled one.
        uses_library_scripts = true;
        // Binding comes before the enabled state is looked at, so a script that cannot be bound
        // fails the page even for a disabled detector.
        auto detector = structural::bind_detector_script(configuration.script, library);
        if (!detector)
            return std::unexpected(detector.error());
        detector->enabled = configuration.enabled;
        detectors.push_back(
            application::write_value<
                application::Record<application::records::script_settings::SavedDetector>>(
                *detector));
    }
    return Json{
        {"show_markers", events.show_markers},
        {"marker_filter", application::records::widgets::EventFilters::write(events.filters)},
        {"detectors", std::move(detectors)}};
}

Json layout_json(const workspace::PageSettingsPatch& patch) {
    // Fields the patch leaves out fall back: the widths to those of a default PageSettings, both
    // collapsed flags to false.
    workspace::PageSettings settings;
    if (patch.column_widths_rems)
        settings.column_widths_rems = *patch.column_widths_rems;
    settings.files_collapsed = patch.files_collapsed.value_or(false);
    settings.video_collapsed = patch.video_collapsed.value_or(false);
    Json written = application::write_value<application::Record<workspace::PageSettings>>(settings);
    // The page holds show_sectors at its top level.
    written.erase("show_sectors");
    return written;
}

}  // namespace

// ---- records ----

const application::RecordSpec<ComposedWidget>& ComposedWidget::spec() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid; C++ makes the initialization of a local static safe across threads. The other
    // specs below work the same way.
    static const auto spec = application::declare_record<ComposedWidget>(
        {.name = "Widget", .identity = "kelvanor_desk::pages::compose::Widget"},
        {field<&ComposedWidget::kind, kinds::Text>(
             "kind", {.description = "Registered kind from widgets.kinds."}),
         field<&ComposedWidget::channels, kinds::List<application::Record<rc::ComposedTrace>>>(
             "channels",
             {.defaulted = true,
              .description = "Ordered channels using the same contract as plot traces."}),
         field<&ComposedWidget::settings, kinds::AnyValue>(
             "settings",
             {.defaulted = true,
              .description = "Partial settings from widgets.kinds; unknown fields are rejected."}),
         field<&ComposedWidget::width, kinds::F32>(
             "width", {.defaulted = true,
                       .description = "Relative width within this row. Normalized before "
                                      "validating minimums."})});
    return spec;
}

const application::RecordSpec<ComposedPlotRow>& ComposedPlotRow::spec() {
    // A request may omit the height, but not the axes. The variant_of name has to match the name
    // given in ComposedRow::spec.
    static const auto spec = application::declare_record<ComposedPlotRow>(
        {.name = "Plot", .identity = "kelvanor_desk::pages::compose::PlotRow", .variant_of = "Row"},
        {field<&ComposedPlotRow::height, kinds::F32>("height", {.defaulted = true}),
         field<&ComposedPlotRow::axes, kinds::List<application::Record<rc::ComposedAxis>>>(
             "axes")});
    return spec;
}

const application::RecordSpec<ComposedWidgetRow>& ComposedWidgetRow::spec() {
    static const auto spec = application::declare_record<ComposedWidgetRow>(
        {.name = "Widgets",
         .identity = "kelvanor_desk::pages::compose::WidgetRow",
         .variant_of = "Row"},
        {field<&ComposedWidgetRow::height, kinds::F32>("height", {.defaulted = true}),
         field<&ComposedWidgetRow::widgets, kinds::List<application::Record<ComposedWidget>>>(
             "widgets")});
    return spec;
}

const application::TaggedEnumSpec<ComposedRow::Alternatives>& ComposedRow::spec() {
    // The indices follow the order of the types in Alternatives. Reordering them there without
    // changing the numbers here would tie "plot" and "widgets" to the wrong row types.
    static const auto spec = application::declare_tagged_enum<Alternatives>(
        {.name = "Row",
         .identity = "kelvanor_desk::pages::compose::Row",
         .tag = "kind",
         .variants = {application::tagged_variant<Alternatives, 0>("plot"),
                      application::tagged_variant<Alternatives, 1>("widgets")}});
    return spec;
}

const application::RecordSpec<ComposePage>& ComposePage::spec() {
    // compose_page_configuration reads name, settings, rows and events; it does not look at
    // expected_revision, index or activate.
    static const auto spec = application::declare_record<ComposePage>(
        {.name = "Compose", .identity = "kelvanor_desk::pages::Compose"},
        {field<&ComposePage::expected_revision, kinds::U64>("expected_revision"),
         field<&ComposePage::name, kinds::Text>("name"),
         field<&ComposePage::settings, application::Record<workspace::PageSettingsPatch>>(
             "settings", {.defaulted = true}),
         field<&ComposePage::rows, kinds::List<application::TaggedEnum<ComposedRow>>>(
             "rows", {.description = "Ordered plots and widget rows. The complete page is "
                                     "committed together."}),
         field<&ComposePage::events, application::Record<rc::Events>>("events",
                                                                      {.defaulted = true}),
         // Optional, not defaulted: the positional form needs an element for it.
         field<&ComposePage::index, kinds::Optional<kinds::Usize>>("index"),
         field<&ComposePage::activate, kinds::Bool>("activate", {.defaulted = true})});
    return spec;
}

// ---- composition ----

std::expected<void, ApplicationError> validate_layout_sizes(const std::vector<float>& sizes,
                                                            float minimum) {
    for (float size : sizes) {
        // The finiteness test is needed for NaN, which compares false with everything and would
        // slip past both bounds. The bounds themselves are allowed: a height of exactly 0.05 or
        // 100 passes. An empty list passes too, so callers rely on check_capacity to refuse empty
        // pages and rows.
        if (!std::isfinite(size) || size > max_layout_size || size < minimum)
            return invalid(
                "Layout sizes must be finite, positive and within native minimums (rows 0.05, "
                "normalized widget widths 0.1).");
    }
    return {};
}

std::expected<Composition, ApplicationError> compose_page_configuration(
    const ComposePage& arguments, const LibraryScripts& library) {
    if (!workspace::is_valid_page_name(arguments.name))
        return invalid("Use a nonempty page name of at most 256 bytes without control characters.");
    if (!workspace::valid_column_widths(arguments.settings.column_widths_rems))
        return invalid("Column widths must be finite, positive and at most 4096 rem.");
    // Has to precede row_heights and the composing loop, which take for granted that there are
    // rows and that their number is small.
    if (auto fits = check_capacity(arguments); !fits)
        return std::unexpected(fits.error());
    auto heights = row_heights(arguments);
    if (!heights)
        return std::unexpected(heights.error());
    const auto& kinds = widget_kinds();
    // Starts false and is only ever raised, so the order of rows and events does not affect its
    // final value.
    bool uses_library_scripts = false;
    Json rows = Json::array();
    for (std::size_t i = 0; i < arguments.rows.size(); ++i) {
        const auto& row = arguments.rows[i].value;
        auto written = std::holds_alternative<ComposedPlotRow>(row)
                           ? compose_plot_row(std::get<ComposedPlotRow>(row), (*heights)[i],
                                              library, uses_library_scripts)
                           : compose_widget_row(std::get<ComposedWidgetRow>(row), (*heights)[i],
                                                kinds, library, uses_library_scripts);
        // Returning here drops the rows composed so far; the caller gets a complete document or an
        // error, never part of a page.
        if (!written)
            return std::unexpected(written.error());
        rows.push_back(std::move(*written));
    }
    auto events = compose_events(arguments.events, library, uses_library_scripts);
    if (!events)
        return std::unexpected(events.error());
    // Starting from a default page gives keys that are not assigned below their default values.
    // Sectors are shown unless the request says otherwise.
    auto document = structural::persisted_page_to_json(structural::PersistedTelemetryPage{});
    if (!document)
        return std::unexpected(document.error());
    (*document)["name"] = arguments.name;
    (*document)["show_sectors"] = arguments.settings.show_sectors.value_or(true);
    (*document)["layout"] = layout_json(arguments.settings);
    (*document)["rows"] = std::move(rows);
    (*document)["events"] = std::move(*events);
    return Composition{.document = std::move(*document),
                       .uses_library_scripts = uses_library_scripts};
}

}  // namespace kelvanor::desk::root
