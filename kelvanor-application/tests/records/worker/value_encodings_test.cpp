// The JSON forms the worker's records give their shared value types: a
// script input's binding read and written, the fifteen channel-name slots and
// an empty module set.
#include <gtest/gtest.h>

#include "kelvanor-application/records/channels/channel_records.hpp"
#include "kelvanor-application/records/channels/import_mapping_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/script_queries/bindings.hpp"
#include "kelvanor-application/records/scripting/script_modules.hpp"
#include "kelvanor-application/records/units/unit_records.hpp"

namespace kelvanor::application::records {
namespace {

using BindingKind = UntaggedEnum<script_queries::Binding>;

// The single key present picks the variant, and its payload must then fit completely. A failure
// inside a variant surfaces as the one common message `none`, so the text cannot tell a wrong type
// from an extra key.
TEST(BindingForm, EachVariantIsAOneKeyObjectAndAnythingElseMatchesNone) {
    constexpr const char* none = "data did not match any variant of untagged enum Binding";
    struct Case {
        const char* text;
        const char* written;  // empty: refused with `none`
    };
    // Numbers are written as floating point, so 3 comes back as 3.0. A channel may arrive as an
    // array in the order system, name, yet it is written as an object. Two variant keys together
    // match neither variant.
    const std::vector<Case> cases = {
        {R"({"number": 3})", R"({"number":3.0})"},
        {R"({"number": -0.5})", R"({"number":-0.5})"},
        {R"({"channel": {"system": "ECU", "name": "Oil"}})",
         R"({"channel":{"system":"ECU","name":"Oil"}})"},
        {R"({"channel": ["ECU", "Oil"]})", R"({"channel":{"system":"ECU","name":"Oil"}})"},
        {R"({"predefined": "speed"})", R"({"predefined":"speed"})"},
        {R"({"number": "3"})", ""},
        {R"({"channel": {"system": "ECU", "name": "Oil", "unit": "C"}})", ""},
        {R"({"channel": {"system": "ECU"}})", ""},
        {R"({"predefined": "speed", "number": 1})", ""},
        {R"({})", ""},
        {R"(null)", ""},
        {R"([3])", ""},
    };
    for (const Case& c : cases) {
        const auto binding = read_value<BindingKind>(Json::parse(c.text));
        // Each branch asserts the outcome before it uses the result, so error() is compared only
        // after a refusal and the binding is dereferenced only after a success. A failed ASSERT
        // leaves the test, and later rows do not run.
        if (*c.written == '\0') {
            ASSERT_FALSE(binding) << c.text;
            EXPECT_EQ(binding.error(), none) << c.text;
        } else {
            ASSERT_TRUE(binding) << c.text << ": " << binding.error();
            EXPECT_EQ(write_value<BindingKind>(*binding).dump(), c.written) << c.text;
        }
    }
}

TEST(ModuleSetForm, AnEmptySetIsAnEmptyObjectAndSourcesAloneStandAlone) {
    // Empty members are left out of the output, not written as null; the second check likewise
    // expects no `main` beside the sources.
    EXPECT_EQ(write_value<scripting::ScriptModules>({}).dump(), "{}");
    auto only_sources = read_value<scripting::ScriptModules>(
        Json::parse(R"({"sources": {"lib/a.luau": "return 1"}})"));
    ASSERT_TRUE(only_sources) << only_sources.error();
    EXPECT_EQ(write_value<scripting::ScriptModules>(*only_sources).dump(),
              R"({"sources":{"lib/a.luau":"return 1"}})");
}

// The reader's refusal of a text, or nothing when it reads.
template <typename K>
std::string refusal_of(const char* text) {
    const auto read = read_value<K>(Json::parse(text));
    return read ? std::string() : read.error();
}

TEST(ScriptRecordForms, ModulesSettingValuesAndInputContextsReadAsTheirRulesSay) {
    // `refusal` is computed while the table is being built, so the reads have already run when the
    // loop starts. An empty refusal means the text was read.
    struct Case {
        const char* name;
        std::string refusal;
        bool reads;
    };
    const auto modules = refusal_of<scripting::ScriptModules>;
    const auto setting = refusal_of<units::SettingValue>;
    const auto context = refusal_of<channels::InputContext>;
    // Modules tolerate an extra member, a null `main` and even an empty array, but null `sources`
    // or a source that is not text is refused. Input context flags must be real booleans: 1 does
    // not count as true.
    const std::vector<Case> cases = {
        {"modules with an extra member", modules(R"({"main":"m","track":1})"), true},
        {"modules with a null main", modules(R"({"main":null})"), true},
        {"modules as an empty array", modules("[]"), true},
        {"modules with null sources", modules(R"({"sources":null})"), false},
        {"modules with a numbered source", modules(R"({"sources":{"a":1}})"), false},
        {"a whole setting value", setting(R"({"value":3})"), true},
        {"a setting value with a null unit and more",
         setting(R"({"value":1.5,"unit":null,"note":"x"})"), true},
        {"a setting value as text", setting(R"({"value":"3"})"), false},
        {"an input context without its reference flag", context(R"({"optional":true})"), false},
        {"an input context with a numbered flag",
         context(R"({"optional":1,"default_needs_reference":false})"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.refusal.empty(), c.reads) << c.name << ": " << c.refusal;
    }
    // The table only shows that the text reads; this checks the values, with integer 3 held as 3.0
    // and the absent unit left unset.
    const auto three = read_value<units::SettingValue>(Json::parse(R"({"value":3})"));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->value, 3.0);
    EXPECT_FALSE(three->unit);
}

}  // namespace
}  // namespace kelvanor::application::records
