// For the fuzz targets that load networks: the plug-ins carry coverage
// counters that the fuzzer keeps watching, so each is opened once here and
// never unloaded, though every network closes its own.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "stand_in_host/declaration.h"
#include "stand_in_host/plugin_module.h"

inline void keep_plugins_mapped() {
    for (const std::string &shader : vek::host::find_shaders({VEK_PLUGIN_DIR})) {
        const std::string path = std::string(VEK_PLUGIN_DIR) + "/" + vek::host::plugin_file_name(shader);
        if (dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE) == nullptr) {
            std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), dlerror());
            std::abort();
        }
    }
}
