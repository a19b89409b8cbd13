#pragma once

// Steps that keep the identifiers of one saved plot, lap table widget or histogram widget in
// order, for the passes over a whole page: collecting and checking them against the identifiers
// already taken, replacing them while noting the old ones, and translating them back. Each step
// visits a plot's own identifier, then each axis's followed by its channels'; a table widget's
// own, then its metrics' channels'; a histogram widget's own, then its channel's.

#include <map>
#include <set>

#include "kelvanor-application/records/workspace_document/page_row_records.hpp"

namespace kelvanor::application::records::workspace_document {

using IdentifierSet = std::set<Uuid>;
// Ordered by the identifiers' 16 bytes, compared as unsigned bytes from the first; each value
// replaces its key.
using IdentifierTable = std::map<Uuid, Uuid>;

// Every identifier of the plot, nil ones included, goes into `taken`; the plot is unchanged.
void collect_identifiers(const PersistedTelemetryPlot& plot, IdentifierSet& taken);

// Clears `all_new` for each identifier that is nil or already in `taken`, and adds every non-nil
// one, so that `all_new` stays set only when every identifier was non-nil and new.
void check_identifiers(const PersistedTelemetryPlot& plot, IdentifierSet& taken, bool& all_new);

// Gives every identifier a new random one, entering each new identifier into `old_by_new` with
// the old one it replaced as its value.
void replace_identifiers_noting_old(PersistedTelemetryPlot& plot, IdentifierTable& old_by_new);

// Each identifier that is a key of `table` becomes that key's value, taken as it stands and not
// looked up again; the others are kept.
void remap_identifiers(PersistedTelemetryPlot& plot, const IdentifierTable& table);
void remap_identifiers(PersistedTableWidget& widget, const IdentifierTable& table);
void remap_identifiers(PersistedHistogramWidget& widget, const IdentifierTable& table);

}  // namespace kelvanor::application::records::workspace_document
