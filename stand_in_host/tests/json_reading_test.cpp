// Reading JSON in linear time gives exactly what the library's ordered reading
// gives: the same values in the same order, a repeated key in its first place
// with its last value (in small objects and in large, indexed ones), the same
// messages for malformed text, and the depth limit at its boundary.
#include <gtest/gtest.h>

#include <string>

#include "stand_in_host/json_reading.h"

namespace vek::host {
namespace {

using json = nlohmann::ordered_json;

// An object of `count` keys k0, k1, ... whose values are their numbers, with
// `extra` appended as further members.
std::string object_of(int count, const std::string &extra = "") {
    std::string text = "{";
    for (int i = 0; i < count; ++i) text += (i ? "," : "") + std::string("\"k") + std::to_string(i) + "\":" + std::to_string(i);
    if (!extra.empty()) text += (count ? "," : "") + extra;
    return text + "}";
}

// What the library's own reading gives: the document printed, or its message.
std::string library_reading(const std::string &text) {
    try {
        return json::parse(text).dump();
    } catch (const json::exception &e) {
        return std::string("error: ") + e.what();
    }
}

std::string linear_reading(const std::string &text) {
    try {
        return read_json(text, 64).dump();
    } catch (const json::exception &e) {
        return std::string("error: ") + e.what();
    }
}

TEST(JsonReading, ReadsWhatTheLibraryReads) {
    const std::string cases[] = {
        "{}", "[]", "3", "\"text\"", "null", "[1, 2.5, -3, true, false, null, \"\\u00e9\", {}]",
        R"({"b": 1, "a": {"z": [1, {"y": 2, "x": 3}], "w": null}, "c": "s"})",
        // A repeated key: first place, last value; in a small object, in one
        // that becomes indexed after the repeat, and in an indexed one (the
        // first key, a middle one, the last one, and one repeated twice).
        R"({"a": 1, "b": 2, "a": 3})",
        object_of(3, R"("k1": "again")") + "",
        object_of(15, R"("k0": "again")"),
        object_of(40, R"("k0": "first", "k17": "middle", "k39": "last", "k17": "twice")"),
        // Large objects inside large objects, and values that are objects replaced.
        "{\"outer\": " + object_of(20, "\"inner\": " + object_of(30, R"("k5": [5])")) + ", \"outer\": {\"x\": 1}}",
        "[" + object_of(100) + "," + object_of(100, R"("k99": {"deep": [1, 2]})") + "]",
        // Malformed text: the library's messages.
        "", "{", "{\"a\": }", "{\"a\": 1,}", "[1, 2", "{} {}", "{\"a\": 1e999}", "{\"a\": \"\xff\"}", "\xef\xbb\xbf{}",
        "{\"a\": \"tab\there\"}", "{\"a\" 1}", "nul",
    };
    for (const std::string &text : cases) EXPECT_EQ(linear_reading(text), library_reading(text)) << text;
}

TEST(JsonReading, KeepsTheFileOrderOfManyKeys) {
    const int count = 100000;
    const json doc = read_json(object_of(count), 64);
    ASSERT_EQ(doc.size(), static_cast<std::size_t>(count));
    int expected = 0;
    for (const auto &[key, value] : doc.items()) {
        ASSERT_EQ(key, "k" + std::to_string(expected));
        ASSERT_EQ(value.get<int>(), expected);
        ++expected;
    }
}

TEST(JsonReading, RefusesNestingBeyondItsDepth) {
    const auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    EXPECT_NO_THROW(read_json(nested(64), 64));
    EXPECT_THROW(read_json(nested(65), 64), JsonTooDeep);
    EXPECT_THROW(read_json("{\"a\": {\"b\": {\"c\": 1}}}", 2), JsonTooDeep);
    // Malformed text gives a discarded value when asked not to throw.
    EXPECT_TRUE(read_json("{\"a\": ", 64, false).is_discarded());
    EXPECT_EQ(read_json("[1]", 64, false), json::array({1}));
}

TEST(JsonReading, AppendsKeysInOrder) {
    json doc = json::object();
    append_new_key(doc, "b", 1);
    append_new_key(doc, "a", json::array({2}));
    EXPECT_EQ(doc.dump(), R"({"b":1,"a":[2]})");
    EXPECT_EQ(doc["a"][0], 2);
}

}  // namespace
}  // namespace vek::host
