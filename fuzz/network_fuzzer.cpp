// The network loader over any text, with the built plug-ins: a network or
// exactly one NetworkError, and never a partial result. Anything else (another
// exception, a crash, undefined behaviour) is a finding.
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "stand_in_host/declaration.h"
#include "stand_in_host/network.h"
#include "stand_in_host/plugin_module.h"

// The plug-ins carry coverage counters that the fuzzer keeps watching: each is
// opened once here and never unloaded, though every network closes its own.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    for (const std::string &shader : vek::host::find_shaders({VEK_PLUGIN_DIR})) {
        const std::string path = std::string(VEK_PLUGIN_DIR) + "/" + vek::host::plugin_file_name(shader);
        if (dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE) == nullptr) {
            std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), dlerror());
            std::abort();
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    vek::host::LoadOptions options;
    options.search_path = {VEK_PLUGIN_DIR};
    std::unique_ptr<vek::host::Network> network;
    try {
        network = vek::host::Network::load_text(text, "fuzz.json", options);
        if (network == nullptr) __builtin_trap();  // no error and no network
    } catch (const vek::host::NetworkError &e) {
        if (network != nullptr || e.file != "fuzz.json") __builtin_trap();
    }
    return 0;
}
