/*
 * Walks the identities inside saved pages, plots, widgets and tables and applies one action to
 * them: renew, make unique, collect, check or remap. The visit functions know where identities sit
 * and pass them by reference to a callback; the public functions differ in the callback and the
 * starting point. A caller with several pages or plots can pass the same IdentitySet to successive
 * calls, so that uniqueness spans them. The ordered table that replace_identities fills maps new
 * to old, which lets remap_identities put the old identities back.
 */
#include "kelvanor-application/records/pages/page_identities.hpp"

#include <cstring>
#include <functional>

namespace kelvanor::application::records::pages {
namespace {

using Visit = std::function<void(Uuid&)>;
namespace wg = records::widgets;

void visit_channel(plot::PersistedTelemetryPlotChannel& channel, const Visit& visit) {
    visit(channel.id);
}

void visit_channel(std::optional<plot::PersistedTelemetryPlotChannel>& channel,
                   const Visit& visit) {
    if (channel) {
        visit(channel->id);
    }
}

// Visits nothing, but has to exist: visit_widget calls this overload set for whichever kind the
// variant holds.
void visit_widget_contents(wg::PersistedEventsWidget&, const Visit&) {}

void visit_widget_contents(wg::PersistedValueWidget& widget, const Visit& visit) {
    visit_channel(widget.channel, visit);
}

void visit_widget_contents(wg::PersistedTableWidget& widget, const Visit& visit) {
    for (auto& metric : widget.metrics) {
        visit_channel(metric.channel, visit);
    }
}

void visit_widget_contents(wg::PersistedHistogramWidget& widget, const Visit& visit) {
    visit_channel(widget.channel, visit);
}

void visit_widget_contents(wg::SavedScatterWidget& widget, const Visit& visit) {
    visit_channel(widget.x_channel, visit);
    for (auto& axis : widget.y_axes) {
        visit_channel(axis.channel, visit);
    }
    visit_channel(widget.y_channel, visit);  // the older single-axis form
}

void visit_widget_contents(wg::PersistedTrackMapWidget& widget, const Visit& visit) {
    visit_channel(widget.channel, visit);
}

void visit_widget_contents(wg::PersistedStintWidget& widget, const Visit& visit) {
    for (auto& axis : widget.axes) {
        for (auto& entry : axis.channels) {
            visit_channel(entry.channel, visit);
        }
    }
}

void visit_widget(wd::PersistedTelemetryWidget& widget, const Visit& visit) {
    // The generic lambda is compiled for each kind in the variant, so a kind without an id member
    // or a matching visit_widget_contents overload fails to build instead of being skipped.
    std::visit(
        [&](auto& kind) {
            visit(kind.id);
            visit_widget_contents(kind, visit);
        },
        widget.value);
}

void visit_plot(wd::PersistedTelemetryPlot& plot, const Visit& visit) {
    visit(plot.id);
    for (auto& axis : plot.axes) {
        visit(axis.id);
        for (auto& channel : axis.channels) {
            visit_channel(channel, visit);
        }
    }
}

void visit_table(wg::PersistedTableWidget& table, const Visit& visit) {
    visit(table.id);
    visit_widget_contents(table, visit);
}

void visit_histogram(wg::PersistedHistogramWidget& histogram, const Visit& visit) {
    visit(histogram.id);
    visit_widget_contents(histogram, visit);
}

// The first holder of an identity keeps it and later ones get a fresh one. With A already taken, a
// second A fails to insert, is replaced by a random B, and the loop ends once B goes in. A nil
// identity is replaced before the first insert, so nil is not claimed as a real one.
void take_unique(Uuid& id, IdentitySet& taken) {
    if (id.is_nil()) {
        id = Uuid::random_v4();
    }
    while (!taken.insert(id).second) {
        id = Uuid::random_v4();
    }
}

Visit remapping(const OrderedIdentityTable& table) {
    // The table is captured by reference, so the visitor must not outlive it. Identities without
    // an entry stay unchanged.
    return [&table](Uuid& id) {
        if (const auto found = table.find(id); found != table.end()) {
            id = found->second;
        }
    };
}

void visit_row(wd::PersistedTelemetryRow& row, const Visit& visit) {
    if (auto* plot = std::get_if<wd::PersistedTelemetryPlot>(&row.value)) {
        visit_plot(*plot, visit);
        return;
    }
    auto& widgets = std::get<wd::PersistedTelemetryWidgetRow>(row.value);
    visit(widgets.id);
    for (auto& widget : widgets.widgets) {
        visit_widget(widget, visit);
    }
}

// Regenerating, making unique and collecting share this walk. A new page member that holds
// identities must be visited here, or all three will miss it.
void visit_page(PersistedTelemetryPage& page, const Visit& visit) {
    visit(page.id);
    for (auto& row : page.rows) {
        visit_row(row, visit);
    }
    for (auto& row : page.column.rows) {
        visit_row(row, visit);
    }
    for (auto& plot : page.plots) {
        visit_plot(plot, visit);
    }
    for (auto& detector : page.events.detectors) {
        visit(detector.id);
    }
}

}  // namespace

std::size_t UuidHash::operator()(const Uuid& id) const noexcept {
    std::uint64_t halves[2];
    // Copying the bytes avoids reading them through a misaligned integer pointer. The
    // multiplication below keeps two equal halves from cancelling to zero, as a plain exclusive or
    // would.
    std::memcpy(halves, id.bytes.data(), sizeof halves);
    return std::hash<std::uint64_t>{}(halves[0] ^ (halves[1] * 0x9E3779B97F4A7C15ULL));
}

void regenerate_page_identities(PersistedTelemetryPage& page) {
    visit_page(page, [](Uuid& id) { id = Uuid::random_v4(); });
}

void make_page_identities_unique(PersistedTelemetryPage& page, IdentitySet& taken) {
    visit_page(page, [&](Uuid& id) { take_unique(id, taken); });
}

void collect_page_identities(const PersistedTelemetryPage& page, IdentitySet& taken) {
    // The visit only reads here; one visitor serves all three passes.
    visit_page(const_cast<PersistedTelemetryPage&>(page), [&](Uuid& id) { taken.insert(id); });
}

void renew_widget_identities(wd::PersistedTelemetryWidget& widget) {
    visit_widget(widget, [](Uuid& id) { id = Uuid::random_v4(); });
}

void make_identities_unique(wd::PersistedTelemetryPlot& plot, IdentitySet& taken) {
    visit_plot(plot, [&](Uuid& id) { take_unique(id, taken); });
}

void make_identities_unique(wg::PersistedTableWidget& table, IdentitySet& taken) {
    visit_table(table, [&](Uuid& id) { take_unique(id, taken); });
}

void collect_identities(const wd::PersistedTelemetryPlot& plot, IdentitySet& taken) {
    // The cast only satisfies the visitor's signature. The callback must not assign to the
    // identity, since the plot may be a truly const object.
    visit_plot(const_cast<wd::PersistedTelemetryPlot&>(plot), [&](Uuid& id) { taken.insert(id); });
}

// Only ever clears the flag, so the caller sets it to true first and can carry flag and set
// through several plots. The walk goes on after a duplicate and still adds the remaining
// identities.
void check_identities(const wd::PersistedTelemetryPlot& plot, IdentitySet& taken, bool& unique) {
    visit_plot(const_cast<wd::PersistedTelemetryPlot&>(plot), [&](Uuid& id) {
        if (id.is_nil() || !taken.insert(id).second) {
            unique = false;
        }
    });
}

void regenerate_identities(wd::PersistedTelemetryPlot& plot) {
    visit_plot(plot, [](Uuid& id) { id = Uuid::random_v4(); });
}

// Records old to new. If two parts share an old identity, the later one overwrites the entry and
// the table names just the last fresh identity.
void replace_identities(wd::PersistedTelemetryPlot& plot, IdentityTable& forward) {
    visit_plot(plot, [&](Uuid& id) {
        const Uuid fresh = Uuid::random_v4();
        forward.insert_or_assign(id, fresh);
        id = fresh;
    });
}

// Records new to old. The fresh identity is the key, so parts that shared an old identity still
// get separate entries and can all be mapped back.
void replace_identities(wd::PersistedTelemetryPlot& plot, OrderedIdentityTable& reverse) {
    visit_plot(plot, [&](Uuid& id) {
        const Uuid fresh = Uuid::random_v4();
        reverse.insert_or_assign(fresh, id);
        id = fresh;
    });
}

void remap_identities(wd::PersistedTelemetryPlot& plot, const OrderedIdentityTable& table) {
    visit_plot(plot, remapping(table));
}

void remap_identities(wg::PersistedTableWidget& table, const OrderedIdentityTable& ids) {
    visit_table(table, remapping(ids));
}

void remap_identities(wg::PersistedHistogramWidget& histogram, const OrderedIdentityTable& ids) {
    visit_histogram(histogram, remapping(ids));
}

}  // namespace kelvanor::application::records::pages
