/*
 * Finds out whether an object, either a plot or a widget, sits on a given page, by walking the
 * page's rows and column rows until one holds it, and answers with the page's entity id.
 */
#include "kelvanor-desk/settings/page_membership.hpp"

namespace kelvanor::desk {
namespace {

bool row_holds(const PageRow& row, const application::Uuid& object, const kui::App& app) {
    if (row.kind == RowKind::Plot)
        return row.id == object;  // a plot is known by its row's identity
    if (!row.widgets)
        return false;
    for (const auto& widget : row.widgets->read(app).widgets)
        if (widget.read(app).id() == object)
            return true;
    return false;
}

}  // namespace

std::optional<kui::EntityId> page_of_object(const kui::WeakEntity<TelemetryPage>& page,
                                            const application::Uuid& object, const kui::App& app) {
    // A page already gone gives the same empty answer as an object found nowhere.
    const auto live = page.upgrade();
    if (!live)
        return std::nullopt;
    const TelemetryPage& read = live->read(app);
    for (const auto* rows : {&read.rows, &read.column_rows})
        for (const PageRow& row : *rows)
            if (row_holds(row, object, app))
                return live->id();
    return std::nullopt;
}

}  // namespace kelvanor::desk
