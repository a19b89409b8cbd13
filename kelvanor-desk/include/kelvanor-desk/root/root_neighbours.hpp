#pragma once
// What the root view is given of the views it places but does not own: the files panel in the
// files column (and how an outing that loaded joins it), and the pages in the page area. The main
// window fills these in from the real views; tests give small stand-ins.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk/root/loaded_outing_record.hpp"
#include "ui-framework/view.hpp"

namespace kelvanor::desk::root {

struct FilesPanelLink {
    // Drawn in the files column; an empty view leaves the column empty.
    kui::AnyView view;
    // Creates the outing's entry in the files panel, with the track that is loaded now.
    std::function<void(LoadedOutingRecord, kui::Window&, kui::App&)> add_outing;
};

// One page as the root view holds it: its stable identity, the name on its tab and the view
// drawn in the page area.
struct RootPage {
    application::Uuid id = application::Uuid::random_v4();
    std::string name;
    kui::AnyView view;
};

}  // namespace kelvanor::desk::root
