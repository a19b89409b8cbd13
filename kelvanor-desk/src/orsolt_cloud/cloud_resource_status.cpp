/*
 * Turns the state words of laps and outings into the label shown beside them, or into nothing when
 * there is nothing to tell. Each kind has its own table, both searched by status_of, and a word in
 * neither its table nor the code still gets a readable label from humanize_state.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_resource_status.hpp"

#include <cctype>

namespace kelvanor::desk {
namespace {

struct StateLabel {
    std::string_view state;
    const char* label;  // null: nothing to tell
    bool error;
};

constexpr StateLabel lap_states[] = {{"ready", nullptr, false},
                                     {"videoFailed", nullptr, false},
                                     {"failed", "Processing failed", true},
                                     {"telemetryReady", "Telemetry ready", false},
                                     {"processingVideo", "Processing video", false},
                                     {"processingTelemetry", "Processing telemetry", false}};

constexpr StateLabel outing_states[] = {{"complete", nullptr, false},
                                        {"failed", "Upload failed", true},
                                        {"uploading", "Uploading to Orsolt Cloud", false},
                                        {"metadataOnly", "Waiting for telemetry", false}};

// A known state with a null label gives no status at all, while an unknown one is shown in its own
// words and never as an error.
template <std::size_t N>
std::optional<CloudResourceStatus> status_of(const StateLabel (&known)[N], std::string_view state) {
    for (const StateLabel& entry : known) {
        if (entry.state == state) {
            if (!entry.label) {
                return std::nullopt;
            }
            return CloudResourceStatus{.label = entry.label, .error = entry.error};
        }
    }
    return CloudResourceStatus{.label = humanize_state(state), .error = false};
}

bool is_lower_or_digit(char c) {
    // The cast matters: a negative char passed to these functions is undefined behaviour.
    return std::islower(static_cast<unsigned char>(c)) ||
           std::isdigit(static_cast<unsigned char>(c));
}

}  // namespace

std::optional<CloudResourceStatus> lap_status(std::string_view state) {
    return status_of(lap_states, state);
}

std::optional<CloudResourceStatus> outing_status(std::string_view upload_status) {
    return status_of(outing_states, upload_status);
}

// Splits at separators and where a capital follows a small letter or digit: "processingVideo"
// becomes "Processing video", "video_Failed" becomes "Video failed" with one space, and "GPSLost"
// stays one word, "Gpslost".
std::string humanize_state(std::string_view text) {
    std::string label;
    char previous = 0;
    for (const char c : text) {
        if (c == '-' || c == '_') {
            if (!label.ends_with(' ')) {
                label += ' ';
            }
        } else {
            if (std::isupper(static_cast<unsigned char>(c)) && previous != 0 &&
                is_lower_or_digit(previous)) {
                label += ' ';
            }
            label += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // Keeps the character as it came, since the label holds it in lower case already.
        previous = c;
    }
    if (!label.empty() && std::isalpha(static_cast<unsigned char>(label[0]))) {
        label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    }
    return label;
}

}  // namespace kelvanor::desk
