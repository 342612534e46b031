// g575_contexthooks.h: the calls context creation and destruction make into parts of the
// front end that are not built yet. Each is an empty function that reports success, named as
// the part that fills it will name it; that part replaces it here (and removes it from this
// file) when it is built. None of them pretends to do the work: while they are empty, what they
// stand for simply does not happen (no initial render state is set, the data-buffer manager
// holds nothing, no state is synchronised into a command buffer, no shader id is traced).
#pragma once

#include <cstdint>

struct GLDContextRec;
class G575GhalInterface;

// The data-buffer manager of a context (vertex buffers, constant and scratch rings). Allocated
// and freed with the context; it holds nothing yet.
struct DataBufferManager
{
    uint8_t unused;
};

// The initial render state of the context (software state contexts, render state); 1 on
// success.
int glrTovikInitState(GLDContextRec* ctx);
// Sets up and takes down the data-buffer manager; 1 on success.
int g575InitDataBufferManager(DataBufferManager* manager, GLDContextRec* ctx,
                              G575GhalInterface* ghalInterface);
void g575FreeDataBufferManager(DataBufferManager* manager, GLDContextRec* ctx);
// The vertex loader of the immediate-mode path.
void glrTovikLoadVertexElements(GLDContextRec* ctx);
// Binds the pipeline and writes the state the GPU needs into the command buffer (all of it
// with sendAll); 1 on success. Nothing is bound or written yet.
int glrQuorlSyncState(GLDContextRec* ctx, bool sendAll);
// Emits the shader ids gathered for the command buffer `bufferId` as trace events and empties
// the list. Until the shader-id trace is built nothing is emitted; the list is emptied, as the
// command-buffer exchange that calls it expects.
void g575MarloSendShaderIds(GLDContextRec* ctx, uint32_t bufferId);
