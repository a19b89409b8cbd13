/*
 * Turns a confirmed choice, or its absence, into one line of text and logs it at info level under
 * the channel select's own target.
 */
#include "kelvanor-desk/components/channel_select/channel_select.hpp"

#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {

namespace {

// Where the confirmation record says it comes from.
constexpr spdlog::source_loc confirmation_source{"components/channel_select", 164, ""};

// Escapes only quotes and backslashes, so a"b becomes "a\"b"; a line break passes through
// unchanged.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

}  // namespace

std::string ChannelSelectItem::debug_form() const {
    return "ChannelSelectItem { name: " + quoted(name) +
           ", unit: " + (unit ? "Some(" + quoted(*unit) + ")" : std::string("None")) + " }";
}

// An item named Speed without a unit gives Some(ChannelSelectItem { name: "Speed", unit: None });
// no item gives a bare None.
std::string debug_form(const std::optional<ChannelSelectItem>& item) {
    return item ? "Some(" + item->debug_form() + ")" : "None";
}

void log_channel_select_confirmation(const std::optional<ChannelSelectItem>& item) {
    auto logger = telemetry::module_logger(channel_select_log_target);
    // The record is formatted only when someone reads it.
    if (logger->should_log(spdlog::level::info))
        logger->log(confirmation_source, spdlog::level::info,
                    "channel select confirmed: " + debug_form(item));
}

}  // namespace kelvanor::desk
