// VertexShaderKernelLibraryTestSupport.h: what the vertex-shader kernel-library tests share: a
// fixture that owns a work-around table, a stream and a library made by Create, with a decoder
// of the family (made apart from the library's) that reads the emitted instructions back, and
// builders of register operands and operand records.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/FakeGhalInterface.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "GHAL3D/gen4/isa/CGen4VertexShaderKernelLibrary.h"
#include "KernelLibraryTestSupport.h"

namespace gfxtest
{
// Work-around bits the library tests.
constexpr unsigned int kWaPendingWriteByte = 14;
constexpr unsigned char kWaPendingWriteMask = 0x80;
constexpr unsigned int kWaPendingResponseByte = 16;
constexpr unsigned char kWaPendingResponseMask = 0x04;

inline GHAL3D::SKernelProgramRegister Reg(unsigned int file, unsigned int number,
                                          unsigned int sub = 0)
{
    return GHAL3D::SKernelProgramRegister{file, number, sub};
}
inline GHAL3D::SKernelProgramRegister Grf(unsigned int number, unsigned int sub = 0)
{
    return Reg(G4HDL::EU_REGISTER_FILE_GRF, number, sub);
}
inline GHAL3D::SKernelProgramRegister Mrf(unsigned int number)
{
    return Reg(G4HDL::EU_REGISTER_FILE_MRF, number);
}

// The default record with destination g<dst> and sources g<src0> and g<src1>.
inline GHAL3D::SSIMD4InstructionData Record(unsigned int dst, unsigned int src0 = 1,
                                            unsigned int src1 = 2)
{
    GHAL3D::SSIMD4InstructionData data = GHAL3D::g_cInitSIMD4InstructionData;
    data.Dst.RegisterNumber = dst;
    data.Src0.RegisterNumber = src0;
    data.Src1.RegisterNumber = src1;
    return data;
}

inline uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

struct VSLibraryFixture
{
    FakeGhalInterface wa;
    CKernelStream* stream = new CKernelStream();
    GHAL3D::CGen4VertexShaderKernelLibrary* library = nullptr;
    GHAL3D::CGen4EUInstructionDecoder* decoder = nullptr;
    GHAL3D::RETVAL created = 0;
    unsigned int family;

    explicit VSLibraryFixture(unsigned int coreFamily = 7) : family(coreFamily)
    {
        stream->Acquire();
        created = GHAL3D::CGen4VertexShaderKernelLibrary::Create(
            wa.GlobalData(), KernelFamily(family), stream, KernelCapsOf(family), library);
        GHAL3D::CGen4EUInstructionDecoder::Create(KernelFamily(family), decoder);
    }
    ~VSLibraryFixture()
    {
        GHAL3D::CGen4VertexShaderKernelLibrary::Delete(library);
        GHAL3D::CGen4EUInstructionDecoder::Delete(decoder);
        stream->Release();
    }
    VSLibraryFixture(const VSLibraryFixture&) = delete;
    VSLibraryFixture& operator=(const VSLibraryFixture&) = delete;

    VSLibraryFixture& SetWa(unsigned int index, unsigned char mask, bool on = true)
    {
        wa.Set(index, mask, on);
        return *this;
    }

    unsigned int Count() const { return stream->GetUsedSpace() / 16; }

    // Points the decoder at a copy of emitted instruction index (all zero past the end).
    const GHAL3D::CGen4EUInstructionDecoder& Decode(unsigned int index)
    {
        m_held = {};
        const void* p = stream->GetSegmentAddress(16 * index, 16);
        if (p != nullptr)
        {
            std::memcpy(&m_held, p, 16);
        }
        decoder->SetInstruction(&m_held);
        return *decoder;
    }
    std::vector<unsigned int> Opcodes()
    {
        std::vector<unsigned int> out;
        for (unsigned int i = 0; i < Count(); ++i)
        {
            out.push_back(Decode(i).GetOpCode());
        }
        return out;
    }
    // Whether no register has a pending flag of either kind.
    bool FlagsClear() const
    {
        for (unsigned int n = 0; n < GHAL3D::CGen4VertexShaderKernelLibrary::kFlagTableSize; ++n)
        {
            if (library->HasPendingWrite(n) || library->HasPendingResponse(n))
            {
                return false;
            }
        }
        return true;
    }

private:
    G4HDL::SEUInstruction m_held = {};
};
} // namespace gfxtest
