#pragma once
// A picker of the cloud upload dialog: cloud resources of one kind ("event", "track_definition",
// ...) listed page by page within a scope, searchable, one of them chosen. Loading a page is the
// loader's (the cloud runtime's) work; each load carries the picker's generation and the cloud
// session it was made for, and its result applies only while both still hold.
//
// A scope change forgets everything of the old scope (the running load is cancelled, the choice,
// the list, the query and the pages seen), gives the picker a new drop-down and loads the first
// page of the new scope when it names one.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-desk/orsolt_cloud/cloud_select.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk {

inline constexpr const char* upload_session_expired_message =
    "Your Orsolt Cloud session has expired. Sign in again to continue.";
inline constexpr const char* upload_choices_failed_message = "Could not load choices. Try again.";

struct UploadChoice {
    std::string id;
    std::string name;
    std::optional<std::string> detail{};
    std::optional<std::string> secondary{};
    friend bool operator==(const UploadChoice&, const UploadChoice&) = default;
};

// The owner the picker lists within (a team), and a narrower context when the kind has one.
struct UploadScope {
    std::optional<std::string> owner{};
    std::optional<std::string> context{};
};

// One page asked of the loader.
struct UploadChoiceRequest {
    std::uint64_t generation = 0;
    std::uint64_t session = 0;
    std::string kind;
    UploadScope scope;
    std::string query;
    std::optional<std::string> cursor;
};

struct UploadSelectorPage {
    std::vector<UploadChoice> choices;
    std::string returned_text;
};
struct UploadChoiceFailure {
    std::optional<std::string> message;  // none: a failure without a message
};
struct UploadChoiceResult {
    std::uint64_t generation = 0;
    std::uint64_t session = 0;
    std::variant<UploadSelectorPage, UploadChoiceFailure> outcome;
};

struct UploadSelector;
// Starts loading the page; the task ends by handing its result to apply_choice_result.
using UploadChoiceLoader = std::function<kui::Task<void>(
    UploadChoiceRequest request, kui::WeakEntity<UploadSelector> selector, kui::App& app)>;

// Emitted when the chosen item changes.
struct UploadSelectionChanged {};

struct UploadSelector {
    std::string kind;
    std::string label;
    UploadChoiceLoader loader;
    std::uint64_t generation = 0;
    std::optional<kui::Task<void>> pending_load{};
    UploadScope scope{};
    std::optional<UploadChoice> selected{};
    // Kinds whose choices are listed by the cloud's own list of them.
    bool listed_kind = false;
    std::vector<UploadChoice> items{};
    std::string query{};
    std::vector<std::optional<std::string>> cursors{std::nullopt};  // one per page visited
    std::optional<std::string> next_cursor{};
    bool loading = false;
    std::optional<std::string> error{};
    std::string returned_text{};
    bool select_first_pending = false;
    // The cloud session the picker works for now; the owner keeps it current.
    std::uint64_t session = 0;
    std::optional<kui::Entity<CloudSelect>> drop_down{};

    void set_scope(UploadScope next, kui::Context<UploadSelector>& cx);
    // With an owner in scope: a new generation and the first page loading; else only a redraw.
    void reload(kui::Context<UploadSelector>& cx);
    // The end of a load: dropped when a newer load started; a changed session clears the choice.
    void apply_choice_result(UploadChoiceResult result, kui::Context<UploadSelector>& cx);
};

// True exactly for "track_definition" and "event".
bool is_listed_upload_kind(std::string_view kind);

}  // namespace kelvanor::desk
