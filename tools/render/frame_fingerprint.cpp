// Fingerprinting a frame: SHA-256 (OpenSSL) over the files a scene was read
// from and the settings that decide its pixels.
#include "tools/render/frame_fingerprint.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>

#include <openssl/evp.h>

#include "stand_in_host/plugin_module.h"

#ifndef VEK_VERSION
#error "VEK_VERSION must be defined by the build"
#endif

namespace vek::render {

namespace {

// SHA-256 fed piece by piece.
class Sha256 {
public:
    // Creates an OpenSSL digest context, freed through the unique_ptr by EVP_MD_CTX_free, and
    // starts SHA-256. A failed allocation or initialisation throws RenderError, so no Sha256
    // exists without a started context.
    Sha256() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1)
            throw RenderError("fingerprint: SHA-256 is not available");
    }
    // Calls may split the input anywhere: the digest depends only on the bytes fed, in order.
    void add(const char *bytes, std::size_t count) { EVP_DigestUpdate(context_.get(), bytes, count); }
    // Finishes the digest and writes each byte as two lowercase hex digits, high nibble first:
    // 0x3f becomes "3f", so SHA-256's 32 bytes give 64 characters. The context is finalised here,
    // so hex is called once per object.
    std::string hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_.get(), digest, &length);
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned int i = 0; i < length; ++i) {
            out += digits[digest[i] >> 4];
            out += digits[digest[i] & 15];
        }
        return out;
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> context_;
};

}  // namespace

// Each item is followed by a newline, so ["ab","c"] hashes "ab\nc\n" and ["a","bc"] hashes
// "a\nbc\n", and the two differ. Item order changes the digest too.
std::string FrameFingerprint::digest() const {
    Sha256 sha;
    for (const std::string &item : items) {
        sha.add(item.data(), item.size());
        sha.add("\n", 1);
    }
    return sha.hex();
}

// Reads in 1 MiB chunks. The last read comes up short and sets eof, but gcount still counts what
// it got, so those bytes are hashed before the loop ends; only bad() afterwards marks a read
// error.
std::string file_sha256(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RenderError("fingerprint: cannot read " + path);
    Sha256 sha;
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        sha.add(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) throw RenderError("fingerprint: cannot read " + path);
    return sha.hex();
}

// Items come in a fixed order: version, frame, size, samples and unlit, then each source file by
// role, then each shader's declaration and plug-in. threads, progress, region and lit_only are not
// among them.
FrameFingerprint frame_fingerprint(const scene::Scene &scene, const Settings &settings,
                                   const std::vector<std::string> &search_path) {
    FrameFingerprint f;
    f.items = {std::string("vek ") + VEK_VERSION, "frame " + std::to_string(settings.frame),
               "size " + std::to_string(settings.width) + "x" + std::to_string(settings.height),
               "samples " + std::to_string(settings.samples), std::string("unlit ") + (settings.unlit ? "yes" : "no")};
    for (const scene::SourceFile &source : scene.sources)
        f.items.push_back(source.role + " " + file_sha256(source.path));
    // Each shader once, by name: its declaration and the plug-in the search
    // path gives it, as the materials loaded them.
    std::map<std::string, std::string> declarations;
    // Materials without a network add nothing. emplace keeps the first file met for a shader name,
    // and the map orders shaders by name, so the item order does not follow the order of the
    // materials.
    for (const scene::Material &m : scene.materials)
        for (int n = 0; m.network && n < m.network->node_count(); ++n) {
            const host::Declaration &d = m.network->node_declaration(n);
            declarations.emplace(d.shader, d.file);
        }
    for (const auto &[shader, declaration] : declarations) {
        f.items.push_back("declaration " + shader + " " + file_sha256(declaration));
        f.items.push_back("plug-in " + shader + " " + file_sha256(host::find_plugin_file(shader, search_path)));
    }
    return f;
}

// Phrases the first position where the two item lists part; a list that has run out reads as
// "nothing more".
std::string fingerprint_difference(const std::vector<std::string> &odd, const std::vector<std::string> &usual) {
    for (std::size_t i = 0; i < std::max(odd.size(), usual.size()); ++i) {
        const std::string mine = i < odd.size() ? odd[i] : "nothing more";
        const std::string theirs = i < usual.size() ? usual[i] : "nothing more";
        if (mine == theirs) continue;
        // A file's item ends in its digest: name the file, not the digest.
        const std::size_t key = mine.rfind(' ');
        // An item counts as a file's when its last word has 64 characters, the length of a hex
        // SHA-256, and both items agree up to it. Then "plug-in Vek_Mixer <digest>" with differing
        // digests gives "its plug-in Vek_Mixer differs"; otherwise both are quoted, as in "frame
        // 1, where they have frame 0".
        const bool file = key != std::string::npos && mine.size() - key - 1 == 64 &&
                          theirs.compare(0, key + 1, mine, 0, key + 1) == 0;
        return file ? "its " + mine.substr(0, key) + " differs" : mine + ", where they have " + theirs;
    }
    return "another fingerprint";  // the items agree: the digest itself was changed
}

}  // namespace vek::render
