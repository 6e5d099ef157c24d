// A shader for the stand-in host's own tests that asks for an init call per
// instance. Its _init and _exit tell the host what they were called with, as
// messages; its shader reports whether the block it is given had its init
// call and no exit call yet.
#include <mutex>
#include <set>

#include "host/eval.h"
#include "host/export.h"

struct InstanceParams {
    miInteger id;
};

struct InstanceResult {
    miInteger id;
    miBoolean initialised;
};

namespace {
std::mutex guard;
std::multiset<const void *> live_blocks;  // test-only: blocks initialised and not yet exited
}  // namespace

extern "C" {

VEK_EXPORT void Vek_Test_Instance_Probe_init(miState *, void *parameters, miBoolean *instance_request) {
    if (parameters == nullptr) {
        *instance_request = miTRUE;
        mi_info("init shader");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(guard);
        live_blocks.insert(parameters);
    }
    mi_info("init instance %d", static_cast<const InstanceParams *>(parameters)->id);
}

VEK_EXPORT void Vek_Test_Instance_Probe_exit(miState *, void *parameters) {
    if (parameters == nullptr) {
        mi_info("exit shader");
        return;
    }
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(guard);
        const auto it = live_blocks.find(parameters);
        known = it != live_blocks.end();
        if (known) live_blocks.erase(it);
    }
    mi_info("exit instance %d%s", static_cast<const InstanceParams *>(parameters)->id,
            known ? "" : " without its init");
}

VEK_EXPORT int Vek_Test_Instance_Probe_version(void) { return 1; }

VEK_EXPORT miBoolean Vek_Test_Instance_Probe(InstanceResult *result, miState *state, InstanceParams *params) {
    result->id = vek::eval(state, &params->id);
    std::lock_guard<std::mutex> lock(guard);
    result->initialised = live_blocks.count(params) == 1 ? miTRUE : miFALSE;
    return miTRUE;
}

}  // extern "C"
