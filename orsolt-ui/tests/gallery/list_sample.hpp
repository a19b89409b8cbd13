#pragma once
// The searchable-list sample: a list of channel names with a search field, and the
// name last confirmed in it.

#include "list/text_list_delegate.hpp"
#include "orsolt-ui/list/list.hpp"

#include "ui-framework/subscription.hpp"

#include <memory>
#include <string>

namespace orsolt::ui::testing {

using ChannelList = ListState<TextListDelegate>;

// What the list sample keeps between frames: the list, the row last confirmed and the
// subscription that learns of it.
struct ListSample {
    kui::Entity<ChannelList> list;
    kui::Entity<std::string> chosen;
    kui::Subscription confirmed;
};

std::shared_ptr<ListSample> make_list_sample(kui::Window& window, kui::App& app);
// The list in its bordered box, 240 by 220 px.
kui::AnyElement list_sample_box(const ListSample& sample, kui::App& app);

}  // namespace orsolt::ui::testing
