#include "kelvanor-desk/page/events_widget_settings.hpp"

#include <algorithm>

#include "kelvanor-desk/components/form_fields/choice_field.hpp"
#include "kelvanor-desk/components/settings_form/section.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/events/event_filter_checks.hpp"
#include "kelvanor-desk/events/events_widget.hpp"
#include "kelvanor-desk/events/filter_editor.hpp"
#include "kelvanor-desk/page/add_dialog_form.hpp"
#include "kelvanor-desk/widgets/events_settings_panel.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

using WidgetHandle = kui::WeakEntity<TelemetryWidget>;
using Choose = SavedEventsWidget (*)(SavedEventsWidget, std::size_t);

// The widget's filter rules as the dialog edits them, kept while the dialog is open.
struct FilterHost {
    kui::Entity<FilterEditor> editor;
    std::optional<kui::Subscription> changed{};
    // Why the rules as they read now are not kept; none while they are.
    std::optional<std::string> refusal{};
};

// The rules as they read now go into the widget's saved form when they pass the filter checks;
// otherwise the widget keeps its rules and the dialog says why.
void keep_rules(const WidgetHandle& widget, FilterHost& host, kui::App& app) {
    std::vector<EventFilter> rules = host.editor.read(app).filters(app);
    if (auto checked = validate_event_filter_alternatives(rules); !checked) {
        host.refusal = checked.error().message;
        app.refresh_windows();
        return;
    }
    host.refusal.reset();
    (void)app.update(widget, [&](TelemetryWidget& w, kui::Context<TelemetryWidget>& cx) {
        if (auto* events = std::get_if<SavedEventsWidget>(&w.saved.value)) {
            events->filter.event = std::move(rules);
            w.report_change(cx);
        }
    });
    app.refresh_windows();
}

std::shared_ptr<FilterHost> filter_host(const WidgetHandle& widget, const SavedEventsWidget& saved,
                                        kui::Window& window, kui::App& app) {
    std::optional<kui::WeakEntity<PageEvents>> page_events;
    if (const auto held = widget.upgrade()) {
        const auto& content = held->read(app).content;
        if (auto view = content ? content->downcast<EventsWidget>() : std::nullopt)
            page_events = view->read(app).page_events();
    }
    auto host = std::make_shared<FilterHost>(FilterHost{
        .editor = FilterEditor::create(saved.filter.event, page_events, nullptr, window, app)});
    host->changed = app.subscribe<FilterEditorChanged>(
        host->editor,
        [widget, weak = std::weak_ptr<FilterHost>(host)](const kui::Entity<FilterEditor>&,
                                                         const FilterEditorChanged&, kui::App& a) {
            if (auto held = weak.lock())
                keep_rules(widget, *held, a);
        });
    return host;
}

// A closed dialog's editor is taken apart one handle per step.
void release_editor_step(kui::Entity<FilterEditor> editor, kui::App& app) {
    bool done = true;
    (void)app.update(editor, [&](FilterEditor& held, kui::Context<FilterEditor>& cx) {
        done = held.release_next(cx);
    });
    if (!done)
        app.defer([editor = std::move(editor)](kui::App& a) { release_editor_step(editor, a); });
}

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
        w.report_change(cx);
    });
    app.refresh_windows();
}

kui::AnyElement select_control(const EventsSettingsSelect& select, const WidgetHandle& widget,
                               Choose with_choice, kui::Window& window, kui::App& app) {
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
    return kui::into_any(std::move(field));
}

DialogForm events_settings_form(const WidgetHandle& widget,
                                const std::shared_ptr<FilterHost>& filters, kui::Window& window,
                                kui::App& app) {
    DialogForm form;
    form.title = events_settings_title;
    form.width = kui::rems(30);
    form.buttons.confirm_label = "Done";
    const auto release = [editor = filters->editor](kui::Window&, kui::App& a) {
        release_editor_step(editor, a);
    };
    form.buttons.close = std::make_shared<DialogCloseCallback>(release);
    form.footer = {{.id = "events-settings-done",
                    .label = "Done",
                    .style = ButtonKind::primary,
                    .on_click = [release](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                        orsolt::ui::close_top_dialog(w, a);
                        release(w, a);
                    }}};
    const auto held = widget.upgrade();
    const auto* events =
        held ? std::get_if<SavedEventsWidget>(&held->read(app).saved.value) : nullptr;
    const auto panel = events_settings_panel(events);
    if (!panel)
        return form;  // the widget has gone: the dialog shows nothing
    // What the list covers and shows, then the rules that narrow it.
    auto listing =
        settings_form::Section("Events")
            .field("Scope", select_control(panel->scope, widget, with_event_scope, window, app))
            .field("Source", select_control(panel->source, widget, with_event_source, window, app));
    auto rules = settings_form::Section("Filters").child(kui::into_any(filters->editor));
    if (filters->refusal) {
        // Rules the checks refuse are not kept: the dialog says why, so the edit is not lost
        // without a word.
        auto refusal = kui::div();
        refusal.text_color(orsolt::ui::design::design_color("danger"))
            .child(kui::text(kui::SharedString(*filters->refusal)));
        (void)std::move(rules).child(kui::into_any(std::move(refusal)));  // changes `rules`
    }
    auto sections = std::make_shared<std::vector<kui::AnyElement>>();
    sections->push_back(std::move(listing).render());
    sections->push_back(std::move(rules).render());
    form.content = [sections](kui::Div container) {
        auto column = form_column();
        for (auto& section : *sections)
            column.child(std::move(section));
        return std::move(container).w_full().child(std::move(column));
    };
    return form;
}

}  // namespace

void open_events_widget_settings(const WidgetHandle& widget, kui::Window& window, kui::App& app) {
    const auto held = widget.upgrade();
    if (!held || held->read(app).kind() != WidgetKind::Events)
        return;
    const auto* events = std::get_if<SavedEventsWidget>(&held->read(app).saved.value);
    if (events == nullptr)
        return;
    open_form_dialog(
        [widget, filters = filter_host(widget, *events, window, app)](kui::Window& w, kui::App& a) {
            return events_settings_form(widget, filters, w, a);
        },
        window, app);
}

}  // namespace kelvanor::desk
