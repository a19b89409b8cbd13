#pragma once
// A panel of the program's pickers, for the tests that show them side by side in one window: one
// select per item collection with its titles, a select with sections, the upload selector that
// runs its own search, the kit's combobox kinds (several choices as chips, one searchable
// choice, disabled) and the program's comboboxes (event types, event scripts, cloud drivers and
// tags).

#include "kelvanor-desk/orsolt_cloud/upload_search_select.hpp"

#include "orsolt-ui/combobox/combobox.hpp"
#include "orsolt-ui/combobox/combobox_state.hpp"
#include "orsolt-ui/searchable_list/searchable_list_adapter.hpp"
#include "orsolt-ui/select/select_state.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/context.hpp"
#include "ui-framework/entity.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvanor::desk::testing {

// Item kinds whose titles are elements (a palette's swatch and name), by collection kind; the
// element is drawn from the item's index and its title text.
using SelectTitleElement =
    std::function<kui::AnyElement(std::size_t item, const kui::SharedString& title)>;
using SelectTitleElements = std::vector<std::pair<std::string, SelectTitleElement>>;

class SelectKindsGallery {
  public:
    struct Sample {
        std::string caption;
        kui::Entity<orsolt::ui::SelectState> state;
    };
    struct ComboSample {
        std::string caption;
        kui::Entity<orsolt::ui::ComboboxState> state;
        // The field as its owner draws it every frame.
        std::function<orsolt::ui::Combobox(kui::Entity<orsolt::ui::ComboboxState>)> field;
    };

    static kui::Entity<SelectKindsGallery> make(kui::Window& window, kui::App& app,
                                                const SelectTitleElements& title_elements = {});
    kui::AnyElement render(kui::Window& window, kui::Context<SelectKindsGallery>& cx);

    const std::vector<Sample>& selects() const { return selects_; }
    const std::vector<ComboSample>& comboboxes() const { return comboboxes_; }
    const kui::Entity<UploadSearchSelect>& upload_selector() const { return *upload_selector_; }

  private:
    std::vector<Sample> selects_;
    std::optional<kui::Entity<UploadSearchSelect>> upload_selector_;
    std::vector<ComboSample> comboboxes_;
};

}  // namespace kelvanor::desk::testing
