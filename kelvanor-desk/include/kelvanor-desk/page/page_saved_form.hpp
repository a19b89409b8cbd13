#pragma once
// The pages' saved forms, each part made again only when something it is read from has changed.
// A page's form is read from the page, its widget rows, their widgets and its plots, and several
// of those change without the page hearing of it (a plot's settings, a widget's own saved form);
// so each row's form is kept with the notify count of every entity it was read from, and is
// current while none of them has been notified since and the row keeps its identity and height.
// A change of the page itself (its name, a row's height) writes the page's head and takes over
// its rows' forms as they are.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kelvanor-desk-model/persistence/page_form.hpp"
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
    std::shared_ptr<const PageForm> form_of(const kui::Entity<TelemetryPage>& page,
                                            const kui::App& app);

    // The identity and notify count of every entity a form was read from, in reading order,
    // with the lengths of the lists they stand in.
    using Stamp = std::vector<std::uint64_t>;
    struct KeptRow {
        Stamp stamp;
        PageForm::Row form;
    };

  private:
    struct Kept {
        kui::WeakEntity<TelemetryPage> page;
        std::uint64_t page_revision = 0;
        std::vector<KeptRow> rows;
        std::vector<KeptRow> column_rows;
        std::shared_ptr<const PageForm> form;
    };
    std::unordered_map<kui::EntityId, Kept> kept_;
    Stamp scratch_;  // a row's stamp being compared, its storage reused
};

}  // namespace kelvanor::desk
