/*
 * Reads the published page layout and stages changes to the order or size of rows on a page and
 * widgets in a row. A mutation decodes the snapshot, checks revisions, resolves the target
 * container to its direct children and computes their new list of ids and fractions. Recovery
 * follows the same path but takes the list from a recorded change, after checking that the layout
 * still matches its starting point. Both end in stage_geometry, which pairs the change with its
 * forward and inverse records. The normalization and revision helpers at file level are also
 * declared for use outside.
 */
#include "kelvanor-application/features/layout_feature.hpp"

#include "call_revision.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "kelvanor-application/records/layout/geometry_history.hpp"
#include "kelvanor-application/records/layout/layout_records.hpp"
#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/workspace/published_workspace.hpp"
#include "kelvanor-application/registry/record_reader.hpp"

namespace kelvanor::application {
namespace {

namespace rl = records::layout;

constexpr std::size_t layout_page_limit = 128;
// These capacities bound two things: the children found in a published container and the fractions
// a caller may supply.
constexpr std::size_t widget_row_capacity = 5;
constexpr std::size_t page_row_capacity = 10;
// The minimums apply to sizes after normalization, so a caller's raw number can be larger and
// still fail. They also serve as the minimums of the published settings.
constexpr float widget_minimum = 0.1F;
constexpr float row_minimum = 0.05F;
// Bounds a raw input fraction, which for widgets is a relative weight and need not be below 1.
constexpr float fraction_maximum = 100.0F;

float single_sum(const std::vector<float>& sizes) {
    // Negative zero is the exact identity of float addition, so an all-negative-zero list keeps
    // its sign. Adding in list order in single precision keeps the rounding repeatable.
    float sum = -0.0F;
    for (const float size : sizes) {
        sum += size;
    }
    return sum;
}

// Returns the direct children of the target, in published order. With widgets set the target must
// be a widget row, on a page or in the column beside it; otherwise it must be a page, and its own
// rows are returned. The capacity check follows the lookup, so an unknown target is reported as
// missing rather than as too large.
std::expected<std::vector<rl::LayoutItem>, ApplicationError> resolve_layout_container(
    const std::vector<rl::LayoutPage>& pages, const Uuid& target, bool widgets) {
    if (pages.size() > layout_page_limit) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded, "Workspace exceeds the bounded layout command limit."));
    }
    auto children = [&](const std::vector<rl::LayoutItem>& items) {
        std::vector<rl::LayoutItem> found;
        for (const auto& item : items) {
            // Only direct children match, so the widgets inside a widget row are not returned when
            // the page's rows are asked for.
            if (item.parent == target) {
                found.push_back(item);
            }
        }
        return found;
    };
    auto holds_row = [&](const std::vector<rl::LayoutItem>& items) {
        return std::any_of(items.begin(), items.end(), [&](const auto& item) {
            return item.id == target && item.kind == rl::LayoutKind::widget_row;
        });
    };
    const auto over_capacity = [](std::size_t count,
                                  std::size_t capacity) -> std::optional<ApplicationError> {
        if (count > capacity) {
            return ApplicationError::make(ErrorCode::limit_exceeded,
                                          "Container exceeds native layout capacity.");
        }
        return std::nullopt;
    };
    if (widgets) {
        // An optional separates a row that was found but has no widgets from a row that was not
        // found at all.
        std::optional<std::vector<rl::LayoutItem>> found;
        // The columns of all pages are searched before any page's own items, and the first match
        // wins.
        for (const auto& page : pages) {
            if (!found && page.column && holds_row(page.column->items)) {
                found = children(page.column->items);
            }
        }
        for (const auto& page : pages) {
            if (!found && page.items && holds_row(*page.items)) {
                found = children(*page.items);
            }
        }
        if (!found) {
            return std::unexpected(
                ApplicationError::make(ErrorCode::not_found, "Layout container does not exist."));
        }
        if (auto full = over_capacity(found->size(), widget_row_capacity)) {
            return std::unexpected(*full);
        }
        return std::move(*found);
    }
    for (const auto& page : pages) {
        if (page.id != target) {
            continue;
        }
        // A page can be published without its items. That is reported as a limit, because treating
        // it as an empty page would let a change ignore the rows it really has.
        if (!page.items) {
            return std::unexpected(ApplicationError::make(
                ErrorCode::limit_exceeded,
                "This page exceeds the bounded layout publication capacity."));
        }
        auto rows = children(*page.items);
        if (auto full = over_capacity(rows.size(), page_row_capacity)) {
            return std::unexpected(*full);
        }
        return rows;
    }
    // Reached when no page has the target id. An id from a side column gets its own explanation
    // here, since inspection lists those rows and a caller could well try them.
    for (const auto& page : pages) {
        if (page.column && std::any_of(page.column->items.begin(), page.column->items.end(),
                                       [&](const auto& item) { return item.id == target; })) {
            return std::unexpected(ApplicationError::invalid_arguments(
                "This row is in the column beside the page, under the videos. Row "
                "operations apply to the "
                "page's own rows only."));
        }
    }
    return std::unexpected(
        ApplicationError::make(ErrorCode::not_found, "Layout container does not exist."));
}

std::expected<void, ApplicationError> validate_layout_fractions(const std::vector<float>& fractions,
                                                                bool widgets) {
    const std::size_t capacity = widgets ? widget_row_capacity : page_row_capacity;
    bool valid = !fractions.empty() && fractions.size() <= capacity;
    for (const float fraction : fractions) {
        // The finiteness test covers infinities and NaN, and the strict lower bound refuses zero.
        // Every list that passes therefore has a positive, finite sum to divide by.
        valid = valid && std::isfinite(fraction) && fraction > 0.0F && fraction <= fraction_maximum;
    }
    if (!valid) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Supply finite, positive layout fractions within native capacity."));
    }
    return {};
}

std::vector<rl::ItemSize> item_sizes(const std::vector<rl::LayoutItem>& items) {
    std::vector<rl::ItemSize> sizes;
    for (const auto& item : items) {
        sizes.push_back(rl::ItemSize{item.id, item.fraction});
    }
    return sizes;
}

std::vector<Uuid> ids_of(const std::vector<rl::ItemSize>& sizes) {
    std::vector<Uuid> ids;
    for (const auto& size : sizes) {
        ids.push_back(size.id);
    }
    return ids;
}

// Turns requested fractions into final sizes. Widget weights 1, 1 and 2 sum to 4 and become 0.25,
// 0.25 and 0.5. Row heights are rescaled only when they exceed the page and it has no widget row,
// so 0.5 and 0.25 stay as given.
std::expected<std::vector<rl::ItemSize>, ApplicationError> resized(
    const std::vector<rl::LayoutItem>& items, const rl::Resize& resize, bool widgets) {
    const auto current = item_sizes(items);
    // Comparing the id lists in order catches missing, extra, repeated and shuffled items in one
    // test, so a resize cannot also reorder.
    if (ids_of(resize.sizes) != ids_of(current)) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Supply every current item once, in its current order."));
    }
    std::vector<float> fractions;
    for (const auto& size : resize.sizes) {
        fractions.push_back(size.fraction);
    }
    if (auto valid = validate_layout_fractions(fractions, widgets); !valid) {
        return std::unexpected(valid.error());
    }
    // A widget row among the rows lets the total height pass 1. Heights 1 and 1 then stay as they
    // are, while with plots alone they become 0.5 and 0.5.
    const bool has_widget_row = std::any_of(items.begin(), items.end(), [](const auto& item) {
        return item.kind == rl::LayoutKind::widget_row;
    });
    normalize_relative_sizes(fractions, widgets, has_widget_row);
    const float minimum = widgets ? widget_minimum : row_minimum;
    std::vector<rl::ItemSize> after;
    for (std::size_t i = 0; i < fractions.size(); ++i) {
        // The test has to follow normalization: widget weights 1 and 19 are valid input but give
        // the first widget 0.05 of the row, below its 0.1 minimum.
        if (fractions[i] < minimum) {
            return std::unexpected(ApplicationError::invalid_arguments(
                "Sizes must retain the native minimum: 10% per widget and 5% per row."));
        }
        after.push_back(rl::ItemSize{resize.sizes[i].id, fractions[i]});
    }
    return after;
}

// Keeps each item's present fraction and changes just the sequence.
std::expected<std::vector<rl::ItemSize>, ApplicationError> reordered(
    const std::vector<rl::LayoutItem>& items, const rl::Reorder& reorder) {
    const auto current = item_sizes(items);
    const auto current_ids = ids_of(current);
    const std::set<Uuid> distinct(current_ids.begin(), current_ids.end());
    const std::set<Uuid> named(reorder.order.begin(), reorder.order.end());
    // Both tests are needed. For current items A, B and C, the order A, A, B has the right length
    // but lacks C, while A, B, C, C names the right set but is too long.
    if (reorder.order.size() != distinct.size() || named != distinct) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Supply every current item exactly once."));
    }
    std::vector<rl::ItemSize> after;
    for (const Uuid& id : reorder.order) {
        // The search finds an entry for each id, since the set comparison above has proved that
        // the ids are the same.
        const auto found = std::find_if(current.begin(), current.end(),
                                        [&](const auto& size) { return size.id == id; });
        after.push_back(*found);
    }
    return after;
}

// The history record supplies the texts of both directions and the recovery size. A text that
// fails to parse becomes null in the summary, and the payload still carries its own immutable copy
// of the change.
StagedChange stage_geometry(const rl::GeometryChange& change) {
    const rl::GeometryHistory history = rl::record_geometry_change(change);
    auto forward = parse_record_text(history.recorded);
    auto inverse = parse_record_text(history.exchanged);
    Json summary = Json::object();
    summary["forward"] = forward ? std::move(*forward) : Json(nullptr);
    summary["inverse"] = inverse ? std::move(*inverse) : Json(nullptr);
    summary["recovery_bytes"] = history.size_bytes;
    return StagedChange{std::move(summary),
                        Payload::of(std::make_shared<const rl::GeometryChange>(change))};
}

// The two flags split an operation name into what is arranged and how: resize_widgets is widgets
// without reorder, and reorder_rows is reorder without widgets.
struct Operation {
    bool widgets;
    bool reorder;
};

std::optional<Operation> operation_of(std::string_view name) {
    if (name == "resize_rows") {
        return Operation{false, false};
    }
    if (name == "reorder_rows") {
        return Operation{false, true};
    }
    if (name == "resize_widgets") {
        return Operation{true, false};
    }
    if (name == "reorder_widgets") {
        return Operation{true, true};
    }
    // The read operation has no entry here, so asking to mutate with "inspect" is refused as
    // unknown.
    return std::nullopt;
}

bool same_sizes(const std::vector<rl::ItemSize>& a, const std::vector<rl::ItemSize>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               // Fractions are compared exactly, so even a tiny resize counts as a change.
               return x.id == y.id && x.fraction == y.fraction;
           });
}

}  // namespace

// Gives 0 when the workspace document is absent, malformed or has no readable revision, so the
// caller gets a number in every case and cannot tell these apart from a real 0.
std::uint64_t published_layout_revision(const PublishedSnapshot& snapshot) {
    const Json& workspace = snapshot.document("workspace");
    if (!workspace.is_object() || !workspace.contains("revision"))
        return 0;
    return read_u64(workspace["revision"]).value_or(0);
}

// Scales sizes in place so that they sum to about 1. The always flag forces this whatever the sum,
// and takes precedence over allow_overflow. Without it, a sum of 1 or less is left alone, so spare
// room is not filled, and a larger one is reduced unless overflow is allowed.
void normalize_relative_sizes(std::vector<float>& sizes, bool always, bool allow_overflow) {
    if (sizes.empty()) {
        return;
    }
    const float sum = single_sum(sizes);
    // Written as a negated comparison so that a NaN sum also leaves the sizes untouched, as zero
    // and negative sums do.
    if (!(sum > 0.0F)) {
        return;
    }
    if (always || (!allow_overflow && sum > 1.0F)) {
        for (float& size : sizes) {
            size /= sum;
        }
    }
}

FeatureDescriptor LayoutFeature::descriptor() const {
    struct Row {
        const char* name;
        ExecutionClass execution;
        const char* description;
    };
    constexpr Row rows[] = {
        {"inspect", ExecutionClass::published_read,
         "Inspect published plots, axes, traces and widgets with persistent identities and layout "
         "fractions. A "
         "page with rows in the column beside it, under the videos (plots with their axes and "
         "traces, and widget "
         "rows), also lists them under column, with the videos' share of the column's height; "
         "reorder_widgets and "
         "resize_widgets accept those widget rows, the row operations do not."},
        {"reorder_rows", ExecutionClass::bounded_ui_commit,
         "Reorder every plot/widget row on a page, preserving sizes and identities."},
        {"reorder_widgets", ExecutionClass::bounded_ui_commit,
         "Reorder every widget within one widget row, preserving widths and identities."},
        {"resize_rows", ExecutionClass::bounded_ui_commit,
         "Set all row height fractions in their current order. Widget rows may overflow; plots "
         "follow native "
         "sizing constraints."},
        {"resize_widgets", ExecutionClass::bounded_ui_commit,
         "Set all widget width fractions in their current order. Widths are normalized to fill "
         "their row."},
    };
    FeatureDescriptor feature;
    feature.id = "layout";
    feature.description = "Plot and widget ordering and geometry";
    feature.version = 1;
    for (const Row& row : rows) {
        OperationDescriptor operation =
            register_table_operation("layout", row.name, row.description, row.execution);
        // Undo support follows from the execution class, so a new row in the table with the commit
        // class becomes undoable without further code.
        operation.undoable = row.execution == ExecutionClass::bounded_ui_commit;
        feature.operations.push_back(std::move(operation));
    }
    auto setting = [](const char* id, const char* description, float minimum, double fallback) {
        SettingDescriptor descriptor;
        descriptor.id = id;
        descriptor.description = description;
        // The single-precision minimum is widened unchanged, so the schema states the same
        // threshold that resizing compares against, slightly above the decimal 0.1 for widgets.
        descriptor.schema =
            Json{{"type", "number"}, {"minimum", static_cast<double>(minimum)}, {"maximum", 100.0}};
        descriptor.default_value = fallback;
        descriptor.unit = "fraction";
        return descriptor;
    };
    feature.settings.push_back(
        setting("row_height_fraction", "Row height as a fraction of the page", row_minimum, 0.25));
    feature.settings.push_back(setting(
        "widget_width_fraction", "Widget width as a fraction of its row", widget_minimum, 1.0));
    return feature;
}

// The operation name is ignored because inspection is the one read offered. A page filter is
// optional; without it every page is returned, and an empty workspace gives an empty list.
Outcome LayoutFeature::read_operation(std::string_view, const Json& document,
                                      Json arguments) const {
    auto inspect = decode_operation_arguments<Record<rl::Inspect>>(std::move(arguments));
    if (!inspect) {
        return std::unexpected(inspect.error());
    }
    auto snapshot = records::decode_layout_snapshot(document);
    if (!snapshot) {
        return std::unexpected(snapshot.error());
    }
    Json pages = Json::array();
    for (const auto& page : snapshot->pages) {
        if (inspect->page && page.id != *inspect->page) {
            continue;
        }
        Json written = Json::object();
        written["id"] = page.id.to_string();
        written["name"] = page.name;
        // Null items with the status "unavailable" tell the reader that the contents were not
        // published, which an empty array would confuse with an empty page.
        written["items"] = page.items
                               ? write_value<kinds::List<Record<rl::LayoutItem>>>(*page.items)
                               : Json(nullptr);
        written["status"] = page.items ? "complete" : "unavailable";
        if (page.column) {
            written["column"] = write_value<Record<rl::LayoutColumn>>(*page.column);
        }
        pages.push_back(std::move(written));
    }
    // With a filter, an empty result means that the id matched nothing, so it becomes an error.
    if (inspect->page && pages.empty()) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::not_found, "Page does not exist."));
    }
    return Json{{"revision", snapshot->revision}, {"pages", std::move(pages)}};
}

// Stages a resize or reorder against the published snapshot. Revision is tested before the
// operation name and the argument shape, so a stale caller is told of the conflict first.
ChangeOutcome LayoutFeature::mutate_publication(const Json& document,
                                                MutationRequest request) const {
    auto snapshot = records::decode_layout_snapshot(document);
    if (!snapshot) {
        return std::unexpected(snapshot.error());
    }
    auto& arguments = request.arguments;
    // The revision must be taken from the request before the decode below moves its arguments
    // away.
    const auto call = call_revision(request);
    if (!call) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Mutations require expected_revision"));
    }
    if (*call != snapshot->revision) {
        return std::unexpected(ApplicationError::revision_conflict(*call, snapshot->revision));
    }
    const auto operation = operation_of(request.operation);
    if (!operation) {
        return std::unexpected(ApplicationError::invalid_arguments("Unknown layout operation."));
    }
    Uuid target;
    std::uint64_t expected = 0;
    std::optional<rl::Resize> resize;
    std::optional<rl::Reorder> reorder;
    if (operation->reorder) {
        auto decoded = decode_operation_arguments<Record<rl::Reorder>>(std::move(arguments));
        if (!decoded) {
            return std::unexpected(decoded.error());
        }
        target = decoded->target;
        expected = decoded->expected_revision;
        reorder = std::move(*decoded);
    } else {
        auto decoded = decode_operation_arguments<Record<rl::Resize>>(std::move(arguments));
        if (!decoded) {
            return std::unexpected(decoded.error());
        }
        target = decoded->target;
        expected = decoded->expected_revision;
        resize = std::move(*decoded);
    }
    // The decoded arguments carry a revision of their own, which must match the snapshot as well
    // as the one taken from the request.
    if (expected != snapshot->revision) {
        return std::unexpected(ApplicationError::revision_conflict(expected, snapshot->revision));
    }
    auto items = resolve_layout_container(snapshot->pages, target, operation->widgets);
    if (!items) {
        return std::unexpected(items.error());
    }
    // Exactly one of the two optionals was filled by the branch above, so the one dereferenced
    // here holds a value.
    auto after =
        reorder ? reordered(*items, *reorder) : resized(*items, *resize, operation->widgets);
    if (!after) {
        return std::unexpected(after.error());
    }
    return stage_geometry(rl::GeometryChange{target, operation->widgets, operation->reorder,
                                             item_sizes(*items), std::move(*after)});
}

// Replays a recorded change without a revision check. What must hold is that the container can
// still be resolved and its items match the recorded starting point, so edits elsewhere in the
// workspace do not block recovery.
ChangeOutcome LayoutFeature::recover_publication(const Json& document,
                                                 RecoveryRecord record) const {
    auto snapshot = records::decode_layout_snapshot(document);
    if (!snapshot) {
        return std::unexpected(snapshot.error());
    }
    auto change =
        decode_operation_arguments<Record<rl::GeometryChange>>(std::move(record.recorded));
    if (!change) {
        return std::unexpected(change.error());
    }
    auto items = resolve_layout_container(snapshot->pages, change->container, change->widgets);
    if (!items) {
        return std::unexpected(items.error());
    }
    const auto current = item_sizes(*items);
    const ApplicationError moved = ApplicationError::make(
        ErrorCode::conflict, "The affected layout changed after this action.");
    if (current.size() != change->before.size()) {
        return std::unexpected(moved);
    }
    if (change->reorder) {
        // For a reorder just the sequence has to match, since sizes may have been changed after
        // the action.
        if (ids_of(current) != ids_of(change->before)) {
            return std::unexpected(moved);
        }
        // Takes the present sizes over into the recorded order. If A and B were swapped and later
        // resized to 0.4 and 0.6, undo restores the order and keeps 0.4 for A and 0.6 for B.
        for (auto& size : change->after) {
            size.fraction = std::find_if(current.begin(), current.end(), [&](const auto& c) {
                                return c.id == size.id;
                            })->fraction;
        }
        // The starting point is refreshed too, so the inverse staged below holds the present sizes
        // rather than the old ones.
        change->before = current;
    } else if (!same_sizes(current, change->before)) {
        // A resize replaces the sizes themselves, so both ids and fractions must still be exactly
        // those recorded.
        return std::unexpected(moved);
    }
    return stage_geometry(*change);
}

}  // namespace kelvanor::application
