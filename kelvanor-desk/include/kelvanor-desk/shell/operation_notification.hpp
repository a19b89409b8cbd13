#pragma once
// The contents of the notifications with which long operations (uploads, downloads, exports)
// report themselves: a progress content while they run, a result content once they end, and the
// rule table that turns an error's raw text into a sentence for the user.

#include <optional>
#include <string>
#include <string_view>

#include "ui-framework/element.hpp"

namespace kelvanor::desk {

enum class OperationKind { Upload = 0, Download = 1, Export = 2 };
enum class OperationOutcome { Succeeded = 0, Failed = 1, Cancelled = 2 };

// The name of what is transferred, trimmed; "item" when nothing is left.
std::string operation_item_name(std::string_view item);
// "Uploading lap 3".
std::string operation_progress_title(OperationKind kind, std::string_view item);
// "Cleaning up..." while cleaning up, else the status; a detail that is not blank follows after
// two spaces.
std::string operation_status_line(std::string_view status, const std::optional<std::string>& detail,
                                  bool cleaning_up);
// "Exported lap 3", "Could not export lap 3", "Cancelled export of lap 3".
std::string operation_result_title(OperationKind kind, std::string_view item,
                                   OperationOutcome outcome);
// The progress as shown: clamped to 0..100 (NaN shows 0).
float operation_percent(float progress);

// The user's sentence for an error text: the first rule of the table whose words the text
// contains (letter case ignored), else the trimmed text ending in exactly one full stop.
std::string describe_operation_failure(std::string_view text);

struct OperationProgress {
    std::string id;
    OperationKind kind = OperationKind::Upload;
    std::string item;
    std::string status;
    std::optional<std::string> detail;
    float progress = 0;
    bool cleaning_up = false;
};

// A running operation's content: the kind's icon, the title, the status line with the percent,
// the progress bar "operation-progress", and the caller's action last.
kui::AnyElement render_operation_progress(const OperationProgress& operation,
                                          std::optional<kui::AnyElement> action);
// A finished operation's content: the outcome's icon, the title, the detail line (the failure
// described) when it is not blank, and the caller's action last.
kui::AnyElement render_operation_result(std::string id, OperationKind kind, std::string_view item,
                                        OperationOutcome outcome, std::string_view detail,
                                        std::optional<kui::AnyElement> action);

}  // namespace kelvanor::desk
