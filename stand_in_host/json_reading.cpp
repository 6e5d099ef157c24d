// Reading JSON text in linear time: the library's parser reports each value,
// key and bracket to a builder that appends keys to their object directly and
// finds a repeated key through an index kept for each large open object.
#include "stand_in_host/json_reading.h"

#include <functional>
#include <memory>
#include <memory_resource>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vek::host {

namespace {

using json = nlohmann::ordered_json;
// The object's members as a plain list, where a key is appended without a search.
using Members = json::object_t::Container;

// Objects up to this many keys find a repeated key by looking through them,
// as cheap as a look-up in an index for so few; larger ones get an index.
constexpr std::size_t indexed_from = 16;

class Builder {
public:
    Builder(json &root, int max_depth, bool allow_exceptions)
        : root_(root), max_depth_(max_depth), allow_exceptions_(allow_exceptions) {}

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(json::number_integer_t v) { return value(v); }
    bool number_unsigned(json::number_unsigned_t v) { return value(v); }
    bool number_float(json::number_float_t v, const json::string_t &) { return value(v); }
    bool string(json::string_t &v) { return value(std::move(v)); }
    bool binary(json::binary_t &v) { return value(std::move(v)); }

    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // The key goes to the end of its object, unless the object has it already:
    // then the value read next replaces the earlier one, in its place.
    bool key(json::string_t &k) {
        Open &o = open_.back();
        Members &members = o.value->get_ref<json::object_t &>();
        members.emplace_back(std::move(k), nullptr);
        std::size_t at = members.size() - 1;
        if (o.index) {
            at = *o.index->insert(at).first;
        } else {
            for (std::size_t i = 0; i < at; ++i)
                if (members[i].first == members.back().first) {
                    at = i;
                    break;
                }
            if (at == members.size() - 1 && members.size() >= indexed_from) {
                o.index = std::make_unique<Index>(0, KeyHash{&members}, SameKey{&members}, &memory_);
                for (std::size_t i = 0; i < members.size(); ++i) o.index->insert(i);
            }
        }
        if (at != members.size() - 1) {
            members.pop_back();
            members[at].second = nullptr;
        }
        member_ = &members[at].second;
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string &, const Exception &e) {
        errored_ = true;
        if (allow_exceptions_) throw e;
        return false;
    }

    bool errored() const { return errored_; }

private:
    // An object's keys by their place among its members: the index holds
    // places, and hashes and compares the keys found there.
    struct KeyHash {
        const Members *members;
        std::size_t operator()(std::size_t at) const { return std::hash<std::string>()((*members)[at].first); }
    };
    struct SameKey {
        const Members *members;
        bool operator()(std::size_t a, std::size_t b) const { return (*members)[a].first == (*members)[b].first; }
    };
    using Index = std::pmr::unordered_set<std::size_t, KeyHash, SameKey>;
    struct Open {
        json *value;
        std::unique_ptr<Index> index;  // an object's, once it is large
    };

    // Puts a value where the text has it: the whole document, the next element
    // of the open array, or the member whose key came last.
    template <class V>
    json *put(V &&v) {
        if (open_.empty()) {
            root_ = json(std::forward<V>(v));
            return &root_;
        }
        json &container = *open_.back().value;
        if (container.is_array()) {
            json::array_t &elements = container.get_ref<json::array_t &>();
            elements.emplace_back(std::forward<V>(v));
            return &elements.back();
        }
        *member_ = json(std::forward<V>(v));
        return member_;
    }

    template <class V>
    bool value(V &&v) {
        put(std::forward<V>(v));
        return true;
    }

    bool open(json::value_t kind) {
        if (static_cast<int>(open_.size()) >= max_depth_) throw JsonTooDeep{};
        open_.push_back({put(kind), nullptr});
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    // The indexes' entries, taken from large blocks and given back at the end.
    std::pmr::unsynchronized_pool_resource memory_;
    json &root_;
    const int max_depth_;
    const bool allow_exceptions_;
    std::vector<Open> open_;  // the objects and arrays read into, outermost first
    json *member_ = nullptr;  // where the value of the key read last goes
    bool errored_ = false;
};

}  // namespace

json read_json(const std::string &text, int max_depth, bool allow_exceptions) {
    json root;
    Builder builder(root, max_depth, allow_exceptions);
    json::sax_parse(text, &builder, json::input_format_t::json, true, false);
    if (builder.errored()) return json(json::value_t::discarded);
    return root;
}

void append_new_key(json &object, std::string key, json value) {
    object.get_ref<json::object_t &>().Members::emplace_back(std::move(key), std::move(value));
}

}  // namespace vek::host
