// g575_contexthooks.cpp: the empty calls of context creation and destruction (see the header).
#include "Common/GLRenderer/Tovik/Gen575/g575_contexthooks.h"

int glrTovikInitState(GLDContextRec*)
{
    return 1;
}

void g575InitPackets(GLDContextRec*) {}

int g575InitDataBufferManager(DataBufferManager*, GLDContextRec*, G575GhalInterface*)
{
    return 1;
}

void g575FreeDataBufferManager(DataBufferManager*, GLDContextRec*) {}

void glrTovikLoadVertexElements(GLDContextRec*) {}

void g575ProgramInitialVertexState(GLDContextRec*, uint32_t, const G575VertexElement*, uint32_t) {}

void glrReclaimHardwareContextResources(GLDContextRec*) {}

void glrReleaseDrawable(GLDContextRec*) {}
