/*
 * Draws the state of a script's validation as a one-line summary and as a panel that lists the
 * problems. The summary tests its cases in a fixed order (running, no report, clean report,
 * problems), and just the last one becomes a button. No state is kept here: whether the panel is
 * open comes in with ValidationShown, and the click handlers belong to the caller, who has to show
 * or hide the panel.
 */
#include "kelvanor-desk/scripts_window/script_validation_view.hpp"

#include <fmt/format.h>

#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/icon/spinner.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;
namespace ts = telemetry::scripting;

// Limits the list of rows alone; the panel's header and padding add to this height.
constexpr float diagnostics_max_height_rems = 10.f;

kui::Div line(std::string text, const char* color) {
    auto out = kui::div();
    design::apply_type_spec(std::move(out), design::TypeRole::T2);
    out.text_color(design::design_color(color))
        .child(kui::text(kui::SharedString(std::move(text))));
    return out;
}

kui::AnyElement icon(kui::SharedString path, const char* color) {
    return kui::into_any(
        kit::Icon(kui::SharedString(std::string(path))).with_color(design::design_color(color)));
}

// Forms the plural by adding "s", so it suits regular nouns only: 1 and "error" give "1 error", 3
// give "3 errors", and 0 would give "0 errors".
std::string counted(std::size_t n, std::string_view one) {
    return n == 1 ? fmt::format("1 {}", one) : fmt::format("{} {}s", n, one);
}

kui::AnyElement diagnostic_row(const ts::ScriptDiagnostic& diagnostic, const std::string& script,
                               kui::SharedString icon_path, const char* tone) {
    // A diagnostic that names no source is shown under the script being validated.
    const std::string& source = diagnostic.source.empty() ? script : diagnostic.source;
    auto text = kui::div();
    text.flex().flex_col().flex_grow();
    text.child(line(diagnostic.message, "foreground"));
    text.child(line(diagnostic.line ? fmt::format("{}, line {}", source, *diagnostic.line) : source,
                    "support"));
    auto row = kui::div();
    row.w_full().flex().flex_row().items_start().gap(kui::rems(8.f / 14));
    row.child(icon(icon_path, tone)).child(std::move(text));
    return kui::into_any(std::move(row));
}

}  // namespace

// Two errors and one warning give "2 errors, 1 warning"; a kind with no entries adds no part, so
// no stray comma appears. An empty report gives an empty text, which validation_summary avoids by
// handling that case before it calls this.
std::string problem_counts(const ts::ScriptValidation& report) {
    std::vector<std::string> parts;
    if (!report.errors.empty())
        parts.push_back(counted(report.errors.size(), "error"));
    if (!report.warnings.empty())
        parts.push_back(counted(report.warnings.size(), "warning"));
    return fmt::format("{}", fmt::join(parts, ", "));
}

kui::AnyElement validation_summary(const ValidationShown& shown, kui::ClickHandler toggle,
                                   kui::Window& window, kui::App& app) {
    // Tested first, so a running validation hides the result of an earlier one.
    if (shown.validating) {
        auto row = kui::div();
        row.flex().flex_row().items_center().gap(kui::rems(4.f / 14));
        row.child(kit::Spinner{.color = design::design_color("support")}.render(window, app))
            .child(line("Validating\u2026", "support"));
        return kui::into_any(std::move(row));
    }
    // This has to come before the tests below, which read through the pointer.
    if (shown.report == nullptr)
        return kui::into_any(line("Not validated", "muted"));
    // Warnings count as problems too: a report with no errors and one warning gets the button, not
    // the check mark.
    if (shown.report->errors.empty() && shown.report->warnings.empty()) {
        auto row = kui::div();
        row.flex().flex_row().items_center().gap(kui::rems(4.f / 14));
        row.child(icon(IconName::path(IconName::circle_check), "success"))
            .child(line("No problems", "support"));
        return kui::into_any(std::move(row));
    }
    // The worst kind of problem gives the button its icon and tone.
    const bool errors = !shown.report->errors.empty();
    // Errors win when both kinds are present; the warning tone means that there are no errors at
    // all.
    const char* tone = errors ? "danger" : "warning";
    return kui::into_any(
        kit::Button("toggle-diagnostics")
            .icon(kit::Icon(kui::SharedString(errors ? IconName::path(IconName::circle_x)
                                                     : IconName::path(IconName::triangle_alert)))
                      .with_color(design::design_color(tone)))
            .label(problem_counts(*shown.report))
            .tooltip(shown.problems_open ? "Hide problems" : "Show problems")
            .variant({design::ButtonKind::secondary, {}})
            .on_click(std::move(toggle)));
}

// The script's name is needed for the rows whose diagnostic has no source of its own. A report
// without problems would still give the header, above an empty list.
kui::AnyElement problems_panel(const ts::ScriptValidation& report, const std::string& script,
                               kui::ClickHandler close) {
    auto header = kui::div();
    header.w_full().flex().flex_row().items_center().justify_between();
    auto title = kui::div();
    design::apply_type_spec(std::move(title), design::TypeRole::L1);
    title.child(kui::text("Problems"));
    header.child(std::move(title));
    header.child(kui::into_any(kit::Button("close-diagnostics")
                                   .icon(IconName::path(IconName::figma_close))
                                   .accessible_label("Hide problems")
                                   .tooltip("Hide problems")
                                   .variant({design::ButtonKind::transparent_icon, {}})
                                   .on_click(std::move(close))));
    // A long report scrolls inside its own list, so the text above keeps its height.
    auto rows = kui::div();
    rows.id("diagnostics-content")
        .w_full()
        .flex()
        .flex_col()
        .gap(kui::rems(6.f / 14))
        .max_h(kui::rems(diagnostics_max_height_rems))
        .overflow_y_scroll();
    auto panel = kui::div();
    panel.id("script-problems")
        .w_full()
        .flex()
        .flex_col()
        .gap(kui::rems(6.f / 14))
        .p(kui::rems(8.f / 14))
        .bg(design::design_color("panel"));
    panel.child(std::move(header));
    // Errors come before warnings wherever they stand in the script; within each kind the report's
    // order is kept.
    for (const auto& error : report.errors)
        rows.child(diagnostic_row(error, script, IconName::path(IconName::circle_x), "danger"));
    for (const auto& warning : report.warnings)
        rows.child(
            diagnostic_row(warning, script, IconName::path(IconName::triangle_alert), "warning"));
    panel.child(std::move(rows));
    return kui::into_any(std::move(panel));
}

}  // namespace kelvanor::desk
