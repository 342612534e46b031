// CGen4PSWriteRTInstructionConvert.cpp: the Align1 EU code of the render-target write: the
// moves of its parts into the message registers and the send to the data port.
//
// The message, from the first message register F: the header's two registers (register 0
// carried by the send itself, register 1 moved), the stencil or antialias-alpha register, the
// colour (one register for a plain clear; else four, eight at SIMD16 with the high halves in
// the second four, eight for a dual-source write; reserved but unwritten without colour),
// then the source and the destination depth (one register each, two at SIMD16). A payload
// register the allocator marked as already in place (by raw-source index) gets no move; the
// offsets advance all the same. Dual-source writes are SIMD8 messages, one per half: every
// move of the half, the first colour's included, runs in the half the message covers.
#include "GHAL3D/gen4/lir/instructions/CGen4PSWriteRTInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PixelAlign1Emission.h"

#include "G4HDL/EUMessageTypes.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr EU_REGISTER_TYPE F = EU_REGISTER_TYPE_F;
constexpr EU_REGISTER_TYPE UD = EU_REGISTER_TYPE_UD;
constexpr EU_REGISTER_TYPE UW = EU_REGISTER_TYPE_UW;
constexpr unsigned int kNull = EU_ARCHITECTURE_REGISTER_TYPE_NULL;
constexpr unsigned int kDataPortWrite = 5;
constexpr unsigned int kRenderTargetWrite = 4;
// Bit 7 of a compressed move's message register: its high half lands four registers on.
constexpr unsigned int kHighHalfFourOn = 128;
constexpr unsigned int kScoreboardClear = 8;
} // namespace

RETVAL CGen4PSWriteRTInstruction::Convert(CGen4CodeGeneratorContext& context) const
{
    if (m_Opcode >= GEN4_PSIL_WRITERT_FIRST && m_Opcode < GEN4_PSIL_WRITERT_COMPRESSED_COLOR)
    {
        return Convert_WRITERT(false, context);
    }
    if (m_Opcode >= GEN4_PSIL_WRITERT_COMPRESSED_COLOR && m_Opcode <= GEN4_PSIL_WRITERT_LAST)
    {
        return Convert_WRITERT(true, context);
    }
    return 2;
}

RETVAL CGen4PSWriteRTInstruction::Convert_WRITERT(bool compressed,
                                                  CGen4CodeGeneratorContext& context) const
{
    CGen4PixelAlign1Emission e(context);
    const bool dd = HasDestinationDepth();
    const bool sd = HasSourceDepth();
    const bool c = HasColor();
    const bool sa = HasDestinationStencilAntialiasAlpha();
    const bool cl = IsClearPrimitive();
    const bool ds = DualSourceBlending();
    const unsigned int n = GetExecutionSize();
    if (!e.Ready(true) || (!ds && n != 8 && n != 16))
    {
        return 2;
    }
    const bool wide = !ds && n == 16;
    const EU_COMPRESSION_CONTROL h = wide              ? EU_COMPRESSION_CONTROL_COMPRESSED
                                     : GetSecondHalf() ? EU_COMPRESSION_CONTROL_SECHALF
                                                       : EU_COMPRESSION_CONTROL_NONE;
    const unsigned int moveSize = wide ? 16 : 8;
    const unsigned int perValue = wide ? 2 : 1;
    const unsigned int f = GetSendPayloadFirstRegIndex();
    const auto inPlace = [this](unsigned int r) { return r < 64 && GetUseMrfAsRawSource(r); };
    // Register source k from its component on, the scalar region for a replicated scalar.
    const auto source = [&](unsigned int slot, unsigned int k, EU_REGISTER_TYPE type,
                            unsigned int registerOffset = 0)
    {
        if (GetReplicateSourceScalar(k))
        {
            e.SrcScalar(slot, GetRegSource(k, 0), GetSourceComponent(k), type);
        }
        else
        {
            e.SrcGrf(slot, GetRegSource(k, registerOffset), GetSourceComponent(k), type);
        }
    };
    const bool colourSaturate = GetColorSaturate();
    unsigned int m = 2;
    unsigned int k = 0;
    unsigned int r = 0;
    if (sa)
    {
        if (!inPlace(0))
        {
            e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, true);
            e.DstMrf(f + 2, UD);
            source(0, 0, UD);
            e.Emit();
        }
        m = 3;
        k = 1;
        r = 1;
    }
    const bool plainClear = cl && !dd && !sa && !sd;
    if (plainClear)
    {
        if (c)
        {
            if (!inPlace(r))
            {
                e.Begin(EU_OPCODE_MOV, 4, EU_COMPRESSION_CONTROL_NONE, true);
                e.Encoder().SetDstSaturate(colourSaturate);
                e.DstMrf(f + m, F);
                e.SrcGrf(0, GetRegSource(k, 0), 3, F, 8, 2, 4);
                e.Emit();
            }
            k += 1;
            r += 1;
        }
        m += 1;
    }
    else if (!c)
    {
        m += 4 * perValue;
    }
    else if (cl)
    {
        // The clear colour's dwords 3, 7, 11 and 15, one scalar per component.
        for (unsigned int i = 0; i < 4; ++i)
        {
            const auto clearColour = [&]
            { e.SrcScalar(0, GetRegSource(k, 0) + i / 2, i % 2 == 0 ? 3 : 7, F); };
            if (!inPlace(r))
            {
                e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE);
                e.Encoder().SetDstSaturate(colourSaturate);
                e.DstMrf(f + m + i, F);
                clearColour();
                e.Emit();
            }
            if (wide && !inPlace(r + 1))
            {
                e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_SECHALF);
                e.Encoder().SetDstSaturate(colourSaturate);
                e.DstMrf(f + m + 4 + i, F);
                clearColour();
                e.Emit();
            }
        }
        k += 1;
        r += perValue;
        m += 4 * perValue;
    }
    else
    {
        const bool immediateAlpha = GetNumImmSources() != 0;
        for (unsigned int i = 0; i < 4; ++i)
        {
            const unsigned int t = f + m + i;
            const bool immediate = i == 3 && immediateAlpha;
            const unsigned int operand = k + i;
            const auto colour = [&](unsigned int registerOffset)
            {
                if (immediate)
                {
                    e.SrcImmediate(0, GetImmSourceValue(0), F);
                }
                else
                {
                    source(0, operand, F, registerOffset);
                }
            };
            if (inPlace(r))
            {
                r += 1;
            }
            else
            {
                if (compressed && wide)
                {
                    e.Begin(EU_OPCODE_MOV, 16, EU_COMPRESSION_CONTROL_COMPRESSED);
                    e.DstMrf(t + kHighHalfFourOn, F);
                }
                else
                {
                    e.Begin(EU_OPCODE_MOV, 8, ds ? h : EU_COMPRESSION_CONTROL_NONE);
                    e.DstMrf(t, F);
                }
                e.Encoder().SetDstSaturate(colourSaturate);
                colour(0);
                e.Emit();
                if (immediate || !GetReplicateSourceScalar(operand))
                {
                    r += 1;
                }
            }
            if (wide && !compressed)
            {
                if (!inPlace(r))
                {
                    e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_SECHALF);
                    e.Encoder().SetDstSaturate(colourSaturate);
                    e.DstMrf(t + 4, F);
                    colour(1);
                    e.Emit();
                }
                r += 1;
            }
            else if (wide)
            {
                r += 1;
            }
        }
        m += 4 * perValue;
        k += immediateAlpha ? 3 : 4;
        if (ds)
        {
            for (unsigned int i = 0; i < 4; ++i)
            {
                if (inPlace(r))
                {
                    r += 1;
                    continue;
                }
                e.Begin(EU_OPCODE_MOV, 8, h);
                e.Encoder().SetDstSaturate(colourSaturate);
                e.DstMrf(f + m + i, F);
                source(0, k + i, F);
                e.Emit();
                r += GetReplicateSourceScalar(k + i) ? 0 : 1;
            }
            m += 4;
            k += 4;
        }
    }
    if (sd)
    {
        if (!inPlace(r))
        {
            e.Begin(EU_OPCODE_MOV, moveSize, h);
            e.Encoder().SetDstSaturate(GetDepthSaturate());
            e.DstMrf(f + m, F);
            source(0, k, F);
            e.Emit();
        }
        m += perValue;
        r += perValue;
        k += 1;
    }
    if (dd)
    {
        if (!inPlace(r))
        {
            e.Begin(EU_OPCODE_MOV, moveSize, h);
            e.DstMrf(f + m, UD);
            source(0, k, UD);
            e.Emit();
        }
        m += perValue;
        r += perValue;
        k += 1;
    }
    e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, true);
    e.DstMrf(f + 1, UD);
    e.SrcGrf(0, GetRegSource(k + 1, 0), 0, UD);
    e.Emit();

    unsigned int control = wide ? 0 : 4;
    if (plainClear)
    {
        control = 1;
    }
    if (ds)
    {
        control = 2 + (GetSecondHalf() ? 1 : 0);
    }
    if (GetPixelScoreboardClear())
    {
        control += kScoreboardClear;
    }
    const uint32_t descriptor = context.MessageDescriptors()->DataPortWrite(
        m, 0, true, false, GetLastWrite(),
        static_cast<EU_DATA_PORT_WRITE_MESSAGE_TYPE>(kRenderTargetWrite), control,
        context.GetColorBufferBindingTableIndex(m_ColorBufferIndex));
    const EU_REGISTER_TYPE sendType = wide ? UW : UD;
    CGen4EUInstructionEncoder_Align1& send = e.BeginSend(moveSize, EU_COMPRESSION_CONTROL_NONE);
    send.SetSharedFunctionID(kDataPortWrite);
    e.DstArf(kNull, sendType);
    send.SetMessageDstRegisterNumber(f);
    e.SrcGrf(0, GetRegSource(k, 0), 0, sendType);
    e.SrcImmediate(1, descriptor, UD);
    return e.Emit();
}
} // namespace GHAL3D
