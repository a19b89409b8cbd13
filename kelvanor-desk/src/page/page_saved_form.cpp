#include "kelvanor-desk/page/page_saved_form.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "ui-framework/entity_revisions.hpp"

namespace kelvanor::desk {
namespace {

void stamp_entity(std::vector<std::uint64_t>& stamp, kui::EntityId id, const kui::App& app) {
    stamp.push_back(id);
    stamp.push_back(kui::entity_revision(app, id));
}

void stamp_rows(std::vector<std::uint64_t>& stamp, const std::vector<PageRow>& rows,
                const kui::App& app) {
    stamp.push_back(rows.size());
    for (const PageRow& row : rows) {
        if (row.kind == RowKind::Plot || !row.widgets) {
            stamp_entity(stamp, row.view_id(), app);
            continue;
        }
        stamp_entity(stamp, row.widgets->id(), app);
        const auto& widgets = row.widgets->read(app).widgets;
        stamp.push_back(widgets.size());
        for (const auto& widget : widgets)
            stamp_entity(stamp, widget.id(), app);
    }
}

std::vector<std::uint64_t> stamp_of(const kui::Entity<TelemetryPage>& page, const kui::App& app) {
    const TelemetryPage& shown = page.read(app);
    std::vector<std::uint64_t> stamp;
    stamp.reserve(8 + 4 * (shown.rows.size() + shown.column_rows.size()));
    stamp_entity(stamp, page.id(), app);
    stamp_rows(stamp, shown.rows, app);
    stamp_rows(stamp, shown.column_rows, app);
    return stamp;
}

}  // namespace

std::shared_ptr<const application::Json> SavedPageForms::form_of(
    const kui::Entity<TelemetryPage>& page, const kui::App& app) {
    std::erase_if(kept_, [](const auto& entry) { return entry.second.page.is_released(); });
    std::vector<std::uint64_t> stamp = stamp_of(page, app);
    Kept& kept = kept_[page.id()];
    if (kept.page.is_released() || kept.stamp != stamp) {
        kept.form = std::make_shared<const application::Json>(
            application::write_value<application::Record<PersistedTelemetryPage>>(
                page.read(app).to_persisted(app)));
        kept.page = page.downgrade();
        kept.stamp = std::move(stamp);
    }
    return kept.form;
}

}  // namespace kelvanor::desk
