// The look-dev server through its HTTP endpoints, on a free port of the
// loopback address: the page's files, the catalogue, renders that match the
// swatch command bit for bit, bad networks answered with the loader's own
// message while the last good network stays, the value under the mouse, the
// scene, and saving that stays inside its folder.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "image/image.h"
#include "image/image_files.h"
#include "render/swatch.h"
#include "stand_in_host/network.h"
#include "tools/serve/live_render.h"
#include "tools/serve/presets.h"
#include "tools/serve/running_server.h"
#include "tools/serve/server.h"

namespace vek::serve {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

using test_server::grid_and_mixer;
using test_server::Running;
using test_server::scratch;

std::unique_ptr<host::Network> load(const std::string &text) {
    host::LoadOptions o;
    o.search_path = {VEK_PLUGIN_DIR};
    return host::Network::load_text(text, network_file_name, o);
}

// What the swatch command writes for a network text: its PNG file's bytes.
std::string swatch_command_png(const std::string &text, const fs::path &folder) {
    const auto network = load(text);
    render::Swatch s;
    s.width = s.height = 256;
    s = render::swatch_from_document(*network, s);
    const fs::path png = folder / "reference.png";
    image::write_image(png.string(), render::render_network(*network, s, 1));
    std::ifstream in(png, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Asks for the page, the script it names and a set of paths that must not be served, each over the
// loopback client that `Running` starts.
TEST(ServeTest, AnswersItsPageAndNothingElse) {
    Running r;
    const auto page = r.client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("/app.js"), std::string::npos);
    const auto script = r.client.Get("/app.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->status, 200);
    // `rfind` from position 0 is a starts-with check, so a content type such as "text/javascript;
    // charset=utf-8" also passes.
    EXPECT_EQ(script->get_header_value("Content-Type").rfind("text/javascript", 0), 0u);
    // Each must be 404: an unknown path, a parent-folder step written plainly and percent-encoded,
    // and a GET of `/api/render`, which the other tests reach only by POST.
    for (const char *path : {"/nothing", "/../CMakeLists.txt", "/api/render", "/%2e%2e/%2e%2e/etc/passwd"}) {
        const auto missing = r.client.Get(path);
        ASSERT_TRUE(missing) << path;
        EXPECT_EQ(missing->status, 404) << path;
    }
}

// Reads the catalogue once and looks up single parameters and their numbered choices by shader and
// parameter name.
TEST(ServeTest, CataloguesParametersWithTheShadersOwnNames) {
    Running r;
    const auto res = r.client.Get("/api/shaders");
    ASSERT_TRUE(res);
    const json catalogue = json::parse(res->body);
    // Linear search over shaders, then parameters. On a miss it records a failure and returns a
    // null json, so the loop below goes on to its other cases.
    auto parameter = [&](const std::string &shader, const std::string &name) {
        for (const json &s : catalogue["shaders"])
            if (s["name"] == shader)
                for (const json &p : s["parameters"])
                    if (p["name"] == name) return p;
        ADD_FAILURE() << shader << "." << name << " is not listed";
        return json();
    };
    // Gives "(none)" when no choice carries the value, so a gap in a list can be checked as a
    // plain string.
    auto choice = [&](const json &p, int value) {
        for (const json &c : p["choices"])
            if (c["value"] == value) return c["name"].get<std::string>();
        return std::string("(none)");
    };
    struct Case {
        const char *shader, *parameter;
        int value;
        const char *name;
    };
    // Pins names at both ends of each list: the grid's kinds 0 and 13, and the mixer's modes 0, 28
    // and 41.
    for (const Case &c : {Case{"Vek_Grid_MultiOut", "pattern", 0, "stripes"},
                          Case{"Vek_Grid_MultiOut", "pattern", 13, "jittered_cells_3d"},
                          Case{"Vek_Mixer", "mix_mode", 0, "normal"}, Case{"Vek_Mixer", "mix_mode", 28, "exchanged_linear_light"},
                          Case{"Vek_Mixer", "mix_mode", 41, "normal_by_top_transparency"},
                          Case{"Vek_Mixer", "alpha_mode", 9, "alpha_sum"},
                          Case{"Vek_Distance", "mode", 1, "world_full"},
                          Case{"Vek_Distance", "mode", 30, "object_signed_z"}})
        EXPECT_EQ(choice(parameter(c.shader, c.parameter), c.value), c.name) << c.shader << "." << c.parameter;
    // No choice may carry the value 29, although the mixer lists a mode numbered 41.
    EXPECT_EQ(choice(parameter("Vek_Mixer", "mix_mode"), 29), "(none)");
    // A parameter without fixed values has no "choices" key at all, not an empty list.
    EXPECT_FALSE(parameter("Vek_Grid_MultiOut", "texture_space").contains("choices"));
    // A colour's default comes as four numbers, a tag array's default as an empty array, and a
    // bool's and an int's as plain JSON values.
    EXPECT_EQ(parameter("Vek_Grid_MultiOut", "background_color")["default"], json({0, 0, 0, 1}));
    EXPECT_EQ(parameter("Vek_Distance", "references")["type"], "tag");
    EXPECT_EQ(parameter("Vek_Distance", "references")["array"], true);
    EXPECT_EQ(parameter("Vek_Distance", "references")["default"], json::array());
    EXPECT_EQ(parameter("Vek_Mixer", "use_hsv")["default"], false);
    EXPECT_EQ(parameter("Vek_Distance", "mode")["default"], 1);
}

// Every parameter's help comes with a link into the reference the server
// serves; every link lands on a heading of its page, and the choices of the
// grid's modes, sources and fades carry names and the reference's line.
TEST(ServeTest, HelpLinksLandInTheServedReference) {
    Running r;
    const json catalogue = json::parse(r.client.Get("/api/shaders")->body);
    std::map<std::string, std::string> pages;
    int links = 0;
    // Splits a link at '#'. It fetches each page once and caches its body, storing an empty body
    // when the fetch fails so the anchor check then fails too. It counts the link and is true when
    // there is no fragment or the page holds `id="<fragment>"`. With no '#', `substr(0, npos)`
    // takes the whole link as the page.
    const auto lands = [&](const std::string &link) {
        const auto hash = link.find('#');
        const std::string page = link.substr(0, hash);
        if (!pages.count(page)) {
            const auto res = r.client.Get(page.c_str());
            EXPECT_TRUE(res && res->status == 200) << page;
            pages[page] = res ? res->body : "";
        }
        ++links;
        return hash == std::string::npos || pages[page].find("id=\"" + link.substr(hash + 1) + "\"") != std::string::npos;
    };
    for (const json &shader : catalogue["shaders"]) {
        const std::string name = shader["name"];
        // Only shaders whose names start with "Vek_" are checked; any other shader in the
        // catalogue is skipped.
        if (name.rfind("Vek_", 0) != 0) continue;
        ASSERT_TRUE(shader.contains("summary")) << name;
        EXPECT_TRUE(lands(shader["reference"])) << name;
        for (const json &p : shader["parameters"]) {
            ASSERT_TRUE(p.contains("help") && p.contains("reference")) << name << "." << p["name"];
            // Help must be plain text: no backtick may survive from the reference's markup.
            EXPECT_EQ(p["help"].get<std::string>().find('`'), std::string::npos) << "plain text: " << p["help"];
            EXPECT_TRUE(lands(p["reference"])) << p["reference"];
            if (p.contains("choices_reference")) {
                EXPECT_TRUE(lands(p["choices_reference"])) << p["choices_reference"];
            }
        }
    }
    // The count guards against the loops passing with nothing checked, as they would on an empty
    // catalogue.
    EXPECT_GT(links, 60);

    // Unlike the lookup in the test above, this one returns a null json silently; the `is_object`
    // assertion on the choice below catches a miss.
    const auto parameter = [&](const std::string &shader, const std::string &name) {
        for (const json &s : catalogue["shaders"])
            if (s["name"] == shader)
                for (const json &p : s["parameters"])
                    if (p["name"] == name) return p;
        return json();
    };
    const auto choice = [](const json &p, int value) {
        for (const json &c : p["choices"])
            if (c["value"] == value) return c;
        return json();
    };
    struct Case {
        const char *shader, *parameter;
        int value;
        const char *name, *help;
    };
    for (const Case &c : {Case{"Vek_Grid_MultiOut", "scale_mode", 3, "sum", "each component: V + s"},
                          Case{"Vek_Grid_MultiOut", "offset_mode", 5, "vector_minus_components", "V - s"},
                          Case{"Vek_Grid_MultiOut", "coordinate_source", 2, "texture", "Texture space number"},
                          Case{"Vek_Grid_MultiOut", "distort_fade", 2, "quintic", "curve: ((6f - 15) f + 10) f³"},
                          Case{"Vek_Grid_MultiOut", "pattern", 6, "checker", "Squares alternating along u and v."},
                          Case{"Vek_Mixer", "mix_mode", 4, "multiply", "mix: t × b"},
                          Case{"Vek_Mixer", "alpha_mode", 2, "alpha_top", "The top colour's alpha."},
                          Case{"Vek_Distance", "mode", 12, "", "frame: reference"}}) {
        const json p = parameter(c.shader, c.parameter);
        const json ch = choice(p, c.value);
        SCOPED_TRACE(std::string(c.shader) + "." + c.parameter);
        ASSERT_TRUE(ch.is_object());
        // An empty expected name means only the help text is checked for that choice.
        if (*c.name) {
            EXPECT_EQ(ch["name"], c.name);
        }
        // `value("help", "")` gives an empty string when the choice has no help, and a non-empty
        // expected help is then not found.
        EXPECT_NE(ch.value("help", "").find(c.help), std::string::npos) << ch.dump();
    }
}

// The reference's pictures are the committed ones, rendered on request; no
// path leads anywhere but to the files its pages name.
TEST(ServeTest, ServesTheReferenceAndNothingBeside) {
    Running r;
    const auto index = r.client.Get("/reference/");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->status, 200);
    EXPECT_NE(index->body.find("Vek_Mixer.html"), std::string::npos);
    // Each picture is compared byte for byte with the file of the same relative path under
    // docs/shaders in the source tree.
    for (const char *picture : {"img/Vek_Mixer/amount.3.png", "img/Vek_Grid_MultiOut/pattern-kinds/6.png"}) {
        const auto res = r.client.Get((std::string("/reference/") + picture).c_str());
        ASSERT_TRUE(res) << picture;
        ASSERT_EQ(res->status, 200) << picture;
        EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
        std::ifstream committed(fs::path(VEK_SOURCE_DIR) / "docs/shaders" / picture, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(committed), std::istreambuf_iterator<char>()};
        // The empty check keeps a missing committed file, which reads as no bytes, from matching
        // an empty body.
        EXPECT_TRUE(!bytes.empty() && res->body == bytes) << picture << ": not the committed picture";
    }
    // Besides parent-folder steps, a bare folder of the reference and a doubled slash must also be
    // refused.
    for (const char *path : {"/reference/nothing.html", "/reference/../CMakeLists.txt", "/reference/img/../../README.md",
                             "/reference/%2e%2e/server.cpp", "/reference/img/", "/reference//etc/passwd"}) {
        const auto res = r.client.Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
    }
}

TEST(ServeTest, RendersTheSwatchCommandsPictureAndKeepsItsValues) {
    // The folder receives the reference PNG that `swatch_command_png` writes and reads back.
    const fs::path folder = scratch("render");
    Running r;
    const auto res = r.post("/api/render", grid_and_mixer);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
    // `EXPECT_TRUE` on `==` reports a mismatch without printing both PNG bodies.
    EXPECT_TRUE(res->body == swatch_command_png(grid_and_mixer, folder)) << "the picture differs from vek swatch's";

    // Every channel of the output, and the opacity, at a pixel.
    const auto network = load(grid_and_mixer);
    // The reference image here starts from a default swatch, and each pixel value must equal the
    // server's exactly, so the values must come through JSON unchanged.
    render::Swatch s;
    s = render::swatch_from_document(*network, s);
    const image::Image image = render::render_network(*network, s, 1);
    for (const auto &[x, y] : {std::pair{0, 0}, std::pair{39, 23}, std::pair{17, 5}}) {
        const auto px = r.client.Get(("/api/pixel?x=" + std::to_string(x) + "&y=" + std::to_string(y)).c_str());
        ASSERT_TRUE(px);
        ASSERT_EQ(px->status, 200) << px->body;
        const json channels = json::parse(px->body)["channels"];
        // One entry per image channel, in the image's order, plus "opacity" appended last.
        ASSERT_EQ(channels.size(), image.channel_count() + 1);
        for (std::size_t c = 0; c < image.channel_count(); ++c) {
            EXPECT_EQ(channels[c]["name"], image.channels[c]);
            EXPECT_EQ(channels[c]["value"].get<float>(), image.at(x, y)[c]) << image.channels[c];
        }
        EXPECT_EQ(channels.back()["name"], "opacity");
        EXPECT_EQ(channels.back()["value"], 1.0);
    }
    // An x of 40, a negative y, a non-number and a missing x are all answered 400, not 404.
    for (const char *bad : {"/api/pixel?x=40&y=0", "/api/pixel?x=0&y=-1", "/api/pixel?x=a&y=1", "/api/pixel?y=1"}) {
        const auto px = r.client.Get(bad);
        ASSERT_TRUE(px);
        EXPECT_EQ(px->status, 400) << bad;
    }
}

// With no render yet there is nothing to read, so the answer is 404, unlike the 400 for
// coordinates that are out of range or malformed.
TEST(ServeTest, PixelBeforeAnyRenderIsNotFound) {
    Running r;
    const auto px = r.client.Get("/api/pixel?x=0&y=0");
    ASSERT_TRUE(px);
    EXPECT_EQ(px->status, 404);
}

// A bad network is answered with the message the command line prints for the
// same file, and the node and parameter to show it beside; the network kept
// (and downloaded) is still the last good one.
TEST(ServeTest, BadNetworksGetTheLoadersMessageAndChangeNothing) {
    Running r;
    // A good render first, so there is a last good network for the bad posts to leave in place.
    ASSERT_EQ(r.post("/api/render", grid_and_mixer)->status, 200);
    json good = json::parse(grid_and_mixer);
    struct Case {
        const char *what;
        std::string text;
    };
    // Copies the good network with one parameter of one node replaced, and returns its text.
    auto changed = [&](const std::string &node, const std::string &param, const json &value) {
        json j = good;
        j["nodes"][node]["params"][param] = value;
        return j.dump();
    };
    // Every case must also fail in `load`, so its message can serve as the expected answer. The
    // NUL case gives an explicit length of 20, the whole literal, because without it the string
    // would end at the embedded NUL.
    const Case cases[] = {
        {"malformed", "{\"nodes\": "},
        {"wrong type", changed("grid", "pattern", true)},
        {"cycle", changed("grid", "pattern_color", json{{"connect", "mix"}})},
        {"unknown node", changed("mix", "color2", json{{"connect", "nowhere"}})},
        {"unknown shader", R"({"nodes": {"a": {"shader": "Vek_Nothing"}}, "output": "a"})"},
        {"unknown kind", changed("grid", "pattern", "chequer")},
        {"empty", ""},
        {"a list", "[1, 2]"},
        {"nested too deeply", std::string(100000, '[') + std::string(100000, ']')},
        {"a name not UTF-8", "{\"nodes\": {\"g\xff\": {\"shader\": \"Vek_Grid_MultiOut\"}}, \"output\": \"g\"}"},
        {"a byte not UTF-8 outside strings", "{\"nodes\": \xc3}"},
        {"a shader name not UTF-8", R"({"nodes": {"a": {"shader": "Vek_\u00ff"}}, "output": "a"})"},
        {"a NUL byte", std::string("{\"nodes\": {\"a\0\": 1}}", 20)},
        {"text after the network", std::string(grid_and_mixer) + " {}"},
    };
    // The answer is JSON: a byte the client sent that is not UTF-8 is shown as U+FFFD.
    const auto as_answered = [](const std::string &message) {
        // Dumping with the replace handler turns bytes that are not UTF-8 into U+FFFD; parsing
        // back yields the string as a JSON answer can carry it.
        return json::parse(json(message).dump(-1, ' ', false, json::error_handler_t::replace)).get<std::string>();
    };
    for (const Case &c : cases) {
        const auto res = r.post("/api/render", c.text);
        ASSERT_TRUE(res) << c.what;
        ASSERT_EQ(res->status, 400) << c.what;
        const json error = json::parse(res->body);
        std::string expected;
        // `expected` stays empty when `load` succeeds, which the check below reports as "loads".
        // An exception of any other type leaves the test with an error.
        try {
            load(c.text);
        } catch (const host::NetworkError &e) {
            expected = e.what();
            EXPECT_EQ(error["node"], as_answered(e.node)) << c.what;
            EXPECT_EQ(error["parameter"], as_answered(e.parameter)) << c.what;
        }
        EXPECT_FALSE(expected.empty()) << c.what << " loads";
        EXPECT_EQ(error["error"], as_answered(expected)) << c.what;
    }
    // The page places a message by its node and parameter.
    const json wrong = json::parse(r.post("/api/render", cases[1].text)->body);
    EXPECT_EQ(wrong["node"], "grid");
    EXPECT_EQ(wrong["parameter"], "pattern");
    EXPECT_NE(json::parse(r.post("/api/render", cases[2].text)->body)["error"].get<std::string>().find("cycle"),
              std::string::npos);

    // Too large a picture is refused before it is rendered.
    json big = good;
    // A width one past the default bound, with the rest of the network unchanged, must be refused
    // with an "at most" message.
    big["swatch"]["size"] = {default_max_render_side + 1, 8};
    const auto refused = r.post("/api/render", big.dump());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_NE(refused->body.find("at most"), std::string::npos);

    // After every failed or refused post, the download still equals the first good network, and
    // its Content-Disposition names `network_file_name`.
    const auto kept = r.client.Get("/api/network?download=1");
    ASSERT_TRUE(kept);
    EXPECT_EQ(json::parse(kept->body), good);
    EXPECT_NE(kept->get_header_value("Content-Disposition").find(network_file_name), std::string::npos);
}

TEST(ServeTest, RefusesRequestsOfTheWrongKindOrSize) {
    ServeOptions options;
    // A small bound of 4096 bytes makes the oversize body below cheap to build.
    options.max_request_bytes = 4096;
    Running r(options);
    const auto form = r.post("/api/render", grid_and_mixer, "application/x-www-form-urlencoded");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 415);
    // Leading spaces are valid JSON, so this body of over 8 KB can be refused for its size alone:
    // 413.
    const auto huge = r.post("/api/render", std::string(8192, ' ') + grid_and_mixer);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->status, 413);
}

// The server's bounds, each at its limit and one past it: pixels a side and
// samples per axis of a render, and the size of a saved network loaded back.
TEST(ServeTest, BoundsHoldAtTheirLimits) {
    const fs::path folder = scratch("bounds");
    ServeOptions options;
    options.max_render_side = 48;
    options.max_request_bytes = 4096;
    options.save_folder = folder.string();
    Running r(options);
    // Exactly 48 pixels with the most samples passes. One past the limit on either side, or one
    // sample past it, fails, and every refusal, the samples one included, must carry the same "at
    // most 48 pixels a side" wording.
    const struct {
        json swatch;
        int status;
    } renders[] = {
        {{{"size", {48, 8}}, {"samples", max_render_samples}}, 200},
        {{{"size", {49, 8}}}, 400},
        {{{"size", {8, 49}}}, 400},
        {{{"size", {8, 8}}, {"samples", max_render_samples + 1}}, 400},
    };
    for (const auto &c : renders) {
        json network = json::parse(grid_and_mixer);
        network["swatch"] = c.swatch;
        const auto res = r.post("/api/render", network.dump());
        ASSERT_TRUE(res) << c.swatch;
        EXPECT_EQ(res->status, c.status) << c.swatch << ": " << res->body.substr(0, 200);
        if (c.status == 400) {
            EXPECT_NE(res->body.find("at most 48 pixels a side"), std::string::npos) << res->body;
        }
    }
    // A network file of exactly the request bound loads back; one byte more does not.
    for (const std::size_t size : {options.max_request_bytes, options.max_request_bytes + 1}) {
        std::string text = grid_and_mixer;
        text.resize(size, ' ');
        std::ofstream(folder / ("look" + std::to_string(size) + ".json")) << text;
        const auto res = r.client.Get(("/api/load?name=look" + std::to_string(size)).c_str());
        ASSERT_TRUE(res);
        if (size == options.max_request_bytes) {
            EXPECT_EQ(res->status, 200) << res->body.substr(0, 200);
            // The saved text comes back verbatim, padding included.
            EXPECT_EQ(res->body, text);
        } else {
            EXPECT_EQ(res->status, 400);
            EXPECT_NE(res->body.find("is larger than a request may be"), std::string::npos) << res->body;
        }
    }
}

// A body as large as a request may be, tens of thousands of instances, is
// read in linear time: the load lock is held for a moment, not for seconds.
TEST(ServeTest, ABodyAtTheLimitIsRendered) {
    Running r;
    json network = json::parse(grid_and_mixer);
    std::string instances;
    // The compact dump without its opening brace lets the instances object be spliced in front of
    // the network's own keys.
    const std::string rest = network.dump().substr(1);  // the network's own keys, after the instances
    // The body is instances + rest + 16 bytes, and each entry such as `"i0":{"translate":[1,2,3]}`
    // (26 bytes plus a comma) adds under 40. When the loop stops, instances + rest + 64 has
    // reached the bound, so the body lies within 48 bytes of it and at most the bound. The
    // assertions below check that.
    for (int i = 0; instances.size() + rest.size() + 64 < default_max_request_bytes; ++i)
        instances += (i ? "," : "") + std::string("\"i") + std::to_string(i) + "\":{\"translate\":[1,2,3]}";
    const std::string body = "{\"instances\":{" + instances + "}," + rest;
    ASSERT_LE(body.size(), default_max_request_bytes);
    ASSERT_GT(body.size(), default_max_request_bytes - 128);
    const auto res = r.post("/api/render", body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body.substr(0, 200);
    // The kept network holds every instance of the body, so none was dropped on the way.
    EXPECT_EQ(json::parse(r.client.Get("/api/network")->body)["instances"].size(),
              json::parse(body)["instances"].size());
}

// A name pointed at this machine by another site does not reach the page.
TEST(ServeTest, AnswersOnlyRequestsNamingTheLoopback) {
    Running r;
    // These are refused: a foreign name, with or without a port, a name that starts with the
    // loopback address, a non-loopback IPv6 address, and a bracketed loopback address with more
    // text after it.
    for (const char *host : {"evil.example", "evil.example:80", "127.0.0.1.evil.example", "[::2]", "[::1].evil"}) {
        const auto res = r.client.Get("/api/network", {{"Host", host}});
        ASSERT_TRUE(res) << host;
        EXPECT_EQ(res->status, 403) << host;
    }
    // Loopback names are accepted with or without a port, and port 8080 passes whatever port the
    // server is listening on.
    for (const char *host : {"localhost", "127.0.0.1:8080", "[::1]", "[::1]:8080"}) {
        const auto res = r.client.Get("/api/network", {{"Host", host}});
        ASSERT_TRUE(res) << host;
        EXPECT_EQ(res->status, 200) << host;
    }
}

TEST(ServeTest, RefusesToStartFromABadNetwork) {
    ServeOptions options;
    options.search_path = {VEK_PLUGIN_DIR};
    // An output naming a node that does not exist fails while the network loads, as a
    // `NetworkError`.
    EXPECT_THROW(Server(options, R"({"nodes": {}, "output": "x"})", "start.json"), host::NetworkError);
    options.save_folder = (scratch("no_folder") / "missing").string();
    // With a good network, a save folder that does not exist fails as a `ServeError` instead.
    EXPECT_THROW(Server(options, grid_and_mixer, "start.json"), ServeError);
}

// A render whose generation is no longer the latest stops between tiles.
TEST(ServeTest, AnOvertakenRenderStops) {
    const auto network = load(grid_and_mixer);
    render::Swatch s;
    // The render passes on only when its generation (the last argument) equals `latest`;
    // generation 1 against latest 2 throws `Overtaken`.
    std::atomic<std::uint64_t> latest{2};
    EXPECT_THROW(render_live(*network, s, 1, latest, 1), Overtaken);
    EXPECT_NO_THROW(render_live(*network, s, 1, latest, 2));
}

TEST(ServeTest, RendersTheSceneWithTheNetworkAsItsMaterial) {
    ServeOptions options;
    options.scene_file = fs::path(VEK_SOURCE_DIR) / "scenes" / "shader_ball.json";
    Running r(options);
    // The size query is WIDTH x HEIGHT; the body is a PNG of that size.
    const auto scene = r.post("/api/scene?size=48x32", "{}");
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->status, 200) << scene->body;
    // More than 24 bytes are needed so both header words read below lie inside the body.
    ASSERT_GT(scene->body.size(), 24u);
    // The PNG header's width and height, most significant byte first.
    const auto word = [&](int at) {
        return (static_cast<unsigned char>(scene->body[at]) << 24) | (static_cast<unsigned char>(scene->body[at + 1]) << 16) |
               (static_cast<unsigned char>(scene->body[at + 2]) << 8) | static_cast<unsigned char>(scene->body[at + 3]);
    };
    EXPECT_EQ(word(16), 48);
    EXPECT_EQ(word(20), 32);
    // These are refused: a size without a height, a zero side, and a side far past the bound.
    for (const char *bad : {"/api/scene?size=48", "/api/scene?size=0x8", "/api/scene?size=99999x8"}) {
        const auto res = r.post(bad, "{}");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << bad;
    }
}

TEST(ServeTest, SavesOnlyInsideItsFolder) {
    {
        // A server started without a save folder refuses every save with 403.
        Running r;
        const auto res = r.post("/api/save?name=look", "{}");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 403);
    }
    const fs::path folder = scratch("saved");
    ServeOptions options;
    options.save_folder = (folder / "inside").string();
    // The folder is made first, because a server refuses to start with a save folder that does not
    // exist.
    fs::create_directories(options.save_folder);
    Running r(options);
    const auto saved = r.post("/api/save?name=look", "{}");
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->status, 200) << saved->body;
    EXPECT_TRUE(fs::exists(folder / "inside" / "look.json"));
    // Names as a query carries them: "../outside", "a/b", "", "..", "x.json", "/tmp/x".
    for (const char *name : {"..%2Foutside", "a%2Fb", "", "..", "x.json", "%2Ftmp%2Fx"}) {
        const auto res = r.post(std::string("/api/save?name=") + name, "{}");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << name;
        const auto load = r.client.Get((std::string("/api/load?name=") + name).c_str());
        ASSERT_TRUE(load);
        EXPECT_EQ(load->status, 400) << name;
    }
    // Only "inside" exists in the scratch folder, so none of the refused names wrote beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    // The listing gives names without ".json".
    EXPECT_EQ(json::parse(r.client.Get("/api/saved")->body)["saved"], json({"look"}));
    const auto back = r.client.Get("/api/load?name=look");
    ASSERT_TRUE(back);
    // The body posted was "{}", yet "look" reads back as `grid_and_mixer`, so a save writes the
    // server's current network, not the request body.
    EXPECT_EQ(json::parse(back->body), json::parse(grid_and_mixer));
    // A valid name with no file is 404, unlike the 400 for names that are refused outright.
    EXPECT_EQ(r.client.Get("/api/load?name=other")->status, 404);
}

// Nothing is read or written through a link planted in the save folder,
// whether it points out of the folder or at another saved network, and a pipe
// is not waited on.
TEST(ServeTest, FollowsNoLinkInTheSaveFolder) {
    const fs::path folder = scratch("links");
    const fs::path inside = folder / "inside";
    fs::create_directories(inside);
    const std::string secret = R"({"secret": true})";
    std::ofstream(folder / "outside.json") << secret;
    std::ofstream(folder / "victim.txt") << "keep me";
    std::ofstream(inside / "real.json") << grid_and_mixer;
    // "out" links out of the folder, "alias" links relatively to a saved network, and "up" links
    // to a folder. "pipe" is a FIFO: opening it for reading would block until a writer came, so
    // this test would hang rather than fail.
    fs::create_symlink(folder / "outside.json", inside / "out.json");
    fs::create_symlink("real.json", inside / "alias.json");
    fs::create_symlink(folder, inside / "up.json");
    ASSERT_EQ(::mkfifo((inside / "pipe.json").c_str(), 0600), 0);
    ServeOptions options;
    options.save_folder = inside.string();
    Running r(options);
    // Each is refused with 403 and the message shown; the body must not carry the outside file's
    // contents.
    for (const char *name : {"out", "alias", "up", "pipe"}) {
        const auto res = r.client.Get((std::string("/api/load?name=") + name).c_str());
        ASSERT_TRUE(res) << name;
        EXPECT_EQ(res->status, 403) << name;
        EXPECT_EQ(res->body.find("secret"), std::string::npos) << name;
        EXPECT_NE(json::parse(res->body)["error"].get<std::string>().find("not a file the page saved"), std::string::npos)
            << name;
    }
    EXPECT_EQ(r.client.Get("/api/load?name=real")->status, 200);
    // The listing skips the links and the pipe, and keeps only the regular file.
    EXPECT_EQ(json::parse(r.client.Get("/api/saved")->body)["saved"], json({"real"}));

    // Saving replaces a planted link (at the name, or at the temporary file
    // beside it) with a file of its own, and leaves the link's target alone.
    fs::create_symlink(folder / "victim.txt", inside / "look.json.partial");
    fs::create_symlink(folder / "victim.txt", inside / "other.json");
    for (const char *name : {"look", "other"}) {
        const auto saved = r.post(std::string("/api/save?name=") + name, "{}");
        ASSERT_TRUE(saved) << name;
        EXPECT_EQ(saved->status, 200) << saved->body;
        const fs::path file = inside / (std::string(name) + ".json");
        // `symlink_status` does not follow links, so "regular" means the link itself was replaced.
        EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::regular) << name;
        EXPECT_EQ(json::parse(std::ifstream(file)), json::parse(grid_and_mixer)) << name;
    }
    std::ifstream victim(folder / "victim.txt");
    // The link targets were left untouched by both saves.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep me");
}

// Presets are kept per shader in the save folder, checked as the loader checks
// a node, and refused with a message for every bad name, size or value.
TEST(ServeTest, KeepsPresetsInsideItsFolder) {
    {
        // Without a save folder, presets can be neither saved (403) nor listed (an empty list).
        Running r;
        const auto res = r.post("/api/preset?shader=Vek_Mixer&name=warm", R"({"params": {}})");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 403);
        EXPECT_EQ(json::parse(r.client.Get("/api/presets?shader=Vek_Mixer")->body)["presets"], json::array());
    }
    const fs::path folder = scratch("presets");
    ServeOptions options;
    options.save_folder = (folder / "inside").string();
    fs::create_directories(options.save_folder);
    Running r(options);
    const std::string warm = R"({"params": {"mix_mode": 4, "amount": 0.25, "color2": [1, 0.5, 0, 1]}})";
    // A name with a hyphen and a digit is accepted.
    const auto saved = r.post("/api/preset?shader=Vek_Mixer&name=warm-1", warm);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->status, 200) << saved->body;
    EXPECT_EQ(json::parse(r.client.Get("/api/presets?shader=Vek_Mixer")->body)["presets"], json({"warm-1"}));
    EXPECT_EQ(json::parse(r.client.Get("/api/presets?shader=Vek_Distance")->body)["presets"], json::array());
    const auto back = r.client.Get("/api/preset?shader=Vek_Mixer&name=warm-1");
    ASSERT_TRUE(back);
    // Reading back adds the shader's name beside the params.
    EXPECT_EQ(json::parse(back->body), json({{"shader", "Vek_Mixer"}, {"params", json::parse(warm)["params"]}}));

    struct Refusal {
        const char *title, *query;
        std::string body;
        int status;
        const char *message;
    };
    // Twenty nested brackets as a colour's value must be refused as too deep.
    const std::string deep = R"({"params": {"color2": )" + std::string(20, '[') + std::string(20, ']') + "}}";
    // Each refusal carries a status and a part of its message. The "too large" body pads a string
    // with `max_preset_bytes` spaces, so it is over the bound whatever its params are.
    const Refusal refusals[] = {
        {"path as a name", "shader=Vek_Mixer&name=..%2Fwarm", warm, 400, "a preset's name is"},
        {"empty name", "shader=Vek_Mixer&name=", warm, 400, "a preset's name is"},
        {"name too long", "shader=Vek_Mixer&name=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", warm, 400,
         "a preset's name is"},
        {"path as a shader", "shader=..%2F..%2Fetc&name=warm", warm, 400, "no shader may be named"},
        {"unknown shader", "shader=Vek_Nope&name=warm", warm, 400, "unknown shader \"Vek_Nope\""},
        {"bad value", "shader=Vek_Mixer&name=warm", R"({"params": {"amount": "lots"}})", 400,
         "preset \"warm\" of Vek_Mixer: parameter \"amount\": expected a scalar"},
        {"unknown parameter", "shader=Vek_Mixer&name=warm", R"({"params": {"amont": 1}})", 400, "unknown parameter"},
        {"a connection", "shader=Vek_Mixer&name=warm", R"({"params": {"color1": "=grid.color"}})", 400,
         "no node \"grid\""},
        {"not params", "shader=Vek_Mixer&name=warm", R"({"params": {}, "more": 1})", 400, "and nothing else"},
        {"malformed", "shader=Vek_Mixer&name=warm", "{\"params\": ", 400, "must be JSON"},
        {"too deep", "shader=Vek_Mixer&name=warm", deep, 400, "nested at most"},
        {"too large", "shader=Vek_Mixer&name=warm",
         R"({"params": {"mix_mode": 4}, "pad": ")" + std::string(max_preset_bytes, ' ') + "\"}", 413,
         "a preset is at most"},
    };
    for (const Refusal &f : refusals) {
        SCOPED_TRACE(f.title);
        const auto res = r.post(std::string("/api/preset?") + f.query, f.body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, f.status);
        EXPECT_NE(json::parse(res->body)["error"].get<std::string>().find(f.message), std::string::npos) << res->body;
    }
    const auto form = r.post("/api/preset?shader=Vek_Mixer&name=warm", warm, "text/plain");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 415);
    // Reading back: names or shaders that form a path are 400, and a valid name with no file is
    // 404.
    for (const char *query : {"shader=Vek_Mixer&name=..%2F..%2Fsaved", "shader=%2Ftmp&name=x", "shader=Vek_Mixer&name=cold"}) {
        const auto res = r.client.Get((std::string("/api/preset?") + query).c_str());
        ASSERT_TRUE(res) << query;
        EXPECT_EQ(res->status, std::string(query).find("cold") != std::string::npos ? 404 : 400) << query;
    }
    // A file grown in the folder beyond a preset's size is not read back.
    std::ofstream(folder / "inside/presets/Vek_Mixer/huge.json") << std::string(max_preset_bytes + 1, ' ');
    EXPECT_EQ(r.client.Get("/api/preset?shader=Vek_Mixer&name=huge")->status, 413);
    // Nothing but the one preset (and the file put there by hand) was written, all inside the folder.
    std::vector<std::string> written;
    // `is_regular_file` follows links; the scratch folder holds none here, so this lists every
    // written file.
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) written.push_back(entry.path().lexically_relative(folder).string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"inside/presets/Vek_Mixer/huge.json",
                                                 "inside/presets/Vek_Mixer/warm-1.json"}));
}

}  // namespace
}  // namespace vek::serve
