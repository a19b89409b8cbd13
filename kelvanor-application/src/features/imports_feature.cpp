#include "kelvanor-application/features/imports_feature.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "telemetry-lib/telemetry_files/kind_detection.hpp"

namespace kelvanor::application {
namespace {

namespace im = records::imports;

constexpr std::string_view feature_id = "imports";
constexpr const char* path_refused = "Choose an absolute local telemetry file path.";
constexpr const char* page_refused =
    "Channel pages contain 1..512 choices; offset is at most 65536.";
constexpr const char* revision_refused =
    "Use the file's SHA-256 revision when reading another channel page.";

// Only files a telemetry reader opens are inspected, so an inspection never
// reports on an arbitrary text file.
constexpr std::array<std::string_view, 8> telemetry_extensions = {"ibt",  "vbo",  "csv", "kln",
                                                                  "xkln", "akln", "xls", "duckdb"};

ApplicationError invalid(const char* message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

// C0 controls, DEL and the C1 controls U+0080..U+009F (UTF-8 C2 80..C2 9F).
bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return true;
            }
        }
    }
    return false;
}

// Network shares and device namespaces (`\\server`, `\\?\`, `\\.\`) are never
// local files, whatever the platform makes of the text.
bool has_network_or_device_prefix(std::string_view path) {
    return path.starts_with("\\\\");
}

bool has_telemetry_extension(const std::string& path) {
    const std::string extension = telemetry::lowercase_extension(std::filesystem::path(path));
    return std::find(telemetry_extensions.begin(), telemetry_extensions.end(), extension) !=
           telemetry_extensions.end();
}

bool is_acceptable_path(const std::string& path) {
    return path.size() <= inspect_path_limit && !has_control_character(path) &&
           !has_network_or_device_prefix(path) && std::filesystem::path(path).is_absolute() &&
           has_telemetry_extension(path);
}

bool is_sha256_hex(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

Json job_handle(const Uuid& job) {
    Json handle = Json::object();
    handle["id"] = job.to_string();
    handle["state"] = "queued";
    handle["retry_after_ms"] = ipc_retry_after_ms;
    return handle;
}

}  // namespace

std::expected<void, ApplicationError> check_inspect_file(const im::InspectFile& call) {
    if (!is_acceptable_path(call.path)) {
        return std::unexpected(invalid(path_refused));
    }
    if (call.limit < 1 || call.limit > inspect_page_limit || call.offset > inspect_offset_limit) {
        return std::unexpected(invalid(page_refused));
    }
    if (!call.expected_revision) {
        return call.offset == 0 ? std::expected<void, ApplicationError>()
                                : std::unexpected(invalid(revision_refused));
    }
    if (!is_sha256_hex(*call.expected_revision)) {
        return std::unexpected(invalid(revision_refused));
    }
    return {};
}

FeatureDescriptor ImportsFeature::descriptor() const {
    FeatureDescriptor feature;
    feature.id = std::string(feature_id);
    feature.description = "Isolated file preparation and structured import requirements";
    feature.version = 1;
    OperationDescriptor inspect = register_table_operation(
        feature_id, "inspect_file",
        "Inspect a local telemetry file before importing it. Returns an isolated analysis job "
        "with source identity, SHA-256 revision, paginated concrete channel choices, mappings, "
        "missing required inputs and allowed source units using native import validation. Does "
        "not load/select data, remember mappings, open a dialog or modify the file. Initial "
        "limits: 32 MiB input, 512 channel choices per page, existing worker CPU/memory/execution "
        "limits. Further pages require expected_revision. Remembered native user choices are not "
        "applied to inspection.",
        ExecutionClass::background_job);
    inspect.read_only = true;
    feature.operations.push_back(std::move(inspect));
    return feature;
}

Task<Outcome> ImportsFeature::run_background(std::string operation, Json arguments, Uuid client,
                                             SnapshotRef snapshot) const {
    snapshot.reset();  // an inspection reads the file, not the published state
    if (operation != "inspect_file") {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::not_found, "Unknown import operation."));
    }
    auto call = decode_operation_arguments<Record<im::InspectFile>>(arguments);
    if (!call) {
        co_return std::unexpected(call.error());
    }
    if (auto checked = check_inspect_file(*call); !checked) {
        co_return std::unexpected(checked.error());
    }
    AnalysisSubmission submission{
        .client = client,
        .request = WorkerRequest{.operation = "inspect_file",
                                 .source = "",
                                 .context = write_value<Record<im::InspectFile>>(*call)},
        .inputs = {},
        .staging = nullptr,
    };
    auto job = co_await submitter_->submit(std::move(submission));
    if (!job) {
        co_return std::unexpected(job.error());
    }
    co_return job_handle(*job);
}

}  // namespace kelvanor::application
