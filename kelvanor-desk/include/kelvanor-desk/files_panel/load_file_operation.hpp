#pragma once
// The assistant's `load_file` operation, which the desktop program adds to the `imports`
// feature: a local telemetry file, named by its absolute path and the revision `inspect_file`
// answered for it, is read by the analysis worker and joins the files panel. The command is
// checked against the published workspace and track revisions, and answered once the outing is
// in the panel (or with the reader's error, when nothing was added).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/devices/download_receipts.hpp"
#include "kelvanor-application/features/imports_feature.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr const char* load_file_description =
    "Load an inspected local file, using its SHA-256 and explicit native mapping/unit choices. "
    "Use workspace and tracks.inspect revisions. Preparation and verification run in the "
    "contained worker/background transfer; private lap entities and All-lap Table membership "
    "attach together. Missing choices return structured errors. Supports up to four completed "
    "recorded outings, 16 existing selected laps, no selected global optimal lap, no live "
    "outings, paused playback, and the main window only. Up to 32 MiB input, 128 prepared laps, "
    "four affected tables, sixteen table channels and 256 table/lap caches, subject to worker "
    "limits. Preserves existing selection and reference; does not remember mappings or modify "
    "the source file. A download_id from a completed cloud/device job retains verified origin "
    "and Cloud upload protection; it must match the exact path and SHA-256. The returned target "
    "identifies the source; telemetry publication may still be pending. Existing enabled "
    "outings contribute to the verified global optimal lap.";

// With the revision an inspection of the file gave, the analysis worker reads the file (with the
// channel choices given here) and the outing joins the panel with the laps it prepared.
struct WorkerImport {
    std::string file_revision;
    application::Json mappings = application::Json::array();
    application::Json time_source_unit = nullptr;
    bool allow_distant_track = false;
    bool allow_without_track = false;
};

// The prepared import an assistant's file attachment works from: the file, how it is read, and
// the workspace and track revisions the call was prepared against.
struct LoadFileCommand {
    std::filesystem::path path;
    // The completed download the file came from, when the call named one.
    std::shared_ptr<const application::DownloadReceipt> download{};
    WorkerImport worker{};
    // The new outing's source identity, drawn when the call is prepared: the call's result names
    // it as its target and the outing is made with it.
    application::Uuid source{};
    std::uint64_t layout_revision = 0;
    // The call's expected_track_revision, which the published tracks carried when it was
    // prepared; none only for a command made otherwise, which then holds the track to the one
    // its first step sees.
    std::optional<std::uint64_t> track_revision{};
    // The assistant client that made the call: the worker's import runs on its behalf.
    application::Uuid client{};
    // The tables over every outing's laps the new laps join, in page and row order as the
    // published workspace listed them, and their channels together.
    std::vector<application::Uuid> table_ids{};
    std::uint64_t table_channels = 0;
};

// A call may name a completed download by its "download_id" with the file's "file_revision"
// (its SHA-256): the receipt must be current, name this path and checksum, and the file must
// still hold the downloaded bytes, so the outing keeps the download's origin.
class DeskImportsFeature : public application::ImportsFeature {
  public:
    DeskImportsFeature(std::shared_ptr<const application::AnalysisSubmitter> submitter,
                       std::shared_ptr<const application::DownloadReceipts> receipts = nullptr)
        : ImportsFeature(std::move(submitter)), receipts_(std::move(receipts)) {}
    application::FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override { return "workspace"; }
    // With expected_track_revision, the tracks publication must still carry it.
    application::ChangeOutcome prepare_commit(const application::PublishedSnapshot& snapshot,
                                              application::MutationRequest request) const override;
    // Refused: preparing an attachment needs the tracks publication as well.
    application::ChangeOutcome mutate_publication(
        const application::Json& document, application::MutationRequest request) const override;
    // Refused: the feature's reads run in the analysis worker.
    application::Outcome read(const application::Json& document,
                              application::Json arguments) const override;

  private:
    std::shared_ptr<const application::DownloadReceipts> receipts_;
};

// Registers the "imports" feature's commit.
void add_load_file_adapter(kui::App& app);

}  // namespace kelvanor::desk
