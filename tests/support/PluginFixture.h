// PluginFixture.h: the driver plug-in built with the tests, loaded once per test process the
// way the host loads it (dlopen, entries by name) and kept loaded, as a host keeps it.
//
// Only for test programs that build against the front end: they get GFX_PLUGIN_PATH, the
// plug-in's path, from the front-end target.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "Platform/Host/PluginLoader.h"

#ifndef GFX_PLUGIN_PATH
#error "PluginFixture.h needs GFX_PLUGIN_PATH: link the test program against g575"
#endif

namespace gfxtest
{
inline const char* PluginPath()
{
    return GFX_PLUGIN_PATH;
}

// The loaded plug-in; a test that finds it not Loaded() has been given a failure saying why.
inline const PlatformHost::PluginLoader& Plugin()
{
    static std::string error;
    // Never unloaded: the host keeps the plug-in for the life of the process.
    static PlatformHost::PluginLoader* loader = []
    {
        PlatformHost::PluginLoader* made = new PlatformHost::PluginLoader;
        made->Load(GFX_PLUGIN_PATH, error);
        return made;
    }();
    if (!loader->Loaded())
    {
        ADD_FAILURE() << "the plug-in did not load: " << error;
    }
    return *loader;
}
} // namespace gfxtest
