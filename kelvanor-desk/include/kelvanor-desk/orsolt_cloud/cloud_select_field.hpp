#pragma once
// A labelled field that shows a cloud select through the kit's select: its rows are the options'
// labels, its committed row the chosen option, and choosing a row hands the new choice to the
// field's owner, which keeps the cloud select. A select with a filter placeholder has a search
// field in its list that narrows the rows to the options matching the typed text.

#include "kelvanor-desk/orsolt_cloud/cloud_select.hpp"

#include "orsolt-ui/select/select_state.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/subscription.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk {

// Called with the chosen option's position, or none when the choice was cleared.
using CloudSelectChange = std::function<void(std::optional<std::size_t> chosen, kui::App&)>;

class CloudSelectField {
  public:
    static kui::Entity<CloudSelectField> make(std::string label, const CloudSelect& select,
                                              CloudSelectChange on_change, kui::Window& window,
                                              kui::App& app);

    const kui::Entity<orsolt::ui::SelectState>& select() const { return select_; }

    // The label above the kit's select, wrapped in a combo box named by the label whose value
    // is the chosen option's label; a searchable select's list is 360 px wide.
    kui::AnyElement render(kui::Window& window, kui::Context<CloudSelectField>& cx);

  private:
    CloudSelectField(std::string label, const CloudSelect& select,
                     kui::Entity<orsolt::ui::SelectState> state);

    // Shows the options matching `query`, keeping the chosen one named while it is among them.
    void narrow(const std::string& query, kui::Context<CloudSelectField>& cx);
    // The option at a row of the list as it is shown.
    std::optional<std::size_t> option_at(std::size_t row) const;

    std::string label_;
    std::optional<std::string> filter_placeholder_;
    std::vector<CloudSelectOption> options_;
    std::vector<std::size_t> shown_;  // the options the list shows, in its order
    std::optional<std::size_t> chosen_;
    kui::Entity<orsolt::ui::SelectState> select_;
    kui::Subscription changed_;
    std::vector<kui::Subscription> redraws_;
};

}  // namespace kelvanor::desk
