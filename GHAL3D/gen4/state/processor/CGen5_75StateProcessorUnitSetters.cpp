// CGen5_75StateProcessorUnitSetters.cpp: the family-7 fields of the clipper, geometry-shader,
// strips-and-fans, windower and colour-calculator records, the monochrome filter size and the
// statistics enable. Each writes the current context and, on a change, raises the record's
// unit-state flag unless said otherwise.
#include <cstring>

#include "GHAL3D/CContext.h"
#include "GHAL3D/gen4/state/processor/CGen5_75StateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4StateFields.h"

namespace GHAL3D
{
namespace
{
// Work-around bits: clip mode 0 is unusable; a new clipper thread count needs a pipeline
// flush.
constexpr unsigned int kClipModeWaByte = 18;
// Selects bit 0 of byte 18.
constexpr unsigned char kClipModeWaMask = 0x01;
constexpr unsigned int kClipperThreadsWaByte = 39;
// Selects bit 3 of byte 39.
constexpr unsigned char kClipperThreadsWaMask = 0x08;
// Fits the three-bit clip mode field as binary 101.
constexpr uint32_t kClipModeReplacingZero = 5;
// As an argument to SetGeometryShaderPostIncrementSVBIState, this value switches the increment off
// instead of being stored.
constexpr uint32_t kNoPostIncrement = 0xFFFFFFFFu;

// Passed to UpdateRecordField as a function, so that the record is looked up from the context
// there.
uint32_t* GeometryShaderRecord(SGen4StateProcessorContext& context)
{
    return context.Hardware.GeometryShaderUnit.DW;
}

// The bit positions hi and lo are both inclusive, as in 25 and 16 for a ten-bit field.
void UpdateGeometryField(SGen4StateProcessorContext* context, unsigned int dword, unsigned int hi,
                         unsigned int lo, uint32_t value)
{
    UpdateRecordField(context, GeometryShaderRecord, dword, hi, lo, value,
                      INDIRECT_STATE_DIRTY_GEOMETRY_SHADER);
}

// A field written without a dirty flag.
void WriteField(uint32_t* record, unsigned int dword, unsigned int hi, unsigned int lo,
                uint32_t value)
{
    // Bits outside hi to lo keep their values. The record must not be null, so callers check the
    // context first.
    record[dword] = WithBitField(record[dword], hi, lo, value);
}
} // namespace

// ----- clipper -----

void CGen5_75StateProcessor::SetClipperClipMode(unsigned int mode)
{
    const void* globalData = Context() != nullptr ? Context()->GlobalData() : nullptr;
    // The replacement happens before the update, so the record and its change test see mode 5 and
    // never the 0 that was asked for.
    if (mode == 0 && GhalWaBit(globalData, kClipModeWaByte, kClipModeWaMask))
    {
        mode = kClipModeReplacingZero;
    }
    UpdateRecordField(m_pGen4Context, ClipperRecord, 5, 15, 13, mode, INDIRECT_STATE_DIRTY_CLIPPER);
}

void CGen5_75StateProcessor::SetClipperMaximumThreads(unsigned int count)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr)
    {
        return;
    }
    // The field holds the count less one in five bits: 1 is stored as 0 and 32 as 31. A count of 0
    // wraps round to 31 as well.
    const uint32_t field = (count - 1) & 31u;
    uint32_t* clip = ClipperRecord(*context);
    const void* globalData = Context() != nullptr ? Context()->GlobalData() : nullptr;
    // The old field has to be compared before it is overwritten below, otherwise a change could
    // not be seen. Setting the same count again asks for no flush.
    if (BitField(clip[4], 29, 25) != field &&
        GhalWaBit(globalData, kClipperThreadsWaByte, kClipperThreadsWaMask))
    {
        context->Tail.PipelineFlushRequired = 1;
    }
    // The new count goes in without raising the clipper's unit-state flag.
    WriteField(clip, 4, 29, 25, field);
}

// Changes bit 10 of DW4 and raises no dirty flag.
void CGen5_75StateProcessor::SetClipperStatisticsEnable(bool enable)
{
    if (m_pGen4Context != nullptr)
    {
        WriteField(ClipperRecord(*m_pGen4Context), 4, 10, 10, enable ? 1 : 0);
    }
}

// The second argument has no effect here.
void CGen5_75StateProcessor::SetClipperStatisticsEnable(bool enable, bool)
{
    SetClipperStatisticsEnable(enable);
}

// ----- geometry shader -----

void CGen5_75StateProcessor::SetGeometryShaderMaximumThreads(unsigned int count)
{
    // Uses the same count-less-one encoding as the clipper, but requests no pipeline flush and
    // raises no flag.
    if (m_pGen4Context != nullptr)
    {
        WriteField(GeometryShaderRecord(*m_pGen4Context), 4, 29, 25, (count - 1) & 31u);
    }
}

void CGen5_75StateProcessor::SetGeometryShaderRenderingEnabled(bool enable)
{
    // This bit is part of the key that GetGeometryShaderStateDescriptorData builds, so the two
    // settings give different key dwords.
    UpdateGeometryField(m_pGen4Context, 4, 8, 8, enable ? 1 : 0);
}

void CGen5_75StateProcessor::SetGeometrySVBIPostIncrementValue(unsigned int value)
{
    // The field is ten bits wide, which gives a range of 0 to 1023.
    UpdateGeometryField(m_pGen4Context, 6, 25, 16, value);
}

void CGen5_75StateProcessor::SetGeometrySVBIPostIncrementEnable(bool enable)
{
    UpdateGeometryField(m_pGen4Context, 6, 27, 27, enable ? 1 : 0);
}

void CGen5_75StateProcessor::SetGeometryShaderPostIncrementSVBIState(unsigned int value)
{
    // Switching off clears the enable bit and leaves the last increment value in the record.
    if (value == kNoPostIncrement)
    {
        SetGeometrySVBIPostIncrementEnable(false);
        return;
    }
    SetGeometrySVBIPostIncrementEnable(true);
    SetGeometrySVBIPostIncrementValue(value);
}

void CGen5_75StateProcessor::SetGeometryDiscardAdjacencyEnable(bool enable)
{
    // Bits 29 and 30 of DW6 belong to adjacency and reordering, next to the increment's enable in
    // bit 27.
    UpdateGeometryField(m_pGen4Context, 6, 29, 29, enable ? 1 : 0);
}

void CGen5_75StateProcessor::SetGeometryReorderEnable(bool enable)
{
    UpdateGeometryField(m_pGen4Context, 6, 30, 30, enable ? 1 : 0);
}

void CGen5_75StateProcessor::SetGeometryUserClipPlanes03Enable(bool enable)
{
    // Planes 0 to 3 share this one bit and planes 4 to 7 share the next, so planes cannot be
    // switched singly here.
    UpdateGeometryField(m_pGen4Context, 6, 4, 4, enable ? 1 : 0);
}

void CGen5_75StateProcessor::SetGeometryUserClipPlanes47Enable(bool enable)
{
    UpdateGeometryField(m_pGen4Context, 6, 5, 5, enable ? 1 : 0);
}

// ----- strips and fans, windower, colour calculator -----

void CGen5_75StateProcessor::SetStripsFansBarycentricInterpolationEnable(bool enable)
{
    UpdateRecordField(m_pGen4Context, StripsFansRecord, 1, 0, 0, enable ? 1 : 0,
                      INDIRECT_STATE_DIRTY_STRIPS_FANS);
}

void CGen5_75StateProcessor::SetWindowerFastSuperspanCoverageEnable(bool enable)
{
    UpdateRecordField(m_pGen4Context, WindowerRecord, 5, 6, 6, enable ? 1 : 0,
                      INDIRECT_STATE_DIRTY_WINDOWER);
}

void CGen5_75StateProcessor::SetColorCalcRoundDisableFunctionDisable(bool disable)
{
    UpdateRecordField(m_pGen4Context, ColorCalculatorRecord, 5, 30, 30, disable ? 1 : 0,
                      INDIRECT_STATE_DIRTY_COLOR_CALCULATOR);
}

// ----- monochrome filter and statistics -----

void CGen5_75StateProcessor::SetMonochromeFilterDimensions(unsigned int width, unsigned int height)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    // Both dimensions must be unchanged for the early return, which skips the base class and the
    // dirty flag alike.
    if (context == nullptr || (context->Gen4.MonochromeFilterWidth == width &&
                               context->Gen4.MonochromeFilterHeight == height))
    {
        return;
    }
    CGen5StateProcessor::SetMonochromeFilterDimensions(width, height);
    uint32_t& size = context->Hardware.MonofilterSize.DW[1];
    // Height goes in bits 2:0 and width in bits 5:3, so each has room for 0 to 7. Width 3 with
    // height 5 gives 3 * 8 + 5 = 29 in the low six bits.
    size = WithBitField(WithBitField(size, 2, 0, height), 5, 3, width);
    context->SetDirectStateDirty(DIRECT_STATE_DIRTY_MONOCHROME_FILTER_SIZE);
}

// Replaces the whole command image, header dword included, and raises no dirty flag. The source
// must hold at least sizeof(S3DStateMonofilterSize) bytes.
void CGen5_75StateProcessor::SetMonofilterSizeCommand(const void* command)
{
    if (m_pGen4Context != nullptr && command != nullptr)
    {
        std::memcpy(&m_pGen4Context->Hardware.MonofilterSize, command,
                    sizeof(G4HDL::S3DStateMonofilterSize));
    }
}

void CGen5_75StateProcessor::GetMonofilterSizeCommand(void* command) const
{
    // When either pointer is null the caller's memory is left untouched.
    if (m_pGen4Context != nullptr && command != nullptr)
    {
        std::memcpy(command, &m_pGen4Context->Hardware.MonofilterSize,
                    sizeof(G4HDL::S3DStateMonofilterSize));
    }
}

RETVAL CGen5_75StateProcessor::SetStatisticsEnable(bool enable)
{
    // The base class takes the new setting first; the value returned is that of
    // SetStatisticsState.
    CGen5StateProcessor::SetStatisticsEnable(enable);
    return SetStatisticsState();
}
} // namespace GHAL3D
