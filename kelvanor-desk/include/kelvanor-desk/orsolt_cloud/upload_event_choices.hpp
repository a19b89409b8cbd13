#pragma once
// The choices of the upload dialogs' selects, asked of the cloud off the UI thread while the
// dialog is open: the team's track definitions for laps; the team's events, and the sessions and
// cars of the chosen event, for an outing. Every select starts with a first choice whose value
// is empty ("No Track Definition", "No event", "No session", "No car"). The choices come a page
// of 50 at a time, searched for by the cloud as the person types.

#include "ui-framework/entity.hpp"
#include "ui-framework/task.hpp"
#include "ui-framework/window.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace kelvanor::desk {

class UploadView;
class UploadSearchSelect;
class CloudRuntimeHost;
class CloudSession;
struct UploadOptionsPage;
struct UploadOptionsFailure;
struct PagedChoiceList;

// What one load of choices gives: a page, a failure with its message, or nothing when the load
// itself ended abnormally.
using UploadChoiceOutcome = std::optional<std::expected<UploadOptionsPage, UploadOptionsFailure>>;

// What a select says when its load ended without an answer.
inline constexpr const char* choices_not_loaded_message = "Could not load choices. Try again.";

// One load of a select: the cloud's choices of `selection` for the team (and the event, for
// sessions and cars). With `preselect_first` the first of the cloud's choices becomes the choice.
struct UploadChoiceLoad {
    std::string selection;
    std::string first_label;
    std::string team_id;
    std::optional<std::string> event_id{};
    bool preselect_first = false;
};

// One page asked for: the load, the cursor of the page (none: the first) and the search text
// (sent also when empty).
struct UploadChoicePage {
    UploadChoiceLoad load;
    std::optional<std::string> cursor{};
    std::string query{};
    bool preselect_first = false;
};

// Fills `select` with the first choice and the page that `load` (a load spawned on the pool
// while `asked_in` was the session) brings, and tells `pages` the page's next cursor. A failure
// keeps the choices shown and gives `pages` its message; a load that ended without an answer
// gives "Could not load choices. Try again."; an answer that comes after the session changed
// says the session has expired and drops the choice.
kui::Task<void> fill_upload_choices(kui::WeakEntity<UploadSearchSelect> select,
                                    kui::WeakEntity<PagedChoiceList> pages,
                                    std::shared_ptr<CloudRuntimeHost> host, UploadChoicePage page,
                                    kui::Task<UploadChoiceOutcome> load,
                                    std::shared_ptr<CloudSession> asked_in, kui::App& app);

// Starts the paged choices of `select` for `load`: its first page now, the others as the person
// searches or turns the pages; the list returned holds the pages' state and their running load.
kui::Entity<PagedChoiceList> start_choice_pages(const kui::Entity<UploadSearchSelect>& select,
                                                UploadChoiceLoad load,
                                                std::shared_ptr<CloudRuntimeHost> host,
                                                kui::App& app);

// Gives the view its selects (the track definition for laps; the event, session and car for an
// outing) and loads the choices of its chosen team.
void load_upload_choices(const kui::Entity<UploadView>& view,
                         std::shared_ptr<CloudRuntimeHost> host, kui::Window& window,
                         kui::App& app);

}  // namespace kelvanor::desk
