/*
 * Checks how organization, user and page records of the cloud catalog are read from objects and
 * arrays, written back and refused. Each case pairs an input with its written form or its error
 * message, and the record type given to the helper picks the reader. The page cases run against
 * two page types, so they keep `items` empty and hold only what both share.
 */
#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"

#include <gtest/gtest.h>

#include "records/record_table.hpp"

namespace kelvanor::application::records::cloud_catalog {
namespace {

using namespace kelvanor::application::testing;

// The service's optional members take null as none, and in the positional form they still
// need their element, but for a team's logo, which may end the array early.
TEST(CatalogResources, OptionalMembersNeedTheirElementInThePositionalForm) {
    // An absent logoUrl and a null one are both written as null. In the array form two elements
    // are enough, while ["o"] is refused because `name` is required.
    expect_record_cases<Record<OrganizationRef>>({
        reads(R"({"id":"o","name":"Team","plan":"pro"})",
              R"({"id":"o","name":"Team","logoUrl":null})"),
        reads(R"(["o","Team",null])", R"({"id":"o","name":"Team","logoUrl":null})",
              positional_form),
        reads(R"(["o","Team"])", R"({"id":"o","name":"Team","logoUrl":null})", positional_form),
        fails(R"(["o"])", "invalid length 1, expected struct OrganizationRef with 3 elements"),
        fails(R"({"name":"Team"})", "missing field `id`"),
        fails(R"({"id":"o","name":null})", "invalid type: null, expected a string"),
    });
    // Unlike logoUrl above, avatarUrl must have its element: three elements out of four are
    // refused although the missing one may be null.
    expect_record_cases<Record<UserSummary>>({
        reads(R"({"id":"u","email":"e","displayName":"D","avatarUrl":null})",
              R"({"id":"u","email":"e","displayName":"D","avatarUrl":null})"),
        fails(R"(["u","e","D"])", "invalid length 3, expected struct UserSummary with 4 elements"),
        fails(R"({"id":"u","email":"e"})", "missing field `displayName`"),
    });
}

// Every listing's page reads and refuses under one name, whatever its items are.
TEST(CatalogResources, PagesOfEveryListingReadAndRefuseAsResourcePages) {
    // Both cursors may be left out of an object, but they sit between `items` and `revision` in
    // the array form. [[],"r1"] is therefore refused for its length.
    const std::vector<RecordCase> cases = {
        reads(R"({"items":[],"revision":"r1"})",
              R"({"items":[],"nextCursor":null,"previousCursor":null,"revision":"r1"})"),
        reads(R"({"items":[],"nextCursor":null,"revision":"r1","total":4})",
              R"({"items":[],"nextCursor":null,"previousCursor":null,"revision":"r1"})"),
        fails(R"({"items":[],"nextCursor":"c"})", "missing field `revision`"),
        fails(R"({"revision":"r1"})", "missing field `items`"),
        fails(R"({"items":[],"revision":7})", "invalid type: integer `7`, expected a string"),
        fails(R"([[],"r1"])", "invalid length 2, expected struct ResourcePage with 4 elements"),
    };
    expect_record_cases<Record<LapPage>>(cases);
    expect_record_cases<Record<TrackDefinitionPage>>(cases);
}

}  // namespace
}  // namespace kelvanor::application::records::cloud_catalog
