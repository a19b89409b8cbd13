#pragma once
// The "widget_transfer" feature: `move` takes a widget out of its widget row and puts it into
// another existing widget row or a new row, on the same page or another, keeping its identity,
// channels and settings. The widths of both rows follow the kinds' weights; a row left empty is
// removed. The move is staged as the affected pages before and after, which is also the one
// assistant recovery entry that restores them, the removed row included.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kelvanor-desk/page/structural/page_record_feature.hpp"
#include "kelvanor-desk/page/structural/page_versions.hpp"

namespace kelvanor::desk::structural {

// A widget's place: its page, its row and its index among the row's widgets.
struct WidgetPosition {
    Uuid page;
    Uuid row;
    std::uint64_t index = 0;
    friend bool operator==(const WidgetPosition&, const WidgetPosition&) = default;
};

struct WidgetMove {
    Uuid target{};
    WidgetPosition from{};
    WidgetPosition to{};
    std::vector<Version> before{};  // the source page, then the destination page when it differs
    std::vector<Version> after{};
    friend bool operator==(const WidgetMove&, const WidgetMove&) = default;

    WidgetMove inverse() const;
};

Json widget_move_to_json(const WidgetMove& move);
std::expected<WidgetMove, ApplicationError> decode_widget_move(Json value);

// Each widget's width from its kind's weight, the row's widths summing to one; refused when a
// widget would be narrower than a tenth.
std::expected<void, ApplicationError> rebalance_widget_widths(Json& widgets);

class WidgetTransferFeature : public structural::PageRecordFeature {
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
