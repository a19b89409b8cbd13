/*
 * Walks the identifiers of plots, tables and histograms to collect, check, replace or remap them.
 * The for_each_identifier overloads alone know where identifiers sit, so a new one has to be added
 * there for the operations to reach it.
 */
#include "kelvanor-application/records/workspace_document/identifier_maintenance.hpp"

namespace kelvanor::application::records::workspace_document {
namespace {

// Calls `visit` on each identifier of the plot, in visiting order.
template <class Plot, class Visit>
void for_each_identifier(Plot& plot, const Visit& visit) {
    visit(plot.id);
    for (auto& axis : plot.axes) {
        visit(axis.id);
        for (auto& channel : axis.channels)
            visit(channel.id);
    }
}

template <class Visit>
void for_each_identifier(PersistedTableWidget& widget, const Visit& visit) {
    visit(widget.id);
    for (auto& metric : widget.metrics)
        visit(metric.channel.id);
}

template <class Visit>
void for_each_identifier(PersistedHistogramWidget& widget, const Visit& visit) {
    visit(widget.id);
    visit(widget.channel.id);
}

template <class Record>
void remap_all(Record& record, const IdentifierTable& table) {
    for_each_identifier(record, [&](Uuid& id) {
        // Identifiers absent from the table stay as they are. Each is looked up once: with A to B
        // and B to C in the table, A becomes B, not C.
        if (const auto found = table.find(id); found != table.end())
            id = found->second;
    });
}

}  // namespace

void collect_identifiers(const PersistedTelemetryPlot& plot, IdentifierSet& taken) {
    for_each_identifier(plot, [&](const Uuid& id) { taken.insert(id); });
}

// all_new is only ever lowered, so the caller sets it to true first and can pass several plots in
// turn. A failure does not stop the walk.
void check_identifiers(const PersistedTelemetryPlot& plot, IdentifierSet& taken, bool& all_new) {
    for_each_identifier(plot, [&](const Uuid& id) {
        if (id.is_nil() || !taken.insert(id).second)
            all_new = false;
    });
}

void replace_identifiers_noting_old(PersistedTelemetryPlot& plot, IdentifierTable& old_by_new) {
    for_each_identifier(plot, [&](Uuid& id) {
        const Uuid fresh = Uuid::random_v4();
        // Keyed by the new identifier, so passing this table to remap_identifiers brings the old
        // ones back.
        old_by_new.insert_or_assign(fresh, id);
        id = fresh;
    });
}

void remap_identifiers(PersistedTelemetryPlot& plot, const IdentifierTable& table) {
    remap_all(plot, table);
}

void remap_identifiers(PersistedTableWidget& widget, const IdentifierTable& table) {
    remap_all(widget, table);
}

void remap_identifiers(PersistedHistogramWidget& widget, const IdentifierTable& table) {
    remap_all(widget, table);
}

}  // namespace kelvanor::application::records::workspace_document
