#pragma once

// The identities of a saved page's addressable objects (the page, its rows,
// plots, axes, traces, widget rows, widgets and the channels they show, and its
// event detectors), which must be non-nil and distinct across a workspace.
// Every pass visits them in page order: rows, then the side column's rows,
// then the legacy plot list, then the detectors; depth first, each record's
// own identity before those it contains.

#include <map>
#include <unordered_map>
#include <unordered_set>

#include "kelvanor-application/records/pages/persisted_page_records.hpp"

namespace kelvanor::application::records::pages {

struct UuidHash {
    std::size_t operator()(const Uuid& id) const noexcept;
};
using IdentitySet = std::unordered_set<Uuid, UuidHash>;

// Every identity replaced by a fresh one.
void regenerate_page_identities(PersistedTelemetryPage& page);
// The first occurrence of an identity keeps it; later ones, nil ones and those
// already in the set get fresh ones. All final identities end in the set.
void make_page_identities_unique(PersistedTelemetryPage& page, IdentitySet& taken);
// Every identity added unchanged, nil included.
void collect_page_identities(const PersistedTelemetryPage& page, IdentitySet& taken);

// A widget added from a saved form gets fresh identities for itself and its channels.
void renew_widget_identities(wd::PersistedTelemetryWidget& widget);

// The steps on one saved plot, lap table or histogram, which visit the
// record's own identity first, then each axis and its traces (plots) or each
// metric's channel (tables) or the channel (histograms).

// Old identity -> the new one that replaced it.
using IdentityTable = std::unordered_map<Uuid, Uuid, UuidHash>;
// Ordered by the identities' bytes: each key is replaced by its value.
using OrderedIdentityTable = std::map<Uuid, Uuid>;

// As `make_page_identities_unique`, for one record.
void make_identities_unique(wd::PersistedTelemetryPlot& plot, IdentitySet& taken);
void make_identities_unique(widgets::PersistedTableWidget& table, IdentitySet& taken);
void collect_identities(const wd::PersistedTelemetryPlot& plot, IdentitySet& taken);
// Clears `unique` on an identity that is nil or already taken; adds the others.
void check_identities(const wd::PersistedTelemetryPlot& plot, IdentitySet& taken, bool& unique);
void regenerate_identities(wd::PersistedTelemetryPlot& plot);
// Fresh identities, each pair entered as (old, new).
void replace_identities(wd::PersistedTelemetryPlot& plot, IdentityTable& forward);
// Fresh identities, each pair entered as (new, old), so that remapping with
// the table brings the old ones back.
void replace_identities(wd::PersistedTelemetryPlot& plot, OrderedIdentityTable& reverse);
// Every identity that is a key of the table becomes its value (not looked up again).
void remap_identities(wd::PersistedTelemetryPlot& plot, const OrderedIdentityTable& table);
void remap_identities(widgets::PersistedTableWidget& table, const OrderedIdentityTable& ids);
void remap_identities(widgets::PersistedHistogramWidget& histogram,
                      const OrderedIdentityTable& ids);

}  // namespace kelvanor::application::records::pages
