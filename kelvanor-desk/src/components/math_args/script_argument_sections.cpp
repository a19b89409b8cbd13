// The two argument sections share their walk over the declared inputs; they differ in where
// their bindings live, in the text of an unbound channel and in the unit a number follows.
#include "kelvanor-desk/components/math_args/script_argument_sections.hpp"

#include <fmt/format.h>

#include "kelvanor-desk/components/channel_select/channel_choice_select.hpp"
#include "kelvanor-desk/components/math_args/argument_availability.hpp"
#include "kelvanor-desk/components/math_args/number_argument.hpp"
#include "kelvanor-desk/components/math_args/script_metadata.hpp"
#include "kelvanor-desk/lap_data/loaded_outing.hpp"
#include "kelvanor-desk/lap_data/selected_laps.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace ts = telemetry::scripting;
namespace kit = orsolt::ui;
using telemetry::CanonicalUnit;

constexpr float status_text_px = 11;
constexpr float control_column_px = 280;
constexpr float control_column_min_px = 120;
constexpr float control_column_max_share = 0.72F;
constexpr std::uint8_t last_argument_unit_kind =
    static_cast<std::uint8_t>(CanonicalUnit::Percentage);

// What differs between the two sections.
struct SectionInputs {
    std::string id;  // the section's
    std::string script_key;
    std::function<std::optional<ts::Channel>(const std::string&)> channel_of;
    std::function<std::optional<double>(const std::string&)> number_of;
    std::string empty_channel_text;
    std::optional<std::string> channel_hint;
    bool aggregation = false;
    std::optional<CanonicalUnit> aggregated_unit;
    ArgumentChangeCallback on_change;
};

std::optional<ts::ScriptArgBinding> channel_binding(std::optional<ts::Channel> chosen) {
    if (!chosen)
        return std::nullopt;
    return ts::ScriptArgBinding{std::move(*chosen)};
}

std::string channel_label(const ts::ScriptInputDecl& input) {
    return input.description ? fmt::format("{} ({})", input.name, *input.description) : input.name;
}

// The declared default as a person reads it: a predefined name, a recorded one as
// "system / name" (the name alone without a system).
std::string default_channel_text(const ts::ChannelDefault& fallback) {
    if (const auto* predefined = std::get_if<ts::ChannelDefault::Predefined>(&fallback.value))
        return predefined->name;
    const auto& recorded = std::get<ts::ChannelDefault::Recorded>(fallback.value);
    return recorded.system ? fmt::format("{} / {}", *recorded.system, recorded.channel)
                           : recorded.channel;
}

kui::Div status_line(const std::string& id, std::string text, const char* color) {
    auto line = kui::div();
    line.id(kui::ElementId(kui::SharedString(id)))
        .text_size(kui::px(status_text_px))
        .text_color(orsolt::ui::design::design_color(color))
        .child(kui::text(kui::SharedString(std::move(text))));
    return line;
}

// Under an unbound channel input, what it takes instead: its default, nothing when it may stay
// empty, else the section's request for a channel. Under a bound one, that the person chose it
// and the way back to the automatic choice.
kui::AnyElement channel_status(const SectionInputs& section, const ts::ScriptInputDecl& input,
                               const std::string& row_id, bool unbound) {
    const ts::ChannelInputDecl& declared = *input.channel();
    if (!unbound) {
        auto reset = kit::Button(row_id + "-automatic")
                         .label("Reset to automatic")
                         .variant({orsolt::ui::design::ButtonKind::secondary, {}})
                         .on_click([on_change = section.on_change, name = input.name](
                                       const kui::ClickEvent&, kui::Window&, kui::App& a) {
                             (*on_change)(name, std::nullopt, a);
                         });
        auto row = kui::div();
        row.flex().flex_row().items_center().justify_between().w_full();
        row.child(status_line(row_id + "-overridden", "Overridden", "support"))
            .child(kui::into_any(std::move(reset)));
        return kui::into_any(std::move(row));
    }
    if (declared.default_channel)
        return kui::into_any(status_line(
            row_id + "-automatic-text",
            "Automatic: " + default_channel_text(*declared.default_channel), "support"));
    if (declared.optional)
        return kui::into_any(
            status_line(row_id + "-optional", "Optional, nil when unavailable", "support"));
    if (section.channel_hint)
        return kui::into_any(status_line(row_id + "-hint", *section.channel_hint, "warning"));
    return kui::into_any(kui::div());
}

// The column of a channel field that holds its select, and under it its status lines: 280 px
// wide on the right of the row, at most 72 % of it and never narrower than 120 px.
kui::Div control_column() {
    auto column = kui::div();
    column.flex()
        .flex_col()
        .gap(kui::px(2))
        .w(kui::px(control_column_px))
        .min_w(kui::px(control_column_min_px))
        .max_w(kui::relative(control_column_max_share))
        .flex_shrink();
    return column;
}

// The label at the left and the select at the right, and under the select what the input takes
// (its status lines). An automatic input shows the channel it takes on the first selected
// source.
kui::AnyElement channel_row(const SectionInputs& section, const ts::ScriptInputDecl& input,
                            kui::Window& window, kui::App& app) {
    const std::string row_id = section.id + "-" + input.name;
    const std::optional<ts::Channel> current = section.channel_of(input.name);
    const auto answers = argument_availability(row_id, input, current, window, app);
    std::optional<ts::Channel> shown = current;
    if (!shown && answers)
        shown = automatic_value(*answers);
    auto label = kui::div();
    label.flex_1().child(
        render_argument_label(row_id + "-help", channel_label(input), std::nullopt, "support"));
    auto select = control_column();
    select.child(ChannelChoiceSelect{
        .value = std::move(shown),
        .id = kui::ElementId(kui::SharedString(row_id)),
        .placeholder = kui::SharedString(section.empty_channel_text),
        .on_change =
            [on_change = section.on_change, name = input.name](std::optional<ts::Channel> chosen,
                                                               kui::App& a) {
                (*on_change)(name, channel_binding(std::move(chosen)), a);
            },
        .unit_kind = input.channel()->canonical_unit,
    }
                     .render(window, app));
    auto choice = kui::div();
    choice.flex().flex_row().items_center().gap(kui::px(12)).w_full();
    choice.child(std::move(label)).child(std::move(select));

    auto status = control_column();
    status.child(channel_status(section, input, row_id, !current.has_value()));
    if (answers)
        if (auto line = unavailable_sources_line(row_id, *answers))
            status.child(std::move(*line));
    auto under = kui::div();
    under.flex().flex_row().justify_end().w_full().child(std::move(status));

    auto field = kui::div();
    field.flex().flex_col().gap(kui::px(2)).w_full();
    field.child(std::move(choice)).child(std::move(under));
    return kui::into_any(std::move(field));
}

// A declared unit of one of the 13 kinds is shown convertible under the input's key; an
// aggregation's "channel" unit follows the aggregated channel's kind, each kind under a key of
// its own, and reads "no unit" while that kind is unknown.
UnitSpec number_unit(const SectionInputs& section, const ts::ScriptInputDecl& input,
                     const ts::NumberInputDecl& number) {
    if (section.aggregation && number.unit == "channel") {
        if (!section.aggregated_unit)
            return {.kind = UnitSpec::Kind::Unitless};
        const std::string keyed =
            input.name + "@" +
            std::string(telemetry::canonical_unit_name(*section.aggregated_unit));
        return UnitSpec::convertible(argument_unit_key(section.script_key, keyed),
                                     *section.aggregated_unit);
    }
    const auto kind = number.concrete_unit
                          ? ScriptAggregationArgs::argument_unit_kind(number.concrete_unit->kind())
                          : std::nullopt;
    if (!kind)
        return {};
    return UnitSpec::convertible(argument_unit_key(section.script_key, input.name), *kind);
}

kui::AnyElement number_row(const SectionInputs& section, const ts::ScriptInputDecl& input,
                           const ts::NumberInputDecl& number, kui::Window& window, kui::App& app) {
    NumberArgumentSpec spec{.min = number.min,
                            .max = number.max,
                            .unit = number_unit(section, input, number),
                            .value = section.number_of(input.name).value_or(number.default_value),
                            .default_value = number.default_value};
    auto on_number = std::make_shared<const std::function<void(std::optional<double>, kui::App&)>>(
        [on_change = section.on_change, name = input.name](std::optional<double> value,
                                                           kui::App& a) {
            (*on_change)(name, value ? std::optional(ts::ScriptArgBinding{*value}) : std::nullopt,
                         a);
        });
    return render_number_argument(section.id + "-" + input.name, input.name, input.description,
                                  spec, true, std::move(on_number), window, app);
}

kui::AnyElement render_section(const SectionInputs& section,
                               const std::shared_ptr<const std::string>& source,
                               const script_modules::ScriptModules& modules,
                               const std::string& kind_text, kui::Window& window, kui::App& app) {
    auto metadata =
        script_metadata_or_placeholder(section.id, source, modules, kind_text, window, app);
    if (auto* placeholder = std::get_if<kui::AnyElement>(&metadata))
        return std::move(*placeholder);
    const ts::ScriptMeta& declaration = *std::get<ts::SharedScriptMeta>(metadata);
    auto rows = kui::div();
    rows.id(kui::ElementId(kui::SharedString(section.id)))
        .flex()
        .flex_col()
        .gap(kui::rems(0.571F))
        .w_full();
    for (const ts::ScriptInputDecl& input : declaration.inputs) {
        if (const auto* number = input.number())
            rows.child(number_row(section, input, *number, window, app));
        else
            rows.child(channel_row(section, input, window, app));
    }
    return kui::into_any(std::move(rows));
}

}  // namespace

std::string argument_section_id(const std::string& prefix, bool aggregation,
                                std::uint64_t source_hash) {
    return fmt::format("{}-{}-{:016x}", prefix, aggregation ? "aggregation" : "args", source_hash);
}

kui::AnyElement MathChannelArgs::render(kui::Window& window, kui::App& app) const {
    const auto args = definition.args;
    SectionInputs section{
        .id = argument_section_id(id, false, definition.source_hash()),
        .script_key = definition.file_name.value_or(definition.name),
        .channel_of = [args](const std::string& name) -> std::optional<ts::Channel> {
            const auto found = args->find(name);
            if (found == args->end() || found->second.channel() == nullptr)
                return std::nullopt;
            return *found->second.channel();
        },
        .number_of = [args](const std::string& name) -> std::optional<double> {
            const auto found = args->find(name);
            if (found == args->end() || found->second.number() == nullptr)
                return std::nullopt;
            return *found->second.number();
        },
        .empty_channel_text = empty_channel_text,
        .channel_hint = std::nullopt,
        .aggregation = false,
        .aggregated_unit = std::nullopt,
        .on_change = on_change};
    return render_section(section, definition.source, definition.modules, "math channel", window,
                          app);
}

kui::AnyElement ScriptAggregationArgs::render(kui::Window& window, kui::App& app) const {
    const auto script = aggregation;
    SectionInputs section{
        .id = argument_section_id(id, true, script->source_hash()),
        .script_key = script->file_name ? **script->file_name : *script->name,
        .channel_of = [script](const std::string& name) { return script->channel_argument(name); },
        .number_of = [script](const std::string& name) { return script->number_argument(name); },
        .empty_channel_text = "Not bound",
        .channel_hint = std::string(aggregation_channel_hint),
        .aggregation = true,
        .aggregated_unit = unit_kind,
        .on_change = on_change};
    return render_section(section, script->source, script->modules, "aggregation script", window,
                          app);
}

std::optional<CanonicalUnit> ScriptAggregationArgs::argument_unit_kind(
    std::optional<CanonicalUnit> kind) {
    if (!kind || static_cast<std::uint8_t>(*kind) > last_argument_unit_kind)
        return std::nullopt;
    return kind;
}

std::optional<CanonicalUnit> channel_unit_kind(const std::optional<ts::Channel>& channel,
                                               const kui::App& app) {
    const auto* selection = app.try_global<SelectedLapsEntity>();
    if (!channel || selection == nullptr)
        return std::nullopt;
    const SelectedLaps& laps = selection->entity.read(app);
    std::vector<kui::WeakEntity<LoadedOuting>> outings;
    if (const auto current = focus_lap(laps, app); current && current->outing)
        outings.push_back(*current->outing);
    for (const SelectedLapEntry& entry : laps.entries)
        if (entry.lap.outing)
            outings.push_back(*entry.lap.outing);
    for (const auto& weak : outings) {
        const auto outing = weak.upgrade();
        if (!outing || !outing->read(app).telemetry)
            continue;
        const ts::FileOutingView view(*outing->read(app).telemetry);
        return ScriptAggregationArgs::argument_unit_kind(channel->canonical_unit(view));
    }
    return std::nullopt;
}

}  // namespace kelvanor::desk
