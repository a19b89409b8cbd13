/*
 * Describes three receipts that confirm how much input arrived, each by byte count and SHA-256
 * digest. Two of them add lap information to that pair. All three share the record name `Receipt`,
 * so the identity is what tells them apart.
 */
#include "kelvanor-application/records/worker/transfer_receipts.hpp"

namespace kelvanor::application::records::worker {

using application::field;

namespace {

// String views don't own their text, but these refer to literals, which live as long as the static
// specs that use them.
constexpr std::string_view bytes_text = "the number of input bytes received";
constexpr std::string_view digest_text = "the SHA-256 digest of the input received";

}  // namespace

const RecordSpec<InputReceipt>& InputReceipt::spec() {
    static const auto spec = declare_record<InputReceipt>(
        {.name = "Receipt", .identity = "kelvanor_application::live::Receipt"},
        {field<&InputReceipt::bytes, kinds::Usize>("bytes", {.description = bytes_text}),
         field<&InputReceipt::sha256, kinds::Text>("sha256", {.description = digest_text})});
    return spec;
}

const RecordSpec<LapCountsReceipt>& LapCountsReceipt::spec() {
    // The only receipt here that skips unknown keys. It holds a list of numbers, where
    // LapPrefixReceipt has a single lap number.
    static const auto spec = declare_record<LapCountsReceipt>(
        {.name = "Receipt",
         .identity = "kelvanor_application::imports::Receipt",
         .unknown_keys = UnknownKeys::skip},
        {field<&LapCountsReceipt::bytes, kinds::Usize>("bytes", {.description = bytes_text}),
         field<&LapCountsReceipt::sha256, kinds::Text>("sha256", {.description = digest_text}),
         field<&LapCountsReceipt::lap_counts, kinds::List<kinds::Usize>>("lap_counts")});
    return spec;
}

const RecordSpec<LapPrefixReceipt>& LapPrefixReceipt::spec() {
    // confirmed_prefix is optional, which keeps a receipt with no prefix distinct from one whose
    // prefix is 0.
    static const auto spec = declare_record<LapPrefixReceipt>(
        {.name = "Receipt", .identity = "kelvanor_application::track_preparation::Receipt"},
        {field<&LapPrefixReceipt::bytes, kinds::Usize>("bytes", {.description = bytes_text}),
         field<&LapPrefixReceipt::sha256, kinds::Text>("sha256", {.description = digest_text}),
         field<&LapPrefixReceipt::laps, kinds::Usize>("laps"),
         field<&LapPrefixReceipt::confirmed_prefix, kinds::Optional<kinds::Usize>>(
             "confirmed_prefix")});
    return spec;
}

}  // namespace kelvanor::application::records::worker
