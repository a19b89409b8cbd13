/*
 * Swaps one plot channel inside a stored page by way of JSON. The page is written out, parsed into
 * a tree, searched for the object with the channel's id, and read back as a record, which checks
 * that the result is still a page. The original stays untouched and is returned beside the new
 * page; a failure at any step gives nullopt.
 */
#include "kelvanor-desk-model/util/page_trace_patch.hpp"

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "telemetry-lib/util/json_reader.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using application::records::pages::PersistedTelemetryPage;
using application::records::plot::PersistedTelemetryPlotChannel;
using PageRecord = application::Record<PersistedTelemetryPage>;
using TraceRecord = application::Record<PersistedTelemetryPlotChannel>;

// Searches depth first and stops at the first match, so a later object with the same id is left
// alone. The return value tells the callers up the recursion to stop as well.
bool replace_in(Json& value, const std::string& id, const Json& replacement, std::size_t depth) {
    // Values at the limit are not looked at, which bounds the recursion on deeply nested pages.
    if (depth >= page_patch_depth_limit)
        return false;
    if (value.is_object()) {
        const auto found = value.find("id");
        // The type is checked before the text is taken, so an id that is a number or null is
        // passed over and the members are searched instead.
        if (found != value.end() && found->is_string() && found->get<std::string>() == id) {
            value = replacement;
            return true;
        }
        for (auto& member : value)
            if (replace_in(member, id, replacement, depth + 1))
                return true;
        return false;
    }
    if (value.is_array())
        for (auto& element : value)
            if (replace_in(element, id, replacement, depth + 1))
                return true;
    return false;
}

}  // namespace

bool replace_object_by_id(Json& value, const application::Uuid& id, const Json& replacement,
                          std::size_t depth) {
    return replace_in(value, id.to_string(), replacement, depth);
}

std::optional<PatchedPage> patch_page_plot_channel(
    std::shared_ptr<const PersistedTelemetryPage> page,
    const PersistedTelemetryPlotChannel& trace) {
    if (!page)
        return std::nullopt;
    auto text = application::encode_result_within_limit(application::write_value<PageRecord>(*page),
                                                        page_patch_byte_limit);
    if (!text)
        return std::nullopt;
    auto tree = telemetry::json::read_json(*text);
    if (!tree)
        return std::nullopt;
    const Json replacement = application::write_value<TraceRecord>(trace);
    if (!replace_object_by_id(*tree, trace.id, replacement))
        return std::nullopt;
    // Checked again because the new channel may be larger than the one it replaces.
    if (!application::encode_result_within_limit(*tree, page_patch_byte_limit))
        return std::nullopt;
    auto patched = application::read_value<PageRecord>(*tree);
    if (!patched)
        return std::nullopt;
    return PatchedPage{
        .before = std::move(page),
        .after = std::make_shared<const PersistedTelemetryPage>(std::move(*patched))};
}

}  // namespace kelvanor::desk
