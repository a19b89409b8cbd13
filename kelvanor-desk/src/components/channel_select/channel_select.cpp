#include "kelvanor-desk/components/channel_select/channel_select.hpp"

#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {

namespace {

// Where the confirmation record says it comes from.
constexpr spdlog::source_loc confirmation_source{"components/channel_select", 164, ""};

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

void log_confirmation(const std::optional<ChannelSelectItem>& item) {
    auto logger = telemetry::module_logger(channel_select_log_target);
    // The record is formatted only when someone reads it.
    if (logger->should_log(spdlog::level::info))
        logger->log(confirmation_source, spdlog::level::info,
                    "channel select confirmed: " + debug_form(item));
}

}  // namespace

std::string ChannelSelectItem::debug_form() const {
    return "ChannelSelectItem { name: " + quoted(name) +
           ", unit: " + (unit ? "Some(" + quoted(*unit) + ")" : std::string("None")) + " }";
}

std::string debug_form(const std::optional<ChannelSelectItem>& item) {
    return item ? "Some(" + item->debug_form() + ")" : "None";
}

kui::Entity<ChannelSelect> ChannelSelect::make(kui::Entity<ChannelSelectList> select,
                                               std::optional<ChannelSelectOnConfirm> on_confirm,
                                               kui::App& app) {
    return app.new_entity<ChannelSelect>([&](kui::Context<ChannelSelect>& cx) {
        ChannelSelect self(select);
        if (on_confirm)
            self.on_confirm_ =
                std::make_shared<const ChannelSelectOnConfirm>(std::move(*on_confirm));
        // Read, not updated, on each confirmation, so the callback may update the select.
        self.confirmed_ = cx.app().subscribe<ChannelSelectConfirmed>(
            select, [weak = cx.weak_entity()](const kui::Entity<ChannelSelectList>&,
                                              const ChannelSelectConfirmed& event, kui::App& a) {
                auto channel_select = weak.upgrade();
                if (!channel_select)
                    return;
                log_confirmation(event.item);
                if (auto callback = channel_select->read(a).on_confirm_)
                    (*callback)(event.item, a);
            });
        return self;
    });
}

}  // namespace kelvanor::desk
