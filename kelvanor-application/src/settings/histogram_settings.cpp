#include "kelvanor-application/settings/histogram_settings.hpp"

#include <cmath>
#include <functional>
#include <map>

#include "kelvanor-application/settings/axis_settings.hpp"

namespace kelvanor::application {
namespace {

using records::widgets::HistogramSettings;

std::unexpected<ApplicationError> invalid(const char* message) {
    return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments, message));
}

// One member: how to copy it across and how to compare it.
struct Member {
    std::function<void(HistogramSettings&, const HistogramSettings&)> copy;
    std::function<bool(const HistogramSettings&, const HistogramSettings&)> equal;
};

template <auto field>
Member member() {
    return {.copy = [](HistogramSettings& to,
                       const HistogramSettings& from) { to.*field = from.*field; },
            .equal = [](const HistogramSettings& a,
                        const HistogramSettings& b) { return a.*field == b.*field; }};
}

const std::map<std::string, Member, std::less<>>& members() {
    static const std::map<std::string, Member, std::less<>> table = {
        {"name", member<&HistogramSettings::name>()},
        {"mode", member<&HistogramSettings::mode>()},
        {"laps", member<&HistogramSettings::laps>()},
        {"weight", member<&HistogramSettings::weight>()},
        {"buckets", member<&HistogramSettings::buckets>()},
        {"color_by", member<&HistogramSettings::color_by>()},
        {"value_min", member<&HistogramSettings::value_min>()},
        {"value_max", member<&HistogramSettings::value_max>()},
        {"value_min_auto", member<&HistogramSettings::value_min_auto>()},
        {"value_max_auto", member<&HistogramSettings::value_max_auto>()},
        {"show_x_axis_values", member<&HistogramSettings::show_x_axis_values>()},
        {"logarithmic_count_axis", member<&HistogramSettings::logarithmic_count_axis>()},
    };
    return table;
}

}  // namespace

std::expected<void, ApplicationError> check_histogram_settings(const HistogramSettings& settings) {
    if (auto label = validate_widget_label(settings.name); !label)
        return label;
    if (settings.buckets < 1 || settings.buckets > histogram_bucket_limit)
        return invalid("Histogram buckets must be between 1 and 512.");
    const bool finite = std::isfinite(settings.value_min) && std::isfinite(settings.value_max);
    const bool increasing = settings.value_min_auto || settings.value_max_auto ||
                            settings.value_min < settings.value_max;
    if (!finite || !increasing)
        return invalid("Manual bounds must be finite and increasing.");
    return {};
}

void copy_histogram_members(HistogramSettings& target, const HistogramSettings& source,
                            const std::vector<std::string>& names) {
    for (const auto& name : names)
        if (const auto found = members().find(name); found != members().end())
            found->second.copy(target, source);
}

bool histogram_members_equal(const HistogramSettings& first, const HistogramSettings& second,
                             const std::vector<std::string>& names) {
    for (const auto& name : names) {
        const auto found = members().find(name);
        if (found == members().end() || !found->second.equal(first, second))
            return false;
    }
    return true;
}

}  // namespace kelvanor::application
