#include "kelvanor-desk/page/events_widget_settings.hpp"

#include <algorithm>

#include "kelvanor-desk/components/form_fields/choice_field.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/page/add_dialog_form.hpp"
#include "kelvanor-desk/widgets/events_settings_panel.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {
namespace {

using WidgetHandle = kui::WeakEntity<TelemetryWidget>;
using Choose = SavedEventsWidget (*)(SavedEventsWidget, std::size_t);

// The saved events widget with the choice of `text` made.
void choose(const WidgetHandle& widget, Choose with_choice, const std::vector<std::string>& items,
            const kui::SharedString& text, kui::App& app) {
    const auto found = std::find(items.begin(), items.end(), text.view());
    if (found == items.end())
        return;
    const auto index = static_cast<std::size_t>(found - items.begin());
    (void)app.update(widget, [&](TelemetryWidget& w, kui::Context<TelemetryWidget>& cx) {
        auto* events = std::get_if<SavedEventsWidget>(&w.saved.value);
        if (events == nullptr)
            return;
        SavedEventsWidget changed = with_choice(*events, index);
        if (changed.filter.scope == events->filter.scope &&
            changed.filter.source == events->filter.source)
            return;
        *events = std::move(changed);
        cx.notify();
    });
    app.refresh_windows();
}

kui::AnyElement select_row(const char* label, const EventsSettingsSelect& select,
                           const WidgetHandle& widget, Choose with_choice, kui::Window& window,
                           kui::App& app) {
    std::vector<kui::SharedString> items(select.items.begin(), select.items.end());
    auto field =
        ChoiceField{
            .choices = std::move(items),
            .id = kui::ElementId(kui::SharedString(select.id), widget.id()),
            .value = kui::SharedString(select.current),
            .on_change = [widget, with_choice, all = select.items](
                             kui::SharedString text,
                             kui::App& a) { choose(widget, with_choice, all, text, a); },
            .placeholder = std::nullopt,
            .full_width = true,
        }
            .render(window, app);
    return kui::into_any(labelled_row(label, std::move(field)));
}

DialogForm settings_form(const WidgetHandle& widget, kui::Window& window, kui::App& app) {
    DialogForm form;
    form.title = events_settings_title;
    form.width = kui::rems(30);
    form.buttons.confirm_label = "Done";
    form.footer = {{.id = "events-settings-done",
                    .label = "Done",
                    .style = ButtonKind::primary,
                    .on_click = [](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                        orsolt::ui::close_top_dialog(w, a);
                    }}};
    const auto held = widget.upgrade();
    const auto* events =
        held ? std::get_if<SavedEventsWidget>(&held->read(app).saved.value) : nullptr;
    const auto panel = events_settings_panel(events);
    if (!panel)
        return form;  // the widget has gone: the dialog shows nothing
    auto scope = select_row("Scope", panel->scope, widget, with_event_scope, window, app);
    auto source = select_row("Source", panel->source, widget, with_event_source, window, app);
    auto rows = std::make_shared<std::vector<kui::AnyElement>>();
    rows->push_back(std::move(scope));
    rows->push_back(std::move(source));
    form.content = [rows](kui::Div container) {
        auto column = form_column();
        for (auto& row : *rows)
            column.child(std::move(row));
        return std::move(container).w_full().child(std::move(column));
    };
    return form;
}

}  // namespace

void open_events_widget_settings(const WidgetHandle& widget, kui::Window& window, kui::App& app) {
    const auto held = widget.upgrade();
    if (!held || held->read(app).kind() != WidgetKind::Events)
        return;
    open_form_dialog([widget](kui::Window& w, kui::App& a) { return settings_form(widget, w, a); },
                     window, app);
}

}  // namespace kelvanor::desk
