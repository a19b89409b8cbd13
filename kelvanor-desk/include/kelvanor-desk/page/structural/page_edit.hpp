#pragma once
// One structural change of the workspace's pages: a page added (duplicated, loaded), removed, or
// its configuration replaced, with the page order and active page before and after. The edit is
// what the command stages and commits; its inverse is what the assistant's undo replays.
// Pages are carried as their saved records written as JSON and their published views, so the
// edit can be checked against what is published and written into the history as it stands.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk-model/math_channels/library_script.hpp"

namespace kelvanor::desk::structural {

using application::ApplicationError;
using application::Json;
using application::Uuid;

inline constexpr std::size_t max_workspace_pages = 128;
inline constexpr std::size_t max_page_views = 16;
inline constexpr std::size_t max_page_channels = 32;
inline constexpr std::size_t max_page_detectors = 16;

// The configuration a replacement took away.
struct PreviousPage {
    Json page;
    Json view;
    friend bool operator==(const PreviousPage&, const PreviousPage&) = default;
};

struct Edit {
    Json page{};  // the saved record the edit installs or removes
    Json view{};  // its published view
    bool insert = false;
    std::vector<Uuid> before_order{};
    std::vector<Uuid> after_order{};
    std::optional<Uuid> before_active{};
    std::optional<Uuid> after_active{};
    std::optional<PreviousPage> replacement{};
    friend bool operator==(const Edit&, const Edit&) = default;

    // Orders and active pages exchanged; an addition becomes a removal and back; a replacement
    // puts the previous configuration back.
    Edit inverse() const;
};

// What a page command hands to the UI side: the edit and, for a composed page whose channels or
// detectors name library scripts, the script library they were resolved in (the page is built
// only while the registry holds that very library).
struct StagedPageEdit {
    Edit edit;
    LibraryScripts library{};
};

// {"page", "view", "insert", "before_order", "after_order", "before_active", "after_active"}
// and "replacement" when there is one.
Json edit_to_json(const Edit& edit);
std::expected<Edit, ApplicationError> decode_edit(Json value);

// The published page order and active page.
struct WorkspacePages {
    std::vector<Uuid> order;
    std::optional<Uuid> active;
};
std::expected<WorkspacePages, ApplicationError> read_workspace_pages(const Json& workspace);

ApplicationError page_limit_error(std::string_view message);

// The saved record of a published page (its snapshot), in the normal written form.
std::expected<Json, ApplicationError> published_page_record(const Json& workspace,
                                                            const Uuid& page);
// The published view of a page, without the saved record the workspace area carries beside it.
std::expected<Json, ApplicationError> published_page_view(const Json& workspace, const Uuid& page);

// Old identity text to new, as fresh identities were given to a copied page.
using IdentityMap = std::map<std::string, std::string>;
// The view's "id" and "expanded", its items' "id" and "parent" and its configurations' "id"
// rewritten through the map.
std::expected<void, ApplicationError> remap_published_page_ids(Json& view,
                                                               const IdentityMap& identities);

// A replacement keeps the page's id, gives no object an id that is nil, repeated or another
// page's, and keeps each surviving object's kind.
std::expected<void, ApplicationError> validate_replacement_identities(const Json& workspace,
                                                                      const Uuid& target,
                                                                      const Json& new_page,
                                                                      const Json& current_page);

// Whether the saved page or one of its objects (rows, widgets, axes, traces, detectors) has this
// identity.
bool page_holds_object(const Json& page, std::string_view id);

// The bounded construction of one page: rows, widgets per row, axes and traces per plot, views
// and channels over the page and its side column, detectors, and the record's size.
std::expected<void, ApplicationError> check_construction_limits(const Json& page);

// "<name> copy", or "Page copy" for a page without a name.
std::string default_duplicate_name(const Json& page);

}  // namespace kelvanor::desk::structural
