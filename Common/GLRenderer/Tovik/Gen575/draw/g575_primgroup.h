// g575_primgroup.h: primitive groups: the host's primitive classes sorted into up to four
// groups, each with a treatment (kind), so that smooth points, unfilled polygons and polygons
// drawn as points get the program variants and point state they need.
//
// g575UpdatePrimitiveGroups chooses the configuration from the point-smooth and point-sprite
// enables, the polygon modes and the fallback word, and writes the group masks to the host's
// configuration record; g575ChoosePrimitiveGroup finds the group of the primitive being drawn
// and switches the context into its kind: the unfilled-polygon (fallback bit 0x40) and
// polygons-as-points (0x80000) modes, marking the vertex (change word 3 bit 22) or fragment
// program (bit 24) to be chosen again, and the antialiased-point flag, which draws two new
// state stamps and marks both programs and the point state (word 0 bit 22).
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"

// Fallback-word bits of the treatments.
constexpr uint32_t kG575FallbackUnfilledPolygons = 0x40;
constexpr uint32_t kG575FallbackPolygonsAsPoints = 0x80000;

// 1 when it wrote a new configuration, 0 when the one it chose is in force already.
int g575UpdatePrimitiveGroups(GLDContextRec* ctx);
void g575ChoosePrimitiveGroup(GLDContextRec* ctx);
