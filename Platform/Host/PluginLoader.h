// PluginLoader.h: loads the driver plug-in the way the host does (dlopen) and resolves its
// entries by name (dlsym).
//
// The entries the host needs are listed once in GFX_HOST_PLUGIN_ENTRIES; a plug-in missing
// any of them is refused with a message naming the entry. Other symbols, the exported data
// among them, are looked up with Symbol.
#pragma once

#include <string>

#include "Platform/Host/HostInterface.h"

// X(entry name, entry type)
#define GFX_HOST_PLUGIN_ENTRIES(X)                                                                 \
    X(gldInitializeLibrary, GLDInitializeLibraryFunc)                                              \
    X(gldTerminateLibrary, GLDTerminateLibraryFunc)                                                \
    X(gldGetVersion, GLDGetVersionFunc)                                                            \
    X(gldGetRendererInfo, GLDGetRendererInfoFunc)                                                  \
    X(gldChoosePixelFormat, GLDChoosePixelFormatFunc)                                              \
    X(gldDestroyPixelFormat, GLDDestroyPixelFormatFunc)                                            \
    X(gldCreateShared, GLDCreateSharedFunc)                                                        \
    X(gldDestroyShared, GLDDestroySharedFunc)                                                      \
    X(gldGetString, GLDGetStringFunc)                                                              \
    X(gldGetError, GLDGetErrorFunc)                                                                \
    X(gldCreateContext, GLDCreateContextFunc)                                                      \
    X(gldDestroyContext, GLDDestroyContextFunc)                                                    \
    X(gldAttachDrawable, GLDAttachDrawableFunc)                                                    \
    X(gldFlush, GLDFlushFunc)                                                                      \
    X(gldFinish, GLDFinishFunc)                                                                    \
    X(gldInitDispatch, GLDInitDispatchFunc)                                                        \
    X(gldUpdateDispatch, GLDUpdateDispatchFunc)                                                    \
    X(gldSetInteger, GLDSetIntegerFunc)                                                            \
    X(gldGetInteger, GLDGetIntegerFunc)

namespace PlatformHost
{
struct PluginEntries
{
#define GFX_HOST_ENTRY_FIELD(name, type) type name = nullptr;
    GFX_HOST_PLUGIN_ENTRIES(GFX_HOST_ENTRY_FIELD)
#undef GFX_HOST_ENTRY_FIELD
};

class PluginLoader
{
public:
    PluginLoader() = default;
    ~PluginLoader();
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    // Loads the plug-in with every symbol bound at once and resolves the entries. On failure
    // nothing stays loaded and `error` says what went wrong ("<path>: missing entry <name>",
    // or the loader's message).
    bool Load(const char* path, std::string& error);
    void Unload();

    bool Loaded() const { return m_handle != nullptr; }
    const PluginEntries& Entries() const { return m_entries; }
    // Any symbol of the loaded plug-in; null when there is none or nothing is loaded.
    void* Symbol(const char* name) const;

private:
    void* m_handle = nullptr;
    PluginEntries m_entries;
};
} // namespace PlatformHost
