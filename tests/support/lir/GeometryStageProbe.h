// GeometryStageProbe.h: lirtest::TGeometryProbe<Family>, a geometry stage decomposer of the
// family class whose stage slots that later work fills (prolog, epilog, emit, cut, the
// stream-output write, the primitive-info write and the URB write) are markers, for the tests
// of the function layout and the emit look-ahead. Each marker slot appends one marker
// instruction (ChannelSerialProbe.h's AppendMarker, opcode kGeometryMarker + the slot) and
// logs what it was called with; the emit logs its two flags and the pending-check and
// deferred-completion flags as they stand at the call, and counts the vertex as the real emit
// does (emitted-vertex and strip counts). Everything else, the channel-parallel decomposer
// included, is the real code.
//
//   lirtest::SProbeScript probe;
//   probe.answers[lirtest::kGeometryMarker + lirtest::kEmitSlot] = 2;   // the emits fail
//   GHAL3D::CGen4GeometryShaderDecomposer* d = nullptr;
//   lirtest::TGeometryProbe<GHAL3D::CGen4_5GeometryShaderDecomposer>::Create(
//       ghal, platform, 4, shader, nullptr, &key, table, false, false, probe, d);
//   d->DecomposeFunction(main, list);   // probe.log: Prolog, Emit(0,1) p0 d0, ..., Epilog
#pragma once

#include <string>

#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "support/lir/ChannelSerialProbe.h"

namespace lirtest
{
constexpr unsigned int kGeometryMarker = 1100;
enum EGeometrySlot : unsigned int
{
    kPrologSlot = 0,
    kEpilogSlot,
    kEmitSlot,
    kCutSlot,
    kStreamOutputWriteSlot,
    kPrimitiveInfoSlot,
    kUrbWriteSlot,
    kReadSVBISlot,
    kWriteSVBISlot,
    kStreamOutputSlot,
    kStoreOutputVerticesSlot,
};

// Appends the marker of the slot and logs the entry; 1, the marker's failure, or the answer
// the script gives the slot.
GHAL3D::RETVAL GeometryMark(SProbeScript& script, EGeometrySlot slot, const char* name,
                            unsigned int executionSize, GHAL3D::CGen4LIRInstructionList* list,
                            const std::string& entry);

template <class Family> class TGeometryProbe : public Family
{
public:
    TGeometryProbe(const void* globalData, PLATFORM platform, unsigned int executionSize,
                   const GHAL3D::CGeometryShader* shader, const GHAL3D::CStreamOutput* streamOutput,
                   const GHAL3D::SGen4GeometryShaderKernelProgramCacheKey* key,
                   const GHAL3D::CGen4GeometryShaderSymbolTable* table, bool payloadPassThrough,
                   bool getupFromGeometryShader, SProbeScript& script)
        : Family(globalData, platform, executionSize, shader, streamOutput, key, table,
                 payloadPassThrough, getupFromGeometryShader),
          m_Script(script)
    {
    }

    // The probe holding the caller's reference, initialised as the decomposer's Create does.
    static GHAL3D::RETVAL Create(const void* globalData, PLATFORM platform,
                                 unsigned int executionSize, const GHAL3D::CGeometryShader* shader,
                                 const GHAL3D::CStreamOutput* streamOutput,
                                 const GHAL3D::SGen4GeometryShaderKernelProgramCacheKey* key,
                                 const GHAL3D::CGen4GeometryShaderSymbolTable* table,
                                 bool payloadPassThrough, bool getupFromGeometryShader,
                                 SProbeScript& script, GHAL3D::CGen4GeometryShaderDecomposer*& out)
    {
        return Family::CompleteGeometryCreate(
            new TGeometryProbe(globalData, platform, executionSize, shader, streamOutput, key,
                               table, payloadPassThrough, getupFromGeometryShader, script),
            executionSize, out);
    }

    GHAL3D::RETVAL AddProlog(GHAL3D::CGen4LIRInstructionList* list) override
    {
        return Mark(kPrologSlot, "Prolog", list, "Prolog");
    }
    GHAL3D::RETVAL AddEpilog(GHAL3D::CGen4LIRInstructionList* list) override
    {
        return Mark(kEpilogSlot, "Epilog", list, "Epilog");
    }
    // "Emit(c,e) p<pending> d<deferred>".
    GHAL3D::RETVAL DecomposeEmitInstruction(bool cutFollows, bool emitFollows,
                                            const GHAL3D::CShaderInstruction&,
                                            GHAL3D::CGen4LIRInstructionList* list) override
    {
        ++this->m_EmittedVertexCount;
        ++this->m_StripVertexCount;
        return Mark(kEmitSlot, "Emit", list,
                    std::string("Emit(") + Bit(cutFollows) + "," + Bit(emitFollows) + ") p" +
                        Bit(this->m_PendingCheck) + " d" + Bit(this->m_DeferredCompletion));
    }
    GHAL3D::RETVAL DecomposeCutInstruction(const GHAL3D::CShaderInstruction&,
                                           GHAL3D::CGen4LIRInstructionList* list) override
    {
        return Mark(kCutSlot, "Cut", list, "Cut");
    }
    GHAL3D::RETVAL StreamOutputBufferWrite(unsigned int vertex, unsigned int buffer, bool a, bool b,
                                           bool c, GHAL3D::CGen4LIRInstructionList* list) override
    {
        return Mark(kStreamOutputWriteSlot, "SOWrite", list,
                    "SOWrite(" + std::to_string(vertex) + "," + std::to_string(buffer) + "," +
                        Bit(a) + Bit(b) + Bit(c) + ")");
    }
    // "PrimInfo(<word>)".
    GHAL3D::RETVAL WriteUrbPrimitiveInfo(GHAL3D::CGen4LIRInstructionList* list) override
    {
        return Mark(kPrimitiveInfoSlot, "PrimInfo", list,
                    "PrimInfo(" + std::to_string(this->m_PrimitiveInfo) + ")");
    }
    // "UrbWrite(<last>) <flags>".
    GHAL3D::RETVAL UrbWrite(bool last, GHAL3D::CGen4LIRInstructionList* list) override
    {
        return Mark(kUrbWriteSlot, "UrbWrite", list,
                    std::string("UrbWrite(") + Bit(last) + ") " +
                        std::to_string(this->m_UrbWriteFlags));
    }

protected:
    ~TGeometryProbe() override = default;

private:
    static const char* Bit(bool on) { return on ? "1" : "0"; }
    GHAL3D::RETVAL Mark(EGeometrySlot slot, const char* name, GHAL3D::CGen4LIRInstructionList* list,
                        const std::string& entry)
    {
        return GeometryMark(m_Script, slot, name, this->GetExecutionSize(), list, entry);
    }

    SProbeScript& m_Script;
};

// A geometry stage decomposer of the family class whose stream-output and streamed-vertex-
// buffer slots (ReadSVBI, WriteSVBI, StreamOutput) are markers, and on family 7 also the
// vertex buffering (StoreOutputVertices) and the epilog: the prolog, emit and cut are the real
// code around them. Create as TGeometryProbe's.
template <class Family> class TGeometryStepProbe : public Family
{
public:
    TGeometryStepProbe(const void* globalData, PLATFORM platform, unsigned int executionSize,
                       const GHAL3D::CGeometryShader* shader,
                       const GHAL3D::CStreamOutput* streamOutput,
                       const GHAL3D::SGen4GeometryShaderKernelProgramCacheKey* key,
                       const GHAL3D::CGen4GeometryShaderSymbolTable* table, bool payloadPassThrough,
                       bool getupFromGeometryShader, SProbeScript& script)
        : Family(globalData, platform, executionSize, shader, streamOutput, key, table,
                 payloadPassThrough, getupFromGeometryShader),
          m_Script(script)
    {
    }

    static GHAL3D::RETVAL Create(const void* globalData, PLATFORM platform,
                                 unsigned int executionSize, const GHAL3D::CGeometryShader* shader,
                                 const GHAL3D::CStreamOutput* streamOutput,
                                 const GHAL3D::SGen4GeometryShaderKernelProgramCacheKey* key,
                                 const GHAL3D::CGen4GeometryShaderSymbolTable* table,
                                 bool payloadPassThrough, bool getupFromGeometryShader,
                                 SProbeScript& script, GHAL3D::CGen4GeometryShaderDecomposer*& out)
    {
        return Family::CompleteGeometryCreate(
            new TGeometryStepProbe(globalData, platform, executionSize, shader, streamOutput, key,
                                   table, payloadPassThrough, getupFromGeometryShader, script),
            executionSize, out);
    }

    GHAL3D::RETVAL ReadSVBI(GHAL3D::CGen4LIRInstructionList* list) override
    {
        return Mark(kReadSVBISlot, "ReadSVBI", list, "ReadSVBI");
    }
    GHAL3D::RETVAL WriteSVBI(bool last, GHAL3D::CGen4LIRInstructionList* list) override
    {
        return Mark(kWriteSVBISlot, "WriteSVBI", list,
                    std::string("WriteSVBI(") + (last ? "1" : "0") + ")");
    }
    GHAL3D::RETVAL StreamOutput(GHAL3D::CGen4LIRInstructionList* list) override
    {
        return Mark(kStreamOutputSlot, "StreamOutput", list, "StreamOutput");
    }

protected:
    ~TGeometryStepProbe() override = default;
    GHAL3D::RETVAL Mark(EGeometrySlot slot, const char* name, GHAL3D::CGen4LIRInstructionList* list,
                        const std::string& entry)
    {
        return GeometryMark(m_Script, slot, name, this->GetExecutionSize(), list, entry);
    }

private:
    SProbeScript& m_Script;
};

// Family 7 with its buffering and epilog as markers as well.
class CGeometryFamily7StepProbe
    : public TGeometryStepProbe<GHAL3D::CGen5_75GeometryShaderDecomposer>
{
public:
    using TGeometryStepProbe<GHAL3D::CGen5_75GeometryShaderDecomposer>::TGeometryStepProbe;

    static GHAL3D::RETVAL Create(const void* globalData, PLATFORM platform,
                                 unsigned int executionSize, const GHAL3D::CGeometryShader* shader,
                                 const GHAL3D::CStreamOutput* streamOutput,
                                 const GHAL3D::SGen4GeometryShaderKernelProgramCacheKey* key,
                                 const GHAL3D::CGen4GeometryShaderSymbolTable* table,
                                 bool payloadPassThrough, bool getupFromGeometryShader,
                                 SProbeScript& script, GHAL3D::CGen4GeometryShaderDecomposer*& out)
    {
        return CompleteGeometryCreate(
            new CGeometryFamily7StepProbe(globalData, platform, executionSize, shader, streamOutput,
                                          key, table, payloadPassThrough, getupFromGeometryShader,
                                          script),
            executionSize, out);
    }

    GHAL3D::RETVAL StoreOutputVertices(GHAL3D::CGen4LIRInstructionList* list) override
    {
        return Mark(kStoreOutputVerticesSlot, "StoreOutputVertices", list,
                    "StoreOutputVertices(" + std::to_string(this->GetEmittedVertexCount()) + ")");
    }
    GHAL3D::RETVAL AddEpilog(GHAL3D::CGen4LIRInstructionList* list) override
    {
        return Mark(kEpilogSlot, "Epilog", list, "Epilog");
    }

protected:
    ~CGeometryFamily7StepProbe() override = default;
};
} // namespace lirtest
