#include "ui-framework/shared_string.hpp"

namespace kui {

const std::string& SharedString::str() const {
    static const std::string empty;
    return text_ ? *text_ : empty;
}

}  // namespace kui
