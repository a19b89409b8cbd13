#include "kelvanor-application/telemetry_sources/recorded_query.hpp"

#include <array>

#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/util/json_form.hpp"

namespace kelvanor::application {
namespace {

constexpr std::uint64_t max_events_per_page = 128;
constexpr std::uint64_t max_raw_channels = 16;
constexpr std::uint64_t max_raw_rows = 4096;
constexpr std::uint64_t max_raw_values = 32768;
constexpr std::array<std::string_view, 5> page_members = {"query", "offset", "limit", "count",
                                                          "channels"};

using telemetry::json::invalid_type;
using telemetry::json::missing_field;

std::expected<const Json*, std::string> member(const Json& object, std::string_view name) {
    const auto found = object.find(name);
    if (found == object.end()) {
        return std::unexpected(missing_field(name).message);
    }
    return &*found;
}

std::expected<double, std::string> read_f64(const Json& value) {
    if (!value.is_number()) {
        return std::unexpected(invalid_type(value, "f64").message);
    }
    return value.get<double>();
}

std::expected<std::uint64_t, std::string> read_u64(const Json& value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::unexpected(invalid_type(value, "u64").message);
}

std::expected<std::optional<std::uint64_t>, std::string> read_optional_u64(const Json* value) {
    if (value == nullptr || value->is_null()) {
        return std::optional<std::uint64_t>();
    }
    auto number = read_u64(*value);
    if (!number) {
        return std::unexpected(number.error());
    }
    return std::optional<std::uint64_t>(*number);
}

std::expected<std::vector<telemetry::ChannelName>, std::string> read_channels(const Json& value) {
    if (!value.is_array()) {
        return std::unexpected(invalid_type(value, "a sequence").message);
    }
    std::vector<telemetry::ChannelName> channels;
    for (const Json& item : value) {
        auto name = telemetry::channel_name_from_json(item);
        if (!name) {
            return std::unexpected(name.error().message);
        }
        channels.push_back(std::move(*name));
    }
    return channels;
}

// The page's five values by member name, or by position in the array form;
// a member that is absent is null here.
std::expected<std::array<const Json*, 5>, std::string> page_values(const Json& arguments) {
    std::array<const Json*, 5> values{};
    if (arguments.is_array()) {
        if (arguments.size() != page_members.size()) {
            return std::unexpected("invalid length " + std::to_string(arguments.size()) +
                                   ", expected struct RecordedPage with 5 elements");
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = &arguments[i];
        }
        return values;
    }
    if (!arguments.is_object()) {
        return std::unexpected(invalid_type(arguments, "struct RecordedPage").message);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto found = arguments.find(page_members[i]);
        values[i] = found == arguments.end() ? nullptr : &*found;
    }
    return values;
}

std::expected<RecordedPage, std::string> page_from_values(const std::array<const Json*, 5>& v) {
    for (std::size_t required : {0, 1, 4}) {
        if (v[required] == nullptr) {
            return std::unexpected(missing_field(page_members[required]).message);
        }
    }
    RecordedPage page;
    if (!v[0]->is_string()) {
        return std::unexpected(invalid_type(*v[0], "a string").message);
    }
    page.query = v[0]->get<std::string>();
    auto offset = read_u64(*v[1]);
    auto limit = read_optional_u64(v[2]);
    auto count = read_optional_u64(v[3]);
    auto channels = read_channels(*v[4]);
    for (const std::string* failure :
         {offset ? nullptr : &offset.error(), limit ? nullptr : &limit.error(),
          count ? nullptr : &count.error(), channels ? nullptr : &channels.error()}) {
        if (failure != nullptr) {
            return std::unexpected(*failure);
        }
    }
    page.offset = *offset;
    page.limit = *limit;
    page.count = *count;
    page.channels = std::move(*channels);
    return page;
}

ApplicationError refused(std::string_view message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

bool asks_for_events(const Json& arguments) {
    if (!arguments.is_object()) {
        return false;
    }
    const auto query = arguments.find("query");
    return query != arguments.end() && query->is_string() && query->get<std::string>() == "events";
}

std::expected<std::optional<RecordedQueryPlan>, ApplicationError> plan_events(
    const Json& arguments) {
    auto range = read_recorded_event_range(arguments);
    if (!range) {
        return std::unexpected(refused(range.error()));
    }
    if (range->limit < 1 || range->limit > max_events_per_page) {
        return std::unexpected(refused("Use 1\u2013128 events per page."));
    }
    return std::optional<RecordedQueryPlan>(*range);
}

}  // namespace

std::expected<RecordedEventRange, std::string> read_recorded_event_range(const Json& arguments) {
    if (!arguments.is_object()) {
        return std::unexpected(invalid_type(arguments, "struct RecordedEventRange").message);
    }
    RecordedEventRange range;
    for (auto [name, target] : {std::pair{"start", &range.start}, std::pair{"end", &range.end}}) {
        auto value = member(arguments, name);
        if (!value) {
            return std::unexpected(value.error());
        }
        auto number = read_f64(**value);
        if (!number) {
            return std::unexpected(number.error());
        }
        *target = *number;
    }
    auto limit = member(arguments, "limit");
    if (!limit) {
        return std::unexpected(limit.error());
    }
    auto count = read_u64(**limit);
    if (!count) {
        return std::unexpected(count.error());
    }
    range.limit = *count;
    return range;
}

std::expected<RecordedPage, std::string> read_recorded_page(const Json& arguments) {
    auto values = page_values(arguments);
    if (!values) {
        return std::unexpected(values.error());
    }
    return page_from_values(*values);
}

std::optional<std::string> check_raw_page(std::uint64_t rows, std::size_t channels) {
    if (channels < 1 || channels > max_raw_channels || rows < 1 || rows > max_raw_rows ||
        rows * channels > max_raw_values) {
        return "Use 1\u201316 channels, 1\u20134096 rows and at most 32768 values.";
    }
    return std::nullopt;
}

std::expected<std::optional<RecordedQueryPlan>, ApplicationError> plan_recorded_query(
    const Json& arguments) {
    if (asks_for_events(arguments)) {
        return plan_events(arguments);
    }
    auto page = read_recorded_page(arguments);
    if (!page) {
        return std::unexpected(refused(page.error()));
    }
    std::uint64_t rows = 0;
    RecordedRowsKind kind = RecordedRowsKind::raw_page;
    if (page->query == "raw") {
        if (!page->limit) {
            return std::unexpected(refused("Missing recorded range count."));
        }
        if (auto bad = check_raw_page(*page->limit, page->channels.size())) {
            return std::unexpected(refused(*bad));
        }
        rows = *page->limit;
    } else if (page->query == "plot" || page->query == "export" || page->query == "aggregate") {
        if (!page->count) {
            return std::unexpected(refused("Missing recorded range count."));
        }
        rows = *page->count;
        kind = RecordedRowsKind::page_projection;
    } else {
        return std::optional<RecordedQueryPlan>();
    }
    return std::optional<RecordedQueryPlan>(
        RecordedRowsRequest{page->offset, rows, std::move(page->channels), kind});
}

}  // namespace kelvanor::application
