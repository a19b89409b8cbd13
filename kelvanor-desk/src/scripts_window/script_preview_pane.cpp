/*
 * Builds the element tree of the preview pane from a ScriptPreview: a header that stays put, then
 * a scrolling body with the run's outcome, the data choice, the reference choice and the script's
 * inputs. render_preview_pane borrows the preview for one render and passes it as a const
 * reference to the section builders, which read its lists and choices. User input goes the other
 * way: handlers hold a weak handle, reach the preview through app.update and call its choose, load
 * and set methods, or emit a close request. Handlers and menu builders can run after the render
 * has returned, so what they need is captured by value, not through the borrowed reference.
 */
#include "kelvanor-desk/scripts_window/script_preview_pane.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "kelvanor-desk/components/math_args/number_argument.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/scripts_window/preview_input_selection.hpp"
#include "kelvanor-desk/scripts_window/preview_result_views.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/icon/spinner.hpp"
#include "orsolt-ui/menu/dropdown_menu.hpp"
#include "orsolt-ui/styled/section_box.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;

// Divisor that turns pixel sizes into rems, so that they scale with the root font size: a 12 px
// gap becomes 12 / 14, about 0.857 rem. Some sizes further down divide by a literal 14 instead, so
// a change here has to be carried over to them.
constexpr float px_per_rem = 14.0F;
constexpr float status_dot_px = 6.0F;
constexpr float field_label_rems = 4.0F;

// The token names a design colour and is a bare pointer that owns nothing; look_of fills it with
// string literals, which live as long as the program.
struct NoticeLook {
    const char* token;
    kui::SharedString icon;
};

// The danger case breaks out to the return after the switch instead of returning itself. That way
// every path returns a look, and a value outside the listed kinds is drawn as danger rather than
// as something milder.
NoticeLook look_of(PreviewNoticeKind kind) {
    switch (kind) {
        case PreviewNoticeKind::success:
            return {"success", IconName::path(IconName::circle_check)};
        case PreviewNoticeKind::information:
            return {"information", IconName::path(IconName::info)};
        case PreviewNoticeKind::warning:
            return {"warning", IconName::path(IconName::triangle_alert)};
        case PreviewNoticeKind::danger:
            break;
    }
    return {"danger", IconName::path(IconName::circle_x)};
}

// Factor for the alpha of a tinted background. Without a "status" token it is 1, which leaves the
// tint's alpha as it was; a token outside 0 to 1 is pulled back to the nearer end. With a token of
// 0.2, a tone of alpha 0.5 ends up at 0.1.
float status_opacity() {
    const auto& opacity = design::design_tokens().opacity;
    const auto found = opacity.find("status");
    return found == opacity.end() ? 1.0F : std::clamp(found->second, 0.0F, 1.0F);
}

// Takes the text by value and moves it into the element, so a caller with a temporary pays for no
// extra copy. It returns the Div itself rather than a finished element, because callers such as
// field_row and preview_note still set its width and flex rules.
kui::Div line(std::string text, const char* color = "foreground",
              design::TypeRole role = design::TypeRole::T2) {
    auto out = kui::div();
    design::apply_type_spec(std::move(out), role);
    out.text_color(design::design_color(color))
        .child(kui::text(kui::SharedString(std::move(text))));
    return out;
}

// The entity's own notice: with no outings at all it is information (whatever kept the list
// empty), else busy is a warning and anything else a danger.
PreviewNoticeKind notice_kind(const ScriptPreview& preview) {
    // The list is dereferenced without a null check, here and in the label and menu builders, so
    // the preview must hold a list at all times and express "no outings" as an empty one. This
    // test comes first, so a busy failure with an empty list is still shown as information.
    if (preview.outings->empty())
        return PreviewNoticeKind::information;
    if (preview.failed_busy)
        return PreviewNoticeKind::warning;
    return PreviewNoticeKind::danger;
}

// The outing button's label: the chosen outing while it is listed, else what the list is doing.
std::string outing_button_label(const ScriptPreview& preview) {
    // The chosen name is looked up before the loading flag is read, so during a refresh the button
    // keeps showing the name for as long as the old list still holds it. A chosen id that the list
    // lacks falls through to the texts below.
    if (preview.outing)
        for (const PreviewOuting& outing : *preview.outings)
            if (outing.id == *preview.outing)
                return outing.name;
    return preview.outings_loading ? "Loading outings\u2026" : "Choose outing";
}

// Asks the editor to hide the pane; the pane itself stays, so that the editor can show it again.
kui::AnyElement close_button(kui::WeakEntity<ScriptPreview> weak) {
    constexpr const char* tooltip = "Hide the preview";
    // The handler holds a weak handle, so a button that is still on screen does not keep the
    // preview alive.
    return kui::into_any(kit::Button("close-preview")
                             .icon(IconName::path(IconName::figma_close))
                             .accessible_label("Close the preview")
                             .tooltip(tooltip)
                             .variant({design::ButtonKind::transparent_icon, {}})
                             .on_click([weak](const kui::ClickEvent&, kui::Window&, kui::App& app) {
                                 (void)app.update(
                                     weak, [](ScriptPreview&, kui::Context<ScriptPreview>& cx) {
                                         // Only the event is sent from here; no field of the
                                         // preview changes, so hiding is left entirely to whoever
                                         // listens for it.
                                         cx.emit(PreviewCloseRequested{});
                                     });  // a closed preview has nothing to hide
                             }));
}

// A labelled field of a section: the label, then the control filling the rest of the row.
kui::AnyElement field_row(const char* label, kui::AnyElement control) {
    auto row = kui::div();
    // The label has a fixed width and may not shrink, so the controls of successive rows start at
    // the same distance from the left whatever their labels say.
    row.flex().flex_row().items_center().w_full().gap(kui::rems(12.F / px_per_rem));
    auto name = line(label, "support", design::TypeRole::T1);
    name.w(kui::rems(field_label_rems)).flex_shrink_0();
    auto box = kui::div();
    // A flex item does not normally shrink below the width of its content. The zero minimum lifts
    // that limit, so a long outing or lap name is held to the row's width instead of pushing the
    // row wider than the pane.
    box.flex_1().min_w(kui::px(0)).child(std::move(control));
    row.child(std::move(name)).child(std::move(box));
    return kui::into_any(std::move(row));
}

// The source outing's dropdown: the listed outings (the chosen one checked) and "Refresh
// outings".
kui::AnyElement outing_button(const kui::Entity<ScriptPreview>& entity,
                              const ScriptPreview& preview, kui::Window& window, kui::App& app) {
    auto button = kit::Button("preview-source")
                      .label(outing_button_label(preview))
                      .accessible_label("Outing");
    // The menu builder takes the list handle, the choice and the loading flag as copies, since the
    // preview reference is only borrowed for this render. The menu therefore shows the state of
    // the render that created it.
    return kui::into_any(
        std::move(button)
            .dropdown_menu(
                kui::Corner::top_left,
                [weak = entity.downgrade(), outings = preview.outings, chosen = preview.outing,
                 loading = preview.outings_loading](kit::PopupMenu menu, kui::Window&, kui::App&) {
                    // The choice is an optional compared with a plain id: while it is empty it
                    // equals no id, so no outing is checked and no separate test is needed.
                    for (const PreviewOuting& outing : *outings)
                        menu = std::move(menu).item(
                            kui::SharedString(outing.name), chosen == outing.id, false,
                            [weak, id = outing.id](const kui::ClickEvent&, kui::Window&,
                                                   kui::App& a) {
                                (void)a.update(
                                    weak, [&](ScriptPreview& p, kui::Context<ScriptPreview>& cx) {
                                        p.choose_outing(id, cx);
                                    });
                            });
                    // The separator is drawn only when outings stand above it. With an empty list
                    // the refresh entry is the whole menu, so there is still a way to load
                    // outings.
                    if (!outings->empty())
                        menu = std::move(menu).separator();
                    return std::move(menu).item(
                        "Refresh outings", false, loading,
                        [weak](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                            (void)a.update(weak,
                                           [](ScriptPreview& p, kui::Context<ScriptPreview>& cx) {
                                               p.load_outings(cx);
                                           });
                        });
                })
            .render(window, app));
}

// The reference outing's label: the explicit reference outing while it is listed, else the
// source outing itself.
std::string reference_button_label(const ScriptPreview& preview) {
    if (preview.reference_outing)
        for (const PreviewOuting& outing : *preview.outings)
            if (outing.id == *preview.reference_outing)
                return outing.name;
    return "Same outing";
}

// "Same outing", then every listed outing; only one of them is checked.
kui::AnyElement reference_outing_button(const kui::Entity<ScriptPreview>& entity,
                                        const ScriptPreview& preview, kui::Window& window,
                                        kui::App& app) {
    // The button stays disabled until a source outing is chosen, because "Same outing" has a
    // meaning only in relation to one.
    auto button = kit::Button("preview-reference-source")
                      .label(reference_button_label(preview))
                      .accessible_label("Reference outing")
                      .disabled(!preview.outing);
    // Makes the click handler for one entry. An empty id stands for "Same outing", so that entry
    // and the listed outings share one path into choose_reference_outing. The handle and the id
    // are captured by value, as the handler outlives this call.
    auto choose = [](kui::WeakEntity<ScriptPreview> weak, std::optional<application::Uuid> id) {
        return [weak, id](const kui::ClickEvent&, kui::Window&, kui::App& a) {
            (void)a.update(weak, [&](ScriptPreview& p, kui::Context<ScriptPreview>& cx) {
                p.choose_reference_outing(id, cx);
            });
        };
    };
    // The menu builder keeps its own copy of choose, a local that is gone once this function
    // returns.
    return kui::into_any(
        std::move(button)
            .dropdown_menu(kui::Corner::top_left,
                           [weak = entity.downgrade(), outings = preview.outings,
                            chosen = preview.reference_outing,
                            choose](kit::PopupMenu menu, kui::Window&, kui::App&) {
                               // This check mark and those below exclude each other: an empty
                               // choice checks this entry and equals no outing id, while a set
                               // choice clears this one and can match in the loop.
                               menu = std::move(menu).item("Same outing", !chosen, false,
                                                           choose(weak, std::nullopt));
                               for (const PreviewOuting& outing : *outings)
                                   menu = std::move(menu).item(kui::SharedString(outing.name),
                                                               chosen == outing.id, false,
                                                               choose(weak, outing.id));
                               return menu;
                           })
            .render(window, app));
}

// The status text's tone, by exact match.
const char* status_tone(std::string_view status) {
    // Callers must pass the raw status, not the text made by status_label: "complete" gives
    // "success", but "Complete" matches nothing and falls through to "support". An unknown status
    // is thus drawn in the neutral tone rather than as a failure.
    if (status == "live")
        return "information";
    if (status == "failed")
        return "danger";
    if (status == "complete")
        return "success";
    if (status == "pending" || status == "partial" || status == "unavailable")
        return "warning";
    return "support";
}

// "complete" reads "Complete"; a text that starts otherwise is shown as it is.
std::string status_label(std::string status) {
    // The empty test must come before the first character is read. The plain ASCII range keeps the
    // result independent of the locale and leaves the first byte of a multi-byte character alone.
    // For "partial", 'p' - 'a' + 'A' gives 'P', hence "Partial".
    if (!status.empty() && status[0] >= 'a' && status[0] <= 'z')
        status[0] = static_cast<char>(status[0] - 'a' + 'A');
    return status;
}

// One tone colours the whole chip: dot and label at full strength, the background as a fainter
// wash of it. The tone comes from the unchanged status, and only the label's text is capitalised.
kui::AnyElement status_chip(const std::string& status) {
    const kui::Hsla tone = design::design_color(status_tone(status));
    kui::Hsla background = tone;
    // Only the copy is faded, so the dot and the label keep the full tone. Multiplying, rather
    // than assigning, respects an alpha that the tone already has.
    background.a *= status_opacity();
    auto dot = kui::div();
    // The corner radius equals the side length, which is more than the half needed to turn the 6
    // px square into a full circle.
    dot.w(kui::rems(status_dot_px / px_per_rem))
        .h(kui::rems(status_dot_px / px_per_rem))
        .rounded(kui::rems(status_dot_px / px_per_rem))
        .bg(tone);
    auto label = kui::div();
    design::apply_type_spec(std::move(label), design::TypeRole::TableTag);
    label.text_color(tone).child(kui::text(kui::SharedString(status_label(status))));
    auto chip = kui::div();
    chip.id("preview-status")
        .flex()
        .flex_row()
        .items_center()
        .h(kui::rems(design::design_geometry("chip_height")))
        .px(kui::rems(design::design_geometry("chip_padding")))
        .gap(kui::rems(design::design_geometry("chip_gap")))
        .rounded(kui::rems(design::design_geometry("chip_radius")))
        .bg(background)
        .child(std::move(dot))
        .child(std::move(label));
    return kui::into_any(std::move(chip));
}

// "Preview", the last run's status chip and run time (not while a run is under way), and the
// button that hides the pane.
kui::AnyElement pane_header(const kui::Entity<ScriptPreview>& entity,
                            const ScriptPreview& preview) {
    auto header = orsolt::ui::widget_header_row();
    header.gap(kui::rems(design::design_geometry("field_gap")));
    auto title = kui::div();
    // The growing title takes up the free width and so pushes the chip, the run time and the close
    // button to the right edge.
    title.flex_grow().child(orsolt::ui::section_title("Preview"));
    header.child(std::move(title));
    // Both tests are needed, as the result of the previous run can still be held while a new one
    // is running; its status and time would then read as those of the current run.
    if (preview.result && !preview.running) {
        header.child(status_chip(preview.result->status));
        auto time = kui::div();
        design::apply_type_spec(std::move(time), design::TypeRole::Number);
        time.text_color(design::design_color("muted"))
            .child(
                kui::text(kui::SharedString(fmt::format("{} ms", preview.result->execution_ms))));
        header.child(std::move(time));
    }
    // Added outside the condition above, so the pane can be hidden before any run and during one.
    header.child(close_button(entity.downgrade()));
    return kui::into_any(std::move(header));
}

// A boxed column of fields under its title.
kui::Div preview_section(const char* title, const kui::App& app) {
    // Returned as a Div, not yet as a finished element, because the section builders go on to
    // append fields and notes to it in the order they should appear.
    auto section = orsolt::ui::section_box(app);
    section.gap(kui::rems(design::design_geometry("field_gap")));
    section.child(orsolt::ui::section_title(title));
    return section;
}

using PreviewWeak = kui::WeakEntity<ScriptPreview>;

// Turns an action on the preview into a click handler. The action runs inside app.update, which
// supplies the preview and its context; the outcome of that call is dropped, so a click on behalf
// of a preview that is gone has no effect. The std::function type also settles the "auto& cx"
// parameter of the lambdas passed in.
kui::ClickHandler on_preview(PreviewWeak weak,
                             std::function<void(ScriptPreview&, kui::Context<ScriptPreview>&)> f) {
    return [weak, f = std::move(f)](const kui::ClickEvent&, kui::Window&, kui::App& app) {
        (void)app.update(weak,
                         [&](ScriptPreview& p, kui::Context<ScriptPreview>& cx) { f(p, cx); });
    };
}

// The lap picker: the default entry, the laps of the page and the paging entries.
kui::AnyElement lap_picker(PreviewWeak weak, const ScriptPreview& preview, bool reference,
                           kui::Window& window, kui::App& app) {
    // The source picker reads slot 0, while the reference picker asks the preview which slot
    // applies. A catalog carries separate lap lists for the two uses, so one slot can serve both
    // pickers; the list is picked by the same flag below.
    const LapCatalog& catalog = preview.lap_catalogs[reference ? preview.reference_slot() : 0];
    const std::optional<application::Uuid>& chosen =
        reference ? preview.reference_lap : preview.lap;
    const char* none_label = reference ? "None" : "Entire outing";
    // Loading wins over a chosen lap. The chosen lap's text comes from the label stored in the
    // preview, not from a search of the catalog, because the catalog holds one page and the chosen
    // lap may be on another.
    std::string label = catalog.loading ? "Loading laps…"
                        : chosen ? (reference ? preview.reference_lap_label : preview.lap_label)
                                 : none_label;
    auto laps = reference ? catalog.reference_laps : catalog.laps;
    const std::uint64_t offset = catalog.offset;
    const std::optional<std::uint64_t> next = catalog.next_offset;
    // The two pickers need different ids because both can be in the pane at once.
    auto button = kit::Button(reference ? "preview-reference" : "preview-lap")
                      .label(label)
                      .accessible_label(reference ? "Reference lap" : "Lap")
                      .disabled(catalog.loading || !preview.outing);
    // The by-value capture also covers chosen: though it is a reference here, the lambda gets a
    // copy of the optional it refers to, so the menu does not depend on the preview staying
    // unchanged.
    auto menu = std::move(button).dropdown_menu(kui::Corner::top_left, [=](kit::PopupMenu m,
                                                                           kui::Window&,
                                                                           kui::App&) {
        m = std::move(m).item(none_label, !chosen, false,
                              on_preview(weak, [reference](ScriptPreview& p, auto& cx) {
                                  p.choose_lap(std::nullopt, reference, cx);
                              }));
        // When the chosen lap lies on another page, neither the default entry nor a lap here is
        // checked. Choosing a lap hands over the whole LapChoice, whereas the default entry above
        // passes an empty optional to clear the choice.
        for (const LapChoice& lap : *laps)
            m = std::move(m).item(cut_preview_text(lap.label), chosen == lap.id, false,
                                  on_preview(weak, [lap, reference](ScriptPreview& p, auto& cx) {
                                      p.choose_lap(lap, reference, cx);
                                  }));
        m = std::move(m).separator();
        // Tests whether there is a previous page, not which one: a page starting at offset 0 still
        // gets its entry.
        if (const auto previous = previous_lap_page(offset))
            m = std::move(m).item(
                "Previous laps…", false, false,
                on_preview(weak, [reference, previous = *previous](ScriptPreview& p, auto& cx) {
                    p.load_lap_catalog(reference, previous, cx);
                }));
        // The handler dereferences its own copy of next without a test, which holds because the
        // entry is added only when there is a value.
        if (next)
            m = std::move(m).item("Next laps…", false, false,
                                  on_preview(weak, [reference, next](ScriptPreview& p, auto& cx) {
                                      p.load_lap_catalog(reference, *next, cx);
                                  }));
        // Reloads at the current offset, so a refresh keeps the user on the same page instead of
        // going back to the first.
        return std::move(m).item("Refresh laps", false, false,
                                 on_preview(weak, [reference, offset](ScriptPreview& p, auto& cx) {
                                     p.load_lap_catalog(reference, offset, cx);
                                 }));
    });
    return kui::into_any(std::move(menu).render(window, app));
}

// A note line under a section's fields, set in past the field labels.
kui::AnyElement preview_note(std::string text) {
    auto note = line(std::move(text), "support");
    note.flex_1().min_w(kui::px(0));
    auto row = kui::div();
    // The 68 px are the label column of field_row, 4 rem * 14 = 56 px, plus its 12 px gap, so the
    // note starts exactly under the controls. A change to either of those needs the same change
    // here.
    row.flex().flex_row().w_full().pl(kui::rems(68.F / px_per_rem)).child(std::move(note));
    return kui::into_any(std::move(row));
}

// Each list says its own failure under its section, even where another list or the run failed
// with the same text.
void add_note(kui::Div& section, const std::string& text) {
    // Empty text means there is nothing to report. No row is added then, as even an empty one
    // would take up a gap in the section.
    if (!text.empty())
        section.child(preview_note(text));
}

// Looks up a key without failing on JSON of another shape: a value that is not an object and a
// missing key both give null. The result points into the given value, so it must not be kept
// longer than that value or past a change to it. A member holding JSON null is found, so callers
// still check the type.
const application::Json* member_of(const application::Json& value, std::string_view key) {
    if (!value.is_object())
        return nullptr;
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

// A missing member, one of another type and an empty string all come back as an empty string; use
// description_of or number_member where absence must stay distinguishable.
std::string text_member(const application::Json& value, std::string_view key) {
    const auto* found = member_of(value, key);
    return found && found->is_string() ? found->get<std::string>() : std::string();
}

// Builds the menu of a channel input from the control's JSON: the reset entry, checked while there
// is no override, then the offered choices. Handlers copy the name and the binding, so they do not
// depend on the control's lifetime.
kit::PopupMenu input_choice_menu(kit::PopupMenu menu, PreviewWeak weak, const InputControl& control,
                                 const std::optional<application::Json>& override_value) {
    const std::string name = text_member(control, "name");
    menu = std::move(menu).item("Reset to automatic", !override_value, false,
                                on_preview(weak, [name](ScriptPreview& p, auto& cx) {
                                    p.set_input_override(name, std::nullopt, cx);
                                }));
    // With choices missing, empty or not an array, the menu ends after the reset entry, without a
    // dangling separator.
    const auto* choices = member_of(control, "choices");
    if (!choices || !choices->is_array() || choices->empty())
        return menu;
    menu = std::move(menu).separator();
    for (const auto& choice : *choices) {
        // A choice without a binding has no value to set, so it is left out rather than shown as
        // an entry that could not act.
        const auto* binding = member_of(choice, "binding");
        if (!binding)
            continue;
        // The override is tested before it is dereferenced; without one, no choice is checked and
        // the reset entry carries the mark instead.
        menu = std::move(menu).item(
            kui::SharedString(cut_preview_text(text_member(choice, "label"))),
            override_value && preview_values_match(*override_value, *binding), false,
            on_preview(weak, [name, value = *binding](ScriptPreview& p, auto& cx) {
                p.set_input_override(name, value, cx);
            }));
    }
    return menu;
}

// The aggregated channel's entry in the loaded list; none while it is not listed.
const RecordedChannel* aggregated_entry(const ScriptPreview& preview) {
    // The returned pointer refers into the loaded list and is valid only as long as that list is.
    if (preview.aggregation_channel)
        for (const RecordedChannel& entry : *preview.recorded_channels)
            if (entry.channel == *preview.aggregation_channel)
                return &entry;
    return nullptr;
}

// Keeps "no description" apart from an empty one, which text_member would merge.
std::optional<std::string> description_of(const InputControl& control) {
    const auto* member = member_of(control, "description");
    return member && member->is_string() ? std::optional(member->get<std::string>()) : std::nullopt;
}

// Accepts whole numbers as well as fractions and returns both as double, so 5 becomes 5.0. A
// number written as a string counts as absent.
std::optional<double> number_member(const InputControl& control, std::string_view key) {
    const auto* member = member_of(control, key);
    return member && member->is_number() ? std::optional(member->get<double>()) : std::nullopt;
}

// A number input's field: the override or the default, shown in the unit chosen for this
// script's input.
kui::AnyElement number_argument(PreviewWeak weak, const ScriptPreview& preview,
                                const InputControl& control, const std::string& name,
                                const std::string& id, kui::Window& window, kui::App& app) {
    // A bound that the control does not state stays empty instead of becoming 0, which would be a
    // real limit.
    NumberArgumentSpec spec{.min = number_member(control, "min"),
                            .max = number_member(control, "max")};
    spec.default_value = number_member(control, "default").value_or(0.0);
    // The default goes in first and is replaced only by an override that holds a "number". With a
    // default of 2, an override of {"number": 5} shows 5, while one without that member still
    // shows 2.
    spec.value = spec.default_value;
    if (auto found = preview.input_overrides.find(name); found != preview.input_overrides.end())
        if (const auto number = number_member(found->second, "number"))
            spec.value = *number;
    // The run worked out the unit kind (for "channel", the aggregated channel's at the run);
    // without one the number has no unit control.
    if (const auto kind =
            telemetry::canonical_unit_from_name(text_member(control, "canonical_unit")))
        spec.unit = UnitSpec::convertible(argument_unit_key(preview.script_path, name), *kind);
    // The name is captured by value because the parameter refers to a local of the loop in
    // inputs_section. An empty value is passed on unchanged, leaving set_number_argument to decide
    // what it means.
    auto on_number = std::make_shared<const std::function<void(std::optional<double>, kui::App&)>>(
        [weak, name](std::optional<double> value, kui::App& a) {
            (void)a.update(weak, [&](ScriptPreview& p, kui::Context<ScriptPreview>& cx) {
                p.set_number_argument(name, value, cx);
            });
        });
    return render_number_argument(id, name, description_of(control), spec, true,
                                  std::move(on_number), window, app);
}

kui::AnyElement inputs_section(const kui::Entity<ScriptPreview>& entity,
                               const ScriptPreview& preview, kui::Window& window, kui::App& app) {
    auto section = preview_section("Inputs", app);
    for (const InputControl& control : *preview.input_controls) {
        const std::string name = text_member(control, "name");
        // The generation is part of the id, so a new generation gives each field a new id even
        // where the names stay the same: for "gain" in generation 3 it is "preview-input-3-gain".
        const std::string id = fmt::format("preview-input-{}-{}", preview.input_generation, name);
        const std::string unit = text_member(control, "unit");
        // Kinds other than "channel" are all drawn as number fields.
        const bool channel = text_member(control, "kind") == "channel";
        // Only a channel shows its unit in the label, as in "speed (m/s)"; a number field receives
        // the bare name and deals with its unit itself.
        const std::string label =
            channel && !unit.empty() ? fmt::format("{} ({})", name, unit) : name;
        // Held as a copy because the menu builder below captures it and can run after this loop
        // has moved on.
        std::optional<application::Json> override_value;
        if (auto found = preview.input_overrides.find(name); found != preview.input_overrides.end())
            override_value = found->second;
        auto row = kui::div();
        row.flex().flex_col().gap(kui::rems(4.f / 14));
        if (channel) {
            row.child(
                render_argument_label(id + "-help", label, description_of(control), "support"));
            auto button = kit::Button(id)
                              .label(preview_channel_selection_text(control, override_value))
                              .accessible_label(name);
            row.child(std::move(button)
                          .dropdown_menu(kui::Corner::top_left,
                                         [weak = entity.downgrade(), control, override_value](
                                             kit::PopupMenu menu, kui::Window&, kui::App&) {
                                             return input_choice_menu(std::move(menu), weak,
                                                                      control, override_value);
                                         })
                          .render(window, app));
            // The note appears only for a JSON true; a missing or false member leaves it out.
            if (const auto* truncated = member_of(control, "choices_truncated");
                truncated && *truncated == true)
                row.child(line("Showing the first 256 matching channels.", "support"));
        } else {
            row.child(number_argument(entity.downgrade(), preview, control, name, id, window, app));
        }
        // A channel input's message sits in its column; a number input's is a row of its own.
        std::optional<kui::AnyElement> notice;
        if (preview.result)
            if (auto message = preview.result->input_messages.find(name);
                message != preview.result->input_messages.end())
                notice = preview_notice(PreviewNoticeKind::warning, message->second);
        // The order around the next append matters: the row is moved into the section there, so a
        // channel's notice has to be in the row before, and a number's notice can follow only
        // after it. The two conditions exclude each other, so the notice is moved once at most.
        if (notice && channel)
            row.child(std::move(*notice));
        section.child(std::move(row));
        if (notice && !channel)
            section.child(std::move(*notice));
    }
    // One notice serves the whole section, however many inputs are out of range.
    if (!preview.out_of_range_inputs.empty())
        section.child(preview_notice(PreviewNoticeKind::warning,
                                     "Enter a number within the input\u2019s allowed range."));
    return kui::into_any(std::move(section));
}

// The select's options: the loaded channels, the chosen one first when the list lacks it.
std::vector<RecordedChannel> channel_options(const ScriptPreview& preview) {
    // With channels a and b loaded and c chosen, the options are c, a, b; with b chosen they stay
    // a, b. The added entry has no unit, because only the channel itself is known. Without it the
    // select could not show a choice that the list does not contain.
    std::vector<RecordedChannel> options;
    if (preview.aggregation_channel && aggregated_entry(preview) == nullptr)
        options.push_back(RecordedChannel{
            .channel = *preview.aggregation_channel, .unit_symbol = {}, .unit_kind = no_unit_kind});
    options.insert(options.end(), preview.recorded_channels->begin(),
                   preview.recorded_channels->end());
    return options;
}

kui::Div channel_select(PreviewWeak weak, const ScriptPreview& preview, kui::Window& window,
                        kui::App& app) {
    // The loading button appears only while there is nothing else to show; during a reload the
    // earlier list stays usable.
    if (preview.channels_loading && preview.recorded_channels->empty())
        return kit::Button("preview-aggregated-channel")
            .label("Loading channels\u2026")
            .accessible_label("Aggregated channel")
            .disabled(true)
            .render(window, app);
    // The label and the disabled state must both be worked out from this list before it is moved
    // into the menu builder at the end.
    auto options = channel_options(preview);
    std::string label = "Choose channel";
    for (const RecordedChannel& option : options)
        if (preview.aggregation_channel == option.channel)
            label = cut_preview_text(recorded_channel_label(option));
    auto button = kit::Button("preview-aggregated-channel")
                      .label(std::move(label))
                      .accessible_label("Aggregated channel")
                      .disabled(options.empty());
    return std::move(button)
        .dropdown_menu(
            kui::Corner::top_left,
            [weak, options = std::move(options), chosen = preview.aggregation_channel](
                kit::PopupMenu m, kui::Window&, kui::App&) {
                for (const RecordedChannel& option : options)
                    m = std::move(m).item(
                        kui::SharedString(cut_preview_text(recorded_channel_label(option))),
                        chosen == option.channel, false,
                        on_preview(weak, [channel = option.channel](ScriptPreview& p, auto& cx) {
                            p.choose_aggregation_channel(channel, cx);
                        }));
                return m;
            })
        .render(window, app);
}

}  // namespace

// Stands outside the unnamed namespace and is called by inputs_section further up, so its
// declaration comes from a header and must be kept in step with this signature.
kui::AnyElement preview_notice(PreviewNoticeKind kind, std::string message) {
    const NoticeLook look = look_of(kind);
    kui::Hsla background = design::design_color(look.token);
    // Only the background is faded; the icon keeps the full tone, and the message uses the default
    // text colour so that it stays readable on the tint.
    background.a *= status_opacity();
    auto icon = kui::div();
    icon.h(kui::rems(16.f / 14))
        .child(kit::Icon(kui::SharedString(std::string(look.icon)))
                   .with_color(design::design_color(look.token)));
    auto notice = kui::div();
    notice.w_full()
        .flex()
        .flex_row()
        .items_center()
        .p(kui::rems(8.f / 14))
        .gap(kui::rems(8.f / 14))
        .rounded(kui::rems(design::design_geometry("radius")))
        .bg(background)
        .child(std::move(icon))
        .child(line(std::move(message)));
    return kui::into_any(std::move(notice));
}

namespace {

// Exactly one of: the waiting line, the message (with the result after it), the result, or the
// hint to run the script.
kui::AnyElement result_area(const ScriptPreview& preview, bool aggregation, kui::Window& window,
                            kui::App& app) {
    auto area = kui::div();
    area.flex().flex_col().w_full().gap(kui::rems(design::design_geometry("field_gap")));
    // Returning early hides the message and result of the previous run, which the preview may
    // still hold, in line with the header, which drops its status chip on the same flag.
    if (preview.running) {
        auto waiting = kui::div();
        waiting.flex().flex_row().items_center().gap(kui::rems(8.F / px_per_rem));
        waiting.child(kit::Spinner{.color = design::design_color("support")}.render(window, app))
            .child(line("Waiting for preview\u2026", "support"));
        area.child(std::move(waiting));
        return kui::into_any(std::move(area));
    }
    if (!preview.message.empty())
        area.child(preview_notice(notice_kind(preview), preview.message));
    // A result may follow a message, but the hint needs both to be absent: after a failure without
    // a result, the message stands alone.
    if (preview.result)
        area.child(render_preview_result(preview.result));
    else if (preview.message.empty())
        area.child(line(aggregation ? "Run the script to aggregate each lap of the selected outing."
                                    : "Run the script to replay it on the selected outing.",
                        "support"));
    return kui::into_any(std::move(area));
}

kui::AnyElement data_section(const kui::Entity<ScriptPreview>& entity, const ScriptPreview& preview,
                             bool aggregation, kui::Window& window, kui::App& app) {
    auto section = preview_section("Data", app);
    section.child(field_row("Outing", outing_button(entity, preview, window, app)));
    // Aggregation covers each lap of the outing, so there is no lap to pick; the channel select
    // takes that place, with its own failure note directly below it.
    if (aggregation) {
        section.child(field_row(
            "Channel", kui::into_any(channel_select(entity.downgrade(), preview, window, app))));
        add_note(section, preview.channel_message);
    } else {
        section.child(
            field_row("Lap", lap_picker(entity.downgrade(), preview, false, window, app)));
    }
    // Added in both modes, so a failure of the source lap list is reported even while the lap
    // picker itself is not shown.
    add_note(section, preview.lap_catalogs[0].message);
    return kui::into_any(std::move(section));
}

kui::AnyElement reference_section(const kui::Entity<ScriptPreview>& entity,
                                  const ScriptPreview& preview, kui::Window& window,
                                  kui::App& app) {
    auto section = preview_section("Reference", app);
    section.child(field_row("Outing", reference_outing_button(entity, preview, window, app)));
    // The true flag switches the picker to the reference side: its catalog slot, its chosen lap
    // and "None" as the default entry.
    section.child(field_row("Lap", lap_picker(entity.downgrade(), preview, true, window, app)));
    // Slot 1 is cleared while the reference lies in the outing itself, so that slot 0's note
    // stays under Data alone.
    add_note(section, preview.lap_catalogs[1].message);
    return kui::into_any(std::move(section));
}

}  // namespace

kui::AnyElement render_preview_pane(const kui::Entity<ScriptPreview>& entity, kui::Window& window,
                                    kui::App& app) {
    const ScriptPreview& preview = entity.read(app);
    // Worked out once and passed down, so that the hint, the data fields and the presence of the
    // reference section agree within one render.
    const bool aggregation = preview.aggregation(app);
    auto body = kui::div();
    body.id("script-preview-body")
        .flex()
        .flex_col()
        .flex_grow()
        .w_full()
        .pt(kui::rems(8.F / px_per_rem))
        .gap(kui::rems(design::design_geometry("form_padding")));
    // Only the body scrolls. The header is a sibling added to the pane, so the status and the
    // close button stay in view.
    body.overflow_y_scroll();
    body.child(result_area(preview, aggregation, window, app));
    auto divider = kui::div();
    divider.w_full().h(kui::rems(1.F / px_per_rem)).bg(design::design_color("divider"));
    body.child(std::move(divider));
    body.child(data_section(entity, preview, aggregation, window, app));
    // An aggregation run has no reference section, matching the missing lap picker under Data.
    if (!aggregation)
        body.child(reference_section(entity, preview, window, app));
    // Without input controls the whole section is left out, since it would otherwise show a title
    // over an empty box.
    if (!preview.input_controls->empty())
        body.child(inputs_section(entity, preview, window, app));
    auto pane = orsolt::ui::styled_widget_panel();
    pane.id("script-preview").size_full();
    pane.child(pane_header(entity, preview)).child(std::move(body));
    return kui::into_any(std::move(pane));
}

}  // namespace kelvanor::desk
