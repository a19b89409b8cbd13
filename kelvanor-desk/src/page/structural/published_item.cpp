/*
 * Looks up items and rows in page JSON by identity, and prepares what a change of one page needs:
 * reordered lists, new layout entries, the plot limit check and the staged summary. The item and
 * row lookups hand back pointers into the JSON they were given and own nothing, so that JSON must
 * outlive them and its arrays must not be resized meanwhile. one_page_summary is the closing step:
 * it takes both versions and both recovery records finished, checks them, and only then packs the
 * records.
 */
#include "page/structural/published_item.hpp"

#include <algorithm>

#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "page/structural/json_member.hpp"
#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::desk::structural {
namespace {

// A null or non-array list counts as empty, so a caller can pass on a lookup that found nothing.
// The comparison is with a string, so an id of another JSON type does not match; among duplicates
// the first wins.
const Json* item_with_id(const Json* items, const std::string& id) {
    if (items == nullptr || !items->is_array())
        return nullptr;
    for (const Json& item : *items) {
        const Json* item_id = member(item, "id");
        if (item_id && *item_id == id)
            return &item;
    }
    return nullptr;
}

// A plot answers to its own id and to the id of any of its axes, so naming one axis selects the
// whole row.
bool holds_identity(const Json& row, const std::string& id) {
    const Json* content = member(row, "row");
    if (content == nullptr)
        return false;
    if (const Json* row_id = member(*content, "id"); row_id && *row_id == id)
        return true;
    const Json* axes = member(*content, "axes");
    return axes && axes->is_array() && item_with_id(axes, id) != nullptr;
}

// An axis without a channel array adds nothing: axes with 3 channels, 2 channels and no list give
// 5.
std::size_t traces_of(const Json& axes) {
    std::size_t traces = 0;
    for (const Json& axis : axes) {
        const Json* channels = member(axis, "channels");
        traces += channels && channels->is_array() ? channels->size() : 0;
    }
    return traces;
}

}  // namespace

std::optional<PublishedItem> find_published_page_item(const Json& workspace, const Uuid& target) {
    const Json* pages = member(workspace, "pages");
    if (pages == nullptr || !pages->is_array())
        return std::nullopt;
    const std::string id = target.to_string();
    for (const Json& page : *pages) {
        // A page published past its layout limits lists no items, and its side column is not
        // searched either: nothing on it is addressed until it is brought back within them.
        const Json* items = member(page, "items");
        if (items == nullptr || !items->is_array())
            continue;
        if (const Json* item = item_with_id(items, id))
            return PublishedItem{&page, item};
        // A missing column becomes a null list, which item_with_id answers with null. A match here
        // still reports the page itself, not the column.
        const Json* column = member(page, "column");
        if (const Json* item = item_with_id(column ? member(*column, "items") : nullptr, id))
            return PublishedItem{&page, item};
    }
    return std::nullopt;
}

std::expected<std::vector<Uuid>, ApplicationError> identities_of(const Json& objects) {
    std::vector<Uuid> order;
    for (const Json& object : objects) {
        const Json* id = member(object, "id");
        // A missing id goes to the decoder as null, so missing and malformed ids take the same
        // refusal path.
        auto decoded = decode_uuid(id ? *id : Json());
        if (!decoded)
            return std::unexpected(decoded.error());
        order.push_back(*decoded);
    }
    return order;
}

// The distance from the start is the index: in [a, b, c], c gives 2. A repeated id gives its first
// place.
std::optional<std::size_t> position_of(const std::vector<Uuid>& order, const Uuid& id) {
    const auto found = std::find(order.begin(), order.end(), id);
    return found == order.end() ? std::nullopt : std::optional<std::size_t>(found - order.begin());
}

// Both lists are taken by value because they are sorted here and the caller's order must survive.
// Equality alone would accept [a, b, b] against itself, so the neighbour check on the sorted list
// refuses duplicates.
bool is_permutation_of(std::vector<Uuid> wanted, std::vector<Uuid> current) {
    std::sort(wanted.begin(), wanted.end());
    std::sort(current.begin(), current.end());
    return wanted == current && std::adjacent_find(wanted.begin(), wanted.end()) == wanted.end();
}

// With requested [c, a, b], current [a, b, c] and values [1, 2, 3], the positions are 2, 0, 1 and
// the result is [3, 1, 2].
Json reorder_values_by_ids(const std::vector<Uuid>& requested, const std::vector<Uuid>& current,
                           const Json& values) {
    Json reordered = Json::array();
    for (const Uuid& id : requested) {
        const auto position = position_of(current, id);
        if (!position || *position >= values.size())
            telemetry::fail_invariant("a reorder names only current items");
        reordered.push_back(values[*position]);
    }
    return reordered;
}

std::vector<Json*> mutable_page_rows(Json& model) {
    std::vector<Json*> rows;
    const auto add = [&rows](Json& holder) {
        // The tests come before the subscript because operator[] on a mutable object inserts a
        // missing key, and looking for rows would then change the model.
        if (!holder.is_object() || !holder.contains("rows") || !holder["rows"].is_array())
            return;
        for (Json& row : holder["rows"])
            rows.push_back(&row);
    };
    add(model);
    if (model.is_object() && model.contains("column"))
        add(model["column"]);
    return rows;
}

std::expected<void, ApplicationError> check_staged_plot_limit(const Json& model,
                                                              const Uuid& member_id) {
    // mutable_page_rows needs a mutable model, so the const one is copied; the row pointers lead
    // into this copy.
    Json copy = model;
    const std::string id = member_id.to_string();
    for (const Json* row : mutable_page_rows(copy)) {
        const Json* content = member(*row, "row");
        const Json* axes = content ? member(*content, "axes") : nullptr;
        if (axes == nullptr || !axes->is_array() || !holds_identity(*row, id))
            continue;
        // Either bound alone refuses: 3 axes of 3 channels keep within the axes but make 9 traces.
        if (axes->size() > max_plot_axes || traces_of(*axes) > max_plot_traces)
            return std::unexpected(ApplicationError::make(
                application::ErrorCode::limit_exceeded,
                "This plot exceeds the staged recovery limit of 4 axes and 8 traces."));
    }
    return {};
}

std::expected<void, ApplicationError> list_new_item(Version& version, NewLayoutItem item) {
    Json* items = version.view.contains("items") ? &version.view["items"] : nullptr;
    Json* configurations =
        version.view.contains("configurations") ? &version.view["configurations"] : nullptr;
    // Both lists are checked before either grows, so a refusal leaves the view as it was, with no
    // item listed without its configuration.
    if (items == nullptr || !items->is_array() || configurations == nullptr ||
        !configurations->is_array())
        return page_configuration_unpublished();
    const std::string id = item.id.to_string();
    items->push_back({{"id", id},
                      {"parent", item.parent.to_string()},
                      {"kind", std::move(item.kind)},
                      {"name", std::move(item.name)},
                      {"fraction", 0.0}});
    configurations->push_back(
        {{"id", id}, {"feature", std::move(item.feature)}, {"settings", std::move(item.settings)}});
    return {};
}

Json uuid_list(const std::vector<Uuid>& ids) {
    Json list = Json::array();
    for (const Uuid& id : ids)
        list.push_back(id.to_string());
    return list;
}

std::expected<Json, ApplicationError> one_page_summary(const Json& workspace, const Version& before,
                                                       const Version& after, Json forward,
                                                       Json inverse, const Uuid& affected_item) {
    if (auto current = check_versions(workspace, {before}, {after}); !current)
        return std::unexpected(current.error());
    if (auto sizes = check_recovery_record_sizes(forward, inverse, recovery_record_limit); !sizes)
        return std::unexpected(sizes.error());
    // The id needs no further check, since check_versions has already refused a before model whose
    // id is no UUID. The records are moved only now, after their sizes were measured.
    return staged_summary(std::move(forward), std::move(inverse), before.model.value("id", ""),
                          affected_item.to_string());
}

}  // namespace kelvanor::desk::structural
