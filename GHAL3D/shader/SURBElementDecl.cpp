// SURBElementDecl.cpp: the register-file test shared by the vertex stage code.
#include "GHAL3D/shader/SURBElementDecl.h"

namespace GHAL3D
{
bool IsShaderRegisterVSGenericType(SHADER_REGISTER_FILE file)
{
    return file >= SHADER_REGISTER_FILE_TEMP && file <= SHADER_REGISTER_FILE_OUTPUT;
}
} // namespace GHAL3D
