/*
 * Sets the name in a value widget's saved form and redraws the widget, or returns false with
 * nothing changed for another kind; it reports no layout change to the page itself.
 */
#include "kelvanor-desk/page/value_widget_name.hpp"

namespace kelvanor::desk {

bool rename_value_widget(const kui::Entity<TelemetryWidget>& widget, std::string name,
                         kui::App& app) {
    namespace saved = application::records::workspace_document;
    return app.update(widget, [&](TelemetryWidget& view, kui::Context<TelemetryWidget>& cx) {
        auto* value = std::get_if<saved::PersistedValueWidget>(&view.saved.value);
        if (value == nullptr)
            return false;
        value->name = std::move(name);
        cx.notify();
        return true;
    });
}

}  // namespace kelvanor::desk
