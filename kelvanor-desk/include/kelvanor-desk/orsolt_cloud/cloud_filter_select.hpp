#pragma once
// A filter of the cloud browser where one option is taken by confirming it in its list: the
// track of a collection, and the event of the outings shown offline. It is drawn over the kit's
// select, with the look of the browser's other filters. Every confirmation is a choice, the
// option chosen already included: choosing the same track again asks the cloud again, and the
// list closes behind the choice.

#include "kelvanor-desk/orsolt_cloud/cloud_filter_combobox.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include "ui-framework/element.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk {

// Told the confirmed option's value, or none when nothing is chosen.
using CloudSelectChoice =
    std::function<void(OrsoltCloud&, std::optional<std::string>, kui::Context<OrsoltCloud>&)>;

struct CloudSelectFilter {
    std::string id;
    const CloudFilterLook& look;
    std::vector<CloudSelectOption> options;  // the "All …" option, of the empty value, first
    std::optional<std::string> chosen;
    CloudSelectChoice choose;
    float width_px = 160;
};

// The filter, kept with the window under its id. Options or a choice changed elsewhere (Clear, a
// team switch, options that arrived) are given to its select in place.
kui::AnyElement render_cloud_select_filter(const OrsoltCloudEntity& cloud, CloudSelectFilter spec,
                                           kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
