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

std::optional<ChannelSelectItem> ChannelSelectList::item_at(std::size_t row) const {
    for (const ChannelSelectSection& section : sections_) {
        if (row < section.items.size())
            return section.items[row];
        row -= section.items.size();
    }
    return std::nullopt;
}

kui::Entity<ChannelSelectList> ChannelSelectList::make(std::vector<ChannelSelectSection> sections,
                                                       kui::Window& window, kui::App& app) {
    std::vector<kui::SharedString> rows;
    std::vector<orsolt::ui::ItemSection> runs;
    for (const ChannelSelectSection& section : sections) {
        runs.push_back({kui::SharedString(section.title), section.items.size()});
        for (const ChannelSelectItem& item : section.items)
            rows.emplace_back(item.name);
    }
    auto select =
        app.new_entity<orsolt::ui::SelectState>([&](kui::Context<orsolt::ui::SelectState>& cx) {
            return orsolt::ui::SelectState::make(std::move(rows), std::nullopt, window, cx);
        });
    // The popup shows each section's channels under its title.
    app.update(select, [&](orsolt::ui::SelectState& s, kui::Context<orsolt::ui::SelectState>& cx) {
        s.set_sections(std::move(runs), cx);
    });
    return app.new_entity<ChannelSelectList>([&](kui::Context<ChannelSelectList>& cx) {
        ChannelSelectList list(std::move(sections), select);
        // The committed row, not the confirmed text, names the item: a text alone cannot tell
        // apart two sections' channels of one name.
        list.confirmed_ = cx.subscribe<orsolt::ui::SelectEvent>(
            select, [](ChannelSelectList& self, const kui::Entity<orsolt::ui::SelectState>& from,
                       const orsolt::ui::SelectEvent& event, kui::Context<ChannelSelectList>& c) {
                if (event.kind != orsolt::ui::SelectEvent::Kind::confirm)
                    return;
                const auto& committed = c.app().read(from).selected_values;
                std::optional<ChannelSelectItem> item;
                if (!committed.empty())
                    item = self.item_at(static_cast<std::size_t>(committed.front().position.row));
                c.emit(ChannelSelectConfirmed{std::move(item)});
            });
        return list;
    });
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
