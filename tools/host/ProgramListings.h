// ProgramListings.h: the host program's listing option: the sample host programs of
// tools/programs, built with the stand-in host's builder and listed by the plug-in's exported
// glrHideousPPHack, line by line.
#pragma once

#include "Platform/Host/PluginLoader.h"

namespace gfxhost
{
// Prints every sample program's listing; false when the plug-in lacks the entry or lists a
// program as nothing.
bool PrintProgramListings(const PlatformHost::PluginLoader& plugin);
} // namespace gfxhost
