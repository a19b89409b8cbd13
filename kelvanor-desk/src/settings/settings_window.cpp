#include "kelvanor-desk/settings/settings_window.hpp"

#include <array>
#include <memory>

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/shell/settings_opener.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"
#include "kelvanor-desk/updates/updater.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

constexpr std::array settings_tabs = {SettingsTab::general, SettingsTab::satellite_view,
                                      SettingsTab::assistants, SettingsTab::script_settings};
constexpr std::array shortcut_groups = {ShortcutGroup::General,       ShortcutGroup::Laps,
                                        ShortcutGroup::PlotsAndViews, ShortcutGroup::Video,
                                        ShortcutGroup::Pages,         ShortcutGroup::MathEditor};

struct SettingsDialogState {
    SettingsTab tab = SettingsTab::general;
    std::uint64_t kit_dialog = 0;
};
using SharedState = std::shared_ptr<SettingsDialogState>;

// The dialog last opened, per app: it is open while the window's dialog stack holds it.
struct SettingsDialogSlot {
    SharedState state;
};

bool holds_dialog(const orsolt::ui::Root& root, std::uint64_t id) {
    for (const auto& dialog : root.dialogs())
        if (dialog.id == id)
            return true;
    return false;
}

kui::AnyElement line(std::string text, design::TypeRole role) {
    auto element = kui::div().child(kui::text(kui::SharedString(std::move(text))));
    return kui::into_any(design::apply_type_spec(std::move(element), role));
}

kui::AnyElement tab_row(const SharedState& state) {
    auto row = kui::div();
    row.flex().flex_row().gap(kui::px(4));
    for (const SettingsTab tab : settings_tabs) {
        row.child(render_dialog_button(
            {.id = "settings-tab-" + std::to_string(static_cast<int>(tab)),
             .label = std::string(settings_tab_label(tab)),
             .style = tab == state->tab ? ButtonKind::primary : ButtonKind::secondary,
             .on_click = [state, tab](const kui::ClickEvent&, kui::Window& w, kui::App&) {
                 state->tab = tab;
                 w.refresh();
             }}));
    }
    return kui::into_any(std::move(row));
}

kui::AnyElement updates_section(const kui::App& app) {
    auto section = kui::div();
    section.flex().flex_col().gap(kui::px(4));
    section.child(line("Updates", design::TypeRole::L1));
    section.child(line(updater_status_text(app), design::TypeRole::T2));
    section.child(
        render_dialog_button({.id = std::string(check_for_updates_button_id),
                              .label = "Check for updates",
                              .style = ButtonKind::secondary,
                              .on_click = [](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                                  Updater::check_now(true, a);
                              }}));
    return kui::into_any(std::move(section));
}

kui::AnyElement shortcuts_section() {
    auto section = kui::div();
    section.flex().flex_col().gap(kui::px(2));
    section.child(line("Keyboard shortcuts", design::TypeRole::L1));
    for (const ShortcutGroup group : shortcut_groups) {
        section.child(line(std::string(shortcut_group_title(group)), design::TypeRole::L2));
        for (const ShortcutDefinition& definition : shortcut_table()) {
            if (definition.group != group)
                continue;
            section.child(line(
                label_with_shortcut(definition.description, definition.id, ShortcutPlatform::other),
                design::TypeRole::T2));
        }
    }
    return kui::into_any(std::move(section));
}

DialogForm settings_form(const SharedState& state, const kui::App& app) {
    DialogForm form;
    form.title = std::string(settings_dialog_title);
    form.width = kui::rems(40);
    auto body = kui::div();
    body.flex().flex_col().gap(kui::rems(0.75F));
    body.child(tab_row(state));
    if (state->tab == SettingsTab::general) {
        body.child(updates_section(app));
        body.child(shortcuts_section());
    }
    form.children.push_back(kui::into_any(std::move(body)));
    return form;
}

}  // namespace

std::string_view settings_tab_label(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return "General";
        case SettingsTab::satellite_view:
            return "Satellite view";
        case SettingsTab::assistants:
            return "AI assistants";
        case SettingsTab::script_settings:
            return "Script settings";
        case SettingsTab::page:
            return "Page";
    }
    return "General";
}

void open_settings_window(SettingsTab tab, kui::Window& window, kui::App& app) {
    if (show_settings_tab(tab, window, app))
        return;  // one Settings dialog at a time
    auto state = std::make_shared<SettingsDialogState>(SettingsDialogState{.tab = tab});
    open_form_dialog([state](kui::Window&, kui::App& a) { return settings_form(state, a); }, window,
                     app);
    state->kit_dialog = orsolt::ui::Root::read(window, app).top_dialog_id().value_or(0);
    app.set_global(SettingsDialogSlot{.state = state});
}

std::optional<OpenSettingsWindow> open_settings_of(kui::Window& window, kui::App& app) {
    const auto* slot = app.try_global<SettingsDialogSlot>();
    if (slot == nullptr || !slot->state ||
        !holds_dialog(orsolt::ui::Root::read(window, app), slot->state->kit_dialog))
        return std::nullopt;
    return OpenSettingsWindow{.tab = slot->state->tab, .kit_dialog = slot->state->kit_dialog};
}

bool show_settings_tab(SettingsTab tab, kui::Window& window, kui::App& app) {
    if (!open_settings_of(window, app))
        return false;
    app.global<SettingsDialogSlot>().state->tab = tab;
    window.refresh();
    return true;
}

bool close_settings_window(kui::Window& window, kui::App& app) {
    const auto open = open_settings_of(window, app);
    if (!open)
        return false;
    orsolt::ui::Root::update(
        window, app,
        [&](orsolt::ui::Root& root, kui::Window& w, kui::Context<orsolt::ui::Root>& cx) {
            while (holds_dialog(root, open->kit_dialog))
                root.close_dialog(w, cx);
        });
    return true;
}

void install_settings_window(kui::App& app) {
    app.set_global(SettingsOpener{.open = [](kui::Window& window, kui::App& a) {
        open_settings_window(SettingsTab::general, window, a);
    }});
}

}  // namespace kelvanor::desk
