#pragma once

// The identities of a saved page's addressable objects (the page, its rows,
// plots, axes, traces, widget rows, widgets and the channels they show, and its
// event detectors), which must be non-nil and distinct across a workspace.
// Every pass visits them in page order: rows, then the side column's rows,
// then the legacy plot list, then the detectors; depth first, each record's
// own identity before those it contains.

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

}  // namespace kelvanor::application::records::pages
