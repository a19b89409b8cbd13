// Channel identities and units as the worker's records name them: which of
// the name and one-key forms each accepts, and that letter case and nesting
// are kept.
#include <gtest/gtest.h>

#include "kelvanor-application/records/channels/channel_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/units/unit_records.hpp"

namespace kelvanor::application::records {
namespace {

// Runs JSON spellings of channels and units through read_value and checks which are accepted. Each
// table pairs a text with the expected outcome, and expect_forms also writes every accepted value
// and reads it again. Refusals are checked only as refusals, except for one case that compares the
// error text.
struct Form {
    const char* text;
    bool reads;
};

// The two written forms are compared, not the input text, since several spellings may stand for
// one value and only one is written. A failed ASSERT leaves this helper, so the remaining forms of
// that table go unchecked while the calling test runs on.
template <typename K>
void expect_forms(const std::vector<Form>& forms) {
    for (const Form& form : forms) {
        const auto read = read_value<K>(Json::parse(form.text));
        EXPECT_EQ(read.has_value(), form.reads) << form.text;
        if (read) {
            // What is written reads back as the same identity.
            const auto again = read_value<K>(K::write(*read));
            ASSERT_TRUE(again) << form.text;
            EXPECT_EQ(K::write(*again), K::write(*read)) << form.text;
        }
    }
}

TEST(IdentityForms, ChannelsAreNamedByTheirKindAndTheirCaseSensitiveVariant) {
    // A variant without content is its bare name or a one-key object holding null. An empty object
    // is refused here.
    expect_forms<channels::BaseChannel>({
        {R"("Speed")", true},
        {R"({"Speed":null})", true},
        {R"({"Speed":0})", false},
        {R"({"Speed":{}})", false},
    });
    // These variants carry content, so a bare name or null is refused and exactly one key is
    // allowed. The inner name must belong to its kind: LateralG reads under Computed and Mandatory
    // but not under Base. A Math channel holds another channel, here two levels deep.
    expect_forms<channels::Channel>({
        {R"("Base")", false},
        {R"({"Base":"Speed"})", true},
        {R"({"Base":{"Speed":null}})", true},
        {R"({"Base":null})", false},
        {"{}", false},
        {R"({"Base":"Speed","Computed":"DeltaT"})", false},
        {R"({"base":"Speed"})", false},
        {R"({"Base":"speed"})", false},
        {R"({"Mandatory":"RPM"})", false},
        {R"({"Computed":"LateralG"})", true},
        {R"({"Mandatory":"LateralG"})", true},
        {R"({"Base":"LateralG"})", false},
        {R"({"Computed":"Time"})", false},
        {R"({"Computed":"ElapsedTime"})", true},
        {R"({"Math":{"Smoothed":{"parameter":1,"channel":{"Math":{"Smoothed":{"parameter":2,"channel":{"Base":"Speed"}}}}}}})",
         true},
    });
    // By key, an unknown field such as window is ignored; by position, exactly two elements are
    // needed. The parameter is an unsigned 64-bit integer, so 0 and 18446744073709551615 read,
    // while 2.0 and 1e3 are refused as floats although their values are whole.
    expect_forms<channels::SmoothedMathChannel>({
        {R"({"parameter":5,"channel":{"Base":"Speed"},"window":9})", true},
        {R"([5,{"Base":"Speed"}])", true},
        {"[5]", false},
        {R"([5,{"Base":"Speed"},1])", false},
        {R"({"parameter":-1,"channel":{"Base":"Speed"}})", false},
        {R"({"parameter":2.0,"channel":{"Base":"Speed"}})", false},
        {R"({"parameter":1e3,"channel":{"Base":"Speed"}})", false},
        {R"({"parameter":"5","channel":{"Base":"Speed"}})", false},
        {R"({"parameter":null,"channel":{"Base":"Speed"}})", false},
        {R"({"parameter":0,"channel":{"Base":"Speed"}})", true},
        {R"({"parameter":18446744073709551615,"channel":{"Base":"Speed"}})", true},
    });
    // With both fields absent, the error names the parameter alone.
    const auto neither = read_value<channels::SmoothedMathChannel>(Json::object());
    ASSERT_FALSE(neither);
    EXPECT_EQ(neither.error(), "missing field `parameter`");
}

TEST(IdentityForms, UnitsTellAKindFromItsSubUnit) {
    // A concrete unit needs both the kind and its sub-unit, except None, which stands bare.
    // Numbers are refused, so a variant cannot be given by its index.
    expect_forms<units::ConcreteUnit>({
        {R"("Speed")", false},
        {R"({"Count":null})", false},
        {R"({"Speed":"KilometersPerHour"})", true},
        {R"("KilometersPerHour")", false},
        {R"("None")", true},
        {R"("none")", false},
        {"{}", false},
        {R"({"Speed":"Knots","Count":"Count"})", false},
        {"0", false},
        {"3", false},
    });
    // Here the kind alone is the whole value, so "Speed" reads although the table above refuses
    // it.
    expect_forms<units::CanonicalUnit>({
        {R"("Speed")", true},
        {R"({"Count":null})", true},
        {R"("KilometersPerHour")", false},
        {R"("speed")", false},
        {"{}", false},
        {"0", false},
    });
    // A sub-unit read by itself follows the rule for variants without content: null is accepted as
    // its value, true is not.
    expect_forms<units::SpeedUnit>({
        {R"({"Knots":true})", false},
        {R"({"Knots":null})", true},
        {"1", false},
    });
    // None must be written as the bare name, not as a one-key object.
    EXPECT_EQ(
        write_value<units::ConcreteUnit>(read_value<units::ConcreteUnit>(Json("None")).value()),
        Json("None"));
}

}  // namespace
}  // namespace kelvanor::application::records
