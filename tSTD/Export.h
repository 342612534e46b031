// Export.h: marks the few symbols that the plug-in exports; everything else stays hidden.
#pragma once

#define GFX_EXPORT __attribute__((visibility("default")))
