/*
 * Declares a record with no fields, for operations that take no arguments, such as undo in
 * history.
 */
#include "kelvanor-application/records/mutations/mutation_records.hpp"

namespace kelvanor::application::records::mutations {

const RecordSpec<Empty>& Empty::spec() {
    static const auto spec = declare_record<Empty>(
        {.name = "Empty", .identity = "kelvanor_application::mutations::Empty"}, {});
    return spec;
}

}  // namespace kelvanor::application::records::mutations
