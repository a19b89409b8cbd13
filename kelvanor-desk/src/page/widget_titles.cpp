#include "kelvanor-desk/page/widget_titles.hpp"

#include <charconv>

namespace kelvanor::desk {

std::optional<std::uint64_t> valid_bucket_count(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    // from_chars accepts digits only here (no sign is left), and refuses what overflows.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (value < 1 || value > max_histogram_buckets)
        return std::nullopt;
    return value;
}

std::string default_value_title(std::string_view channel,
                                const telemetry::scripting::AggregationChoice& aggregation) {
    // Told by kind: a library script may carry the display name "Current" too.
    const auto* built_in = std::get_if<telemetry::Aggregation>(&aggregation.value);
    if (built_in && *built_in == telemetry::Aggregation::Current)
        return std::string(channel);
    return std::string(channel) + " (" + aggregation.name() + ")";
}

std::string default_scatter_title(std::string_view horizontal, std::string_view vertical) {
    return std::string(vertical) + " vs " + std::string(horizontal);
}

std::string default_histogram_title(std::string_view channel) {
    return std::string(channel) + " Histogram";
}

}  // namespace kelvanor::desk
