// StateProcessorDouble.h: gfxtest::RecordingStateProcessor, the recording public state
// processor: a test puts it in place of GLDContextRec::stateProcessor, through which the front
// end makes every state-processor call.
//
// It logs every call with its arguments (log: "Name(arguments)" in call order, as CEvent
// formats them) and forwards it to the state processor it was made over: the real family-7
// one of a context, whose capability records it copies. A test can have it answer some calls
// itself instead: BindPipeline (bindResults, in order, then forwarded again), the sizes of a
// sync and a send (syncStateSize, sendStateSize) and the two dirty words IsStateDirty reads
// (AnswerDirtyWords; otherwise those of the forwarded processor's current software state
// context). It also keeps every shader handle deleted, in order, with its stage and, when a
// share group is watched, whether the group's mutex was held. It keeps the constant registers
// and vertex elements set, and the shaders it gave handles (see "shader creation").
//
// Made over no state processor, it forwards nothing: every pure slot logs its name in `calls`
// and answers 0 (TestStateProcessor.h), the public class's own operations work on its own
// tables, and the two shader deletions are only kept.
//
// Only for test programs that build against the front end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "GHAL3D/CPublicStateProcessor.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/shader/CGen4ShaderCompiler.h"
#include "GHAL3D/shader/CShader.h"
#include "support/EventText.h"
#include "support/MutexProbe.h"
#include "support/TestStateProcessor.h"

namespace gfxtest
{
// Turns virtual calls on a state processor into text events and then passes them to the inner
// processor, or to the base class when there is none. Most slots come from two forwarding macros;
// the hand-written ones also keep data, take a scripted answer or follow a context switch. Note
// writes the events, Switching and Size wrap the calls that need more than a plain forward, and
// Create and Record maintain the list of referenced shaders. Refresh decides which context block
// the inherited context pointer shows, and must run after whatever can change that choice.
class RecordingStateProcessor : public TestPublicStateProcessor
{
public:
    struct Deletion
    {
        // True for a deletion that came through DeletePixelShader, false for one through
        // DeleteVertexShader.
        bool pixel;
        uint32_t handle;
        // Stays false when no group is watched, so false alone does not prove that the mutex was
        // free.
        bool groupLocked; // the watched group's mutex was held by the deleting thread
    };

    // Leaves m_inner at its null initializer, which is what makes the calls fall back to the base
    // class. The other constructor delegates here first, so both share the setup of the dirty
    // block.
    explicit RecordingStateProcessor(GLDSharedRec* watched = nullptr) : m_watched(watched)
    {
        // The block has no initializer of its own, so it is cleared by hand. This has to come
        // before the next line, since clearing afterwards would wipe the pointer stored there.
        std::memset(static_cast<void*>(&m_dirtyBlock), 0, sizeof(m_dirtyBlock));
        // The block points into this object's own m_dirty array, so later writes to the two words
        // show through it without the block being touched again.
        m_dirtyBlock.hardwareDirtyFlags = reinterpret_cast<uint8_t*>(m_dirty);
    }
    // Forwards to `inner`, which must outlive it (or be handed back before it goes).
    explicit RecordingStateProcessor(GHAL3D::CPrivateStateProcessor* inner,
                                     GLDSharedRec* watched = nullptr)
        : RecordingStateProcessor(watched)
    {
        // The delegated constructor has already finished with m_inner null. From here on calls are
        // forwarded, and inner is dereferenced on the next line, so it must not be null.
        m_inner = inner;
        // A copy taken once: a later change to the inner processor's record is not seen here, and
        // SetVertexElementSlots changes this copy alone.
        m_Caps = inner->GetCaps();
        for (unsigned int f = 0; f < GHAL3D::SURFACE_FORMAT_COUNT; ++f)
        {
            // The surface capabilities are also copied up front, one entry for each format number
            // from 0 to SURFACE_FORMAT_COUNT - 1.
            m_SurfaceCaps[f] = inner->GetSurfaceCaps(static_cast<GHAL3D::SURFACE_FORMAT>(f));
        }
        // Needs m_inner to be set, because it picks up the context that is current in the inner
        // processor at this moment.
        Refresh();
    }

    // Null when the double was made over no state processor. Calls made straight on the result
    // bypass the log and the kept lists.
    GHAL3D::CPrivateStateProcessor* Inner() const { return m_inner; }

    // ----- what the test reads and scripts -----

    mutable EventLog log;
    // Grows by one for each shader deletion, including those of handles this object never gave
    // out. Hull, domain, geometry and compute shader deletions go to the log only.
    std::vector<Deletion> deletions;
    // BindPipeline uses these up from the front. With two results queued, the first two calls take
    // them and the third is forwarded.
    std::deque<GHAL3D::RETVAL> bindResults;
    // Unlike bindResults this answer is not used up: it holds until the test resets it. An
    // optional that contains 0 still counts as an answer.
    std::optional<unsigned int> sendStateSize;
    std::optional<unsigned int> syncStateSize;

    // IsStateDirty reads these two words from now on.
    void AnswerDirtyWords(uint64_t first, uint64_t second)
    {
        // The block already points at these words, so a second call while the answer is active
        // changes what is read at once. The Refresh below matters for the first call, which has to
        // switch the context pointer over to the block.
        m_dirty[0] = first;
        m_dirty[1] = second;
        m_answerDirty = true;
        Refresh();
    }
    // IsStateDirty reads the forwarded processor's words again.
    void ForwardDirtyWords()
    {
        // The words keep their values but are no longer reachable through the context pointer.
        // Refresh moves that to the inner processor's context, or to null when there is no inner
        // processor.
        m_answerDirty = false;
        Refresh();
    }

    // Flattens the deletions to their handles in call order, with both stages mixed. A handle
    // deleted twice appears twice; read deletions itself when the stage matters.
    std::vector<uint32_t> DeletedHandles() const
    {
        std::vector<uint32_t> handles;
        for (const Deletion& deletion : deletions)
        {
            handles.push_back(deletion.handle);
        }
        return handles;
    }

    // ----- software state contexts, binding and the state sizes -----

    unsigned int CreateSWStateContext() override
    {
        // Both routes are passed as lambdas and Switching runs just one of them, so the one that
        // dereferences m_inner is never entered when it is null. The new handle is returned but
        // not logged.
        return Switching(
            CEvent("CreateSWStateContext"), [&] { return m_inner->CreateSWStateContext(); },
            [&] { return TestPublicStateProcessor::CreateSWStateContext(); });
    }
    unsigned int SetSWStateContext(unsigned int handle) override
    {
        // After a forwarded switch the context pointer must follow the inner processor, or reads
        // of the context through this object would still go to the previous one.
        return Switching(
            CEvent("SetSWStateContext") << handle,
            [&] { return m_inner->SetSWStateContext(handle); },
            [&] { return TestPublicStateProcessor::SetSWStateContext(handle); });
    }
    GHAL3D::RETVAL CopySWStateContext(unsigned int handle) override
    {
        // Goes through Switching like the other context calls, so the pointer is read again in
        // case the copy left a different context block current.
        return Switching(
            CEvent("CopySWStateContext") << handle,
            [&] { return m_inner->CopySWStateContext(handle); },
            [&] { return TestPublicStateProcessor::CopySWStateContext(handle); });
    }
    void DeleteSWStateContext(unsigned int handle) override
    {
        // Switching keeps the result in a variable, which a void call cannot supply, so both
        // lambdas return a dummy 0 that is dropped here.
        Switching(
            CEvent("DeleteSWStateContext") << handle,
            [&]
            {
                m_inner->DeleteSWStateContext(handle);
                return 0;
            },
            [&]
            {
                TestPublicStateProcessor::DeleteSWStateContext(handle);
                return 0;
            });
    }
    GHAL3D::RETVAL BindPipeline() override
    {
        // Logged before the queue is looked at, so a scripted bind appears in the log exactly as a
        // forwarded one does.
        Note("BindPipeline")();
        if (!bindResults.empty())
        {
            // The result is copied out before pop_front destroys the element. On this path the
            // inner processor is not called, so its pipeline is not bound.
            const GHAL3D::RETVAL result = bindResults.front();
            bindResults.pop_front();
            return result;
        }
        return m_inner != nullptr ? m_inner->BindPipeline()
                                  : TestPublicStateProcessor::BindPipeline();
    }
    unsigned int GetSendStateSize() const override
    {
        // The optional is passed by reference and read at the time of the call, so a test may set
        // or reset it between two calls.
        return Size(
            "GetSendStateSize", sendStateSize, [&] { return m_inner->GetSendStateSize(); },
            [&] { return TestPublicStateProcessor::GetSendStateSize(); });
    }
    unsigned int GetSyncStateSize() const override
    {
        // Has its own optional, so a test can fix the sync size while the send size is still
        // forwarded, or the other way round.
        return Size(
            "GetSyncStateSize", syncStateSize, [&] { return m_inner->GetSyncStateSize(); },
            [&] { return TestPublicStateProcessor::GetSyncStateSize(); });
    }

    // ----- the two shader deletions, kept -----

    void DeleteVertexShader(unsigned int handle) override
    {
        // The order is log, Record, forward. Record therefore sees the mutex as it was when the
        // call arrived, and this object's reference to the shader is gone before the inner
        // processor handles the deletion.
        Note("DeleteVertexShader")(handle);
        Record(false, handle);
        if (m_inner != nullptr)
        {
            // Skipped without an inner processor, and there is no base class fallback as in the
            // macro-made slots. The deletion is then just logged and recorded.
            m_inner->DeleteVertexShader(handle);
        }
    }
    void DeletePixelShader(unsigned int handle) override
    {
        Note("DeletePixelShader")(handle);
        // Same steps as for a vertex shader. The flag passed here is the only thing that tells the
        // two stages apart in the deletions list.
        Record(true, handle);
        if (m_inner != nullptr)
        {
            m_inner->DeletePixelShader(handle);
        }
    }

    // ----- shader creation -----
    // Forwarded to the inner processor when there is one; otherwise handles come from a
    // counter (nextHandle, then on), after the shader is compiled as the state processor's
    // creation compiles it when compileShaders is set (a failed compile answers 0). The
    // creations listed in failCreates (0 = the first of either stage) answer 0 without
    // forwarding. Every shader given a handle is kept with a reference until its handle is
    // deleted (or the double goes), so a test can run what was created (ShaderOf).
    bool compileShaders = false;
    // Used only without an inner processor. It starts at 1 because 0 is the answer of a failed
    // creation, and it moves on only when a handle is really given out.
    uint32_t nextHandle = 1;
    // Holds zero-based positions in the combined sequence of vertex and pixel creations. With {0,
    // 2}, the first and third creations fail whichever stage they belong to.
    std::vector<size_t> failCreates;
    // Counts attempts and not successes: creations that were made to fail, did not compile or had
    // a null shader are included.
    size_t creations = 0;

    // The event is logged before Create runs, so a creation that ends in 0 is in the log as well.
    // The lambda is called only when there is an inner processor.
    unsigned int CreateVertexShader(GHAL3D::CVertexShader* shader) override
    {
        Note("CreateVertexShader")(shader);
        return Create(shader, [&] { return m_inner->CreateVertexShader(shader); });
    }
    unsigned int CreatePixelShader(GHAL3D::CPixelShader* shader) override
    {
        // Shares the counter, the failure list and the kept list with vertex shaders, so the
        // position of a creation in failCreates depends on the order in which a test creates both
        // kinds.
        Note("CreatePixelShader")(shader);
        return Create(shader, [&] { return m_inner->CreatePixelShader(shader); });
    }
    // The shader created with the handle (null for none), and the handles created, in order.
    GHAL3D::CShader* ShaderOf(uint32_t handle) const
    {
        // Searches from the oldest entry and does not look at the stage. Should a vertex and a
        // pixel shader be kept under the same number, the one created earlier is returned.
        for (const auto& kept : m_created)
        {
            if (kept.first == handle)
            {
                // No reference is added for the caller. The pointer is covered by this object's
                // reference only until the handle is deleted or this object is destroyed, so a
                // test that needs it longer must acquire it.
                return kept.second;
            }
        }
        return nullptr;
    }
    // Reads the kept list, from which Record erases. The result is therefore the handles not
    // deleted so far: after creating 1, 2 and 3 and deleting 2 it is 1, 3.
    std::vector<uint32_t> CreatedHandles() const
    {
        std::vector<uint32_t> handles;
        for (const auto& kept : m_created)
        {
            handles.push_back(kept.first);
        }
        return handles;
    }
    // Gives back the references taken in Create for shaders whose handles were not deleted.
    // Entries erased by Record were already released there, so none is released twice.
    ~RecordingStateProcessor() override
    {
        for (auto& kept : m_created)
        {
            kept.second->Release();
        }
    }

    // ----- constants and vertex elements: kept, logged and forwarded -----
    // The last value of every constant register per stage, and every element set, in order.
    std::map<uint32_t, GHAL3D::SVector4<float>> vertexRegisters;
    // A register that was not set has no entry here. Look one up with find or count, since
    // operator[] would insert it and make it seem set.
    std::map<uint32_t, GHAL3D::SVector4<float>> pixelRegisters;
    // A history and not a table: setting the same index twice leaves two entries, the later one
    // last.
    std::vector<std::pair<uint32_t, GHAL3D::SVertexElement>> elementsSet;

    void SetVertexShaderConstantRegister(unsigned int index,
                                         const GHAL3D::SVector4<float>& value) override
    {
        // Writes the value to the log as well as to the map. The map keeps just the newest value
        // for an index, so earlier ones can be read from the log alone.
        Note("SetVertexShaderConstantRegister")(index, value);
        vertexRegisters[index] = value;
        // With no inner processor the value stays in the map and the base class is not called,
        // unlike in SetVertexElement.
        if (m_inner != nullptr)
        {
            m_inner->SetVertexShaderConstantRegister(index, value);
        }
    }
    void SetPixelShaderConstantRegister(unsigned int index,
                                        const GHAL3D::SVector4<float>& value) override
    {
        // Follows the same steps as the vertex stage but fills its own map, so register 0 of one
        // stage does not overwrite register 0 of the other.
        Note("SetPixelShaderConstantRegister")(index, value);
        pixelRegisters[index] = value;
        if (m_inner != nullptr)
        {
            m_inner->SetPixelShaderConstantRegister(index, value);
        }
    }
    void SetVertexElement(unsigned int index, GHAL3D::SVertexElement element) override
    {
        Note("SetVertexElement")(index, element);
        elementsSet.emplace_back(index, element);
        if (m_inner != nullptr)
        {
            m_inner->SetVertexElement(index, element);
        }
        else
        {
            // The base class gets the element when nothing is forwarded, so its own handling of
            // vertex elements still takes place.
            TestPublicStateProcessor::SetVertexElement(index, element);
        }
    }
    // The number of vertex-element slots the capability record reports (a context's stateCaps
    // may point at GetCaps()).
    void SetVertexElementSlots(uint32_t slots) { m_Caps.maxVertexElements = slots; }

    // ----- every other operation: logged and forwarded -----

#define GFXTEST_FORWARD(type, name, params, args)                                                  \
    type name params override                                                                      \
    {                                                                                              \
        Note(#name) args;                                                                          \
        if (m_inner == nullptr)                                                                    \
        {                                                                                          \
            return TestPublicStateProcessor::name args;                                            \
        }                                                                                          \
        return m_inner->name args;                                                                 \
    }
// The args parameter carries its own parentheses, which lets one list serve twice: Note(#name)
// args logs the arguments and m_inner->name args passes them on. The const form needs the log to
// be mutable. In void slots the return of a void expression is legal C++, so one macro body covers
// both kinds of slot.
#define GFXTEST_FORWARD_CONST(type, name, params, args)                                            \
    type name params const override                                                                \
    {                                                                                              \
        Note(#name) args;                                                                          \
        if (m_inner == nullptr)                                                                    \
        {                                                                                          \
            return TestPublicStateProcessor::name args;                                            \
        }                                                                                          \
        return m_inner->name args;                                                                 \
    }

    // Expands to an override that logs "SendState" with commands and then calls
    // SendState(commands) on the inner processor or the base class. The event is written before
    // the call, so it shows the pointer as it came in, not where the callee may have moved it.
    // None of the slots made this way calls Refresh, so an operation that can switch the current
    // context belongs with the Switching calls above.
    GFXTEST_FORWARD(GHAL3D::RETVAL, SendState, (unsigned char*& commands), (commands))
    GFXTEST_FORWARD(GHAL3D::RETVAL, SyncState, (unsigned char*& commands), (commands))
    GFXTEST_FORWARD(GHAL3D::RETVAL, ValidateState, (), ())
    GFXTEST_FORWARD(void, SetReadAfterWriteHazard, (), ())
    GFXTEST_FORWARD(GHAL3D::DEPTH_BUFFER_RESOLVE_TYPE, GetDepthBufferResolveType,
                    (unsigned int handle), (handle))
    GFXTEST_FORWARD(void, DeleteTextureBlendState, (unsigned int handle), (handle))
    GFXTEST_FORWARD(bool, SetVertexShader, (unsigned int handle), (handle))
    GFXTEST_FORWARD(unsigned int, CreateHullShader, (GHAL3D::CHullShader * shader), (shader))
    GFXTEST_FORWARD(bool, SetHullShader, (unsigned int handle), (handle))
    GFXTEST_FORWARD(void, DeleteHullShader, (unsigned int handle), (handle))
    GFXTEST_FORWARD(unsigned int, CreateDomainShader, (GHAL3D::CDomainShader * shader), (shader))
    GFXTEST_FORWARD(bool, SetDomainShader, (unsigned int handle), (handle))
    GFXTEST_FORWARD(void, DeleteDomainShader, (unsigned int handle), (handle))
    GFXTEST_FORWARD(unsigned int, CreateGeometryShader, (GHAL3D::CGeometryShader * shader),
                    (shader))
    GFXTEST_FORWARD(bool, SetGeometryShader, (unsigned int handle), (handle))
    GFXTEST_FORWARD(void, DeleteGeometryShader, (unsigned int handle), (handle))
    GFXTEST_FORWARD(bool, SetPixelShader, (unsigned int handle), (handle))
    GFXTEST_FORWARD(unsigned int, CreateComputeShader, (GHAL3D::CComputeShader * shader), (shader))
    GFXTEST_FORWARD(bool, SetComputeShader, (unsigned int handle), (handle))
    GFXTEST_FORWARD(void, DeleteComputeShader, (unsigned int handle), (handle))
    GFXTEST_FORWARD(unsigned int, CreateSamplerState, (GHAL3D::CSamplerState * state), (state))
    GFXTEST_FORWARD(bool, SetSamplerState,
                    (unsigned int handle, GHAL3D::SHADER_TYPE stage, unsigned int slot),
                    (handle, stage, slot))
    GFXTEST_FORWARD(void, DeleteSamplerState, (unsigned int handle), (handle))
    GFXTEST_FORWARD(unsigned int, CreateSurfaceState, (GHAL3D::CSurfaceState * state), (state))
    GFXTEST_FORWARD(bool, SetSurfaceState,
                    (unsigned int handle, GHAL3D::SHADER_TYPE stage, unsigned int slot),
                    (handle, stage, slot))
    GFXTEST_FORWARD(bool, SetColorBufferState, (unsigned int handle, unsigned int index),
                    (handle, index))
    GFXTEST_FORWARD(bool, SetDepthBufferState, (unsigned int handle), (handle))
    GFXTEST_FORWARD(bool, SetConstantBufferState,
                    (unsigned int handle, GHAL3D::SHADER_TYPE stage, unsigned int slot),
                    (handle, stage, slot))
    GFXTEST_FORWARD(bool, SetStreamOutputBufferState, (unsigned int handle, unsigned int index),
                    (handle, index))
    GFXTEST_FORWARD(bool, SetVertexBufferState, (unsigned int handle, unsigned int index),
                    (handle, index))
    GFXTEST_FORWARD(bool, SetIndexBufferState, (unsigned int handle), (handle))
    GFXTEST_FORWARD(void, DeleteSurfaceState, (unsigned int handle), (handle))
    GFXTEST_FORWARD(unsigned int, CreateQueryBuffer, (GHAL3D::CBufferState * state), (state))
    GFXTEST_FORWARD(bool, SetQueryBuffer, (GHAL3D::QUERY_TYPE type, unsigned int handle),
                    (type, handle))
    GFXTEST_FORWARD(void, DeleteQueryBuffer, (unsigned int handle), (handle))
    GFXTEST_FORWARD(unsigned int, CreateStreamOutput, (GHAL3D::CStreamOutput * streamOutput),
                    (streamOutput))
    GFXTEST_FORWARD(bool, SetStreamOutput, (unsigned int handle), (handle))
    GFXTEST_FORWARD(void, DeleteStreamOutput, (unsigned int handle), (handle))
    GFXTEST_FORWARD(unsigned int, CreateBlendState, (GHAL3D::CBlendState * state), (state))
    GFXTEST_FORWARD(bool, SetBlendState, (unsigned int handle), (handle))
    GFXTEST_FORWARD(void, DeleteBlendState, (unsigned int handle), (handle))
    GFXTEST_FORWARD(unsigned int, CreateDepthStencilState, (GHAL3D::CDepthStencilState * state),
                    (state))
    GFXTEST_FORWARD(bool, SetDepthStencilState, (unsigned int handle), (handle))
    GFXTEST_FORWARD(void, DeleteDepthStencilState, (unsigned int handle), (handle))
    GFXTEST_FORWARD(unsigned int, CreateRasterState, (GHAL3D::CRasterState * state), (state))
    GFXTEST_FORWARD(bool, SetRasterState, (unsigned int handle), (handle))
    GFXTEST_FORWARD(void, DeleteRasterState, (unsigned int handle), (handle))
    GFXTEST_FORWARD_CONST(unsigned int, GetVertexSize, (), ())
    GFXTEST_FORWARD(void, SetAlphaReferenceValue, (float value), (value))
    GFXTEST_FORWARD(void, SetAlphaTestEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetAlphaTestFunction, (GHAL3D::RENDERSTATE_COMPARE_FUNCTION function),
                    (function))
    GFXTEST_FORWARD(void, SetAlphaToCoverageEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetAlphaToOneEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetBackfaceStencilFailOperation,
                    (GHAL3D::RENDERSTATE_STENCIL_OPERATION operation), (operation))
    GFXTEST_FORWARD(void, SetBackfaceStencilPassDepthFailOperation,
                    (GHAL3D::RENDERSTATE_STENCIL_OPERATION operation), (operation))
    GFXTEST_FORWARD(void, SetBackfaceStencilPassDepthPassOperation,
                    (GHAL3D::RENDERSTATE_STENCIL_OPERATION operation), (operation))
    GFXTEST_FORWARD(void, SetBackfaceStencilReferenceValue, (unsigned int value), (value))
    GFXTEST_FORWARD(void, SetBackfaceStencilTestFunction,
                    (GHAL3D::RENDERSTATE_COMPARE_FUNCTION function), (function))
    GFXTEST_FORWARD(void, SetBackfaceStencilTestMask, (unsigned int mask), (mask))
    GFXTEST_FORWARD(void, SetBackfaceStencilWriteMask, (unsigned int mask), (mask))
    GFXTEST_FORWARD(void, SetBackfaceFillMode, (GHAL3D::RENDERSTATE_FILL_MODE mode), (mode))
    GFXTEST_FORWARD(void, SetChromaKeyValue,
                    (unsigned int index, GHAL3D::SColor low, GHAL3D::SColor high),
                    (index, low, high))
    GFXTEST_FORWARD(void, SetClipGuardBand, (GHAL3D::SRectangle<float> guardBand), (guardBand))
    GFXTEST_FORWARD(void, SetClipGuardBandTestEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetClipViewportXYTestEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetClipViewportZTestEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetColorBlendClampRange, (GHAL3D::RENDERSTATE_COLOR_CLAMP_RANGE range),
                    (range))
    GFXTEST_FORWARD(void, SetColorBlendConstant, (GHAL3D::SColor color), (color))
    GFXTEST_FORWARD(void, SetColorBlendDestinationFactor, (GHAL3D::RENDERSTATE_BLEND_FACTOR factor),
                    (factor))
    GFXTEST_FORWARD(void, SetColorBlendFunction, (GHAL3D::RENDERSTATE_BLEND_FUNCTION function),
                    (function))
    GFXTEST_FORWARD(void, SetColorBlendEnable, (unsigned int target, bool enable), (target, enable))
    GFXTEST_FORWARD(void, SetColorBlendPostClampEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetColorBlendPreClampEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetColorBlendSourceFactor, (GHAL3D::RENDERSTATE_BLEND_FACTOR factor),
                    (factor))
    GFXTEST_FORWARD(void, SetColorDitherEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetColorWriteEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetCullMode, (GHAL3D::RENDERSTATE_CULL_MODE mode), (mode))
    GFXTEST_FORWARD(void, SetDefaultColorInterpolationMode,
                    (GHAL3D::SHADER_INTERPOLATION_MODE mode), (mode))
    GFXTEST_FORWARD(void, SetDefaultDepth, (float depth), (depth))
    GFXTEST_FORWARD(void, SetDefaultDepthOverrideEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetDefaultFogInterpolationMode, (GHAL3D::SHADER_INTERPOLATION_MODE mode),
                    (mode))
    GFXTEST_FORWARD(void, SetDefaultPointWidth, (float width), (width))
    GFXTEST_FORWARD(void, SetDefaultPointWidthOverrideEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetDefaultPrimaryColor, (GHAL3D::SColor color), (color))
    GFXTEST_FORWARD(void, SetDefaultPrimaryColorOverrideEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetDefaultSecondaryColor, (GHAL3D::SColor color), (color))
    GFXTEST_FORWARD(void, SetDefaultSecondaryColorOverrideEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetDefaultTextureCoordinateInterpolationMode,
                    (GHAL3D::SHADER_INTERPOLATION_MODE mode), (mode))
    GFXTEST_FORWARD(void, SetDepthBufferCoordinateOffsetEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetDepthBufferCoordinateOffset, (long x, long y), (x, y))
    GFXTEST_FORWARD(void, SetDepthRange, (unsigned int index, GHAL3D::SRange<float> range),
                    (index, range))
    GFXTEST_FORWARD(void, SetDepthTestEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetDepthTestFunction, (GHAL3D::RENDERSTATE_COMPARE_FUNCTION function),
                    (function))
    GFXTEST_FORWARD(void, SetDepthWriteEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetDitherOffset, (unsigned int x, unsigned int y), (x, y))
    GFXTEST_FORWARD(void, SetDoubleSidedStencilEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetDrawingRectangle, (GHAL3D::SRectangle<unsigned int> rectangle),
                    (rectangle))
    GFXTEST_FORWARD(void, SetDrawingRectangleOrigin, (long x, long y), (x, y))
    GFXTEST_FORWARD(void, ForceDirtyState, (unsigned int state), (state))
    GFXTEST_FORWARD(void, SetEarlyDepthTestEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetFogColor, (GHAL3D::SColor color), (color))
    GFXTEST_FORWARD(void, SetFogEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetFogFunction, (GHAL3D::RENDERSTATE_FOG_FUNCTION function), (function))
    GFXTEST_FORWARD(void, SetFogSource, (GHAL3D::RENDERSTATE_FOG_SOURCE source), (source))
    GFXTEST_FORWARD(void, SetFogLinearConstants, (float start, float end), (start, end))
    GFXTEST_FORWARD(void, SetFogDensity, (float density), (density))
    GFXTEST_FORWARD(void, SetFrontfaceFillMode, (GHAL3D::RENDERSTATE_FILL_MODE mode), (mode))
    GFXTEST_FORWARD(void, SetFrontWindingMode, (GHAL3D::RENDERSTATE_FRONT_WINDING winding),
                    (winding))
    GFXTEST_FORWARD(void, SetGeometryShaderConstantRegister,
                    (unsigned int index, const GHAL3D::SVector4<float>& value), (index, value))
    GFXTEST_FORWARD(void, SetGlobalDepthOffsetClamp, (float clamp), (clamp))
    GFXTEST_FORWARD(void, SetGlobalDepthOffsetConstant, (float constant), (constant))
    GFXTEST_FORWARD(void, SetGlobalDepthOffsetEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetGlobalDepthOffsetScale, (float scale), (scale))
    GFXTEST_FORWARD(void, SetIndependentAlphaBlendDestinationFactor,
                    (GHAL3D::RENDERSTATE_BLEND_FACTOR factor), (factor))
    GFXTEST_FORWARD(void, SetIndependentAlphaBlendEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetIndependentAlphaBlendFunction,
                    (GHAL3D::RENDERSTATE_BLEND_FUNCTION function), (function))
    GFXTEST_FORWARD(void, SetIndependentAlphaBlendSourceFactor,
                    (GHAL3D::RENDERSTATE_BLEND_FACTOR factor), (factor))
    GFXTEST_FORWARD(void, SetIndexBuffer, (GHAL3D::CBufferResource * resource), (resource))
    GFXTEST_FORWARD(void, SetIndexBufferAddressOffset, (unsigned int offset), (offset))
    GFXTEST_FORWARD(void, SetIndexBufferCutEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetIndexBufferFormat, (GHAL3D::SURFACE_FORMAT format), (format))
    GFXTEST_FORWARD(void, SetLastPixelEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetLineAntialiasingEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetLineAntialiasingRegionWidth,
                    (GHAL3D::RENDERSTATE_ANTIALIASING_REGION_WIDTH width), (width))
    GFXTEST_FORWARD(void, SetLineEndCapAntialiasingRegionWidth,
                    (GHAL3D::RENDERSTATE_ANTIALIASING_REGION_WIDTH width), (width))
    GFXTEST_FORWARD(void, SetLineStippleEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetLineStipplePattern, (unsigned int pattern), (pattern))
    GFXTEST_FORWARD(void, SetLineStippleRepeatCount, (unsigned int count), (count))
    GFXTEST_FORWARD(void, SetLineWidth, (float width), (width))
    GFXTEST_FORWARD(void, SetLogicOpEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetLogicOpFunction, (GHAL3D::RENDERSTATE_LOGICOPFUNCTION function),
                    (function))
    GFXTEST_FORWARD(void, SetMonochromeFilterDimensions, (unsigned int width, unsigned int height),
                    (width, height))
    GFXTEST_FORWARD(void, SetMultisampleEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetPaletteColors, (const void* colors), (colors))
    GFXTEST_FORWARD(void, SetPointSpriteEnable, (unsigned int index, bool enable), (index, enable))
    GFXTEST_FORWARD(void, SetPointSpriteOriginMode,
                    (unsigned int index, GHAL3D::RENDERSTATE_POINTSPRITE_ORIGIN_MODE mode),
                    (index, mode))
    GFXTEST_FORWARD(void, SetPointWidthMin, (float width), (width))
    GFXTEST_FORWARD(void, SetPointWidthMax, (float width), (width))
    GFXTEST_FORWARD(void, SetPolygonStippleEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetPolygonStippleOffsets, (unsigned int x, unsigned int y), (x, y))
    GFXTEST_FORWARD(void, SetPolygonStipplePattern, (const void* pattern), (pattern))
    GFXTEST_FORWARD(void, SetPrimitiveTopology, (GHAL3D::PRIMITIVE_TOPOLOGY_TYPE topology),
                    (topology))
    GFXTEST_FORWARD(void, SetRenderTargetComponentWriteEnables,
                    (unsigned int target, bool alpha, bool red, bool green, bool blue),
                    (target, alpha, red, green, blue))
    GFXTEST_FORWARD(void, SetSampleMask, (unsigned int mask), (mask))
    GFXTEST_FORWARD(void, SetScissorRectangle,
                    (unsigned int index, GHAL3D::SRectangle<unsigned int> rectangle),
                    (index, rectangle))
    GFXTEST_FORWARD(void, SetScissorRectangleEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetSpanStippleEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetSpanStippleMask, (unsigned int mask), (mask))
    GFXTEST_FORWARD(GHAL3D::RETVAL, SetStatisticsEnable, (bool enable), (enable))
    GFXTEST_FORWARD(GHAL3D::RETVAL, SetStatisticsMode, (GHAL3D::SStatisticsMode mode), (mode))
    GFXTEST_FORWARD(void, SetStencilFailOperation,
                    (GHAL3D::RENDERSTATE_STENCIL_OPERATION operation), (operation))
    GFXTEST_FORWARD(void, SetStencilPassDepthFailOperation,
                    (GHAL3D::RENDERSTATE_STENCIL_OPERATION operation), (operation))
    GFXTEST_FORWARD(void, SetStencilPassDepthPassOperation,
                    (GHAL3D::RENDERSTATE_STENCIL_OPERATION operation), (operation))
    GFXTEST_FORWARD(void, SetStencilReferenceValue, (unsigned int value), (value))
    GFXTEST_FORWARD(void, SetStencilTestEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetStencilTestFunction, (GHAL3D::RENDERSTATE_COMPARE_FUNCTION function),
                    (function))
    GFXTEST_FORWARD(void, SetStencilTestMask, (unsigned int mask), (mask))
    GFXTEST_FORWARD(void, SetStencilWriteEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetStencilWriteMask, (unsigned int mask), (mask))
    GFXTEST_FORWARD(void, SetStreamOutputBufferOffset, (unsigned int index, unsigned int offset),
                    (index, offset))
    GFXTEST_FORWARD(void, SetTextureBlendGlobalConstant, (GHAL3D::SVector4<float> value), (value))
    GFXTEST_FORWARD(void, SetTextureBlendStageConstant,
                    (unsigned int stage, GHAL3D::SVector4<float> value), (stage, value))
    GFXTEST_FORWARD(void, SetTextureCoordinateBindingEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetTextureCoordinateBinding, (unsigned int index, unsigned int binding),
                    (index, binding))
    GFXTEST_FORWARD(void, SetTextureCoordinateWrapShortestEnable,
                    (unsigned int index, bool s, bool t, bool r), (index, s, t, r))
    GFXTEST_FORWARD(void, SetTwoSidedColorEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetVertexBuffer, (unsigned int index, GHAL3D::CBufferResource* resource),
                    (index, resource))
    GFXTEST_FORWARD(void, SetVertexBufferAccessMode,
                    (unsigned int index, GHAL3D::VERTEXBUFFER_ACCESS_MODE mode), (index, mode))
    GFXTEST_FORWARD(void, SetVertexBufferInstanceDataStepRate,
                    (unsigned int index, unsigned int rate), (index, rate))
    GFXTEST_FORWARD(void, SetVertexBufferAddressOffset, (unsigned int index, unsigned int offset),
                    (index, offset))
    GFXTEST_FORWARD(void, SetVertexBufferPitch, (unsigned int index, unsigned int pitch),
                    (index, pitch))
    GFXTEST_FORWARD(void, SetVertexCacheInvalidateEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetVertexElementBindingEnable, (bool enable), (enable))
    GFXTEST_FORWARD(void, SetVertexElementBinding, (unsigned int index, unsigned int binding),
                    (index, binding))
    GFXTEST_FORWARD(void, SetVertexPositionSpace, (GHAL3D::VERTEXSTATE_POSITION_SPACE space),
                    (space))
    GFXTEST_FORWARD(void, SetViewport, (unsigned int index, const GHAL3D::SViewport& viewport),
                    (index, viewport))
    GFXTEST_FORWARD(void, Set128BppClearEnable, (bool enable), (enable))
    GFXTEST_FORWARD(GHAL3D::RETVAL, CreateStreamVertexBufferIndexResource,
                    (GHAL3D::CSurfaceState * state), (state))
    GFXTEST_FORWARD(unsigned int, GetStreamVertexBufferIndexResourceHandle,
                    (GHAL3D::CResource * resource), (resource))
    GFXTEST_FORWARD(void, DeleteStreamVertexBufferIndexResource, (GHAL3D::CSurfaceState * state),
                    (state))

#undef GFXTEST_FORWARD
#undef GFXTEST_FORWARD_CONST

private:
    // Logs a call of the arguments given to it.
    class CNote
    {
    public:
        // Opens the event with the name only. Nothing reaches the log until the call operator
        // runs, so Note(name) without a following argument list would leave no trace.
        CNote(EventLog& log, const char* name) : m_log(log), m_event(name) {}
        // Takes any number of arguments of types that CEvent can format. They are taken by const
        // reference and turned into text at once, so the log does not depend on how long they
        // live.
        template <class... A> void operator()(const A&... arguments)
        {
            (void)(m_event << ... << arguments);
            // The fold above streams the arguments from left to right. With none it reduces to
            // m_event itself, which is how Note("BindPipeline")() logs a call without arguments.
            m_log.events.push_back(m_event.Text());
        }

    private:
        // A reference to the processor's own log, so a note must not outlive the processor. The
        // uses here are temporaries that end with their statement.
        EventLog& m_log;
        CEvent m_event;
    };
    // Const so that the size queries and other const slots can log too; handing out a writable log
    // from here works only because log is mutable.
    CNote Note(const char* name) const
    {
        return CNote(log, name);
    }

    // Logs a call that may change the forwarded processor's current context, runs it and
    // follows the context it leaves current.
    template <class Forward, class Own>
    auto Switching(const CEvent& event, Forward forward, Own own) -> decltype(forward())
    {
        // Logged before either route runs, so anything logged during the call comes after it.
        log.events.push_back(event.Text());
        if (m_inner == nullptr)
        {
            // Returns without Refresh. With no inner processor and no scripted dirty words,
            // Refresh would set the context pointer to null and undo whatever the base class
            // operation had just done to it.
            return own();
        }
        // The result is held so that Refresh can run after the switch and before the return.
        // Reading the context any earlier would pick up the one being left.
        const auto result = forward();
        Refresh();
        return result;
    }

    // A state size: logged, then the test's answer, or the forwarded processor's.
    template <class Forward, class Own>
    unsigned int Size(const char* name, const std::optional<unsigned int>& answer, Forward forward,
                      Own own) const
    {
        // Logged even when the answer is scripted, so a test can count size queries either way.
        Note(name)();
        // Tests whether an answer is present, not whether it is nonzero, so a scripted size of 0
        // is returned and not forwarded.
        if (answer)
        {
            return *answer;
        }
        return m_inner != nullptr ? forward() : own();
    }

    // Points the inherited context pointer at one of three things, in order of precedence: the
    // scripted block, the inner processor's current context, or null. It only borrows them, so
    // nothing is freed when the pointer moves.
    void Refresh()
    {
        if (m_answerDirty)
        {
            // Scripted words win even over an inner processor, and keep winning across context
            // switches, until ForwardDirtyWords is called.
            m_pStateProcessorContext = &m_dirtyBlock;
        }
        else if (m_inner != nullptr)
        {
            // This is a snapshot. A context switch made directly on the inner processor is not
            // noticed here until the next Refresh.
            m_pStateProcessorContext = m_inner->StateProcessorContext();
        }
        else
        {
            m_pStateProcessorContext = nullptr;
        }
    }

    // Common to both stages. It numbers the attempt, applies failCreates, obtains a handle from
    // the inner processor or the counter, and keeps the shader if the handle is nonzero.
    template <class Forward> unsigned int Create(GHAL3D::CShader* shader, Forward forward)
    {
        // The post-increment numbers attempts from 0 and counts one even if it fails below. With
        // failCreates {1} and no inner processor, three valid creations answer 1, 0 and 2: the
        // failed one takes a position but no handle.
        const size_t creation = creations++;
        if (std::find(failCreates.begin(), failCreates.end(), creation) != failCreates.end())
        {
            return 0;
        }
        // Remains 0, the failure answer, when there is no inner processor and the shader is null.
        unsigned int handle = 0;
        if (m_inner != nullptr)
        {
            handle = forward();
        }
        else if (shader != nullptr)
        {
            // Provisional: the counter has not moved yet, and a failed compile below still turns
            // this into 0.
            handle = nextHandle;
            if (compileShaders)
            {
                // Starts as null because Create is to fill it in. A new compiler is made for each
                // shader and deleted again below, so none is shared between creations.
                GHAL3D::CGen4ShaderCompiler* compiler = nullptr;
                GHAL3D::RETVAL result = GHAL3D::CGen4ShaderCompiler::Create(compiler);
                // The low bit of a result marks success. Compile is reached only with a compiler
                // that was really made, and its result then replaces that of Create.
                if ((result & 1u) != 0)
                {
                    result = compiler->Compile(shader, GHAL3D::g_cInitShaderCompilerControls);
                }
                GHAL3D::CGen4ShaderCompiler::Delete(compiler);
                // Here result is either the failure of Create or the outcome of Compile, so one
                // test covers both ways to fail.
                handle = (result & 1u) != 0 ? handle : 0;
            }
            // A failed compile leaves the counter alone, so handles have no gaps. If handle 5 was
            // tried and failed, the next shader that succeeds gets 5.
            nextHandle += handle != 0 ? 1 : 0;
        }
        // An inner processor might return a nonzero handle for a null shader; such a handle is
        // passed back but not kept, which saves ShaderOf and the destructor from null entries.
        if (handle != 0 && shader != nullptr)
        {
            // The kept list holds raw pointers, so the reference is taken explicitly. Exactly one
            // Release answers it, in Record or in the destructor.
            shader->Acquire();
            m_created.emplace_back(handle, shader);
        }
        return handle;
    }

    // Drops the kept shader, if there is one, and notes the deletion. It does not forward; the two
    // delete methods do that after it returns.
    void Record(bool pixel, uint32_t handle)
    {
        // A handle that is not found is no error: the loop ends without effect and the deletion is
        // still added to the list.
        for (auto kept = m_created.begin(); kept != m_created.end(); ++kept)
        {
            if (kept->first == handle)
            {
                // Erasing the entry destroys only a raw pointer, so the reference has to be
                // released by hand first.
                kept->second->Release();
                m_created.erase(kept);
                // Leaving at once is required, since erase has invalidated the iterator that the
                // loop would go on to advance.
                break;
            }
        }
        // The null test comes first so that the mutex is probed only when a group is watched. The
        // probe asks whether another thread could take the mutex, and a refusal is recorded as
        // locked.
        const bool locked = m_watched != nullptr && !FreeForAnotherThread(m_watched->mutex);
        deletions.push_back(Deletion{pixel, handle, locked});
    }

    // Borrowed and used only to reach the mutex. It must stay valid for as long as shaders may be
    // deleted through this object.
    GLDSharedRec* m_watched;
    // Pairs of handle and shader in order of creation. Each entry stands for one reference owned
    // by this object, so adding or removing one must go with an Acquire or a Release.
    std::vector<std::pair<uint32_t, GHAL3D::CShader*>> m_created;
    // Not owned and not released by the destructor. Null selects the base class or kept-only
    // behaviour throughout the class.
    GHAL3D::CPrivateStateProcessor* m_inner = nullptr;
    // Set by AnswerDirtyWords and cleared by ForwardDirtyWords; both call Refresh afterwards,
    // since the flag has no effect on the context pointer by itself.
    bool m_answerDirty = false;
    // Storage behind the block's hardwareDirtyFlags pointer, which views the two 64-bit words as
    // 16 bytes.
    uint64_t m_dirty[2] = {0, 0};
    // Stands in as the whole current context while scripted words are active. Apart from
    // hardwareDirtyFlags it is all zero, so code that reads another field through the context
    // pointer then sees zero and not the inner processor's value.
    GHAL3D::SStateProcessorContext m_dirtyBlock;
};
} // namespace gfxtest
