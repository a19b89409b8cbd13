/*
 * Declares how a freshness record maps to named unsigned 64-bit fields and writes one as JSON
 * through that declaration.
 */
#include "kelvanor-application/records/publication/feature_freshness.hpp"

#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application::records::publication {

const RecordSpec<FeatureFreshness>& FeatureFreshness::spec() {
    using R = FeatureFreshness;
    // Built on the first call and shared afterwards, so the returned reference stays valid for
    // later callers. Age and delay are fields of their own: nothing here derives them from the two
    // times, so whoever fills the record must keep the four values consistent.
    static const auto spec = declare_record<R>(
        {.name = "FeatureFreshness",
         .identity = "kelvanor_application::publication::FeatureFreshness"},
        {application::field<&R::captured_at_unix_ms, kinds::U64>(
             "captured_at_unix_ms", {.description = "when the area was captured, Unix ms"}),
         application::field<&R::published_at_unix_ms, kinds::U64>(
             "published_at_unix_ms", {.description = "when the area was published, Unix ms"}),
         application::field<&R::age_ms, kinds::U64>(
             "age_ms", {.description = "how old the published area is, in ms"}),
         application::field<&R::publication_delay_ms, kinds::U64>(
             "publication_delay_ms",
             {.description = "how long after its capture the area was published, in ms"})});
    return spec;
}

Json write_feature_freshness(const FeatureFreshness& freshness) {
    return write_value<Record<FeatureFreshness>>(freshness);
}

}  // namespace kelvanor::application::records::publication
