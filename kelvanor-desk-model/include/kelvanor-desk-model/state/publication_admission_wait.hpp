#pragma once
// The wait before each further turn of the publication pump, kept off the UI thread: a pool
// thread looks at the responsiveness tracker every 20 ms, and hands the pump its turn once the UI
// may do assistant work or assistant access has closed (the pump then finds nothing to do).

#include <chrono>
#include <functional>
#include <memory>

#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "ui-framework/executor.hpp"

namespace kelvanor::desk {

inline constexpr std::chrono::milliseconds publication_admission_period{20};

// `admitted` runs once, on a pool thread; a wait still going when the pool stops is dropped.
void wait_for_publication_admission(kui::BackgroundExecutor& pool,
                                    std::shared_ptr<application::Responsiveness> tracker,
                                    std::function<void()> admitted);

}  // namespace kelvanor::desk
