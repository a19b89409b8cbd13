/*
 * Replaces one plot channel in a stored page by finding its id in the page's JSON, then reads the
 * result back as a page record. Any failure gives a null pointer, and the page passed in stays
 * untouched because the work is done on a copy.
 */
#include "kelvanor-desk/page/script_reload/page_trace_patch.hpp"

#include <string>

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using PageRecord = application::Record<application::records::pages::PersistedTelemetryPage>;
using TraceRecord = application::Record<application::records::plot::PersistedTelemetryPlotChannel>;

bool replace_within(Json& value, const std::string& id_text, const Json& replacement, int depth) {
    // The value passed in counts as the starting depth, and an id nested below the limit is not
    // found.
    if (depth > page_patch_depth_limit)
        return false;
    if (value.is_object()) {
        const auto id = value.find("id");
        // Compared as text, so the stored id must be spelled exactly as Uuid::to_string writes it.
        if (id != value.end() && id->is_string() && id->get_ref<const std::string&>() == id_text) {
            // Overwriting the object invalidates the iterator id, so the function returns at once.
            // The search ends at the first match.
            value = replacement;
            return true;
        }
        for (auto& member : value.items())
            if (replace_within(member.value(), id_text, replacement, depth + 1))
                return true;
    } else if (value.is_array()) {
        for (Json& element : value)
            if (replace_within(element, id_text, replacement, depth + 1))
                return true;
    }
    return false;
}

bool within_limit(const Json& page) {
    return application::encoded_size_within_limit(page, page_patch_limit_bytes).has_value();
}

}  // namespace

bool replace_object_by_id(Json& value, const application::Uuid& id, const Json& replacement,
                          int depth) {
    return replace_within(value, id.to_string(), replacement, depth);
}

std::shared_ptr<const PageForm> patch_page_plot_channel(
    const PageForm& page, const application::records::plot::PersistedTelemetryPlotChannel& edited) {
    // Checked before copying, so an oversized page costs no second copy.
    if (!within_limit(page.whole()))
        return nullptr;
    Json patched = page.whole();
    if (!replace_object_by_id(patched, edited.id, application::write_value<TraceRecord>(edited), 0))
        return nullptr;
    // The new channel may be longer than the old one, hence a second check.
    if (!within_limit(patched))
        return nullptr;
    // Ids are matched without regard to the kind of object, so reading the page back verifies that
    // the result still has a valid shape.
    auto read = application::read_value<PageRecord>(std::move(patched));
    if (!read)
        return nullptr;
    return std::make_shared<const PageForm>(application::write_value<PageRecord>(*read));
}

}  // namespace kelvanor::desk
