// g575_contexthooks.h: the calls context creation and destruction make into parts of the
// front end that are not built yet. Each is an empty function that reports success, named as
// the part that fills it will name it; that part replaces it here (and removes it from this
// file) when it is built. None of them pretends to do the work: while they are empty, what they
// stand for simply does not happen (no shader id is traced).
#pragma once

#include <cstdint>

struct GLDContextRec;

// Emits the shader ids gathered for the command buffer `bufferId` as trace events and empties
// the list. Until the shader-id trace is built nothing is emitted; the list is emptied, as the
// command-buffer exchange that calls it expects.
void g575MarloSendShaderIds(GLDContextRec* ctx, uint32_t bufferId);
