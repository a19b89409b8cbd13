#include "settings/page_detector_cards.hpp"

#include <fmt/format.h>

#include <memory>
#include <utility>

#include "kelvanor-application/records/script_settings/saved_detector_configuration.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk/components/math_args/script_argument_sections.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/events/detector_edits.hpp"
#include "kelvanor-desk/events/detector_failures.hpp"
#include "kelvanor-desk/events/detector_results.hpp"
#include "kelvanor-desk/events/detector_script_combobox.hpp"
#include "kelvanor-desk/events/page_events.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "kelvanor-desk/settings/event_settings_preparation.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/switch/switch.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;
namespace ts = telemetry::scripting;
using application::records::script_settings::SavedDetector;

constexpr const char* unbound_detector_channel_text = "Choose a channel";
constexpr const char* no_page_detectors_hint =
    "Add a library script to generate events for this page.";
// The room between two detector cards: 12 px at the default root size.
constexpr float detector_cards_gap_rems = 12.F / 14;

kui::AnyElement small_text(std::string text, const char* color) {
    auto line = kui::div();
    design::apply_type_spec(std::move(line), design::TypeRole::T2);
    line.text_color(design::design_color(color))
        .child(kui::text(kui::SharedString(std::move(text))));
    return kui::into_any(std::move(line));
}

// The page's script settings and its detectors' last results, which the cards read.
struct CardInputs {
    std::shared_ptr<const ts::ScriptSettings> settings =
        std::make_shared<const ts::ScriptSettings>();
    const DetectorResults* results = nullptr;
};

CardInputs card_inputs(const TelemetryPage& page, const kui::App& app) {
    CardInputs inputs;
    if (page.events_state) {
        const PageEvents& events = page.events_state->read(app);
        inputs.settings = events.settings;
        inputs.results = events.results.get();
    }
    return inputs;
}

// The record a detector takes when a person picks `chosen`: a fresh id and, when the script
// resolves, its file name, its arguments and a copy of it; else only the chosen name.
SavedDetector record_for_script(const std::string& chosen, const LibraryScripts& library,
                                const ts::ScriptSettings& settings) {
    SavedDetector named;
    named.script_name = chosen;
    auto script = resolve_detector_script(named, library, settings);
    if (!script) {
        SavedDetector record;  // a fresh id
        record.enabled = true;
        record.script_name = chosen;
        return record;
    }
    std::optional<std::string> name(script->file_name_text().value_or(chosen));
    return application::records::script_settings::saved_detector_from_configuration(
        {.script_name = std::move(name), .script = std::move(*script)});
}

DetectorScriptChosen script_chosen(const kui::Entity<TelemetryPage>& page, std::size_t index,
                                   const LibraryScripts& library,
                                   std::shared_ptr<const ts::ScriptSettings> settings) {
    return [weak = page.downgrade(), index, library, settings = std::move(settings)](
               const ScriptChoice& picked, kui::App& a) {
        SavedDetector record = record_for_script(picked.script_name, library, *settings);
        edit_page_detectors(
            weak,
            [&](Detectors& detectors) {
                set_detector_script(detectors, index, picked.script_name, std::move(record));
            },
            a);
    };
}

// The chooser the page's controls keep for the card: made when the card has none; a rescan of
// the library gives it its choices again, even when they come out the same.
kui::AnyElement script_field(DetectorScriptField& field, const kui::Entity<TelemetryPage>& page,
                             std::size_t index, const SavedDetector& detector,
                             const std::shared_ptr<const ts::ScriptSettings>& settings,
                             kui::Window& window, kui::App& app) {
    const LibraryScripts library = current_library_scripts(app);
    if (!field.combobox) {
        field = make_detector_script_field(page, index, prepare_detector_card(detector, library),
                                           library, window, app);
    } else if (field.library != library) {
        // The same chooser takes the new rows, so an open list keeps its search and the focus.
        // The old rows and the old snapshot go on a background task: the card may hold the
        // last reference to a whole library, which is not freed in the middle of drawing.
        auto old_library = std::exchange(field.library, library);
        auto old_rows = renew_detector_script_combobox(
            *field.combobox, prepare_detector_card(detector, library),
            script_chosen(page, index, library, settings), window, app);
        drop_in_background(std::pair(std::move(old_rows), std::move(old_library)), app);
    }
    return kui::into_any(detector_script_combobox(field.combobox->state));
}

kui::ClickHandler detector_edit_click(kui::WeakEntity<TelemetryPage> page,
                                      std::function<void(Detectors&)> edit) {
    return [page = std::move(page), edit = std::move(edit)](const kui::ClickEvent&, kui::Window&,
                                                            kui::App& a) {
        edit_page_detectors(page, edit, a);
    };
}

// Opens the detector's script in the scripts window's editor; without a script there is none.
kui::AnyElement edit_detector_button(const SavedDetector& detector, kui::Window& window,
                                     kui::App& app) {
    return kui::into_any(kit::Button("edit-detector")
                             .icon("icons/figma-pencil.svg")
                             .tooltip("Edit script")
                             .disabled(!detector.script_name)
                             .on_click([script = detector.script_name](const kui::ClickEvent&,
                                                                       kui::Window&, kui::App& a) {
                                 if (script)
                                     open_library_script(*script, a);
                             })
                             .render(window, app));
}

kui::AnyElement remove_detector_button(const kui::Entity<TelemetryPage>& page, std::size_t index,
                                       kui::Window& window, kui::App& app) {
    return kui::into_any(
        kit::Button("remove-detector")
            .icon("icons/figma-trash.svg")
            .tooltip("Remove detector")
            .on_click(detector_edit_click(
                page.downgrade(), [index](Detectors& held) { remove_detector(held, index); }))
            .render(window, app));
}

kui::AnyElement enabled_switch(const kui::Entity<TelemetryPage>& page, std::size_t index,
                               const SavedDetector& detector, kui::Window& window, kui::App& app) {
    return kui::into_any(
        kit::Switch(kui::ElementId("detector-enabled"))
            .checked(detector.enabled)
            .label(kui::SharedString("Enabled"))
            .label_color("support")
            .label_side(kit::LabelSide::left)
            .on_click([weak = page.downgrade(), index](bool on, kui::Window&, kui::App& a) {
                edit_page_detectors(
                    weak, [&](Detectors& held) { set_detector_enabled(held, index, on); }, a);
            })
            .render(window, app));
}

// What the detector's script does and the editor of its arguments, or why it has none.
void add_script_part(kui::Div& body, const kui::Entity<TelemetryPage>& page, std::size_t index,
                     const SavedDetector& detector, const CardInputs& inputs, kui::Window& window,
                     kui::App& app) {
    auto script = resolve_detector_script(detector, current_library_scripts(app), *inputs.settings);
    if (!script) {
        body.child(
            small_text(std::move(script.error()), detector.script_name ? "danger" : "muted"));
        return;
    }
    if (!script->description->empty())
        body.child(small_text(*script->description, "muted"));
    MathChannelArgs editor = MathChannelArgs::create(
        fmt::format("page-{}-detector-{}", page.id(), index), std::move(*script),
        [weak = page.downgrade(), index](const std::string& input,
                                         std::optional<ts::ScriptArgBinding> binding, kui::App& a) {
            edit_page_detectors(
                weak, [&](Detectors& held) { set_detector_argument(held, index, input, binding); },
                a);
        });
    editor.empty_channel_text = unbound_detector_channel_text;
    body.child(editor.render(window, app));
}

kui::AnyElement detector_card(DetectorScriptField& field, const kui::Entity<TelemetryPage>& page,
                              std::size_t index, const SavedDetector& detector,
                              const CardInputs& inputs, kui::Window& window, kui::App& app) {
    auto header = kui::div();
    header.flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(0.5F))
        .child(kui::div()
                   .flex_1()
                   .min_w(kui::px(0))
                   .child(script_field(field, page, index, detector, inputs.settings, window, app)))
        .child(edit_detector_button(detector, window, app))
        .child(remove_detector_button(page, index, window, app));
    auto body = kui::div();
    body.flex()
        .flex_col()
        .gap(kui::px(4))
        .child(enabled_switch(page, index, detector, window, app));
    add_script_part(body, page, index, detector, inputs, window, app);
    if (inputs.results != nullptr)
        for (std::string& error : detector_run_errors(*inputs.results, detector.id))
            body.child(small_text(std::move(error), "danger"));
    // The card's place names it, so that the controls inside it take their own bare ids.
    auto card = kui::div();
    card.id(kui::ElementId(kui::SharedString("detector-card"), index))
        .flex()
        .flex_col()
        .w_full()
        .gap(kui::px(6))
        .p(kui::px(8))
        .rounded(kui::rems(design::design_geometry("radius")))
        .border_1()
        .border_color(design::design_color("border"))
        .child(std::move(header))
        .child(std::move(body));
    return kui::into_any(std::move(card));
}

// The detectors' scripts, by which the cards tell whether they are still those of the page.
std::vector<std::optional<std::string>> detector_script_keys(const Detectors& detectors) {
    std::vector<std::optional<std::string>> keys;
    keys.reserve(detectors.size());
    for (const SavedDetector& detector : detectors)
        keys.push_back(detector.script_name);
    return keys;
}

}  // namespace

DetectorScriptField make_detector_script_field(const kui::Entity<TelemetryPage>& page,
                                               std::size_t index, DetectorScriptChoices choices,
                                               const LibraryScripts& library, kui::Window& window,
                                               kui::App& app) {
    auto chosen = script_chosen(page, index, library, card_inputs(page.read(app), app).settings);
    return {.library = library,
            .combobox =
                make_detector_script_combobox(std::move(choices), std::move(chosen), window, app)};
}

RowControl page_detectors_control(PageEventsEntry& controls, kui::Entity<TelemetryPage> page,
                                  kui::Window& window, kui::App& app) {
    auto list = kui::div();
    list.flex().flex_col().w_full().gap(kui::rems(detector_cards_gap_rems));
    const TelemetryPage& held = page.read(app);
    const CardInputs inputs = card_inputs(held, app);
    const auto& detectors = held.events.detectors;
    if (detectors.empty())
        list.child(small_text(no_page_detectors_hint, "muted"));
    // One chooser per card, all made again once a detector is added, removed, moved or given
    // another script; otherwise each keeps its own state.
    std::vector<std::optional<std::string>> keys = detector_script_keys(detectors);
    if (!controls.detector_scripts || controls.detector_script_keys != keys) {
        // The replaced choosers, their choice lists and library snapshots are released once the
        // current update has ended, not in the middle of drawing.
        auto replaced =
            std::make_shared<std::optional<std::vector<DetectorScriptField>>>(std::exchange(
                controls.detector_scripts, std::vector<DetectorScriptField>(detectors.size())));
        app.defer([replaced](kui::App&) { replaced->reset(); });
        controls.detector_script_keys = std::move(keys);
    }
    std::vector<DetectorScriptField>& fields = *controls.detector_scripts;
    for (std::size_t index = 0; index < detectors.size(); ++index)
        list.child(
            detector_card(fields[index], page, index, detectors[index], inputs, window, app));
    std::vector<kui::AnyElement> actions;
    actions.push_back(
        render_dialog_button({.id = "add-detector",
                              .label = "Add detector",
                              .style = ButtonKind::transparent_icon,
                              .on_click = detector_edit_click(
                                  page.downgrade(), [](Detectors& held) { add_detector(held); }),
                              .icon = IconName::path(IconName::figma_plus).str()}));
    return {.control = kui::into_any(std::move(list)),
            .hint = std::nullopt,
            .header_actions = std::move(actions)};
}

}  // namespace kelvanor::desk
