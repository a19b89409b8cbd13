// Equality of whole columns, whatever their storage form. The tests compare
// columns, and records that hold them, as values; the programs never compare
// a column as a whole, so the comparison lives beside the tests.

#include "telemetry-lib/telemetry_files/channel_values.hpp"
#include "telemetry-lib/telemetry_files/present_samples.hpp"

namespace kelvanor::telemetry {

bool operator==(const PresentSamples& a, const PresentSamples& b) {
    if (a.length_ != b.length_ || a.count_ != b.count_) {
        return false;
    }
    if (a.form_ == b.form_) {
        switch (a.form_) {
            case PresentSamples::Form::All:
                return true;
            case PresentSamples::Form::Sparse:
                return a.sparse_ == b.sparse_;
            case PresentSamples::Form::Bitmap:
                return a.words_ == b.words_;
        }
    }
    return a.indices() == b.indices();
}

bool operator==(const ChannelValues& a, const ChannelValues& b) {
    if (a.data_ == b.data_) {
        return true;
    }
    if (a.kind() != b.kind() || a.present() != b.present()) {
        return false;
    }
    // Two NaNs at the same sample are the same value.
    for (std::uint64_t index : a.present().indices()) {
        if (a.is_int() ? a.int_at(index) != b.int_at(index)
                       : !(a.float_at(index) == b.float_at(index) ||
                           (a.float_at(index) != a.float_at(index) &&
                            b.float_at(index) != b.float_at(index)))) {
            return false;
        }
    }
    return true;
}

}  // namespace kelvanor::telemetry
