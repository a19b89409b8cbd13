#pragma once
// The select of the cloud upload dialogs that picks what an upload joins (an event or a track
// definition). Its options come from the cloud service; as the person types in its search field
// it narrows them itself and hands the select only the options that match, or, once its owner
// searches the cloud itself, hands the text on and shows the options as the owner gives them;
// a choice that is not among those stays, shown after the first option.

#include "kelvanor-desk/orsolt_cloud/cloud_select.hpp"

#include "orsolt-ui/select/select_state.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/subscription.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk {

// Emitted when the chosen option changes, by a pick or by `choose`.
struct UploadChoiceChanged {};

class UploadSearchSelect {
  public:
    static kui::Entity<UploadSearchSelect> create(std::string search_placeholder,
                                                  kui::Window& window, kui::App& app);

    // The options as the cloud service filled them, in its order; the search applies to them.
    // With nothing chosen, a first option of empty value ("No event") shows as the choice.
    void set_options(std::vector<CloudSelectOption> options, kui::Context<UploadSearchSelect>& cx);
    // Keeps the options whose label holds `query` (see CloudSelectOption::matches); with a
    // remote search, hands the text to it instead.
    void search(std::string query, kui::Context<UploadSearchSelect>& cx);
    using RemoteSearch = std::function<void(const std::string& query, kui::App& app)>;
    void set_remote_search(RemoteSearch search) { remote_search_ = std::move(search); }
    // Forgets the options, the choice and the search typed over them, telling no one: the
    // picker reopens on a new scope with an empty search field.
    void clear(kui::Context<UploadSearchSelect>& cx);
    // Forgets the choice, telling no one: the options shown are the cloud's again, the first
    // ("All events") named as the choice.
    void drop_choice(kui::Context<UploadSearchSelect>& cx);
    // Whether the select has what its choices belong to (a team, an event); without one it is
    // drawn disabled. A new select has one.
    void set_scoped(bool scoped, kui::Context<UploadSearchSelect>& cx);
    // Tells the select's owners its choice as it stands, as a change of it would.
    void announce_choice(kui::Context<UploadSearchSelect>& cx);
    // Makes the shown option at `row` the choice, as a pick would.
    void choose(std::size_t row, kui::Context<UploadSearchSelect>& cx);

    const std::vector<CloudSelectOption>& shown() const { return shown_; }
    const std::optional<CloudSelectOption>& chosen() const { return chosen_; }
    const kui::Entity<orsolt::ui::SelectState>& select() const { return select_; }

    kui::AnyElement render(kui::Window& window, kui::Context<UploadSearchSelect>& cx);

  private:
    UploadSearchSelect(std::string search_placeholder, kui::WindowHandle window,
                       kui::Entity<orsolt::ui::SelectState> select)
        : search_placeholder_(std::move(search_placeholder)),
          window_(window),
          select_(std::move(select)) {}
    void narrow(kui::Context<UploadSearchSelect>& cx);
    void show_option_looks(kui::App& app);

    std::string search_placeholder_;
    kui::WindowHandle window_;              // the window the select's search field lives in
    std::vector<CloudSelectOption> given_;  // as the cloud service filled them
    std::vector<CloudSelectOption> options_;
    std::vector<CloudSelectOption> shown_;
    std::string query_;
    std::optional<CloudSelectOption> chosen_;
    RemoteSearch remote_search_;
    bool scoped_ = true;
    kui::Entity<orsolt::ui::SelectState> select_;
    std::vector<kui::Subscription> subscriptions_;
};

}  // namespace kelvanor::desk
