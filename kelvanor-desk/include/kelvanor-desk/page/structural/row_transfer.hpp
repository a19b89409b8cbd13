#pragma once
// The "layout_transfer" feature: `move_row` takes a plot row or a whole widget row off one page
// and puts it into another at a given place, keeping every identity and setting; both pages'
// row heights are recomputed so each stays filled. The move is staged as one change of both
// pages (their saved records and published views before and after), which is also the one
// assistant recovery entry that puts both back.

#include <cstdint>
#include <vector>

#include "kelvanor-desk/page/structural/page_record_feature.hpp"
#include "kelvanor-desk/page/structural/page_versions.hpp"

namespace kelvanor::desk::structural {

struct RowTransfer {
    Uuid row{};
    Uuid from{};
    Uuid to{};
    std::uint64_t source_index = 0;
    std::uint64_t destination_index = 0;
    std::vector<Version> before{};  // the source page, then the destination page
    std::vector<Version> after{};
    friend bool operator==(const RowTransfer&, const RowTransfer&) = default;

    // The same row moved back: pages, positions and versions exchanged.
    RowTransfer inverse() const;
};

Json row_transfer_to_json(const RowTransfer& transfer);
std::expected<RowTransfer, ApplicationError> decode_row_transfer(Json value);

class RowTransferFeature : public structural::PageRecordFeature {
  public:
    application::FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override { return "workspace"; }
    application::Outcome read(const Json& document, Json arguments) const override;
    application::ChangeOutcome mutate_publication(
        const Json& document, application::MutationRequest request) const override;
    application::ChangeOutcome recover_publication(
        const Json& document, application::RecoveryRecord record) const override;
};

}  // namespace kelvanor::desk::structural
