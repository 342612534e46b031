// g575_zerotexture.h: the textures the driver makes itself: the share group's zero textures (a
// 1 x 1 opaque black texel, or a depth texture, standing in for an incomplete texture on a
// unit) and the context's anti-aliased point texture (an alpha mip-map of a disc).
//
// Each is an ordinary GLDTextureRec over a host-style texture record the driver builds and
// owns (GLDTextureRec::ownedHost), so the normal load uploads it.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"

struct GLDContextRec;
struct GLDSharedRec;

// Bytes of the anti-aliased point texture's seven alpha levels (64 x 64 down to 1 x 1).
constexpr uint32_t kG575AAPointTextureBytes = 5461;
constexpr uint32_t kG575AAPointTextureLevels = 7;
// The context's zero-texture slot (GLDContextHardwareState::zeroTextures) that holds the
// anti-aliased point texture.
constexpr uint32_t kG575AAPointTextureSlot = 0;

// The anti-aliased point texture's data: level n is s x s bytes, s = 64 >> n, and texel (x, y)
// is floor(255 x the area of the unit square at (x, y) inside the disc of radius s / 2 centred
// on the level). Computed once, exactly (in double precision), on first use.
const uint8_t* g575AAPointTextureData();

// A zero texture for the target index (0-6) and depth kind: a new texture over a record built
// for it, with dirty-flag bit 2 set; null when memory runs out.
GLDTextureRec* glrCreateZeroTexture(GLDSharedRec* shared, uint32_t depth, uint32_t target);
// Destroys a texture the driver made (zero texture or anti-aliased point texture) and the record
// it owns; nothing for null.
void glrDestroyZeroTexture(GLDSharedRec* shared, GLDTextureRec* texture);
// The share group's zero texture for a target and depth kind, made on first use; null for a
// target index outside 0-6 or when it cannot be made. Called under the group's mutex.
GLDTextureRec* g575SharedZeroTexture(GLDContextRec* ctx, uint32_t target, bool depth);
// Destroys every zero texture of the share group and nulls its slots.
void g575DestroySharedZeroTextures(GLDSharedRec* shared);
// Destroys the context's zero textures (the anti-aliased point texture among them).
void g575DestroyContextZeroTextures(GLDContextRec* ctx);

// Makes the context's anti-aliased point texture, once: nothing when it has one already (or
// when it cannot be made). It is loaded like any texture (dirty flags 0-2 set).
void glrTovikGenerateAAPointTexture(GLDContextRec* ctx);
