#pragma once
// The program's channel select: a select of channels in sections. When the person confirms a
// choice, the confirmation is logged and handed to the owner's callback.

#include "orsolt-ui/select/select_state.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/subscription.hpp"

#include <cstddef>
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

// The inner select: the kit's select over the sections' items, one row per item in section
// order, labelled by the item's name. When the kit's select confirms, it emits the item at the
// committed row (none when nothing is committed).
class ChannelSelectList {
  public:
    static kui::Entity<ChannelSelectList> make(std::vector<ChannelSelectSection> sections,
                                               kui::Window& window, kui::App& app);

    const std::vector<ChannelSelectSection>& sections() const { return sections_; }
    const kui::Entity<orsolt::ui::SelectState>& select() const { return select_; }
    // The item drawn at `row` of the kit's select, or none past the last.
    std::optional<ChannelSelectItem> item_at(std::size_t row) const;

  private:
    ChannelSelectList(std::vector<ChannelSelectSection> sections,
                      kui::Entity<orsolt::ui::SelectState> select)
        : sections_(std::move(sections)), select_(std::move(select)) {}

    std::vector<ChannelSelectSection> sections_;
    kui::Entity<orsolt::ui::SelectState> select_;
    kui::Subscription confirmed_;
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
