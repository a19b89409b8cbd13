/*
 * Reads pages out of a workspace document and decides whether a page edit may go ahead, working on
 * JSON with no state kept between calls. The reading functions look a page up by its ID and hand
 * back its configuration or its view, and the remapping function rewrites the IDs in a copied
 * view. Replacement checks flatten a page into a list of identified objects, then compare it with
 * the other pages and with the page's current form. Limit checks decode a page, write it back and
 * add up its views and channels. Failures come back as error values, and the first one found ends
 * the check.
 */
#include <algorithm>
#include <set>

#include "kelvanor-desk/page/structural/page_edit.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/page/structural/page_versions.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/widgets/widget_kinds.hpp"
#include "kelvanor-desk/widgets/widget_restore.hpp"
#include "page/structural/json_member.hpp"

namespace kelvanor::desk::structural {
namespace {

using application::ErrorCode;

ApplicationError page_gone() {
    return ApplicationError::make(ErrorCode::not_found, "Page no longer exists.");
}

// The result points into `workspace`, so it is valid only while that document lives unchanged.
// Null covers both a missing list and an unknown page, so a caller that must tell them apart tests
// "pages" itself.
const Json* published_element(const Json& workspace, const Uuid& page) {
    const Json* pages = member(workspace, "pages");
    if (pages == nullptr || !pages->is_array())
        return nullptr;
    const std::string wanted = page.to_string();
    for (const Json& element : *pages) {
        if (const Json* id = member(element, "id"); id && *id == wanted)
            return &element;
    }
    return nullptr;
}

// Every object of a saved page with an identity, and what kind of object it is: a row's or
// widget's kind is its tag, anything else is named for the list that holds it.
struct PageObject {
    std::string id;
    std::string kind;
};

// Walks depth first and appends an object before the objects inside it, so a page with a string ID
// is entry 0 of its own list. validate_replacement_identities relies on that position. An object
// without a string ID adds no entry but is still searched.
void collect_objects(const Json& value, const std::string& kind, std::vector<PageObject>& out) {
    if (value.is_array()) {
        // Elements inherit the kind of their list: an object with an ID in "axes" is recorded as
        // kind "axes".
        for (const Json& element : value)
            collect_objects(element, kind, out);
        return;
    }
    if (!value.is_object())
        return;
    if (const Json* id = member(value, "id"); id && id->is_string())
        out.push_back({id->get<std::string>(), kind});
    const Json* tag = member(value, "type");
    for (const auto& [key, inner] : value.items()) {
        if (key == "id")
            continue;
        // The tag sits beside "row" or "widget", not inside it, so it is passed down. For {"type":
        // "plot", "row": {"id": "a"}} the inner object is recorded as "a" of kind "plot"; without
        // a string tag its kind would be the key, "row".
        const bool tagged = (key == "row" || key == "widget") && tag && tag->is_string();
        collect_objects(inner, tagged ? tag->get<std::string>() : key, out);
    }
}

std::vector<PageObject> page_objects(const Json& page) {
    std::vector<PageObject> objects;
    collect_objects(page, "page", objects);
    return objects;
}

// The channels a saved widget binds, found where its kind keeps them; each must read as a saved
// channel. A type that names no registered kind cannot be built.
std::expected<std::size_t, ApplicationError> bound_channels(
    const Json& widget, const std::vector<WidgetKindDescriptor>& kinds) {
    const Json* type = member(widget, "type");
    const WidgetKindDescriptor* kind =
        type && type->is_string() ? find_widget_kind(kinds, type->get<std::string>()) : nullptr;
    const Json* settings = member(widget, "widget");
    if (kind == nullptr || settings == nullptr)
        return page_configuration_unpublished();
    // The widget must restore as its kind's catalogue entry restores it, channel bounds included.
    if (auto restored = restore_widget(*kind, *settings); !restored)
        return std::unexpected(restored.error());
    std::size_t count = 0;
    // The loop has no bound of its own: it ends when `locate` gives no location, so a kind's
    // `locate` must run out at some slot number. A kind without a `locate` returns 0 at once.
    for (std::uint64_t slot = 0;; ++slot) {
        const auto location =
            kind->slots.locate ? kind->slots.locate(*settings, slot) : std::nullopt;
        if (!location)
            return count;
        // An unbound slot is skipped and not taken as the end, since later slots may be bound.
        // With slots 0 and 2 bound and slot 1 null, the count is 2.
        if (!settings->contains(*location) || settings->at(*location).is_null())
            continue;
        if (auto channel = read_slot_channel(kind->slots, *settings, slot); !channel)
            return std::unexpected(channel.error());
        ++count;
    }
}

// Running totals for one page. count_rows adds to them and never resets them, so the main rows and
// the column's rows share one budget.
struct Construction {
    std::size_t views = 0;
    std::size_t channels = 0;
};

// A widget row adds one view per widget and the channels they bind; a row of another type counts
// as a plot, with one view and one channel per trace. Three widgets binding 1, 2 and 0 channels
// add 3 views and 3 channels, while a plot whose axes hold 3 and 4 traces adds 1 view and 7
// channels. Absent rows add nothing. After an error the totals cover only part of the page.
std::expected<void, ApplicationError> count_rows(const Json* rows,
                                                 const std::vector<WidgetKindDescriptor>& kinds,
                                                 Construction& construction) {
    if (rows == nullptr || !rows->is_array())
        return {};
    for (const Json& row : *rows) {
        const Json* content = member(row, "row");
        const Json* type = member(row, "type");
        if (content == nullptr)
            return std::unexpected(page_configuration_changed_error());
        if (type && *type == "widgets") {
            const Json* widgets = member(*content, "widgets");
            const std::size_t count = widgets && widgets->is_array() ? widgets->size() : 0;
            // The row's size is tested before its widgets are restored, so an oversized row is
            // refused without that work.
            if (count > max_widgets_in_row)
                return std::unexpected(page_limit_error("Use at most five widgets per row."));
            construction.views += count;
            for (std::size_t i = 0; i < count; ++i) {
                auto channels = bound_channels((*widgets)[i], kinds);
                if (!channels)
                    return std::unexpected(channels.error());
                construction.channels += *channels;
            }
            continue;
        }
        const Json* axes = member(*content, "axes");
        // Traces are summed over the axes because the limit is for the whole plot: axes with 5 and
        // 4 traces make 9 and are refused, though neither passes 8 alone.
        std::size_t traces = 0;
        const std::size_t axis_count = axes && axes->is_array() ? axes->size() : 0;
        for (std::size_t i = 0; i < axis_count; ++i) {
            const Json* channels = member((*axes)[i], "channels");
            traces += channels && channels->is_array() ? channels->size() : 0;
        }
        if (axis_count > max_plot_axes || traces > max_plot_traces)
            return std::unexpected(page_limit_error(
                "This plot exceeds the staged recovery limit of 4 axes and 8 traces."));
        construction.views += 1;
        construction.channels += traces;
    }
    return {};
}

}  // namespace

ApplicationError page_limit_error(std::string_view message) {
    return ApplicationError::make(ErrorCode::limit_exceeded, message);
}

// `order` follows the document's list. One ID that cannot be decoded fails the whole read instead
// of dropping that page, and the size bound comes first so that an oversized list is not decoded.
std::expected<WorkspacePages, ApplicationError> read_workspace_pages(const Json& workspace) {
    const Json* pages = member(workspace, "pages");
    if (pages == nullptr || !pages->is_array())
        return page_configuration_unpublished();
    if (pages->size() > max_workspace_pages)
        return std::unexpected(page_limit_error("Workspace exceeds the bounded page capacity."));
    WorkspacePages read;
    for (const Json& element : *pages) {
        const Json* id = member(element, "id");
        auto decoded = decode_uuid(id ? *id : Json());
        if (!decoded)
            return std::unexpected(decoded.error());
        read.order.push_back(*decoded);
    }
    // A missing "active_page" is passed on as null, so the decoder treats the two forms alike.
    const Json* active = member(workspace, "active_page");
    auto decoded = decode_optional_uuid(active ? *active : Json());
    if (!decoded)
        return std::unexpected(decoded.error());
    read.active = *decoded;
    return read;
}

// The configuration is decoded and written again, so the caller gets the writer's form of the page
// and not the stored JSON as it stood. One that cannot be decoded is reported as unpublished, and
// the decoder's own error is dropped.
std::expected<Json, ApplicationError> published_page_record(const Json& workspace,
                                                            const Uuid& page) {
    // Without this test a missing list would be answered as not_found, as if the page had been
    // removed.
    if (member(workspace, "pages") == nullptr)
        return page_configuration_unpublished();
    const Json* element = published_element(workspace, page);
    if (element == nullptr)
        return std::unexpected(page_gone());
    const Json* configuration = member(*element, "configuration");
    if (configuration == nullptr)
        return page_configuration_unpublished();
    auto record = decode_persisted_telemetry_page(*configuration);
    if (!record)
        return page_configuration_unpublished();
    return persisted_page_to_json(*record);
}

std::expected<Json, ApplicationError> published_page_view(const Json& workspace, const Uuid& page) {
    const Json* element = published_element(workspace, page);
    if (element == nullptr)
        return page_configuration_unpublished();
    // Dropping one key, instead of picking known ones, keeps whatever else the page element holds,
    // its ID included.
    Json view = *element;
    view.erase("configuration");
    return view;
}

// Edits `view` in place and stops at the first failure, which can leave some IDs rewritten and
// others not, so the view must be discarded on error. An ID absent from `identities` is an error,
// because keeping it would leave the copy pointing at a source object.
std::expected<void, ApplicationError> remap_published_page_ids(Json& view,
                                                               const IdentityMap& identities) {
    // The ID is decoded and written out again before the lookup, so `identities` must be keyed by
    // the text that Uuid::to_string gives. Null means no reference and stays null.
    auto remap = [&](Json& value) -> std::expected<void, ApplicationError> {
        if (value.is_null())
            return {};
        auto id = decode_uuid(value);
        if (!id)
            return std::unexpected(id.error());
        auto found = identities.find(id->to_string());
        if (found == identities.end())
            return page_configuration_unpublished();
        value = found->second;
        return {};
    };
    auto remap_member = [&](Json& object,
                            const char* key) -> std::expected<void, ApplicationError> {
        if (!object.is_object() || !object.contains(key))
            return {};
        return remap(object[key]);
    };
    // The side column's items are remapped too: a copy must never name the source's objects.
    auto remap_items = [&](Json& owner) -> std::expected<void, ApplicationError> {
        if (!owner.is_object() || !owner.contains("items") || !owner["items"].is_array())
            return {};
        for (Json& item : owner["items"]) {
            if (auto done = remap_member(item, "id"); !done)
                return done;
            // An item's parent must change along with the IDs, or the copied item would hang under
            // an object of the source.
            if (auto done = remap_member(item, "parent"); !done)
                return done;
        }
        return {};
    };
    for (const char* key : {"id", "expanded"}) {
        if (auto done = remap_member(view, key); !done)
            return done;
    }
    if (auto done = remap_items(view); !done)
        return done;
    if (view.is_object() && view.contains("column")) {
        if (auto done = remap_items(view["column"]); !done)
            return done;
    }
    if (view.is_object() && view.contains("configurations")) {
        Json& configurations = view["configurations"];
        // Unlike "items", which is passed over when it is not an array, a malformed
        // "configurations" fails the remap.
        if (!configurations.is_array())
            return page_configuration_unpublished();
        for (Json& configuration : configurations) {
            if (auto done = remap_member(configuration, "id"); !done)
                return done;
        }
    }
    return {};
}

// Three rules are checked in turn: the new page keeps the target's ID, its inner objects use IDs
// that are unique and free, and an ID also found in the current page keeps its kind. The target's
// own element is left out of the taken IDs, otherwise objects kept from the current page would
// count as clashes.
std::expected<void, ApplicationError> validate_replacement_identities(const Json& workspace,
                                                                      const Uuid& target,
                                                                      const Json& new_page,
                                                                      const Json& current_page) {
    const Json* id = member(new_page, "id");
    if (id == nullptr || *id != target.to_string())
        return std::unexpected(ApplicationError::invalid_arguments(
            "Keep the existing page ID when replacing its configuration."));
    const Json* pages = member(workspace, "pages");
    if (pages == nullptr || !pages->is_array())
        return page_configuration_unpublished();
    std::set<std::string> taken;
    for (const Json& element : *pages) {
        const Json* element_id = member(element, "id");
        if (element_id && *element_id == target.to_string())
            continue;
        const Json* configuration = member(element, "configuration");
        if (configuration == nullptr)
            return page_configuration_unpublished();
        // Page configurations list their own ID as well, so another page's ID is taken just like
        // the IDs of its rows and widgets.
        for (PageObject& object : page_objects(*configuration))
            taken.insert(std::move(object.id));
    }
    const auto objects = page_objects(new_page);
    const std::string nil = Uuid::nil().to_string();
    std::set<std::string> seen;
    // Starts at 1 because entry 0 is the page itself; its string ID was confirmed above, so that
    // entry exists. For a page P with objects A, B and A, the second A fails at `seen.insert`, and
    // an inner object named P fails against objects[0].
    for (std::size_t i = 1; i < objects.size(); ++i) {
        const std::string& object = objects[i].id;
        if (object == nil || taken.contains(object) || object == objects[0].id ||
            !seen.insert(object).second)
            return std::unexpected(ApplicationError::invalid_arguments(
                "Page object IDs must be unique, non-nil and must not belong to another page."));
    }
    // An ID new to the page is not in this map and passes. If A is saved as a "plot" it may not
    // come back as "widgets", but the new row can take a fresh ID.
    std::map<std::string, std::string> current_kinds;
    for (const PageObject& object : page_objects(current_page))
        current_kinds.emplace(object.id, object.kind);
    for (const PageObject& object : objects) {
        auto found = current_kinds.find(object.id);
        if (found != current_kinds.end() && found->second != object.kind)
            return std::unexpected(ApplicationError::invalid_arguments(
                "Changing an object's kind requires a new object ID."));
    }
    return {};
}

// The page's own ID counts as held. The match is on exact text, so `id` must be in the form the
// page stores.
bool page_holds_object(const Json& page, std::string_view id) {
    const auto objects = page_objects(page);
    return std::any_of(objects.begin(), objects.end(),
                       [&](const PageObject& object) { return object.id == id; });
}

// Rows are counted on JSON written from the decoded record and not on the input, so the totals
// describe the page as it would be saved. The bounds are inclusive: 16 views pass and 17 fail.
std::expected<void, ApplicationError> check_construction_limits(const Json& page) {
    auto record = decode_persisted_telemetry_page(page);
    if (!record)
        return std::unexpected(record.error());
    if (record->rows.size() > max_page_rows)
        return std::unexpected(page_limit_error("Use at most ten rows per page."));
    auto written = persisted_page_to_json(*record);
    if (!written)
        return std::unexpected(written.error());
    const auto& kinds = widget_kinds();
    Construction construction;
    if (auto counted = count_rows(member(*written, "rows"), kinds, construction); !counted)
        return counted;
    // These rows add to the totals already counted: 10 views in the main rows and 7 in the column
    // make 17 and are refused.
    if (const Json* column = member(*written, "column")) {
        if (auto counted = count_rows(member(*column, "rows"), kinds, construction); !counted)
            return counted;
    }
    if (construction.channels > max_page_channels || construction.views > max_page_views)
        return std::unexpected(
            page_limit_error("Page recovery supports at most 32 channels and 16 views per "
                             "operation. Split larger layouts across pages."));
    if (record->events.detectors.size() > max_page_detectors)
        return std::unexpected(
            page_limit_error("Page recovery supports at most 16 detector configurations."));
    return {};
}

// "Engine" becomes "Engine copy", and a missing or non-string name gives "Page copy". Names
// already in use are not looked at, so copying the same page twice gives the same name twice.
std::string default_duplicate_name(const Json& page) {
    const Json* name = member(page, "name");
    return (name && name->is_string() ? name->get<std::string>() : std::string("Page")) + " copy";
}

}  // namespace kelvanor::desk::structural
