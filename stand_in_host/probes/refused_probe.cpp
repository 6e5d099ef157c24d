// Plug-ins a host must refuse, for the stand-in host's own tests: built once
// per fault (a version other than the host's, or no miSetModuleHandle). Every
// export says on standard error that it was called, so a test sees whether
// the host called into a plug-in before refusing it.
#include <cstdio>

#include "host/export.h"
#include "host/mi_types.h"

#define VEK_JOIN2(a, b) a##b
#define VEK_JOIN(a, b) VEK_JOIN2(a, b)
#define VEK_TEXT2(a) #a
#define VEK_TEXT(a) VEK_TEXT2(a)

namespace {
void called(const char *what) { std::fprintf(stderr, "%s: %s called\n", VEK_TEXT(VEK_SHADER_NAME), what); }
}  // namespace

extern "C" {

VEK_EXPORT miBoolean VEK_SHADER_NAME(void *, miState *, void *) {
    called("shader");
    return miTRUE;
}

VEK_EXPORT void VEK_JOIN(VEK_SHADER_NAME, _init)(miState *, void *, miBoolean *instance_request) {
    called("_init");
    *instance_request = miFALSE;
}

VEK_EXPORT void VEK_JOIN(VEK_SHADER_NAME, _exit)(miState *, void *) { called("_exit"); }

VEK_EXPORT int VEK_JOIN(VEK_SHADER_NAME, _version)(void) {
    called("_version");
    return VEK_PROBE_VERSION;
}

#ifndef VEK_PROBE_NO_HANDLE
VEK_EXPORT void miSetModuleHandle(void *) { called("miSetModuleHandle"); }
#endif

}  // extern "C"
