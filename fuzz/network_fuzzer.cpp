// The network loader over any text, with the built plug-ins: a network or
// exactly one NetworkError, and never a partial result. Anything else (another
// exception, a crash, undefined behaviour) is a finding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/plugins_kept.h"
#include "stand_in_host/network.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    keep_plugins_mapped();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    vek::host::LoadOptions options;
    options.search_path = {VEK_PLUGIN_DIR};
    std::vector<std::string> warnings;  // kept, not printed: the fuzzer's output stays its own
    options.warnings = &warnings;
    std::unique_ptr<vek::host::Network> network;
    try {
        network = vek::host::Network::load_text(text, "fuzz.json", options);
        if (network == nullptr) __builtin_trap();  // no error and no network
    } catch (const vek::host::NetworkError &e) {
        if (network != nullptr || e.file != "fuzz.json") __builtin_trap();
    }
    return 0;
}
