#pragma once
// The outing of an import the analysis worker prepared, made on the UI thread a piece per step so
// that a file with many laps never holds a frame long: first one lap entity per step, then its
// entry from them (the file's data under the source identity it was prepared for, with the laps
// and the optimal lap in it) in one step. The outing joins no panel here
// (show_built_outing). An import that would take the tables of every outing's laps over 128 laps
// (the enabled outings' laps and optimal laps, the new ones and the optimal lap across them) is
// refused before anything is made.
//
// Given up before it is shown, what was made goes a piece per step too (release_step): the lap
// entities from the last or the entry that holds them, and last the prepared data, dropped on the
// background executor since the last handle on a file's data frees all of it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelvanor-desk/files_panel/load_file.hpp"
#include "kelvanor-desk/files_panel/native_import.hpp"

namespace kelvanor::desk {

class PreparedOutingBuild {
  public:
    static std::expected<PreparedOutingBuild, std::string> begin(kui::App& app,
                                                                 PreparedNativeImport prepared,
                                                                 std::filesystem::path path,
                                                                 std::uint64_t track_generation);

    // One piece of the outing; true once it is made.
    bool step(kui::App& app);
    bool made() const { return made_; }
    // The lap entities made so far.
    std::size_t laps_made() const { return laps_made_; }
    // The import comes with a new optimal lap across the outings, one more lap the tables show.
    bool brings_global_optimal() const { return brings_global_optimal_; }
    // The outing, once made; taken out, so the build no longer holds it. When the track changed
    // since the file was read, its laps are detected again once it shows. With
    // `totals_as_panel_counts` (the import counted the laps the panel counts: every loaded
    // outing is enabled) it carries the bests and the global optimal lap computed with it.
    BuiltOuting take(const kui::App& app, bool totals_as_panel_counts);

    // The channels the loaded outings offer with the new outing's added, taken out.
    AvailableExtraChannels take_channels() { return std::exchange(prepared_->channels, {}); }

    // Gives up one of the entities the build holds, the lap entities from the last or the entry
    // made from them; false once none is left. The prepared import stays until it is taken.
    bool release_step();
    bool holds_entities() const;
    // The prepared import, taken out so that it can be freed away from the UI thread.
    std::shared_ptr<PreparedNativeImport> take_prepared() { return std::move(prepared_); }
    bool holds_prepared() const { return prepared_ != nullptr; }

  private:
    PreparedOutingBuild() = default;

    std::shared_ptr<PreparedNativeImport> prepared_;
    std::filesystem::path path_;
    std::uint64_t track_generation_ = 0;
    std::optional<kui::Entity<LoadedOuting>> entry_;
    std::vector<kui::Entity<RevisionedLap>> laps_;
    std::size_t laps_made_ = 0;
    bool brings_global_optimal_ = false;
    bool made_ = false;
};

}  // namespace kelvanor::desk
