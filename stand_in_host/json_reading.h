// Reading JSON text into a document that keeps the file's order of keys, in
// time linear in the text. The library's own ordered reading looks every new
// key up among the keys before it, so an object of n keys costs n * n / 2
// comparisons: minutes for a scene of a million instances. Here each large
// object gets an index of its keys while it is read.
//
// What is read is what the library's reading gives: the same values, the same
// order, the same messages for malformed text. A key given twice keeps the
// place of its first appearance and the value of its last.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vek::host {

// Thrown while reading when the text nests deeper than the depth allowed.
struct JsonTooDeep {};

// Reads JSON text. Objects and arrays nested more than `max_depth` deep are
// refused (JsonTooDeep) before any deeper value is built. Malformed text
// throws nlohmann::json::exception, or gives a discarded value when
// `allow_exceptions` is false.
nlohmann::ordered_json read_json(const std::string &text, int max_depth, bool allow_exceptions = true);

// Adds `key` to an object known to hold no key of that name, without looking
// for one: building a large object key by key stays linear.
void append_new_key(nlohmann::ordered_json &object, std::string key, nlohmann::ordered_json value);

}  // namespace vek::host
