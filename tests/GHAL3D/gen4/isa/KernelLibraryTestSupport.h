// KernelLibraryTestSupport.h: what the kernel-library tests share: a library and a
// code-generator context (the library that derives from the kernel library and keeps
// basic-block boundaries) that show their protected state, fixtures that own a stream, a
// work-around table and one of them; the instructions the tests feed in come from the image
// builder (support/eu/EUImageBuilder.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/FakeGhalInterface.h"
#include "support/eu/EUImageBuilder.h"
#include "G4HDL/S3DHardwareCapabilities.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/isa/CGen4KernelLibrary.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"

namespace gfxtest
{
typedef tSTD::CStream<GHAL3D::CAllocator> CKernelStream;

inline PLATFORM KernelFamily(unsigned int family)
{
    return PLATFORM{10, 7, family};
}

inline const G4HDL::S3DKernelHardwareCapabilities& KernelCapsOf(unsigned int family)
{
    switch (family)
    {
    case 3:
        return G4HDL::g_cGen4_0HwCaps.Kernel;
    case 4:
        return G4HDL::g_cGen4_5HwCaps.Kernel;
    case 6:
        return G4HDL::g_cGen5_5HwCaps.Kernel;
    default:
        return G4HDL::g_cGen5_75HwCaps.Kernel;
    }
}

// Shows the protected state of a kernel library (Base is the library or the code-generator
// context).
template <class Base> class CTestLibraryOf : public Base
{
public:
    using Base::Base;
    typedef typename Base::CIndexStack CIndexStack;
    typedef typename Base::CUnderflowRecords CUnderflowRecords;

    // Records a label at a chosen offset, as RecordLabel does at the end of the stream.
    bool RecordTestLabel(unsigned int id, unsigned int offset)
    {
        const unsigned int r = this->m_LabelIds.GetSize();
        if (!this->m_LabelTable.Add(id, r))
        {
            return false;
        }
        if (!this->m_LabelIds.SetElement(r, id) || !this->m_LabelOffsets.SetElement(r, offset))
        {
            unsigned int removed = 0;
            this->m_LabelTable.Remove(id, removed);
            if (r == 0)
            {
                this->m_LabelIds.Delete();
            }
            else
            {
                this->m_LabelIds.CreateArray(r);
            }
            return false;
        }
        return true;
    }
    bool FindLabel(unsigned int id) const
    {
        unsigned int r = 0;
        return this->m_LabelTable.Get(id, r);
    }
    // The newest offset of the label; 0xFFFFFFFF when it is not recorded.
    unsigned int LabelOffset(unsigned int id) const
    {
        unsigned int offset = 0;
        return this->FindLabelOffset(id, offset) ? offset : 0xFFFFFFFFu;
    }
    void UseStream(CKernelStream* stream) { this->SetOutputStream(stream); }

    unsigned int IfDepth() const { return this->m_IfDepth; }
    unsigned int LoopDepth() const { return this->m_LoopDepth; }
    unsigned int IfsInLoop() const { return this->m_IfsInLoop; }
    unsigned int NextLabelId() const { return this->m_NextLabelId; }
    bool LoopUnderflowPending() const { return this->m_LoopUnderflowPending; }
    bool BreakFixUpPending() const { return this->m_BreakFixUpPending; }
    bool ContinueFixUpPending() const { return this->m_ContinueFixUpPending; }
    CUnderflowRecords& BreakRecords() { return this->m_BreakRecords; }
    CIndexStack& IfStack() { return this->m_IfStack; }
    CIndexStack& LoopStack() { return this->m_LoopStack; }
    CIndexStack& IfCountStack() { return this->m_IfCountStack; }
    unsigned int LongJumpCount() const { return this->m_LongJumpList.GetSize(); }
    void SetIfDepth(unsigned int depth) { this->m_IfDepth = depth; }
    void SetNextLabelId(unsigned int id) { this->m_NextLabelId = id; }
    // The stack's elements, top first.
    static std::vector<unsigned int> Elements(CIndexStack& stack)
    {
        std::vector<unsigned int> out;
        for (typename CIndexStack::CIterator it = stack.Begin(); it != stack.End(); ++it)
        {
            out.push_back(*it);
        }
        return out;
    }
};

typedef CTestLibraryOf<GHAL3D::CGen4KernelLibrary> CTestLibrary;
typedef CTestLibraryOf<GHAL3D::CGen4CodeGeneratorContext> CTestContext;

// Makes the fixtures' library: a kernel library on the stream, or a code-generator context
// (always with labels) with the stream selected for a vertex kernel and its boundary list
// emptied, as the emission walk starts.
inline CTestLibrary* NewTestLibrary(CTestLibrary*, const void* globalData, PLATFORM platform,
                                    bool useLabels, CKernelStream* stream,
                                    const G4HDL::S3DKernelHardwareCapabilities& caps)
{
    return new CTestLibrary(globalData, platform, useLabels, stream, caps);
}
inline CTestContext* NewTestLibrary(CTestContext*, const void* globalData, PLATFORM platform, bool,
                                    CKernelStream* stream,
                                    const G4HDL::S3DKernelHardwareCapabilities& caps)
{
    CTestContext* context = new CTestContext(globalData, platform, caps);
    context->SetStream(stream, GHAL3D::GEN4_ISA_SCHEDULER_MODE_VERTEX);
    context->ResetBBBoundaries();
    return context;
}

// A stream, a work-around table and an initialised library on them.
template <class Library> struct BasicLibraryFixture
{
    FakeGhalInterface wa;
    CKernelStream* stream = new CKernelStream();
    Library* library;

    explicit BasicLibraryFixture(unsigned int family = 7, bool useLabels = false)
        : BasicLibraryFixture(family, useLabels, KernelCapsOf(family))
    {
    }
    BasicLibraryFixture(unsigned int family, bool useLabels,
                        const G4HDL::S3DKernelHardwareCapabilities& caps)
    {
        stream->Acquire();
        library = NewTestLibrary(static_cast<Library*>(nullptr), wa.GlobalData(),
                                 KernelFamily(family), useLabels, stream, caps);
        library->Acquire();
        initialized = library->Initialize();
    }
    ~BasicLibraryFixture()
    {
        library->Release();
        stream->Release();
    }
    BasicLibraryFixture(const BasicLibraryFixture&) = delete;
    BasicLibraryFixture& operator=(const BasicLibraryFixture&) = delete;

    unsigned int Count() const { return stream->GetUsedSpace() / 16; }
    G4HDL::SEUInstruction At(unsigned int index) const
    {
        G4HDL::SEUInstruction i = {};
        const void* p = stream->GetSegmentAddress(16 * index, 16);
        if (p != nullptr)
        {
            std::memcpy(&i, p, 16);
        }
        return i;
    }
    unsigned int OpcodeAt(unsigned int index) const
    {
        return At(index).Get(G4HDL::EU_FIELD_OPCODE);
    }
    uint32_t D3At(unsigned int index) const { return At(index).DW[3]; }
    std::vector<unsigned int> Opcodes() const
    {
        std::vector<unsigned int> out;
        for (unsigned int i = 0; i < Count(); ++i)
        {
            out.push_back(OpcodeAt(i));
        }
        return out;
    }
    // Adds a copy of the instruction; the sink's result.
    GHAL3D::RETVAL Add(G4HDL::SEUInstruction instruction)
    {
        return library->GHAL3D::CGen4KernelLibrary::AddInstruction(&instruction, 16);
    }

    GHAL3D::RETVAL initialized = 0;
};

typedef BasicLibraryFixture<CTestLibrary> LibraryFixture;

// The fixture on a code-generator context, with its basic-block boundaries.
struct ContextFixture : BasicLibraryFixture<CTestContext>
{
    using BasicLibraryFixture<CTestContext>::BasicLibraryFixture;

    // Closes a basic block after the instructions added so far.
    GHAL3D::RETVAL CloseBlock() { return library->AddBBBoundary(); }
    std::vector<unsigned int> Boundaries() const
    {
        std::vector<unsigned int> out;
        const GHAL3D::CGen4CodeGeneratorContext::CBoundaryList* list = library->GetBBBoundaries();
        for (unsigned int i = 0; list != nullptr && i < list->GetSize(); ++i)
        {
            out.push_back(list->GetElement(i));
        }
        return out;
    }
};

// A geometry-shader context (without a shader) on a stream of its own, for converters that
// place registers through the context: registers are half registers there, register r in GRF
// r >> 1 and an odd r in its upper half (dword 4).
struct GeometryContextFixture
{
    FakeGhalInterface wa;
    CKernelStream* stream = new CKernelStream();
    GHAL3D::CGen4GeometryShaderCodeGeneratorContext* context = nullptr;
    GHAL3D::RETVAL created = 0;

    GeometryContextFixture()
    {
        stream->Acquire();
        created = GHAL3D::CGen4GeometryShaderCodeGeneratorContext::Create(
            wa.GlobalData(), KernelFamily(7), G4HDL::g_cGen5_75HwCaps.Kernel, nullptr, nullptr, 0,
            context);
        if (context != nullptr)
        {
            context->SetStream(stream, GHAL3D::GEN4_ISA_SCHEDULER_MODE_GEOMETRY);
        }
    }
    ~GeometryContextFixture()
    {
        GHAL3D::CGen4GeometryShaderCodeGeneratorContext::Delete(context);
        stream->Release();
    }
    GeometryContextFixture(const GeometryContextFixture&) = delete;
    GeometryContextFixture& operator=(const GeometryContextFixture&) = delete;
};
} // namespace gfxtest
