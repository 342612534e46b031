// g575_shaderadditions.cpp: the code added before and after the host instructions; none yet.
#include "Common/GLRenderer/Tovik/Gen575/g575_shaderadditions.h"

#include "Common/GLRenderer/Tovik/Gen575/g575_shadertranslation.h"

bool g575AddCodeBeforeInstructions(G575Translation&)
{
    return true;
}

bool g575AddCodeAfterInstructions(G575Translation&)
{
    return true;
}
