#pragma once
// The pages' saved forms, each made again only when something it is read from has changed. A
// page's form is read from the page, its widget rows, their widgets and its plots, and several of
// those change without the page hearing of it (a plot's settings, a widget's own saved form); so
// each form is kept with the notify count of every entity it was read from, and is current while
// none of them has been notified since.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "ui-framework/entity.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {

struct TelemetryPage;

class SavedPageForms {
  public:
    // The page's saved form as its record writes it. The form is never changed once made (a
    // new one replaces it), so it can be held by saved documents without a copy.
    std::shared_ptr<const application::Json> form_of(const kui::Entity<TelemetryPage>& page,
                                                     const kui::App& app);

  private:
    struct Kept {
        kui::WeakEntity<TelemetryPage> page;
        // The identity and notify count of every entity the form was read from, in reading
        // order, with the lengths of the lists they stand in.
        std::vector<std::uint64_t> stamp;
        std::shared_ptr<const application::Json> form;
    };
    std::unordered_map<kui::EntityId, Kept> kept_;
};

}  // namespace kelvanor::desk
