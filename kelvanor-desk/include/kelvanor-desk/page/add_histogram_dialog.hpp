#pragma once
// The body of the dialog that adds a histogram: its name ("Channel Histogram" when none is
// typed), its channel, its display mode, what each bucket counts and the number of buckets,
// typed as 1 to 512; another count is shown as such under the form and keeps the dialog from
// adding.

#include <string>

#include "kelvanor-application/records/widgets/widget_enums.hpp"
#include "kelvanor-desk/page/add_dialog_form.hpp"

namespace kelvanor::desk {

// The catalog's bucket count for a new histogram.
inline constexpr const char* default_histogram_buckets_text = "20";

class AddHistogramDialogState {
  public:
    static kui::Entity<AddHistogramDialogState> make(kui::Window& window, kui::App& app);

    kui::Entity<orsolt::ui::InputState> buckets;
    ChannelChoice channel;
    DialogNameField name;
    application::records::widgets::HistogramMode mode =
        application::records::widgets::HistogramMode::multiple;
    application::records::widgets::HistogramWeight weight =
        application::records::widgets::HistogramWeight::sample_count;

    std::string default_name(const kui::App& app) const;
    // A channel chosen, not computed by a script that declares inputs, and a valid bucket count.
    bool is_ready(const kui::App& app) const;

    kui::AnyElement render(kui::Window& window, kui::Context<AddHistogramDialogState>& cx);
};

// "Buckets must be between 1 and 512".
std::string bucket_count_message();

}  // namespace kelvanor::desk
