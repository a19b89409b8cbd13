#include "detector_selection.hpp"

#include "kelvanor-application/records/channels/channel_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/telemetry/query_arguments.hpp"

namespace kelvanor::mcp::worker {
namespace {

namespace kinds = application::kinds;
namespace channel_records = application::records::channels;
using application::field;
using application::Record;
using application::records::telemetry::EventFilter;

struct DetectorSelection {
    application::Uuid page{};
    application::Uuid detector{};
    std::uint64_t configuration_revision = 0;
    application::Uuid workspace_snapshot{};
    bool enabled = false;
    telemetry::scripting::ScriptedMathChannel script{};
    std::string script_revision{};
    std::optional<application::Uuid> reference{};
    double start = 0.0;
    double end = 0.0;
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
    std::vector<EventFilter> filters{};
    static const application::RecordSpec<DetectorSelection>& spec();
};

const application::RecordSpec<DetectorSelection>& DetectorSelection::spec() {
    using S = DetectorSelection;
    static const auto spec = application::declare_record<S>(
        {.name = "DetectorSelection", .identity = "kelvanor_analysis::DetectorSelection"},
        {field<&S::page, kinds::UuidText>("page"), field<&S::detector, kinds::UuidText>("detector"),
         field<&S::configuration_revision, kinds::U64>("configuration_revision"),
         field<&S::workspace_snapshot, kinds::UuidText>("workspace_snapshot"),
         field<&S::enabled, kinds::Bool>("enabled"),
         field<&S::script, channel_records::ScriptedMathChannel>("script"),
         field<&S::script_revision, kinds::Text>("script_revision"),
         field<&S::reference, kinds::Optional<kinds::UuidText>>("reference"),
         field<&S::start, kinds::F64>("start"), field<&S::end, kinds::F64>("end"),
         field<&S::offset, kinds::Usize>("offset"), field<&S::limit, kinds::Usize>("limit"),
         field<&S::filters, kinds::List<Record<EventFilter>>>("filters")});
    return spec;
}

}  // namespace

std::expected<analysis::DetectorQuery, std::string> read_detector_selection(
    const application::Json& value) {
    auto read = application::read_value<Record<DetectorSelection>>(value);
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    analysis::DetectorQuery query{.page = read->page,
                                  .detector = read->detector,
                                  .configuration_revision = read->configuration_revision,
                                  .workspace_snapshot = read->workspace_snapshot,
                                  .enabled = read->enabled,
                                  .script = std::move(read->script),
                                  .script_revision = std::move(read->script_revision),
                                  .reference = read->reference,
                                  .start = read->start,
                                  .end = read->end,
                                  .offset = read->offset,
                                  .limit = read->limit,
                                  .filters = {}};
    for (auto& filter : read->filters) {
        query.filters.push_back({std::move(filter.types), std::move(filter.text), filter.min_value,
                                 filter.max_value, std::move(filter.unit)});
    }
    return query;
}

}  // namespace kelvanor::mcp::worker
