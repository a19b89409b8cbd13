#pragma once
// The fields of a collection's filter row: the search, and the selects of the track, the tags of
// laps and outings, and the event and driver of outings. Each shows the options the cloud state
// holds, with its chosen values, and hands a change to the state's filter handlers, which reload
// as the filter asks.

#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include "ui-framework/element.hpp"

#include <vector>

namespace kelvanor::desk {

// The collection's search field, kept with the window: typing keeps the text, Enter asks for the
// first page with it.
kui::AnyElement render_collection_search(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                                         CollectionKind kind, kui::Window& window, kui::App& app);
// Empties the collection's search field as it is shown, after its filters were cleared.
void empty_collection_search(CollectionKind kind, kui::Window& window, kui::App& app);

std::vector<kui::AnyElement> render_collection_filter_fields(const OrsoltCloudEntity& cloud,
                                                             const OrsoltCloud& state,
                                                             CollectionKind kind,
                                                             kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
