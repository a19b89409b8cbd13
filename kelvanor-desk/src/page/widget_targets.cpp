#include "kelvanor-desk/page/widget_targets.hpp"

#include <array>

#include "kelvanor-desk-model/state/page_facts.hpp"
#include "kelvanor-desk-model/state/page_tokens.hpp"
#include "kelvanor-desk-model/state/settings_targets.hpp"

namespace kelvanor::desk {
namespace {

inline constexpr std::size_t widget_kind_count = 7;

struct WidgetTargets {
    std::array<Targets<TelemetryWidget>, widget_kind_count> by_kind;
};

std::size_t slot(WidgetKind kind) {
    return static_cast<std::size_t>(kind);
}

// The first live widget under the identity that is still of the kind (and, when `same_identity`,
// still holds the identity), only while the root view lists the widget's page: a page it dropped
// may still be held elsewhere, and its widgets are no longer the workspace's. A widget on no page
// is found unless `on_page` asks for one, for the callers to say it no longer belongs to one.
std::optional<kui::Entity<TelemetryWidget>> find_widget(WidgetKind kind,
                                                        const application::Uuid& identity,
                                                        bool same_identity, bool on_page,
                                                        const kui::App& app) {
    const auto* global = app.try_global<WidgetTargets>();
    if (global == nullptr)
        return std::nullopt;
    return global->by_kind.at(slot(kind))
        .resolve(identity, [&](const kui::Entity<TelemetryWidget>& candidate) {
            const TelemetryWidget& widget = candidate.read(app);
            if (widget.kind() != kind || (same_identity && widget.id() != identity))
                return false;
            const auto page = widget_page_id(widget, app);
            if (!page)
                return !on_page;
            return PageTokens::lookup(*page, app) != nullptr;
        });
}

}  // namespace

void register_widget_target(const kui::Entity<TelemetryWidget>& widget, kui::App& app) {
    if (!app.has_global<WidgetTargets>()) {
        app.set_global(WidgetTargets{});
        page_facts(app).track_map_count = [](kui::App& a) {
            return widget_target_count(WidgetKind::TrackMap, a);
        };
    }
    const TelemetryWidget& value = widget.read(app);
    auto& registries = app.global_mut<WidgetTargets>().by_kind;
    // A widget whose kind changed leaves the registry of its former kind.
    for (auto& registry : registries)
        registry.release(widget.id());
    registries.at(slot(value.kind())).register_target(value.id(), widget.downgrade());
}

std::optional<kui::Entity<TelemetryWidget>> resolve_widget_target(WidgetKind kind,
                                                                  const application::Uuid& identity,
                                                                  const kui::App& app) {
    return find_widget(kind, identity, true, false, app);
}

std::optional<kui::Entity<TelemetryWidget>> resolve_live_widget_target(
    WidgetKind kind, const application::Uuid& identity, const kui::App& app) {
    return find_widget(kind, identity, true, true, app);
}

std::optional<kui::Entity<TelemetryWidget>> registered_widget(WidgetKind kind,
                                                              const application::Uuid& identity,
                                                              const kui::App& app) {
    return find_widget(kind, identity, false, false, app);
}

std::size_t widget_target_count(WidgetKind kind, kui::App& app) {
    if (!app.has_global<WidgetTargets>())
        return 0;
    return app.global_mut<WidgetTargets>().by_kind.at(slot(kind)).identity_count();
}

}  // namespace kelvanor::desk
