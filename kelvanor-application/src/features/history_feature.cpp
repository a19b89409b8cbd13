/*
 * Offers three assistant recovery operations, one that inspects and two that undo or redo. The
 * descriptor publishes them as background jobs, and run_background answers them by name.
 * Inspection is answered directly from the service's history, while undo and redo become one
 * command type that goes through submit_command. The service is reached through a lock that can
 * fail, in which case the call ends with a cancelled error.
 */
#include "kelvanor-application/features/history_feature.hpp"

#include "kelvanor-application/records/mutations/mutation_records.hpp"
#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/service/application_service.hpp"
#include "kelvanor-application/service/command_submission.hpp"

namespace kelvanor::application {
namespace {

constexpr std::string_view feature_id = "history";

ApplicationError service_closed() {
    return ApplicationError::make(ErrorCode::cancelled, "The command service closed.");
}

}  // namespace

FeatureDescriptor HistoryFeature::descriptor() const {
    struct Row {
        const char* name;
        const char* description;
        bool read_only;
    };
    constexpr Row rows[] = {
        {"inspect", "Inspect assistant-only session recovery. Native text undo is independent.",
         true},
        {"undo",
         "Undo the most recent assistant action if affected values still match. Long recovery "
         "returns a command job; wait with commands.wait_for_job.",
         false},
        {"redo",
         "Redo the most recently undone assistant action if affected values still match. Long "
         "recovery returns a command job; wait with commands.wait_for_job.",
         false},
    };
    FeatureDescriptor feature;
    feature.id = std::string(feature_id);
    feature.description = "Assistant workspace and script recovery";
    feature.version = 1;
    for (const Row& row : rows) {
        OperationDescriptor operation = register_table_operation(
            feature_id, row.name, row.description, ExecutionClass::background_job);
        // Undo and redo share the execution class of inspection, so this flag is what marks
        // inspection apart from them.
        operation.read_only = row.read_only;
        feature.operations.push_back(std::move(operation));
    }
    return feature;
}

Task<Outcome> HistoryFeature::run_background(std::string operation, Json arguments, Uuid client,
                                             SnapshotRef snapshot) const {
    snapshot.reset();  // the history reads no published state
    // Decoding comes before the name is looked at, so the three operations share one argument
    // shape, and bad arguments to an unknown operation are reported as argument errors.
    auto decoded =
        decode_operation_arguments<Record<records::mutations::Empty>>(std::move(arguments));
    if (!decoded) {
        co_return std::unexpected(decoded.error());
    }
    // The locked pointer lives in the coroutine frame, which keeps the service alive across the
    // co_await below.
    auto service = service_.lock();
    if (!service) {
        co_return std::unexpected(service_closed());
    }
    if (operation == "inspect") {
        co_return service->mutations->history->inspect();
    }
    if (operation == "undo" || operation == "redo") {
        RecoveryCommand command{.redo = operation == "redo", .client = client};
        co_return co_await submit_command(*service, client, std::string(feature_id), operation,
                                          std::nullopt, std::move(command));
    }
    co_return std::unexpected(
        ApplicationError::make(ErrorCode::not_found, "Unknown history operation."));
}

}  // namespace kelvanor::application
