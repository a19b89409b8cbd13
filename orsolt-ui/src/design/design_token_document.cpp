/*
 * Returns the design token JSON as a view, so no text is copied.
 */
#include "orsolt-ui/design/design_tokens.hpp"

namespace orsolt::ui::documents {
extern const std::string_view design_tokens_json;
}

namespace orsolt::ui::design {

std::string_view design_token_document() {
    return documents::design_tokens_json;
}

}  // namespace orsolt::ui::design
