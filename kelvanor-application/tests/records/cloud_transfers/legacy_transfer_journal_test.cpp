/*
 * Checks that the old journal is read for its cleanup paths alone. Other members, such as version,
 * id and state, are dropped, so they do not appear in the text written back.
 */
#include "kelvanor-application/records/cloud_transfers/legacy_transfer_journal.hpp"

#include <gtest/gtest.h>

#include "records/record_table.hpp"

namespace kelvanor::application::records::cloud_transfers {
namespace {

using namespace kelvanor::application::testing;

TEST(LegacyTransferJournal, ReadsTheLeftoverPathsAndSkipsEverythingElse) {
    // An empty object and an empty array both give a journal without entries. Absent lists become
    // empty, but null is refused, and one path that is not text fails the whole journal.
    expect_record_cases<Record<LegacyTransferJournal>>({
        reads("{}", R"({"entries":[]})"),
        reads("[]", R"({"entries":[]})"),
        reads(R"({"entries":[{}]})", R"({"entries":[{"cleanupPaths":[]}]})"),
        reads(
            R"({"version":2,"entries":[{"id":"t-1","state":{"parts":[1,2]},)"
            R"("cleanupPaths":["/tmp/a.part","/tmp/b.part"]},{"cleanupPaths":[]}]})",
            R"({"entries":[{"cleanupPaths":["/tmp/a.part","/tmp/b.part"]},{"cleanupPaths":[]}]})"),
        fails(R"({"entries":null})", "invalid type: null, expected a sequence"),
        fails(R"({"entries":[{"cleanupPaths":["/tmp/a.part",7]}]})",
              "invalid type: integer `7`, expected path string"),
        fails(R"({"entries":[{"cleanupPaths":null}]})", "invalid type: null, expected a sequence"),
    });
}

}  // namespace
}  // namespace kelvanor::application::records::cloud_transfers
