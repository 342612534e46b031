// CKernelProgram.h: GHAL3D::CKernelProgram, the base of every finished kernel: the global data
// and platform it was built for and the output stream that receives its binary.
//
// A kernel program is created by its cache data, initialised (which creates the stream and,
// in the derived classes, compiles the kernel into it), read while its unit state and its
// instruction-heap copy are made, and released when the cache evicts it. The stream is
// reference counted: whoever takes it from GetProgram and keeps it acquires its own
// reference, so it may outlive the program.
#pragma once

#include "G4HDL/Platform.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"
#include "tSTD/CStream.h"

namespace GHAL3D
{
// Shader stage; its values are given where shaders are defined (0 vertex, 3 geometry, 4 pixel).
enum SHADER_TYPE : unsigned int;

class CKernelProgram : public tSTD::CObject<CAllocator>
{
public:
    CKernelProgram(const void* globalData, PLATFORM platform);
    ~CKernelProgram() override;

    // Returns 1 and does nothing.
    virtual RETVAL Disassemble();
    // Creates the output stream; 8 when memory runs out. A second call keeps the existing
    // stream and its contents.
    virtual RETVAL Initialize();

    // Appends size bytes to the stream (in the current chunk when it has room, else in a new
    // zero-filled chunk of max(4096, size) bytes). 1; 8 when no chunk can be had (nothing is
    // appended); 2 before Initialize, or for a null image with a non-zero size.
    RETVAL AddInstruction(const void* data, unsigned int size);

    tSTD::CStream<CAllocator>* GetProgram() const { return m_pProgram; }
    const void* GlobalData() const { return m_pGlobalData; }
    PLATFORM Platform() const { return m_Platform; }

    // Kernel dumps are not written by this driver; both do nothing.
    void SetDumpFilename(unsigned long long hash, unsigned int index, SHADER_TYPE type);
    void DumpToFile(const char* name);

private:
    CKernelProgram(const CKernelProgram&) = delete;
    CKernelProgram& operator=(const CKernelProgram&) = delete;

    const void* m_pGlobalData;
    PLATFORM m_Platform;
    tSTD::CStream<CAllocator>* m_pProgram;
};
} // namespace GHAL3D
