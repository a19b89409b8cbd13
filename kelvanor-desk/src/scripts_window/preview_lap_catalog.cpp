/*
 * Fetches one page of an outing's laps and decodes it into lists for different uses.
 * query_preview_catalog sends the "laps" query with an offset and a limit, and
 * decode_lap_catalog_page reads the laps, the next offset and the total from the reply.
 * previous_lap_page gives the offset for stepping back by the same page size.
 */
#include "kelvanor-desk/scripts_window/preview_lap_catalog.hpp"

#include "kelvanor-desk-model/math_channels/preview_worker_requests.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

const Json null_json = nullptr;

const Json& member(const Json& value, std::string_view key) {
    if (!value.is_object())
        return null_json;
    const auto found = value.find(key);
    return found == value.end() ? null_json : *found;
}

// Signed integers are accepted when they are not negative. Negative numbers, floating-point
// numbers such as 5.0 and non-numbers give nullopt.
std::optional<std::uint64_t> unsigned_of(const Json& value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> previous_lap_page(std::uint64_t offset) {
    // The test must come before the subtraction, since an unsigned offset would wrap round to a
    // huge value. An offset of exactly one page gives 0, the first page.
    if (offset < preview_lap_page)
        return std::nullopt;
    return offset - preview_lap_page;
}

LapCatalogPage decode_lap_catalog_page(const Json& value) {
    LapCatalogPage page;
    const Json& result = member(value, "result");
    const Json& laps = member(result, "laps");
    if (laps.is_array()) {
        std::size_t seen = 0;
        for (const Json& item : laps) {
            // Counts entries looked at, not entries kept, so skipped ones use up the page too.
            if (seen++ == preview_lap_page)
                break;
            const Json& id_text = member(item, "id");
            // An id that is not a string is turned into the same kind of failure as one that does
            // not parse, so one check below covers both.
            auto id = id_text.is_string() ? application::parse_uuid(id_text.get<std::string>())
                                          : std::unexpected(std::string());
            const auto index = unsigned_of(member(item, "index"));
            if (!id || !index)
                continue;
            // The index counts from zero and the label from one: index 0 becomes "Lap 1".
            std::string label = "Lap " + std::to_string(*index + 1);
            // A missing or non-boolean "complete" counts as partial, just as a missing
            // "reference_eligible" below keeps the lap out of the reference laps.
            if (member(item, "complete") != Json(true))
                label += " (partial)";
            if (member(item, "reference_eligible") == Json(true))
                page.reference_laps.push_back({label, *id});
            const Json& start = member(item, "start_file_index");
            const Json& end = member(item, "end_file_index");
            // A lap lacking either file index stays in laps but gets no range. The lists can
            // differ in length, so match their entries by id and not by position.
            if (start.is_number() && end.is_number()) {
                const Json& laptime = member(item, "laptime");
                page.lap_ranges.push_back(
                    {.label = label,
                     .id = *id,
                     .start_file_index = start.get<double>(),
                     .end_file_index = end.get<double>(),
                     .laptime = laptime.is_number() ? laptime.get<double>() : 0.0});
            }
            // The label is moved only here because the lists above still copy it.
            page.laps.push_back({std::move(label), *id});
        }
    }
    page.next_offset = unsigned_of(member(result, "next_offset"));
    page.total = unsigned_of(member(result, "total")).value_or(0);
    return page;
}

application::Task<std::expected<LapCatalogPage, application::ApplicationError>>
query_preview_catalog(application::AnalysisService service,
                      std::shared_ptr<application::TelemetrySources> sources,
                      application::JobToken cancel, application::Uuid outing,
                      std::uint64_t offset) {
    Json query = Json::object();
    query["query"] = "laps";
    query["offset"] = offset;
    // The same constant caps the decoder, so a larger limit here alone would have its extra laps
    // dropped.
    query["limit"] = preview_lap_page;
    query["sectors"] = false;
    auto value = co_await query_outing_telemetry(std::move(service), std::move(sources), cancel,
                                                 outing, std::move(query));
    if (!value)
        co_return std::unexpected(std::move(value.error()));
    co_return decode_lap_catalog_page(*value);
}

}  // namespace kelvanor::desk
