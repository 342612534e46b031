// CKernelProgram.cpp: the kernel-program base and its output stream.
#include "GHAL3D/gen4/isa/CKernelProgram.h"

#include <cstring>

namespace GHAL3D
{
CKernelProgram::CKernelProgram(const void* globalData, PLATFORM platform)
    : m_pGlobalData(globalData), m_Platform(platform), m_pProgram(nullptr)
{
}

CKernelProgram::~CKernelProgram()
{
    if (m_pProgram != nullptr)
    {
        m_pProgram->Release();
        m_pProgram = nullptr;
    }
}

RETVAL CKernelProgram::Disassemble()
{
    return 1;
}

RETVAL CKernelProgram::Initialize()
{
    if (m_pProgram != nullptr)
    {
        return 1;
    }
    m_pProgram = new tSTD::CStream<CAllocator>();
    if (m_pProgram == nullptr)
    {
        return 8;
    }
    m_pProgram->Acquire();
    return 1;
}

RETVAL CKernelProgram::AddInstruction(const void* data, unsigned int size)
{
    if (m_pProgram == nullptr || (data == nullptr && size != 0))
    {
        return 2;
    }
    if (size == 0)
    {
        return 1;
    }
    void* space = m_pProgram->GetSpace(size);
    if (space == nullptr)
    {
        return 8;
    }
    std::memcpy(space, data, size);
    return 1;
}

void CKernelProgram::SetDumpFilename(unsigned long long, unsigned int, SHADER_TYPE) {}

void CKernelProgram::DumpToFile(const char*) {}
} // namespace GHAL3D
