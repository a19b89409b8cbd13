#include "kelvanor-desk/page/add_dialogs.hpp"

#include <memory>
#include <string>

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace wd = application::records::workspace_document;
namespace wr = application::records::widgets;
namespace ss = application::records::script_settings;

constexpr const char* add_table_title = "Add Table";

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// A library script aggregation kept whole, as saved widgets keep it.
ss::ScriptedAggregation saved_script(const telemetry::scripting::ScriptedAggregation& script) {
    ss::ScriptedAggregation saved;
    saved.name = *script.name;
    saved.description = *script.description;
    saved.unit = script.unit;
    saved.source = *script.source;
    if (script.file_name && *script.file_name)
        saved.file_name = **script.file_name;
    saved.args = {script.args->begin(), script.args->end()};
    saved.channels = {script.channels->begin(), script.channels->end()};
    saved.modules = script.modules;
    saved.settings = *script.settings;
    return saved;
}

wr::SavedAggregation saved_aggregation(const AggregationValue& aggregation) {
    if (const auto* built_in = std::get_if<telemetry::Aggregation>(&aggregation.value))
        return wr::SavedAggregation{static_cast<wr::AggregationKind>(*built_in)};
    return wr::SavedAggregation{saved_script(
        *std::get<telemetry::scripting::SharedScriptedAggregation>(aggregation.value))};
}

// The page's add-dialog flag is cleared however the dialog closes.
void release_page(const kui::WeakEntity<TelemetryPage>& page, kui::App& app) {
    (void)app.update(
        page, [](TelemetryPage& p, kui::Context<TelemetryPage>&) { p.add_dialog_open = false; });
}

// Builds the table and places it; false (the dialog stays) while the dialog is incomplete or
// its page has gone.
bool confirm_table(const kui::Entity<AddTableDialogState>& dialog, const AddDialogRequest& request,
                   kui::App& app) {
    auto widget = table_widget_from_dialog(dialog.read(app), app);
    if (!widget)
        return false;
    return app
        .update(request.page,
                [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
                    p.add_widget_at(request.anchor, std::move(*widget), cx);
                })
        .has_value();
}

DialogForm table_form(const kui::Entity<AddTableDialogState>& dialog,
                      const AddDialogRequest& request, kui::App& app) {
    DialogForm form;
    form.title = add_table_title;
    form.confirm_id = "add-table-confirm";
    form.width = kui::rems(30);
    form.buttons.confirm_label = "Add";
    form.buttons.cancel_label = "Cancel";
    form.on_confirm([dialog, request](const kui::ClickEvent&, kui::Window&, kui::App& a) {
        return confirm_table(dialog, request, a);
    });
    form.buttons.close = std::make_shared<const DialogCloseCallback>(
        [page = request.page](kui::Window&, kui::App& a) { release_page(page, a); });
    const bool incomplete = dialog.read(app).is_incomplete();
    form.footer = {
        {.id = "dialog-cancel",
         .label = "Cancel",
         .style = ButtonKind::secondary,
         .on_click =
             [page = request.page](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                 orsolt::ui::close_top_dialog(w, a);
                 release_page(page, a);
             }},
        {.id = "add-table-confirm",
         .label = "Add",
         .style = ButtonKind::primary,
         .disabled = incomplete,
         .on_click =
             [dialog, request](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                 if (!confirm_table(dialog, request, a))
                     return;
                 orsolt::ui::close_top_dialog(w, a);
                 release_page(request.page, a);
             }},
    };
    form.content = [dialog](kui::Div container) {
        return std::move(container).w_full().child(kui::to_any_view(dialog));
    };
    return form;
}

bool open_add_dialog(const AddDialogRequest& request, kui::Window& window, kui::App& app) {
    if (request.kind != AddItemKind::Table)
        return false;
    auto dialog = AddTableDialogState::make(window, app);
    open_form_dialog(
        [dialog, request](kui::Window&, kui::App& a) { return table_form(dialog, request, a); },
        window, app);
    return true;
}

}  // namespace

void install_page_add_dialogs(kui::App& app) {
    app.set_global(PageAddDialogs{.open = open_add_dialog});
}

std::optional<wd::PersistedTelemetryWidget> table_widget_from_dialog(
    const AddTableDialogState& state, const kui::App& app) {
    if (state.is_incomplete())
        return std::nullopt;
    wr::PersistedTableWidget table;
    const std::string& typed = state.name.read(app).text();
    table.name = blank(typed) ? std::string() : typed;
    table.scope = state.lap_scope;
    for (const TableMetricEntry& entry : state.metrics) {
        wr::PersistedTableMetric metric;
        metric.channel.channel = entry.channel;
        metric.aggregations = {saved_aggregation(entry.aggregation)};
        table.metrics.push_back(std::move(metric));
    }
    return wd::PersistedTelemetryWidget{std::move(table)};
}

}  // namespace kelvanor::desk
