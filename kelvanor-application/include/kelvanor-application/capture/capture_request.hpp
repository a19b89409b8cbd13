#pragma once
// The checks of a request to capture a rendered window before it is admitted as an analysis job:
// the arguments decode, the window is one the published windows context lists, a named target
// is a page or a layout item of the main workspace (never an axis or a trace), the published
// context is the one the caller inspected, the destination is an absolute path of a new .zip,
// and the four capture contexts ("workspace", "selection", "app_settings", "windows") are
// published with revisions that have not moved since. Identical requests against the same
// published state share one admission slot; at most 64 slots wait at a time.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/capture/capture_admission.hpp"
#include "kelvanor-application/publication/publication.hpp"
#include "kelvanor-application/records/record_declaration.hpp"

namespace kelvanor::application {

struct Capture {
    Uuid window;
    std::optional<Uuid> target{};
    std::string destination;
    std::optional<Uuid> expected_snapshot{};
    static const RecordSpec<Capture>& spec();
};

inline constexpr std::array<std::string_view, 4> capture_contexts = {"workspace", "selection",
                                                                     "app_settings", "windows"};
inline constexpr std::size_t capture_admission_limit = 64;

// What an accepted request was checked against.
struct CheckedCapture {
    Capture arguments;
    std::array<std::uint64_t, 4> revisions{};
};

// `live_revision` answers the current revision of a capture context (by its index above).
std::expected<CheckedCapture, ApplicationError> check_capture_request(
    Json arguments, const PublishedSnapshot& snapshot, const Uuid& main_window,
    const std::function<std::uint64_t(std::size_t context)>& live_revision);

// The coalescing key: equal for requests that would capture the same thing.
std::string capture_key(const CheckedCapture& request, const Uuid& snapshot_id);

// The slot of the key: an existing one to join (second: false) or a new one (second: true);
// busy when 64 slots already wait. Prunes finished slots first.
std::expected<std::pair<std::shared_ptr<CaptureSlot>, bool>, ApplicationError> admit_capture_key(
    CaptureAdmissions& table, const std::string& key, const JobActivity& jobs);

}  // namespace kelvanor::application
