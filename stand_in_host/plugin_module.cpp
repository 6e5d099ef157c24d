// Loading plug-ins as a host does: finding a plug-in's file in the search path,
// opening modules, checking the five exports and the version, and finding the
// module that holds the host's own functions.
#include "stand_in_host/plugin_module.h"

#include <filesystem>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vek::host {

std::string plugin_file_name(const std::string &shader) {
#if defined(_WIN32)
    return shader + ".dll";
#else
    return shader + ".so";
#endif
}

namespace {

std::string last_loader_error() {
#if defined(_WIN32)
    return "error " + std::to_string(::GetLastError());
#else
    const char *text = dlerror();
    return text ? text : "unknown error";
#endif
}

}  // namespace

// Opens the library with RTLD_NOW, so a plug-in that binds a host function the process lacks fails
// here rather than at its first call. A local module's exports stay out of the global namespace,
// which lets every plug-in export its own miSetModuleHandle. The Windows loader has no such flag,
// so `local` is ignored there. owned_ is set only after a successful load, so a failed open leaves
// nothing to close.
Module Module::open(const std::string &path, bool local) {
    Module m;
#if defined(_WIN32)
    (void)local;
    m.handle_ = ::LoadLibraryA(path.c_str());
#else
    m.handle_ = dlopen(path.c_str(), RTLD_NOW | (local ? RTLD_LOCAL : RTLD_GLOBAL));
#endif
    if (m.handle_ == nullptr) throw PluginError("cannot load \"" + path + "\": " + last_loader_error());
    m.owned_ = true;
    m.path_ = path;
    return m;
}

// On POSIX, dlopen(nullptr) returns a counted handle, so the destructor must close it.
// GetModuleHandleA adds no reference, so the Windows handle is not owned.
Module Module::self() {
    Module m;
#if defined(_WIN32)
    m.handle_ = ::GetModuleHandleA(nullptr);
    m.owned_ = false;
#else
    m.handle_ = dlopen(nullptr, RTLD_NOW);
    m.owned_ = true;
#endif
    m.path_ = "(host program)";
    return m;
}

// The source is left with a null handle and owned_ false, so its destructor does nothing.
Module::Module(Module &&other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), owned_(std::exchange(other.owned_, false)),
      path_(std::move(other.path_)) {}

Module &Module::operator=(Module &&other) noexcept {
    if (this != &other) {
        // `old` takes over the current handle and releases it when it leaves scope, after this
        // object holds the new one. The self-check keeps a self-move from closing its own handle.
        Module old(std::move(*this));
        handle_ = std::exchange(other.handle_, nullptr);
        owned_ = std::exchange(other.owned_, false);
        path_ = std::move(other.path_);
    }
    return *this;
}

Module::~Module() {
    // Default-constructed and moved-from modules, and the Windows self module, are not closed.
    if (handle_ == nullptr || !owned_) return;
#if defined(_WIN32)
    ::FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

void *Module::symbol(const char *name) const {
#if defined(_WIN32)
    return reinterpret_cast<void *>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    // Returns null when the name is not exported; handle_ must come from open or self.
    return dlsym(handle_, name);
#endif
}

bool is_shader_name(const std::string &shader) {
    // Names must be C identifiers: "_x9" passes, while "", "2d" and "a/b" fail. Because '/' and
    // '.' are rejected, a name can never reach outside the search path.
    if (shader.empty() || (shader[0] >= '0' && shader[0] <= '9')) return false;
    for (const char c : shader)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

std::string find_plugin_file(const std::string &shader, const std::vector<std::string> &search_path) {
    if (!is_shader_name(shader)) return {};
    const std::string file = plugin_file_name(shader);
    for (const auto &dir : search_path) {
        const std::filesystem::path candidate = std::filesystem::path(dir) / file;
        std::error_code ignored;
        // The error_code overload does not throw, so a directory that cannot be read simply counts
        // as not holding the file and the search moves on.
        if (std::filesystem::is_regular_file(candidate, ignored)) return candidate.string();
    }
    return {};
}

void *module_handle_of(const void *address, const std::string &host) {
#if defined(_WIN32)
    HMODULE h = nullptr;
    if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCSTR>(address), &h))
        throw PluginError(host + " cannot find its own module");
    return h;
#else
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        throw PluginError(host + " cannot find its own module");
    // RTLD_NOLOAD only finds a module that is already loaded, but it still takes a reference, and
    // that reference is never released.
    void *h = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) throw PluginError(host + " cannot open its own module: " + dlerror());
    return h;
#endif
}

Plugin Plugin::load(const std::string &shader, const std::vector<std::string> &search_path) {
    // This check comes first so an invalid name gets its own message; find_plugin_file would just
    // return empty for it.
    if (!is_shader_name(shader)) throw PluginError("\"" + shader + "\" is not a shader name");
    const std::string file = plugin_file_name(shader);
    const std::string found = find_plugin_file(shader, search_path);
    if (!found.empty()) return load_file(found, shader);
    std::string searched;
    // Directories are joined with ':' for the message: {"a","b"} gives "a:b".
    for (const auto &dir : search_path) searched += (searched.empty() ? "" : ":") + dir;
    throw PluginError("plug-in \"" + file + "\" for shader \"" + shader + "\" not found in the search path \"" +
                      searched + "\"");
}

Plugin Plugin::load_file(const std::string &path, const std::string &shader) {
    Plugin p;
    // If any later check throws, p is destroyed and its module is closed.
    p.module_ = Module::open(path, /*local=*/true);
    p.shader_ = shader;
    auto need = [&](const std::string &name) {
        void *address = p.module_.symbol(name.c_str());
        if (address == nullptr)
            throw PluginError("plug-in \"" + path + "\" does not export \"" + name + "\"");
        return address;
    };
    p.shader = reinterpret_cast<ShaderFn>(need(shader));
    p.init = reinterpret_cast<InitFn>(need(shader + "_init"));
    p.exit = reinterpret_cast<ExitFn>(need(shader + "_exit"));
    p.version = reinterpret_cast<VersionFn>(need(shader + "_version"));
    // This export has no shader prefix, so it must be found through this module's own handle.
    p.set_module_handle = reinterpret_cast<SetModuleHandleFn>(need("miSetModuleHandle"));
    // _version runs only after all five exports are found, so no plug-in code is called for a
    // library with a missing export.
    const int version = p.version();
    if (version != supported_plugin_version)
        throw PluginError("plug-in \"" + path + "\" has version " + std::to_string(version) + ", this host expects " +
                          std::to_string(supported_plugin_version));
    return p;
}

}  // namespace vek::host
