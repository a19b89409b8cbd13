#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"

#include <gtest/gtest.h>

#include "records/record_table.hpp"

namespace kelvanor::application::records::cloud_catalog {
namespace {

using namespace kelvanor::application::testing;

// The service's optional members take null as none, and in the positional form they still
// need their element, but for a team's logo, which may end the array early.
TEST(CatalogResources, OptionalMembersNeedTheirElementInThePositionalForm) {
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
    expect_record_cases<Record<UserSummary>>({
        reads(R"({"id":"u","email":"e","displayName":"D","avatarUrl":null})",
              R"({"id":"u","email":"e","displayName":"D","avatarUrl":null})"),
        fails(R"(["u","e","D"])", "invalid length 3, expected struct UserSummary with 4 elements"),
        fails(R"({"id":"u","email":"e"})", "missing field `displayName`"),
    });
}

}  // namespace
}  // namespace kelvanor::application::records::cloud_catalog
