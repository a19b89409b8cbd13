/*
 * Walks a page's JSON from two entry points, each of which returns at the first failed check.
 * check_imported_rows covers the name, row heights and widget counts and can rewrite widths, so it
 * takes the page as mutable, while check_page_structure only reads. The latter sends the page's
 * rows and then the side column's rows through check_rows_structure, which picks the plot or the
 * widget branch for each row; both branches pass channels to check_trace. One count of layout
 * objects travels by reference through that walk and is compared with the limit after it. The
 * event checks run last.
 */
#include "page/structural/page_import_checks.hpp"

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/records/plot/axis_settings_checks.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/workspace/page_edit_history.hpp"
#include "kelvanor-desk-model/traces/trace_style.hpp"
#include "kelvanor-desk/events/event_filter_checks.hpp"
#include "kelvanor-desk/page/structural/page_configuration_readers.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/widgets/widget_kinds.hpp"
#include "kelvanor-desk/widgets/widget_settings_checks.hpp"
#include "page/structural/json_member.hpp"

namespace kelvanor::desk::structural {
namespace {

using application::ApplicationError;
using application::Json;

using Checked = std::expected<void, ApplicationError>;

// Several refusal texts below spell these limits out in words, so a changed constant needs its
// message changed too. The text for max_row_widgets appears twice, once for the page's rows and
// once for the side column's.
constexpr std::size_t max_imported_rows = 10;
constexpr std::size_t max_row_widgets = 5;
constexpr std::size_t max_column_rows = 4;
constexpr std::size_t max_page_detector_count = 16;
constexpr std::size_t max_script_name_bytes = 4096;
constexpr double max_layout_fraction = 100.0;
// Below this share of its row a widget is too narrow to draw its content.
constexpr float min_widget_share = 0.1F;

Checked refuse(std::string_view message) {
    return std::unexpected(ApplicationError::invalid_arguments(message));
}

// A missing member and a member of another kind both give null here. Checks that must refuse a
// wrong kind, such as the one for plot axes, call member and test is_array themselves.
const Json* list_member(const Json& object, std::string_view key) {
    const Json* list = member(object, key);
    return list && list->is_array() ? list : nullptr;
}

// A fraction read as the page keeps it: a number, finite, above 0 and at most 100.
std::optional<float> layout_fraction(const Json* value) {
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    const double fraction = value->get<double>();
    // The upper bound is inclusive: 100 passes, while 0 and 100.5 do not.
    if (!std::isfinite(fraction) || fraction <= 0.0 || fraction > max_layout_fraction)
        return std::nullopt;
    return static_cast<float>(fraction);
}

// The widgets' widths as shares of their row, added in row order in single precision.
Checked check_widget_shares(Json& widgets, bool write_shares) {
    // get_ref throws unless the value is an array, so the caller tests is_array first. The span
    // points into the array's own storage; the writes below change members inside the elements and
    // never resize the list.
    const auto& listed = widgets.get_ref<const Json::array_t&>();
    const std::span<const Json> items(listed.data(), listed.size());
    if (auto fractions = check_layout_fractions(items); !fractions)
        return std::unexpected(std::move(fractions.error()));
    auto read = collect_widget_widths(items);
    if (!read)
        return std::unexpected(std::move(read.error()));
    const std::vector<float>& widths = *read;
    // Negative zero is the exact identity of float addition, so the first width enters the sum
    // unchanged. With no widgets the sum stays at zero and the loop below does not run.
    float sum = -0.0F;
    for (const float width : widths)
        sum += width;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        // Widths 30, 60 and 10 sum to 100 and give shares 0.3, 0.6 and 0.1, which pass; widths 1
        // and 19 give 0.05 for the first, which is refused. Shares come from the separate widths
        // list, so writing one back does not disturb the next. Without a positive sum the width
        // itself is tested, which avoids dividing by zero.
        const float share = sum > 0.0F ? widths[i] / sum : widths[i];
        if (share < min_widget_share)
            return refuse("Normalized widget widths must be at least 0.1.");
        if (write_shares)
            widgets[i]["widget"]["width"] = share;
    }
    return {};
}

Checked check_row(Json& row, bool write_shares) {
    // Indexing a mutable JSON object with an absent key would insert it, so contains is asked
    // first. A null body makes layout_fraction return nothing, so once the height test has passed,
    // body is known to be non-null.
    Json* body = row.is_object() && row.contains("row") ? &row["row"] : nullptr;
    auto height = layout_fraction(body ? member(*body, "height") : nullptr);
    if (!height || *height < min_row_height)
        return refuse(invalid_layout_fractions_text);
    // A row without a widget list, such as a plot row, has only its height checked here.
    if (!body->contains("widgets") || !(*body)["widgets"].is_array())
        return {};
    Json& widgets = (*body)["widgets"];
    if (widgets.size() > max_row_widgets)
        return refuse("Use at most five widgets per row.");
    return check_widget_shares(widgets, write_shares);
}

// A side-column row may stand bare, as a widget row's body.
const Json* column_row_widgets(const Json& row) {
    // Both {"widgets": [...]} and {"row": {"widgets": [...]}} lead to the same list; if a row has
    // both, the bare one wins.
    if (const Json* widgets = list_member(row, "widgets"))
        return widgets;
    const Json* body = member(row, "row");
    return body ? list_member(*body, "widgets") : nullptr;
}

Checked check_trace(const Json& trace) {
    // The parentheses make a copy for the decoder to consume. Braces could instead build a
    // one-element array around the trace.
    auto decoded = application::read_value<
        application::Record<application::records::plot::PersistedTelemetryPlotChannel>>(
        Json(trace));
    if (!decoded)
        return std::unexpected(ApplicationError::invalid_arguments(decoded.error()));
    if (auto styled = traces::validate_trace_style(decoded->fill_opacity, decoded->point_radius);
        !styled)
        return styled;
    // Smoothness is tested on the raw JSON rather than on the decoded record, so a trace that
    // leaves it out is refused whatever the decoder makes of the gap.
    const Json* smoothness = member(trace, "smoothness");
    if (smoothness == nullptr || !smoothness->is_number())
        return refuse("A channel needs a smoothing value.");
    const double value = smoothness->get<double>();
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well.
    if (!(value >= 0.0 && value <= 1.0))
        return refuse("Smoothness must be between zero and one.");
    return {};
}

// An axis's settings: the members the axis settings know laid over their defaults (the traces
// and identity beside them left aside), read as axis settings and held to their checks.
Checked check_axis_settings(const Json& axis) {
    if (!axis.is_object())
        return refuse("Settings must be an object.");
    namespace plot = application::records::plot;
    // Starting from the written defaults means an axis that omits a setting is judged with the
    // default in its place. Only values are replaced during the loop, not keys, so the iteration
    // stays valid.
    Json merged = application::write_value<application::Record<plot::AxisSettings>>({});
    for (auto& [key, value] : merged.items())
        if (const Json* given = member(axis, key))
            value = *given;
    auto settings =
        application::read_value<application::Record<plot::AxisSettings>>(std::move(merged));
    if (!settings)
        return refuse(settings.error());
    return plot::validate_axis_settings(*settings);
}

// Adds one to `objects` for each axis and each trace; the row itself was already counted by
// check_rows_structure. A plot row with two axes of three traces each therefore adds 1 + 2 + 6 =
// 9.
Checked check_plot_row(const Json& body, std::size_t& objects) {
    const Json* axes = member(body, "axes");
    if (axes == nullptr || !axes->is_array())
        return refuse("Plot axes must be a list.");
    for (const Json& axis : *axes) {
        ++objects;
        if (auto checked = check_axis_settings(axis); !checked)
            return checked;
        const Json* traces = member(axis, "channels");
        if (traces == nullptr)
            continue;  // an axis written without traces
        if (!traces->is_array())
            return refuse("Axis channels must be a list.");
        for (const Json& trace : *traces) {
            ++objects;
            if (auto checked = check_trace(trace); !checked)
                return checked;
        }
    }
    return {};
}

// A widget's channels are traces as well: each must pass the trace checks a plot's do.
Checked check_widget_channels(const WidgetKindDescriptor& kind, const Json& widget) {
    const Json* settings = member(widget, "widget");
    // A kind without a locate function has no channel slots, and an entry without settings has
    // nowhere to hold them; both pass.
    if (settings == nullptr || kind.slots.locate == nullptr)
        return {};
    // Slots are numbered from 0 and the first one that locate does not find ends the loop, so a
    // channel behind a gap would not be reached.
    for (std::uint64_t slot = 0; kind.slots.locate(*settings, slot); ++slot) {
        auto channel = read_slot_channel(kind.slots, *settings, slot);
        if (!channel)
            return std::unexpected(std::move(channel.error()));
        if (auto checked = check_trace(*channel); !checked)
            return checked;
    }
    return {};
}

Checked check_widget_row(const Json& body, std::size_t& objects) {
    const Json* widgets = member(body, "widgets");
    if (widgets == nullptr || !widgets->is_array())
        return refuse("Widgets must be a list.");
    for (const Json& widget : *widgets) {
        ++objects;
        const Json* type = member(widget, "type");
        // A missing type, a type that is not a string and an unregistered name all end as a null
        // kind and share one refusal.
        const WidgetKindDescriptor* kind =
            type != nullptr && type->is_string()
                ? find_widget_kind(widget_kinds(), type->get<std::string>())
                : nullptr;
        if (kind == nullptr)
            return refuse("Unknown widget kind.");
        if (const Json* settings = member(widget, "widget")) {
            if (auto checked = check_saved_widget_settings(*kind, *settings); !checked)
                return checked;
        }
        if (auto checked = check_widget_channels(*kind, widget); !checked)
            return checked;
    }
    return {};
}

// Absent rows, or rows that are not a list, pass without adding to the count. `objects` is added
// to and not reset, so the caller can run several lists against one total.
Checked check_rows_structure(const Json* rows, std::size_t& objects) {
    if (rows == nullptr || !rows->is_array())
        return {};
    for (const Json& row : *rows) {
        const Json* type = member(row, "type");
        // A row with a type keeps its content under "row"; a row without one is its own body and
        // is checked as a widget row.
        const Json* body = type ? member(row, "row") : &row;
        if (body == nullptr)
            return refuse("Widgets must be a list.");
        ++objects;
        // Only the type "plot" leads to the plot branch. Any other type must satisfy the widget
        // checks.
        auto checked = type && *type == "plot" ? check_plot_row(*body, objects)
                                               : check_widget_row(*body, objects);
        if (!checked)
            return checked;
    }
    return {};
}

// A library path as the script library names its files: no backslash or colon, and no empty,
// "." or ".." segment between the slashes.
bool is_normalized_script_path(std::string_view name) {
    if (name.size() > max_script_name_bytes || name.find_first_of("\\:") != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        // For the last segment slash is npos, and substr cuts the oversized length at the end of
        // the name. "a/b" yields "a" and then "b" and passes; "/a", "a/", "a//b" and the empty
        // name each produce an empty segment and fail.
        const std::string_view segment = name.substr(start, slash - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

Checked check_events(const Json& page, const Json* events) {
    if (events == nullptr)
        return {};
    // The marker filter is checked in its decoded form, so the whole page must decode here, not
    // just its events. A page without events skips this.
    auto decoded = decode_persisted_telemetry_page(page);
    if (!decoded)
        return std::unexpected(decoded.error());
    if (auto checked = validate_event_filter_alternatives(decoded->events.marker_filter); !checked)
        return checked;
    const Json* detectors = list_member(*events, "detectors");
    if (detectors == nullptr)
        return {};
    if (detectors->size() > max_page_detector_count)
        return refuse("Use at most sixteen detectors per page.");
    for (const Json& detector : *detectors) {
        const Json* script = member(detector, "script_name");
        // The string made by get lives until the end of the full condition, so the view passed to
        // the path check stays valid during the call.
        if (script && script->is_string() && !is_normalized_script_path(script->get<std::string>()))
            return refuse("Detector scripts must use normalized library-relative paths.");
    }
    return {};
}

std::optional<std::array<float, 3>> column_widths(const Json& page) {
    const Json* layout = member(page, "layout");
    const Json* widths = layout ? list_member(*layout, "column_widths_rems") : nullptr;
    if (widths == nullptr || widths->size() != 3)
        return std::nullopt;
    std::array<float, 3> read{};
    for (std::size_t i = 0; i < read.size(); ++i) {
        // An entry that is not a number turns all three widths into -1, which the caller's range
        // check refuses. Returning nothing would instead tell the caller that there are no widths
        // to check.
        if (!(*widths)[i].is_number())
            return std::array<float, 3>{-1.0F, -1.0F, -1.0F};
        read[i] = (*widths)[i].get<float>();
    }
    return read;
}

}  // namespace

Checked check_imported_rows(Json& page, bool write_shares) {
    const Json* name = member(page, "name");
    if (name == nullptr || !name->is_string() ||
        !application::records::workspace::is_valid_page_name(name->get<std::string>()))
        return refuse("Use a nonempty page name of at most 256 bytes without control characters.");
    if (page.contains("rows") && page["rows"].is_array()) {
        if (page["rows"].size() > max_imported_rows)
            return refuse("Use at most ten rows per page.");
        // With write_shares set, rows are rewritten as the loop goes. After a refusal the rows
        // before the failing one already hold shares instead of their given widths.
        for (Json& row : page["rows"]) {
            if (auto checked = check_row(row, write_shares); !checked)
                return checked;
        }
    }
    const Json* column = member(page, "column");
    const Json* rows = column ? list_member(*column, "rows") : nullptr;
    // A null list ends the loop before its first pass, since rows is tested ahead of its size.
    for (std::size_t i = 0; rows && i < rows->size(); ++i) {
        const Json* widgets = column_row_widgets((*rows)[i]);
        if (widgets && widgets->size() > max_row_widgets)
            return refuse("Use at most five widgets per row.");
    }
    return {};
}

Checked check_page_structure(const Json& page) {
    if (auto widths = column_widths(page);
        widths && !application::records::workspace::valid_column_widths(widths))
        return refuse("Column widths must be finite, positive and at most 4096 rem.");
    const Json* column = member(page, "column");
    const Json* column_rows = column ? list_member(*column, "rows") : nullptr;
    if (column_rows && column_rows->size() > max_column_rows)
        return refuse("Use at most four rows in the column beside a page.");
    // One count covers the page's rows and the side column together, so two lists that each fit
    // the limit can still be refused as a pair.
    std::size_t objects = 0;
    if (auto checked = check_rows_structure(member(page, "rows"), objects); !checked)
        return checked;
    if (auto checked = check_rows_structure(column_rows, objects); !checked)
        return checked;
    if (objects > max_layout_objects)
        return refuse("Use at most 128 layout objects per page.");
    return check_events(page, member(page, "events"));
}

}  // namespace kelvanor::desk::structural
