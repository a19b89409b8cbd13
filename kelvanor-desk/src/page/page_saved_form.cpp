#include "kelvanor-desk/page/page_saved_form.hpp"

#include <bit>
#include <cstring>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/events/published_filter.hpp"
#include "kelvanor-desk/page/page_record_head.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "ui-framework/entity_revisions.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using Stamp = SavedPageForms::Stamp;
using KeptRow = SavedPageForms::KeptRow;

constexpr std::string_view rows_key = "rows";
constexpr std::string_view column_key = "column";

// The entity's identity and notify count; counted through its handle, so the count goes once
// the entity does.
template <class T>
void stamp_entity(Stamp& stamp, const kui::Entity<T>& entity, const kui::App& app) {
    stamp.push_back(entity.id());
    stamp.push_back(kui::entity_revision(app, entity));
}

// A plot row's view is the plot's own; any other view is counted by its id alone.
void stamp_plot_view(Stamp& stamp, const kui::AnyView& view, const kui::App& app) {
    if (const auto plot = view.downcast<TelemetryPlot>()) {
        stamp_entity(stamp, *plot, app);
        return;
    }
    stamp.push_back(view.entity_id());
    stamp.push_back(kui::entity_revision(app, view.entity_id()));
}

// What a row's form is read from: its kind, identity and height, which the page holds, and the
// entities of its content. Written into `stamp`, whose storage is reused from save to save.
void stamp_row(Stamp& stamp, const PageRow& row, const kui::App& app) {
    std::uint64_t id_halves[2] = {};
    std::memcpy(id_halves, row.id.bytes.data(), sizeof(id_halves));
    stamp.assign({static_cast<std::uint64_t>(row.kind), id_halves[0], id_halves[1],
                  std::bit_cast<std::uint32_t>(row.height)});
    if (row.kind == RowKind::Plot) {
        stamp_plot_view(stamp, row.plot.view, app);
        return;
    }
    if (!row.widgets) {
        stamp.insert(stamp.end(), {0, 0});  // a row with no content: no entity, no notifies
        return;
    }
    stamp_entity(stamp, *row.widgets, app);
    const auto& widgets = row.widgets->read(app).widgets;
    stamp.push_back(widgets.size());
    for (const auto& widget : widgets)
        stamp_entity(stamp, widget, app);
}

// The kept form of a row read from what `stamp` names: at the row's own place, else anywhere
// among the kept rows (a row that moved); none when the row changed or is new.
PageForm::Row kept_form(const std::vector<KeptRow>& kept, std::size_t index, const Stamp& stamp) {
    if (index < kept.size() && kept[index].stamp == stamp)
        return kept[index].form;
    for (const KeptRow& row : kept) {
        if (row.stamp == stamp)
            return row.form;
    }
    return nullptr;
}

// Whether every row still stands at its place, read from what its kept form was read from.
bool rows_unchanged(const std::vector<PageRow>& rows, const std::vector<KeptRow>& kept,
                    Stamp& scratch, const kui::App& app) {
    if (rows.size() != kept.size())
        return false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        stamp_row(scratch, rows[i], app);
        if (scratch != kept[i].stamp)
            return false;
    }
    return true;
}

// Brings the kept rows' forms up to the rows as they are now, each taken over while its row is
// unchanged, else written anew; false when nothing changed.
bool refresh_row_forms(const std::vector<PageRow>& rows, std::vector<KeptRow>& kept, Stamp& scratch,
                       const kui::App& app) {
    if (rows_unchanged(rows, kept, scratch, app))
        return false;
    std::vector<KeptRow> forms;
    forms.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Stamp stamp;
        stamp_row(stamp, rows[i], app);
        PageForm::Row form = kept_form(kept, i, stamp);
        if (!form) {
            const saved::PersistedTelemetryRow persisted = rows[i].to_persisted(app);
            Json written =
                application::write_value<application::AdjacentEnum<saved::PersistedTelemetryRow>>(
                    persisted);
            publish_events_filters(persisted, written);
            form = std::make_shared<const Json>(std::move(written));
        }
        forms.push_back({std::move(stamp), std::move(form)});
    }
    kept = std::move(forms);
    return true;
}

std::vector<PageForm::Row> forms_only(const std::vector<KeptRow>& rows) {
    std::vector<PageForm::Row> forms;
    forms.reserve(rows.size());
    for (const KeptRow& row : rows)
        forms.push_back(row.form);
    return forms;
}

// The page record as its writer writes it, with empty row lists standing where its rows go:
// its keys in the record's order, "rows" and "column" only where the page has such rows.
Json page_head(const TelemetryPage& page) {
    using application::Record;
    const PersistedTelemetryPage record = page_record_without_rows(page);
    Json written = application::write_value<Record<PersistedTelemetryPage>>(record);
    Json head = Json::object();
    for (const std::string_view key : PersistedTelemetryPage::spec().keys) {
        if (key == rows_key && !page.rows.empty()) {
            head[std::string(key)] = Json::array();
        } else if (key == column_key && !page.column_rows.empty()) {
            head[std::string(key)] =
                application::write_value<Record<saved::PersistedPageColumn>>(record.column);
        } else if (auto found = written.find(std::string(key)); found != written.end()) {
            head[std::string(key)] = std::move(*found);
        }
    }
    return head;
}

}  // namespace

std::shared_ptr<const PageForm> SavedPageForms::form_of(const kui::Entity<TelemetryPage>& page,
                                                        const kui::App& app) {
    std::erase_if(kept_, [](const auto& entry) { return entry.second.page.is_released(); });
    Kept& kept = kept_[page.id()];
    if (kept.page.is_released())
        kept = Kept{};
    const TelemetryPage& shown = page.read(app);
    const std::uint64_t page_revision = kui::entity_revision(app, page);
    const bool rows_changed = refresh_row_forms(shown.rows, kept.rows, scratch_, app);
    const bool column_changed =
        refresh_row_forms(shown.column_rows, kept.column_rows, scratch_, app);
    if (kept.form && kept.page_revision == page_revision && !rows_changed && !column_changed)
        return kept.form;
    kept.form = std::make_shared<const PageForm>(page_head(shown), forms_only(kept.rows),
                                                 forms_only(kept.column_rows));
    kept.page = page.downgrade();
    kept.page_revision = page_revision;
    return kept.form;
}

}  // namespace kelvanor::desk
