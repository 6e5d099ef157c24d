#include "tools/serve/catalogue.h"

#include "stand_in_host/declaration.h"
#include "tools/serve/enumerations.h"

namespace vek::serve {

namespace {

// A default as a network file would write it: a number, true/false, or a list.
nlohmann::json default_value(const host::ParameterDecl &p) {
    const auto number = [&p](std::size_t i) { return i < p.default_value.size() ? p.default_value[i] : 0.0; };
    if (p.is_array) return nlohmann::json::array();
    switch (p.type) {
        case host::ValueType::color:
            return {number(0), number(1), number(2), number(3)};
        case host::ValueType::vector: return {number(0), number(1), number(2)};
        case host::ValueType::boolean: return number(0) != 0.0;
        case host::ValueType::integer: return static_cast<long long>(number(0));
        case host::ValueType::tag: return nullptr;
        default: return number(0);
    }
}

}  // namespace

nlohmann::json shader_catalogue(const std::vector<std::string> &search_path) {
    nlohmann::json shaders = nlohmann::json::array();
    for (const std::string &name : host::find_shaders(search_path)) {
        const host::Declaration d = host::load_declaration(name, search_path);
        nlohmann::json shader = {{"name", d.shader}, {"result", host::type_name(d.result_type)}};
        shader["members"] = nlohmann::json::array();
        for (const host::Member &m : d.members)
            shader["members"].push_back({{"name", m.name}, {"type", host::type_name(m.type)}});
        shader["parameters"] = nlohmann::json::array();
        for (const host::ParameterDecl &p : d.parameters) {
            nlohmann::json parameter = {{"name", p.name},
                                        {"type", host::type_name(p.type)},
                                        {"array", p.is_array},
                                        {"default", default_value(p)}};
            if (const Enumeration *e = find_enumeration(d.shader, p.name)) {
                parameter["choices"] = nlohmann::json::array();
                for (const Choice &c : e->choices) parameter["choices"].push_back({{"value", c.value}, {"name", c.name}});
            }
            shader["parameters"].push_back(std::move(parameter));
        }
        shaders.push_back(std::move(shader));
    }
    return {{"shaders", std::move(shaders)}};
}

}  // namespace vek::serve
