/*
 * Declares two pane sizes, each optional and defaulted, so one can be unset while the other holds
 * a value. The identity string names kelvanor_desk::settings, not the namespace of this code, so
 * it cannot be derived from the latter.
 */
#include "kelvanor-application/records/layout/split_sizes.hpp"

namespace kelvanor::application::records::layout {

const RecordSpec<SplitSizes>& SplitSizes::spec() {
    using S = SplitSizes;
    static const auto spec = declare_record<S>(
        {.name = "SplitSizes",
         .identity = "kelvanor_desk::settings::SplitSizes",
         .unknown_keys = UnknownKeys::skip},
        {field<&S::beside, kinds::Optional<kinds::ShortestF32>>(
             "beside", {.defaulted = true, .description = "size of the pane beside; none: unset"}),
         field<&S::below, kinds::Optional<kinds::ShortestF32>>(
             "below", {.defaulted = true, .description = "size of the pane below; none: unset"})});
    return spec;
}

}  // namespace kelvanor::application::records::layout
