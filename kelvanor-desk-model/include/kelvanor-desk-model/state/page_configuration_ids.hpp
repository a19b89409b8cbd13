#pragma once
// The identifiers of a page configuration (the page, its rows, plots, widgets, side column and
// event configurations: every member the saved form names "id"), made fresh, mapped
// consistently or verified when a page is duplicated, restored or rebuilt. A map keeps
// references consistent: an identifier met twice gets the same image both times.

#include <map>

#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::desk {

using PersistedTelemetryPage = application::records::pages::PersistedTelemetryPage;
using PersistedWidget = application::records::workspace_document::PersistedTelemetryWidget;
using IdentifierMap = std::map<application::Uuid, application::Uuid>;

// Every identifier becomes a new random one, each drawn on its own.
void refresh_page_ids(PersistedTelemetryPage& page);
// Every identifier becomes its image in the map; one not yet there gets a new random image,
// recorded first.
void remap_page_ids(PersistedTelemetryPage& page, IdentifierMap& map);
// Clears `unique` when an identifier is nil or met a second time (the whole page is walked).
void page_ids_unique(const PersistedTelemetryPage& page, bool& unique);
// Every identifier of the widget becomes new, each pair recorded in the map.
void refresh_widget_ids(PersistedWidget& widget, IdentifierMap& map);
// Identifiers of the widget that the map holds become their images; the others stay.
void remap_widget_ids(PersistedWidget& widget, const IdentifierMap& map);

}  // namespace kelvanor::desk
