#pragma once

// Work the cloud service does in the background (an export, the laps kept
// from a lap import, the checks after an upload or an import), and the reply
// of a request that starts such work. Read only; unknown keys are skipped.
// The state is open text: "succeeded", "failed" and "cancelled" end a job,
// compared exactly, and any other word means it is still running. The
// progress is in thousandths and read unclamped over its 16-bit range.

#include <cstdint>
#include <optional>
#include <string>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/cloud_transfers/problem_records.hpp"
#include "kelvanor-application/records/record_declaration.hpp"

namespace orsolt::api::records {

using kelvanor::application::RecordSpec;
using kelvanor::application::records::cloud_transfers::Problem;

struct JobSummary {
    std::string id{};
    std::string kind{};
    std::string state{};
    std::uint16_t progress_permille = 0;
    std::optional<std::string> status_text{};
    std::optional<kelvanor::application::Json> result{};  // the value as parsed
    std::optional<Problem> error{};
    std::string created_at{};
    std::string updated_at{};
    static const RecordSpec<JobSummary>& spec();
};

struct JobResponse {
    JobSummary job{};
    static const RecordSpec<JobResponse>& spec();
};

}  // namespace orsolt::api::records
