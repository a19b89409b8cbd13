/*
 * Describes an older transfer journal as a list of entries, of which only the cleanup paths are
 * declared.
 */
#include "kelvanor-application/records/cloud_transfers/legacy_transfer_journal.hpp"

namespace kelvanor::application::records::cloud_transfers {

const RecordSpec<LegacyTransferEntry>& LegacyTransferEntry::spec() {
    using R = LegacyTransferEntry;
    // The paths use the PathText kind and not Text, which keeps them distinct from ordinary
    // strings. Other keys in an entry fall under the skip policy, so they do not reach the record.
    static const auto spec =
        declare_record<R>({.name = "LegacyTransferEntry",
                           .identity = "kelvanor_desk::cloud::LegacyTransferEntry",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::cleanup_paths, kinds::List<kinds::PathText>>(
                              "cleanupPaths", {.defaulted = true})});
    return spec;
}

const RecordSpec<LegacyTransferJournal>& LegacyTransferJournal::spec() {
    using R = LegacyTransferJournal;
    // Both the entry list and the paths within an entry are defaulted, so code that walks the
    // journal must accept emptiness at either level.
    static const auto spec =
        declare_record<R>({.name = "LegacyTransferJournal",
                           .identity = "kelvanor_desk::cloud::LegacyTransferJournal",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::entries, kinds::List<Record<LegacyTransferEntry>>>(
                              "entries", {.defaulted = true})});
    return spec;
}

}  // namespace kelvanor::application::records::cloud_transfers
