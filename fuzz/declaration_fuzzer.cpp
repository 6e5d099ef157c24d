// The declaration parser over any text: it returns declarations or throws one
// DeclarationError; anything else (another exception, a crash, undefined
// behaviour) is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "stand_in_host/declaration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        for (const auto &d : vek::host::parse_declarations(text, "fuzz.mi")) {
            if (d.block_size < 0 || d.result_size < 0) __builtin_trap();
            for (const auto &p : d.parameters)
                if (p.offset < 0 || p.offset + p.size > d.block_size) __builtin_trap();
        }
    } catch (const vek::host::DeclarationError &) {
    }
    return 0;
}
