// PluginLoader.cpp: dlopen/dlsym loading of the driver plug-in.
#include "Platform/Host/PluginLoader.h"

#include <dlfcn.h>

namespace PlatformHost
{
// Opens a plug-in, resolves its entry table and owns the handle until it is unloaded or destroyed.
// Load fills the members only once the last entry is found, so the handle and table are set and
// cleared together. Pointers taken from Entries or Symbol must not be used after Unload, a further
// Load or destruction.
PluginLoader::~PluginLoader()
{
    Unload();
}

bool PluginLoader::Load(const char* path, std::string& error)
{
    // Runs before the path is checked, so even a failed Load drops the plug-in loaded earlier.
    Unload();
    if (path == nullptr || path[0] == '\0')
    {
        error = "no plug-in path given";
        return false;
    }
    // RTLD_LOCAL keeps the plug-in's symbols out of the process's global scope; RTLD_NOW
    // reports an unresolved symbol here rather than at its first call.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* message = dlerror();
        error = message != nullptr ? message : std::string(path) + ": cannot be loaded";
        return false;
    }
    // Filled locally so that a missing entry leaves m_entries all null.
    PluginEntries entries;
#define GFX_HOST_RESOLVE_ENTRY(name, type)                                                         \
    entries.name = reinterpret_cast<type>(dlsym(handle, #name));                                   \
    if (entries.name == nullptr)                                                                   \
    {                                                                                              \
        error = std::string(path) + ": missing entry " #name;                                      \
        dlclose(handle);                                                                           \
        return false;                                                                              \
    }
    // Stops at the first missing entry in list order, closing the handle, which m_handle does not
    // yet own.
    GFX_HOST_PLUGIN_ENTRIES(GFX_HOST_RESOLVE_ENTRY)
#undef GFX_HOST_RESOLVE_ENTRY
    m_handle = handle;
    m_entries = entries;
    return true;
}

void PluginLoader::Unload()
{
    if (m_handle != nullptr)
    {
        dlclose(m_handle);
        m_handle = nullptr;
    }
    // Nulls the entries, whose addresses lie in the closed library.
    m_entries = PluginEntries();
}

void* PluginLoader::Symbol(const char* name) const
{
    return m_handle == nullptr ? nullptr : dlsym(m_handle, name);
}
} // namespace PlatformHost
