// Reading shader declarations: the parser of `declare shader` blocks, finding
// a shader's .mi in the search path, listing the shaders found and describing one.
#include "stand_in_host/declaration.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "stand_in_host/plugin_module.h"

namespace vek::host {

// Turns the text of `declare shader` blocks into Declaration records, finds and loads a shader's
// declaration from a search path, lists the shaders available and formats one as text. The
// tokenizer turns the text into words, quoted texts, numbers and punctuation, and always closes
// the list with an end token. The Parser walks that list with one position and, as it reads,
// computes member offsets and parameter block offsets from type_size. Every error is thrown as a
// DeclarationError whose message starts with the file and line. type_name and type_size serve both
// the parser and describe.
const char *type_name(ValueType type) {
    switch (type) {
    case ValueType::color: return "color";
    case ValueType::scalar: return "scalar";
    case ValueType::vector: return "vector";
    case ValueType::boolean: return "boolean";
    case ValueType::integer: return "integer";
    case ValueType::tag: return "tag";
    case ValueType::structure: return "struct";
    }
    return "?";
}

// Bytes a value takes in the parameter block: 16 and 12 match the four and three numbers a colour
// and a vector default hold. A structure counts 0 because its size is the sum of its members,
// added up in declaration().
int type_size(ValueType type) {
    switch (type) {
    case ValueType::color: return 16;
    case ValueType::vector: return 12;
    case ValueType::structure: return 0;
    default: return 4;
    }
}

// Returns the first match by name. declaration() checks this before each push, which keeps names
// unique.
const ParameterDecl *Declaration::parameter(const std::string &name) const {
    for (const auto &p : parameters)
        if (p.name == name) return &p;
    return nullptr;
}

const Member *Declaration::member(const std::string &name) const {
    for (const auto &m : members)
        if (m.name == name) return &m;
    return nullptr;
}

std::vector<std::string> Declaration::parameter_names() const {
    std::vector<std::string> names;
    for (const auto &p : parameters) names.push_back(p.name);
    return names;
}

std::vector<std::string> Declaration::member_names() const {
    std::vector<std::string> names;
    for (const auto &m : members) names.push_back(m.name);
    return names;
}

namespace {

// A text token holds a quoted string without its quotes. The line is kept only for error messages.
struct Token {
    enum Kind { word, text, number, punct, end } kind = end;
    std::string value;
    int line = 0;
};

// Text from '#' to the end of the line is a comment and is skipped. A number token is only a rough
// span; number() later rejects spans such as "1x" or a lone "-".
std::vector<Token> tokenize(const std::string &src, const std::string &file) {
    std::vector<Token> out;
    int line = 1;
    std::size_t i = 0;
    auto fail = [&](const std::string &what) {
        throw DeclarationError(file + ":" + std::to_string(line) + ": " + what);
    };
    while (i < src.size()) {
        const char c = src[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '#') {
            while (i < src.size() && src[i] != '\n') ++i;
        } else if (c == '"') {
            const std::size_t close = src.find('"', i + 1);
            // The closing quote must come before the next newline, so a string cannot span lines.
            // The error is reported at the line of the opening quote.
            if (close == std::string::npos || src.find('\n', i + 1) < close) fail("unterminated string");
            out.push_back({Token::text, src.substr(i + 1, close - i - 1), line});
            i = close + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
            std::size_t j = i + 1;
            // A sign continues a number only right after e or E, so "1e-5" is one token while
            // "1-2" splits into "1" and "-2".
            while (j < src.size() && (std::isalnum(static_cast<unsigned char>(src[j])) || src[j] == '.' ||
                                      ((src[j] == '-' || src[j] == '+') && (src[j - 1] == 'e' || src[j - 1] == 'E'))))
                ++j;
            out.push_back({Token::number, src.substr(i, j - i), line});
            i = j;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t j = i + 1;
            while (j < src.size() && (std::isalnum(static_cast<unsigned char>(src[j])) || src[j] == '_')) ++j;
            out.push_back({Token::word, src.substr(i, j - i), line});
            i = j;
        } else if (std::string("(){},").find(c) != std::string::npos) {
            out.push_back({Token::punct, std::string(1, c), line});
            ++i;
        } else {
            fail(std::string("unexpected character '") + c + "'");
        }
    }
    // The end token is a sentinel, so peek() always has a token to look at.
    out.push_back({Token::end, "", line});
    return out;
}

class Parser {
public:
    Parser(std::vector<Token> tokens, std::string file) : t_(std::move(tokens)), file_(std::move(file)) {}

    std::vector<Declaration> all() {
        std::vector<Declaration> out;
        while (peek().kind != Token::end) out.push_back(declaration());
        return out;
    }

private:
    const Token &peek() const { return t_[pos_]; }
    // next() never moves past the final end token, so pos_ stays in range however often it is
    // called at the end.
    const Token &next() { return t_[pos_ < t_.size() - 1 ? pos_++ : pos_]; }
    // Quoted text never matches a keyword, so "default" in quotes is a name, not an option.
    bool is(const char *word) const { return peek().kind != Token::text && peek().value == word; }

    // Reports at the current token. Callers that have already consumed the bad token step pos_
    // back first, so the message quotes the right token.
    [[noreturn]] void fail(const std::string &what) const {
        const Token &at = peek();
        throw DeclarationError(file_ + ":" + std::to_string(at.line) + ": " + what +
                               (at.kind == Token::end ? " at the end of the file" : ", found '" + at.value + "'"));
    }
    void expect(const char *word) {
        if (!is(word)) fail(std::string("expected '") + word + "'");
        next();
    }
    std::string quoted(const char *what) {
        if (peek().kind != Token::text) fail(std::string("expected the quoted ") + what);
        return next().value;
    }

    ValueType type(bool allow_struct) {
        static const std::pair<const char *, ValueType> names[] = {
            {"color", ValueType::color},     {"scalar", ValueType::scalar},   {"vector", ValueType::vector},
            {"boolean", ValueType::boolean}, {"integer", ValueType::integer}, {"tag", ValueType::tag}};
        if (peek().kind == Token::word) {
            for (const auto &[name, value] : names)
                if (peek().value == name) {
                    next();
                    return value;
                }
            if (allow_struct && peek().value == "struct") {
                next();
                return ValueType::structure;
            }
        }
        // fail never returns, so no return is needed after it.
        fail("expected a type (color, scalar, vector, boolean, integer, tag" +
             std::string(allow_struct ? " or struct)" : ")"));
    }

    double number() {
        if (peek().kind != Token::number) fail("expected a number");
        const std::string text = next().value;
        char *end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        // strtod must use up the whole token. "1x", "-" or "1.2.3" fail here.
        if (end != text.c_str() + text.size()) {
            --pos_;
            fail("malformed number");
        }
        return v;
    }

    // A number the block stores as a float, refused at its own token when the
    // float would not be finite.
    double float_number() {
        const double v = number();
        // The check is made on the value narrowed to float. For example, 1e39 is finite as a
        // double but becomes infinity as a float, so it is refused.
        if (!std::isfinite(static_cast<float>(v))) {
            --pos_;
            fail("a default must be a number within a float's range (+-3.4e38)");
        }
        return v;
    }

    // Integers are read as doubles and converted only once they are known to
    // be whole and within an int's range (the conversion is undefined otherwise).
    static bool fits_int(double v) {
        return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max() && v == std::trunc(v);
    }
    inline static const std::string whole_range = "a whole number from " +
                                                  std::to_string(std::numeric_limits<int>::min()) + " to " +
                                                  std::to_string(std::numeric_limits<int>::max());

    std::vector<double> default_value(ValueType type) {
        std::vector<double> v;
        if (type == ValueType::boolean) {
            // A boolean default is a word (consumed by next() below) or any number, where a
            // nonzero number gives 1.
            if (is("on") || is("true") || is("yes")) v.push_back(1);
            else if (is("off") || is("false") || is("no")) v.push_back(0);
            else if (peek().kind == Token::number) {
                v.push_back(number() != 0 ? 1 : 0);
                return v;
            } else fail("expected on or off");
            next();
            return v;
        }
        if (type == ValueType::tag) fail("a tag has no default");
        const int count = type == ValueType::color ? 4 : type == ValueType::vector ? 3 : 1;
        const std::size_t first = pos_;  // an integer out of range is named by its own token
        // Reads at most count numbers and stops at the first token that is not a number. Surplus
        // numbers are left behind and then fail as "expected ',' or ')'".
        while (static_cast<int>(v.size()) < count && peek().kind == Token::number)
            v.push_back(type == ValueType::integer ? number() : float_number());
        if (v.empty()) fail("expected a default value");
        // A colour given three numbers gets an alpha of 1: "default 1 0 0" becomes {1, 0, 0, 1}.
        if (type == ValueType::color && v.size() == 3) v.push_back(1.0);
        if (static_cast<int>(v.size()) != count) fail("a " + std::string(type_name(type)) + " default needs " +
                                                      std::to_string(count) + " numbers");
        // Integers bypass float_number, so 3.5 or 1e10 reach this check and are refused at the
        // integer's own token.
        if (type == ValueType::integer && !fits_int(v[0])) {
            pos_ = first;
            fail("an integer default must be " + whole_range);
        }
        return v;
    }

    Declaration declaration() {
        Declaration d;
        d.file = file_;
        expect("declare");
        expect("shader");
        d.result_type = type(true);
        // Members are laid out back to back, each offset being the running size. For example,
        // color then scalar gives offsets 0 and 16 and a result_size of 20.
        if (d.result_type == ValueType::structure) {
            expect("{");
            for (;;) {
                Member m;
                m.type = type(false);
                m.name = quoted("member name");
                m.offset = d.result_size;
                d.result_size += type_size(m.type);
                if (d.member(m.name)) fail("member \"" + m.name + "\" declared twice");
                d.members.push_back(m);
                if (is(",")) {
                    next();
                    continue;
                }
                break;
            }
            expect("}");
        } else {
            d.result_size = type_size(d.result_type);
        }
        d.shader = quoted("shader name");
        expect("(");
        // An empty list "()" is accepted.
        while (!is(")")) {
            ParameterDecl p;
            if (is("array")) {
                next();
                p.is_array = true;
            }
            p.type = type(false);
            p.name = quoted("parameter name");
            if (d.parameter(p.name)) fail("parameter \"" + p.name + "\" declared twice");
            p.offset = d.block_size;
            // An array parameter takes its element size plus 8 bytes.
            p.size = type_size(p.type) + (p.is_array ? 8 : 0);
            d.block_size += p.size;
            // min, max, softmin and softmax values are parsed and then dropped. Any other word
            // ends the options and then fails below unless a ',' or ')' follows.
            while (peek().kind == Token::word && !is(",")) {
                if (is("default")) {
                    if (p.is_array) fail("an array has no default");
                    next();
                    p.default_value = default_value(p.type);
                } else if (is("min") || is("max") || is("softmin") || is("softmax")) {
                    next();
                    number();
                } else {
                    break;
                }
            }
            d.parameters.push_back(std::move(p));
            if (is(",")) {
                next();
                // A trailing comma before ')' is refused.
                if (is(")")) fail("expected a parameter after ','");
            } else if (!is(")")) {
                fail("expected ',' or ')'");
            }
        }
        expect(")");
        if (is("version")) {
            next();
            // An optional version must be a whole number in int range. It is checked before the
            // conversion, because converting an out-of-range value is undefined.
            const double version = number();
            if (!fits_int(version)) {
                --pos_;
                fail("the version must be " + whole_range);
            }
            d.version = static_cast<int>(version);
        }
        if (is("apply")) {
            next();
            // The kinds after apply are words separated by commas. They are checked but not
            // stored.
            do {
                if (is(",")) next();
                if (peek().kind != Token::word) fail("expected a shader kind after apply");
                next();
            } while (is(","));
        }
        // Every block must close with "end declare".
        expect("end");
        expect("declare");
        return d;
    }

    std::vector<Token> t_;
    std::string file_;
    std::size_t pos_ = 0;
};

}  // namespace

std::vector<Declaration> parse_declarations(const std::string &text, const std::string &file) {
    // An error anywhere in the text aborts the whole parse, so no partial list is returned.
    return Parser(tokenize(text, file), file).all();
}

Declaration load_declaration(const std::string &shader, const std::vector<std::string> &search_path) {
    // The name is checked before it is used to build a path.
    if (!is_shader_name(shader)) throw DeclarationError("\"" + shader + "\" is not a shader name");
    // The first directory holding a regular file named <shader>.mi decides. If that file does not
    // declare the shader, the function throws instead of trying later directories.
    for (const auto &dir : search_path) {
        const std::filesystem::path path = std::filesystem::path(dir) / (shader + ".mi");
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(path, ignored)) continue;
        std::ifstream in(path);
        if (!in) throw DeclarationError(path.string() + ": cannot be read");
        std::stringstream text;
        text << in.rdbuf();
        for (auto &d : parse_declarations(text.str(), path.string()))
            if (d.shader == shader) return d;
        throw DeclarationError(path.string() + ": declares no shader \"" + shader + "\"");
    }
    std::string searched;
    // The directories are joined with ':' for the error message.
    for (const auto &dir : search_path) searched += (searched.empty() ? "" : ":") + dir;
    throw DeclarationError("no declaration \"" + shader + ".mi\" for shader \"" + shader +
                           "\" in the search path \"" + searched + "\"");
}

std::vector<std::string> find_shaders(const std::vector<std::string> &search_path) {
    std::vector<std::string> names;
    for (const auto &dir : search_path) {
        std::error_code ec;
        // The error_code form of the iterator means a missing or unreadable directory adds nothing
        // instead of throwing.
        for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
            if (entry.path().extension() != ".mi") continue;
            const std::string shader = entry.path().stem().string();
            std::error_code ignored;
            // A shader is listed only if its plugin file sits in the same directory as its .mi. A
            // name found in several directories is listed once.
            if (is_shader_name(shader) &&
                std::filesystem::is_regular_file(std::filesystem::path(dir) / plugin_file_name(shader), ignored) &&
                std::find(names.begin(), names.end(), shader) == names.end())
                names.push_back(shader);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Gives a header line with the version and result type, then one line per parameter.
std::string describe(const Declaration &d) {
    std::ostringstream out;
    out << d.shader << " (version " << d.version << ") returns " << type_name(d.result_type);
    if (d.result_type == ValueType::structure) {
        out << " {";
        for (std::size_t i = 0; i < d.members.size(); ++i)
            out << (i ? ", " : " ") << type_name(d.members[i].type) << " " << d.members[i].name;
        out << " }";
    }
    out << "\n";
    for (const auto &p : d.parameters) {
        std::string type = std::string(p.is_array ? "array " : "") + type_name(p.type);
        // Columns are padded with at least one space: a name is padded to 20 characters (for
        // example, "amount" gets 14 spaces), and a type to 10.
        out << "  " << p.name << std::string(p.name.size() < 20 ? 20 - p.name.size() : 1, ' ') << type;
        if (!p.default_value.empty()) {
            out << std::string(type.size() < 10 ? 10 - type.size() : 1, ' ') << "default";
            if (p.type == ValueType::boolean) {
                // A boolean default prints as on or off rather than as a number.
                out << (p.default_value[0] != 0 ? " on" : " off");
            } else {
                for (double v : p.default_value) out << " " << v;
            }
        }
        out << "\n";
    }
    return out.str();
}

}  // namespace vek::host
