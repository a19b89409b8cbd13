#pragma once
// What the commands that change one plot or widget share when they read the published workspace
// and write their recovery records: the layout item that carries an identity and the page it is
// on, the identities of a list of saved objects in order, the plot limit a staged change must
// keep, and identity lists and page versions in a record.

#include <optional>
#include <vector>

#include "kelvanor-desk/page/structural/page_versions.hpp"

namespace kelvanor::desk::structural {

struct PublishedItem {
    const Json* page = nullptr;
    const Json* item = nullptr;
};

// The item among each page's items, then among its side column's, page by page; a page that
// lists no items is passed over whole.
std::optional<PublishedItem> find_published_page_item(const Json& workspace, const Uuid& target);

// The "id" of every element, in order; the first that is not a UUID refuses with the decoder's
// message.
std::expected<std::vector<Uuid>, ApplicationError> identities_of(const Json& objects);

std::optional<std::size_t> position_of(const std::vector<Uuid>& order, const Uuid& id);

// Whether `wanted` names each identity of `current` exactly once.
bool is_permutation_of(std::vector<Uuid> wanted, std::vector<Uuid> current);

// Copies of `values` (aligned with `current`) in the order `requested` names them. The caller
// has checked `is_permutation_of(requested, current)`; an identity missing from `current`, or
// values shorter than it, is a broken invariant.
Json reorder_values_by_ids(const std::vector<Uuid>& requested, const std::vector<Uuid>& current,
                           const Json& values);

// The plot row whose identity, or one of whose axes' identity, is `member` keeps at most 4 axes
// and 8 traces ("This plot exceeds the staged recovery limit of 4 axes and 8 traces.").
std::expected<void, ApplicationError> check_staged_plot_limit(const Json& model,
                                                              const Uuid& member);

// The rows of the model and of its side column, each {"type", "row"}, for in-place change.
std::vector<Json*> mutable_page_rows(Json& model);

// A new layout object as the published view lists it: {"id", "parent", "kind", "name",
// "fraction": 0} among the view's items and {"id", "feature", "settings"} among its
// configurations, so the view after a change can be drawn from the model. Refused as
// unpublished when the view has no such lists.
struct NewLayoutItem {
    Uuid id;
    Uuid parent;
    std::string kind;
    std::string name;
    std::string feature;
    Json settings;
};
std::expected<void, ApplicationError> list_new_item(Version& version, NewLayoutItem item);

Json uuid_list(const std::vector<Uuid>& ids);

// The staged summary of a change of one page: the page is still published as `before`, `after`
// is a readable page within its limits, and both records fit their bound.
std::expected<Json, ApplicationError> one_page_summary(const Json& workspace, const Version& before,
                                                       const Version& after, Json forward,
                                                       Json inverse, const Uuid& affected_item);

}  // namespace kelvanor::desk::structural
