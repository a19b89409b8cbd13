#include "kelvanor-application/assets/remove_on_drop.hpp"

#include <system_error>

namespace kelvanor::application {

RemoveOnDrop::~RemoveOnDrop() {
    std::error_code ignored;  // gone already, or not ours to delete: nothing to tell anyone
    std::filesystem::remove(path_, ignored);
}

}  // namespace kelvanor::application
