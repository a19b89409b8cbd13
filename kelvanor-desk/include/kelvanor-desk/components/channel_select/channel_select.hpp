#pragma once
// The program's channel select: a select of channels in sections. When the person confirms a
// choice, the confirmation is logged and handed to the owner's callback.

#include "ui-framework/context.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/subscription.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk {

struct ChannelSelectItem {
    std::string name;
    std::optional<std::string> unit;
    friend bool operator==(const ChannelSelectItem&, const ChannelSelectItem&) = default;

    // `ChannelSelectItem { name: "Speed", unit: Some("km/h") }`
    std::string debug_form() const;
};

// "None", or "Some(" the item's debug form ")".
std::string debug_form(const std::optional<ChannelSelectItem>& item);

struct ChannelSelectSection {
    std::string title;
    std::vector<ChannelSelectItem> items;
};

// Emitted by the inner select when a choice is confirmed (none when nothing was chosen).
struct ChannelSelectConfirmed {
    std::optional<ChannelSelectItem> item;
};

// The inner select: its sections, and the confirmation it emits.
class ChannelSelectList {
  public:
    explicit ChannelSelectList(std::vector<ChannelSelectSection> sections)
        : sections_(std::move(sections)) {}
    const std::vector<ChannelSelectSection>& sections() const { return sections_; }
    void confirm(std::optional<ChannelSelectItem> item, kui::Context<ChannelSelectList>& cx) {
        cx.emit(ChannelSelectConfirmed{std::move(item)});
    }

  private:
    std::vector<ChannelSelectSection> sections_;
};

inline constexpr const char* channel_select_log_target =
    "kelvanor_desk::components::channel_select";

using ChannelSelectOnConfirm =
    std::function<void(const std::optional<ChannelSelectItem>& item, kui::App& app)>;

class ChannelSelect {
  public:
    static kui::Entity<ChannelSelect> make(kui::Entity<ChannelSelectList> select,
                                           std::optional<ChannelSelectOnConfirm> on_confirm,
                                           kui::App& app);

    const kui::Entity<ChannelSelectList>& select() const { return select_; }

  private:
    explicit ChannelSelect(kui::Entity<ChannelSelectList> select) : select_(std::move(select)) {}

    kui::Entity<ChannelSelectList> select_;
    std::shared_ptr<const ChannelSelectOnConfirm> on_confirm_;
    kui::Subscription confirmed_;
};

}  // namespace kelvanor::desk
