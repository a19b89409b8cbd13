#pragma once
// The fields of a collection's filter row: the search, and the selects of the track, the tags of
// laps and outings, and the event and driver of outings. Each shows the options the cloud state
// holds, with its chosen values, and hands a change to the state's filter handlers, which reload
// as the filter asks.

#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_filter_combobox.hpp"

#include "ui-framework/element.hpp"

#include <functional>
#include <string>
#include <vector>

namespace kelvanor::desk {

using CloudChoiceChange =
    std::function<void(OrsoltCloud&, std::vector<std::string>, kui::Context<OrsoltCloud>&)>;

// One filter select of the browser: its element id, look and width, whether several options
// may be chosen, whether the field shows the chosen options as tokens, its options and chosen
// values, and what a new choice does.
struct CloudChoiceField {
    std::string id;
    const CloudFilterLook& look;
    bool multiple = false;
    bool tokens = false;
    std::vector<CloudSelectOption> options;
    std::vector<std::string> chosen;
    CloudChoiceChange change;
    float width_px = 160;
};

// The select, kept with the window under its id and made anew when its options or its chosen
// values changed elsewhere (Clear, a team switch).
kui::AnyElement render_cloud_choice_field(const OrsoltCloudEntity& cloud, CloudChoiceField spec,
                                          kui::Window& window, kui::App& app);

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

// The Downloaded Content tab's fields: its search, then the type, track, user and team selects
// over the local copies. Each choice redraws the tab, which filters as it draws.
std::vector<kui::AnyElement> render_download_filter_fields(const OrsoltCloudEntity& cloud,
                                                           const OrsoltCloud& state,
                                                           kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
