// CGen4SetupKernelProgramLayout.cpp: the attribute layout of the setup kernel program: the
// element slot table, the active element list and the texture-coordinate list, the colour
// and fog classification, the back colours, the default-value code and the default
// interpolation mode.
#include "GHAL3D/gen4/kernels/CGen4SetupKernelProgram.h"

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/kernels/CGen4SetupKernelLibrary.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
typedef SGen4SetupKernelProgramCacheKey CacheKey;

// (0, 0, 0, 1) as four restricted floats: 0x30 is 1.0 in channel w.
constexpr unsigned int kDefaultValueVector = 0x30000000;
// Dwords of the constant register: the default primary colour, then the secondary.
constexpr unsigned int kConstantPrimaryColor = 0;
constexpr unsigned int kConstantSecondaryColor = 4;
constexpr unsigned int kChannels = 4;

// Where slot k lies: register k / 2, dword (k % 2) * 4.
void SetLocation(SGen4SetupActiveElement& record, unsigned int slot)
{
    // Two four-dword slots share one eight-dword register, so slot 5 lies in register 2 at dword 4
    // and slot 4 in the same register at dword 0.
    record.SourceRegister = slot / 2;
    record.SourceSubRegister = (slot % 2) * 4;
}
} // namespace

// Channel usages.

SHADER_USAGE CGen4SetupKernelProgram::UsageOf(const SURBElementDeclExt& element,
                                              unsigned int channel)
{
    return element.GetUsage(static_cast<SHADER_CHANNEL>(channel));
}

// True when at least one of the four channels carries the usage. The element's enable state is not
// looked at, which is why ReadsPrimitiveId tests it separately.
bool CGen4SetupKernelProgram::HasUsage(const SURBElementDeclExt& element, SHADER_USAGE usage)
{
    return ChannelMask(element, usage) != 0;
}

// Stricter than HasUsage: an element that carries the usage in Y, Z or W but not in X passes
// HasUsage and fails here. Swapping one for the other changes which elements are classified.
bool CGen4SetupKernelProgram::HasChannelXUsage(const SURBElementDeclExt& element,
                                               SHADER_USAGE usage)
{
    return UsageOf(element, SHADER_CHANNEL_X) == usage;
}

// Bit c stands for channel c, so a usage in X, Y and W gives 1 + 2 + 8 = 0xB, and 0xF means that
// the whole element has it. ProcessDefaultValues loads this mask into the flag register, so the
// bit order has to match the channel order of the predicated copy.
unsigned short CGen4SetupKernelProgram::ChannelMask(const SURBElementDeclExt& element,
                                                    SHADER_USAGE usage)
{
    unsigned short mask = 0;
    for (unsigned int c = 0; c < kChannels; ++c)
    {
        if (UsageOf(element, c) == usage)
        {
            mask = static_cast<unsigned short>(mask | (1u << c));
        }
    }
    return mask;
}

// Attribute counts.

bool CGen4SetupKernelProgram::IsDelivered(unsigned int e) const
{
    // The range test comes first so that an index at or beyond SLOT_TABLE_ENTRIES, which a binding
    // table entry could give, counts as not delivered without a lookup.
    return e < SLOT_TABLE_ENTRIES && m_pKey->PreUnitOutput.GetElement(e).GetEnable();
}

// Maps pixel-shader input i to the previous stage's element that feeds it. With binding enabled
// and table entry 3 holding 7, input 3 reads element 7; with binding disabled, input 3 reads
// element 3. Several inputs may map to one element, and each then gets its own record.
unsigned int CGen4SetupKernelProgram::RemappedElement(unsigned int i) const
{
    const CacheKey::SNonOrthogonalState& state = m_pKey->NonOrthogonalState;
    return state.GetVertexElementBindingEnable() ? state.GetBindingTable(i) : i;
}

// Meaningful only after BuildElementSlotTable has filled m_ElementSlot. An index outside the table
// gives the same SETUP_NO_SLOT as an element that has no slot.
unsigned int CGen4SetupKernelProgram::SlotOf(unsigned int e) const
{
    return e < SLOT_TABLE_ENTRIES ? m_ElementSlot[e] : SETUP_NO_SLOT;
}

bool CGen4SetupKernelProgram::PreviousStageWritesPrimitiveId() const
{
    for (unsigned int e = 0; e < SLOT_TABLE_ENTRIES; ++e)
    {
        if (HasUsage(m_pKey->PreUnitOutput.GetElement(e), SHADER_USAGE_PRIMITIVE_ID))
        {
            return true;
        }
    }
    return false;
}

bool CGen4SetupKernelProgram::ReadsPrimitiveId(unsigned int i) const
{
    const SURBElementDeclExt& input = m_pKey->PostUnitInput.GetElement(i);
    return input.GetEnable() && HasUsage(input, SHADER_USAGE_PRIMITIVE_ID);
}

// Counts the leading slots reserved for primitive ids. It has to agree with
// BuildAttributeOrderList, which puts one entry at the head of its list for each such input under
// the same two tests; if they differed, slot s of the vertex data and list entry s would describe
// different attributes.
unsigned int CGen4SetupKernelProgram::PrimitiveIdSlots() const
{
    if (PreviousStageWritesPrimitiveId())
    {
        return 0;
    }
    unsigned int slots = 0;
    for (unsigned int i = 0; i < CacheKey::MAX_POST_UNIT_ELEMENTS; ++i)
    {
        if (ReadsPrimitiveId(i))
        {
            ++slots;
        }
    }
    return slots;
}

unsigned int CGen4SetupKernelProgram::GetAttributeCount() const
{
    unsigned int n = 0;
    for (unsigned int e = 0; e < CacheKey::MAX_PRE_UNIT_ELEMENTS; ++e)
    {
        if (m_pKey->PreUnitOutput.GetElement(e).GetEnable())
        {
            ++n;
        }
    }
    // The primitive-id slots take up room in the vertex data although no enabled output of the
    // previous stage accounts for them, so they are added here.
    return n + PrimitiveIdSlots();
}

unsigned int CGen4SetupKernelProgram::GetVertexRegisterStride() const
{
    // Rounds up because two attributes fill one register: 5 attributes take 3 registers, and the
    // second half of the last one is unused.
    return (GetAttributeCount() + 1) / 2;
}

// The active element list.

void CGen4SetupKernelProgram::BuildElementSlotTable(unsigned int& positionElement,
                                                    unsigned int& fogSourceElement)
{
    const CacheKey& key = *m_pKey;
    const bool fog = key.NonOrthogonalState.GetFogEnabled();
    // Zero is also what the caller receives when no element matches; it is not an error value. For
    // fog, ProcessCURBEData searches the outputs again and switches the record to the default
    // secondary colour if it finds no fog there.
    positionElement = 0;
    fogSourceElement = 0;
    unsigned int slot = 0;
    for (unsigned int e = 0; e < SLOT_TABLE_ENTRIES; ++e)
    {
        const SURBElementDeclExt& element = key.PreUnitOutput.GetElement(e);
        if (HasChannelXUsage(element, SHADER_USAGE_POSITION))
        {
            m_ElementSlot[e] = slot++;
            positionElement = e;
        }
        else if (!element.GetEnable())
        {
            m_ElementSlot[e] = SETUP_NO_SLOT;
        }
        else
        {
            // A secondary colour serves as the fog source only if it fills all four channels. When
            // several elements qualify, the last one wins because each match overwrites the one
            // before.
            if (fog && (HasUsage(element, SHADER_USAGE_FOG) ||
                        HasUsage(element, SHADER_USAGE_FOG_COORDINATE) ||
                        ChannelMask(element, SHADER_USAGE_SECONDARY_COLOR) == 0xF))
            {
                fogSourceElement = e;
            }
            m_ElementSlot[e] = slot++;
        }
    }
    // The primitive id, when only the pixel shader names it, comes first in the URB data.
    const unsigned int shift = PrimitiveIdSlots();
    // A second pass is needed because slots were numbered from 0 above. With one leading primitive
    // id, elements that got slots 0 and 1 move to 1 and 2, so the second goes from register 0,
    // dword 4 to register 1, dword 0. SETUP_NO_SLOT is left alone so that it can still be
    // recognised.
    for (unsigned int e = 0; e < SLOT_TABLE_ENTRIES; ++e)
    {
        if (m_ElementSlot[e] != SETUP_NO_SLOT)
        {
            m_ElementSlot[e] += shift;
        }
    }
}

// Hands out the next entry of m_ActiveElements, or null once the list is full. The overflow flag
// then stays set until BuildVertexElementsListHeader clears it, so a caller may just skip a null
// record and let BuildActiveVertexElementsList deal with the overflow at its end.
SGen4SetupActiveElement* CGen4SetupKernelProgram::AppendRecord()
{
    if (m_ActiveElementCount >= MAX_ACTIVE_ELEMENTS)
    {
        m_ActiveElementListOverflow = true;
        return nullptr;
    }
    SGen4SetupActiveElement& record = m_ActiveElements[m_ActiveElementCount++];
    record = SGen4SetupActiveElement{};
    // A cleared index of 0 would name pixel-shader input 0, so the record is explicitly marked as
    // read by no input until one is attached.
    record.PostUnitElementIndex = SETUP_NO_POST_UNIT_ELEMENT;
    return &record;
}

// Restarts the list and lays down its fixed front part: the position, then the barycentric record
// if that mode is on, then the clip distances. It reads SlotOf, so BuildElementSlotTable has to
// run first.
unsigned int CGen4SetupKernelProgram::BuildVertexElementsListHeader(unsigned int positionElement)
{
    const CacheKey& key = *m_pKey;
    m_ActiveElementCount = 0;
    m_ActiveElementListOverflow = false;
    m_FirstClipDistanceRecord = 0;
    m_SecondClipDistanceRecord = 0;
    m_ClipDistanceRecordCount = 0;
    m_ClipDistanceInputCount = 0;

    // The list has just been emptied, so the position lands at index 0.
    // BuildActiveVertexElementsList depends on this when it attaches a position input directly to
    // m_ActiveElements[0].
    SGen4SetupActiveElement* position = AppendRecord();
    position->PreUnitElementIndex = positionElement;
    SetLocation(*position, SlotOf(positionElement));

    if (key.NonOrthogonalState.GetBarycentricInterpolationMode() != 0)
    {
        // Its source register is the first barycentric value register, which the compile
        // driver fills in.
        SGen4SetupActiveElement* barycentric = AppendRecord();
        barycentric->SourceIsAbsoluteRegister = true;
        barycentric->AddVertexIndexToRegister = true;
        barycentric->IsBarycentric = true;
    }

    // Clip-distance records are made whether or not the pixel shader enables the matching input.
    // One that no input claims later keeps SETUP_NO_POST_UNIT_ELEMENT, and ProcessCURBEData skips
    // it.
    for (unsigned int i = 0; i < CacheKey::MAX_POST_UNIT_ELEMENTS; ++i)
    {
        const unsigned int e = RemappedElement(i);
        const SURBElementDeclExt& element = key.PreUnitOutput.GetElement(e);
        if (!IsDelivered(e) || !HasUsage(element, SHADER_USAGE_CLIP_DISTANCE))
        {
            continue;
        }
        // Taken before AppendRecord, which raises the count; afterwards the count would point one
        // past the new record.
        const unsigned int index = m_ActiveElementCount;
        SGen4SetupActiveElement* record = AppendRecord();
        if (record == nullptr)
        {
            break;
        }
        record->PreUnitElementIndex = e;
        SetLocation(*record, SlotOf(e));
        record->UsageIndex = element.GetUsageIndex(SHADER_CHANNEL_X);
        if (m_ClipDistanceRecordCount == 0)
        {
            m_FirstClipDistanceRecord = index;
        }
        else
        {
            m_SecondClipDistanceRecord = index;
        }
        ++m_ClipDistanceRecordCount;
    }
    return m_ActiveElementCount;
}

// Pairs clip-distance inputs with the header's records by order of arrival, not by usage index.
// With one record and two such inputs, the first is attached and the second gets false, upon which
// the caller appends an ordinary record for it. The input count rises only on success.
bool CGen4SetupKernelProgram::AttachClipDistanceInput(unsigned int postUnitElement)
{
    const bool first = m_ClipDistanceInputCount == 0;
    // A clip-distance input without a clip-distance record of its own is an ordinary input:
    // attaching it to an absent record would re-target another record (the position).
    if (m_ClipDistanceRecordCount < (first ? 1u : 2u))
    {
        return false;
    }
    const unsigned int index = first ? m_FirstClipDistanceRecord : m_SecondClipDistanceRecord;
    m_ActiveElements[index].PostUnitElementIndex = postUnitElement;
    ++m_ClipDistanceInputCount;
    return true;
}

// Builds the whole record list in one pass over the pixel-shader inputs and returns its length.
// Success gives at least 1, since the position is always present, so 0 can only mean overflow.
// Both pointers may be null; with a null list no texture coordinates are gathered and the count
// stays 0.
unsigned int
CGen4SetupKernelProgram::BuildActiveVertexElementsList(SGen4SetupTextureCoordinate* list,
                                                       unsigned int* count)
{
    const CacheKey& key = *m_pKey;
    const CacheKey::SNonOrthogonalState& state = key.NonOrthogonalState;
    unsigned int positionElement = 0;
    unsigned int fogSourceElement = 0;
    unsigned int textureCoordinates = 0;

    // The order matters: the slot table yields the position element and the slots that the header
    // then turns into register locations.
    BuildElementSlotTable(positionElement, fogSourceElement);
    BuildVertexElementsListHeader(positionElement);

    for (unsigned int i = 0; i < CacheKey::MAX_POST_UNIT_ELEMENTS && !m_ActiveElementListOverflow;
         ++i)
    {
        const unsigned int e = RemappedElement(i);
        const SURBElementDeclExt& output = key.PreUnitOutput.GetElement(e);
        const SURBElementDeclExt& input = key.PostUnitInput.GetElement(i);
        const bool delivered = IsDelivered(e);

        // Runs before the enable test below, so a delivered texture coordinate is listed even if
        // the pixel shader does not read it. Those beyond MAX_TEXTURE_COORDINATE_RECORDS are
        // dropped without setting the overflow flag.
        if (delivered && HasChannelXUsage(output, SHADER_USAGE_TEXTURE_COORDINATE) &&
            list != nullptr && textureCoordinates < MAX_TEXTURE_COORDINATE_RECORDS)
        {
            SGen4SetupTextureCoordinate& coordinate = list[textureCoordinates++];
            coordinate.PreUnitElementIndex = e;
            coordinate.PostUnitElementIndex = i;
            coordinate.Register = SlotOf(e) / 2;
            coordinate.SubRegister = (SlotOf(e) % 2) * 4;
        }

        // The fog source input gets a record even when it is disabled. It also takes precedence
        // over the input's own usages, because the branch below ends the iteration.
        const bool fogRecord = state.GetFogEnabled() && state.GetFogSourceIndex() == i;
        if (!input.GetEnable() && !fogRecord)
        {
            continue;
        }
        if (fogRecord)
        {
            SGen4SetupActiveElement* record = AppendRecord();
            if (record != nullptr)
            {
                record->IsFog = true;
                record->PreUnitElementIndex = fogSourceElement;
                record->PostUnitElementIndex = i;
                SetLocation(*record, SlotOf(fogSourceElement));
            }
            continue;
        }

        const bool primitiveId = HasUsage(input, SHADER_USAGE_PRIMITIVE_ID);
        if (delivered)
        {
            if (HasUsage(input, SHADER_USAGE_POSITION))
            {
                // The position already has record 0 from the header, so the input is attached to
                // it and no second record is appended.
                m_ActiveElements[0].PostUnitElementIndex = i;
                continue;
            }
            if (HasUsage(input, SHADER_USAGE_CLIP_DISTANCE) && AttachClipDistanceInput(i))
            {
                continue;
            }
            SGen4SetupActiveElement* record = AppendRecord();
            if (record != nullptr)
            {
                record->PreUnitElementIndex = e;
                record->PostUnitElementIndex = i;
                SetLocation(*record, SlotOf(e));
                record->UsageIndex = output.GetUsageIndex(SHADER_CHANNEL_X);
                record->UsesPrimitiveId = primitiveId;
            }
            continue;
        }

        // The previous stage does not write the element.
        if (HasChannelXUsage(input, SHADER_USAGE_POSITION))
        {
            m_ActiveElements[0].PostUnitElementIndex = i;
            continue;
        }
        if (HasChannelXUsage(input, SHADER_USAGE_CLIP_DISTANCE) && AttachClipDistanceInput(i))
        {
            continue;
        }
        SGen4SetupActiveElement* record = AppendRecord();
        if (record != nullptr)
        {
            // No location is set, because the element has no slot to point at. The source stays at
            // the zeros from AppendRecord until ProcessDefaultValues directs it to a register
            // holding the default.
            record->UseDefaultValue = true;
            record->PreUnitElementIndex = e;
            record->PostUnitElementIndex = i;
            record->UsageIndex = output.GetUsageIndex(SHADER_CHANNEL_X);
            record->UsesPrimitiveId = primitiveId;
        }
    }

    if (m_ActiveElementListOverflow)
    {
        // More records than the list holds: refused whole.
        m_ActiveElementCount = 0;
        // The coordinates are dropped together with the records, so the caller never gets a
        // texture-coordinate list that belongs to a refused layout.
        textureCoordinates = 0;
    }
    if (count != nullptr)
    {
        *count = textureCoordinates;
    }
    return m_ActiveElementCount;
}

// Colour and fog classification.

unsigned int CGen4SetupKernelProgram::ProcessCURBEData()
{
    // Marks which records are colours and which take a default, and returns how many default
    // colours are needed, from 0 to 2. The result does not say which: 1 may mean either colour.
    // FindBackColors and ProcessDefaultValues read the marks set here, so they have to run later.
    const CacheKey& key = *m_pKey;
    const CacheKey::SNonOrthogonalState& state = key.NonOrthogonalState;
    bool needPrimary = false;
    bool needSecondary = false;
    for (unsigned int r = 0; r < m_ActiveElementCount; ++r)
    {
        SGen4SetupActiveElement& record = m_ActiveElements[r];
        // Records without an input have no PostUnitInput element to look up, and the barycentric
        // record stands for no attribute.
        if (record.PostUnitElementIndex == SETUP_NO_POST_UNIT_ELEMENT || record.IsBarycentric)
        {
            continue;
        }
        const SURBElementDeclExt& output = key.PreUnitOutput.GetElement(record.PreUnitElementIndex);
        const SURBElementDeclExt& input = key.PostUnitInput.GetElement(record.PostUnitElementIndex);

        // Either side naming the colour is enough, so a colour input fed by an output with another
        // usage is still treated as a colour.
        if (HasUsage(output, SHADER_USAGE_COLOR) || HasUsage(input, SHADER_USAGE_COLOR))
        {
            record.IsPrimaryColor = true;
            needPrimary = needPrimary || record.UseDefaultValue;
            // The override forces the default even on a colour that the previous stage delivers.
            // ProcessDefaultValues later tells the two cases apart: a delivered colour is
            // overwritten in the vertex data, an absent one is read from the constant register.
            if (state.GetDefaultPrimaryColorOverrideEnable())
            {
                record.UseDefaultValue = true;
                needPrimary = true;
            }
        }
        if (HasUsage(output, SHADER_USAGE_SECONDARY_COLOR) ||
            HasUsage(input, SHADER_USAGE_SECONDARY_COLOR))
        {
            record.IsSecondaryColor = true;
            needSecondary = needSecondary || record.UseDefaultValue;
            if (state.GetDefaultSecondaryColorOverrideEnable())
            {
                record.UseDefaultValue = true;
                needSecondary = true;
            }
        }
        if (state.GetFogEnabled() && record.IsFog)
        {
            bool fogOutput = false;
            for (unsigned int e = 0; e < SLOT_TABLE_ENTRIES && !fogOutput; ++e)
            {
                const SURBElementDeclExt& element = key.PreUnitOutput.GetElement(e);
                // A secondary colour in channel W alone also counts as fog written by the previous
                // stage.
                fogOutput = element.GetEnable() &&
                            (HasUsage(element, SHADER_USAGE_FOG_COORDINATE) ||
                             HasUsage(element, SHADER_USAGE_FOG) ||
                             UsageOf(element, SHADER_CHANNEL_W) == SHADER_USAGE_SECONDARY_COLOR);
            }
            if (!fogOutput)
            {
                // No fog of the previous stage: the default secondary colour stands in.
                record.IsSecondaryColor = true;
                record.UseDefaultValue = true;
                needSecondary = true;
            }
        }
    }
    return (needPrimary ? 1u : 0u) + (needSecondary ? 1u : 0u);
}

// Back colours.

RETVAL CGen4SetupKernelProgram::FindBackColors()
{
    const CacheKey& key = *m_pKey;
    // Where the first output with the back-colour usage lies, by its plain ordinal among the
    // enabled outputs; false when there is none.
    auto findBack = [&key](SHADER_USAGE usage, unsigned int& reg, unsigned int& sub)
    {
        unsigned int ordinal = 0;
        for (unsigned int e = 0; e < SLOT_TABLE_ENTRIES; ++e)
        {
            const SURBElementDeclExt& element = key.PreUnitOutput.GetElement(e);
            if (!element.GetEnable())
            {
                continue;
            }
            if (HasChannelXUsage(element, usage))
            {
                reg = ordinal / 2;
                sub = (ordinal % 2) * 4;
                return true;
            }
            ++ordinal;
        }
        return false;
    };

    for (unsigned int r = 0; r < m_ActiveElementCount; ++r)
    {
        SGen4SetupActiveElement& record = m_ActiveElements[r];
        // Primary is tested first, so a record marked as both colours gets only the primary back
        // location.
        if (record.IsPrimaryColor)
        {
            if (!findBack(SHADER_USAGE_BACK_COLOR, record.BackPrimaryColorRegister,
                          record.BackPrimaryColorSubRegister))
            {
                // Without a back colour, the back location repeats the front one, so
                // TwoSidedColorCopy writes the same value for both faces. This is why a missing
                // back colour is not a failure.
                record.BackPrimaryColorRegister = record.SourceRegister;
                record.BackPrimaryColorSubRegister = record.SourceSubRegister;
            }
        }
        else if (record.IsSecondaryColor)
        {
            if (!findBack(SHADER_USAGE_BACK_SECONDARY_COLOR, record.BackSecondaryColorRegister,
                          record.BackSecondaryColorSubRegister))
            {
                record.BackSecondaryColorRegister = record.SourceRegister;
                record.BackSecondaryColorSubRegister = record.SourceSubRegister;
            }
        }
    }
    return 1;
}

// Default values.

RETVAL CGen4SetupKernelProgram::ProcessDefaultValues(unsigned int vertexRegisterStride)
{
    bool anyDefault = false;
    for (unsigned int r = 0; r < m_ActiveElementCount; ++r)
    {
        anyDefault = anyDefault || m_ActiveElements[r].UseDefaultValue;
    }
    // Leaving here allocates no register and emits no instruction. It also means that a missing
    // library is an error only when some record really needs a default.
    if (!anyDefault)
    {
        return 1;
    }
    if (m_pLibrary == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }

    const CacheKey& key = *m_pKey;
    const bool fog = key.NonOrthogonalState.GetFogEnabled();
    // One register loaded with (0, 0, 0, 1) serves every default that is neither a colour nor fog;
    // the loop at the end points those records at it.
    const unsigned int defaultValueRegister =
        m_pLibrary->RegisterAllocator()->AllocateGRFRegister();
    RETVAL result = m_pLibrary->CopyImmediatePackedRestrictedFloatVector(
        GrfOperand(defaultValueRegister, 0), kChannels, kDefaultValueVector);

    // Points the record at a register that holds its value for every vertex.
    auto useAbsolute = [](SGen4SetupActiveElement& record, unsigned int reg, unsigned int sub)
    {
        record.SourceRegister = reg;
        record.SourceSubRegister = sub;
        record.SourceIsAbsoluteRegister = true;
        record.AddVertexIndexToRegister = false;
    };
    // The override of a colour the previous stage writes: that colour's channels in every
    // vertex of the primitive take the default colour, under a flag mask.
    auto overrideColor =
        [&](const SGen4SetupActiveElement& record, SHADER_USAGE usage, unsigned int constantDword)
    {
        // Only the channels with the colour usage are replaced. If the colour fills X, Y and Z,
        // the mask is 0x7 and whatever the element carries in W survives. The flag has to be
        // loaded before the copies, which are predicated on it.
        const SURBElementDeclExt& output = key.PreUnitOutput.GetElement(record.PreUnitElementIndex);
        RETVAL step = m_pLibrary->SetFlagRegister(0, 0, ChannelMask(output, usage));
        const unsigned int vertices = PrimitiveVertexCount();
        for (unsigned int v = 0; v < vertices && Succeeded(step); ++v)
        {
            // With a stride of 3 and source register 1, vertex 2 is patched at
            // m_VertexDataRegister + 7. The write is made in place and the record keeps its
            // location, so another record that reads the same slot sees the default colour too.
            const unsigned int reg =
                m_VertexDataRegister + v * vertexRegisterStride + record.SourceRegister;
            step =
                m_pLibrary->Copy(GrfOperand(reg, record.SourceSubRegister),
                                 GrfOperand(m_ConstantRegister, constantDword), kChannels, 4, 4, 1,
                                 EU_REGISTER_TYPE_F, EU_PREDICATE_CONTROL_ALIGN1_NORMAL, false);
        }
        return step;
    };

    for (unsigned int r = 0; r < m_ActiveElementCount && Succeeded(result); ++r)
    {
        SGen4SetupActiveElement& record = m_ActiveElements[r];
        // Its source is already an absolute register that differs per vertex; useAbsolute would
        // clear AddVertexIndexToRegister.
        if (record.IsBarycentric)
        {
            continue;
        }
        // The previous stage writes the colour into the record's own location.
        const bool written = IsDelivered(record.PreUnitElementIndex);
        // Fog has to be tested before the colours. A fog record without a fog output points at
        // element 0, which may well be delivered; in the secondary-colour branch it would then
        // take the override path, aimed at an unrelated element, and not read the default colour.
        if (fog && record.IsFog && record.IsSecondaryColor)
        {
            if (record.UseDefaultValue)
            {
                useAbsolute(record, m_ConstantRegister, kConstantSecondaryColor);
            }
        }
        else if (record.IsPrimaryColor && record.UseDefaultValue)
        {
            if (written)
            {
                result = overrideColor(record, SHADER_USAGE_COLOR, kConstantPrimaryColor);
            }
            else
            {
                useAbsolute(record, m_ConstantRegister, kConstantPrimaryColor);
            }
        }
        else if (record.IsSecondaryColor && record.UseDefaultValue)
        {
            if (written)
            {
                result =
                    overrideColor(record, SHADER_USAGE_SECONDARY_COLOR, kConstantSecondaryColor);
            }
            else
            {
                useAbsolute(record, m_ConstantRegister, kConstantSecondaryColor);
            }
        }
        else if (record.UseDefaultValue)
        {
            // Reached by defaults that are neither colours nor fog. Records without
            // UseDefaultValue match no branch that changes them and keep their slot in the vertex
            // data.
            useAbsolute(record, defaultValueRegister, 0);
        }
    }
    return result;
}

// Texture coordinates and interpolation modes.

unsigned int CGen4SetupKernelProgram::FindTextureCoordinate(unsigned int* result,
                                                            unsigned int usageIndex,
                                                            const SGen4SetupTextureCoordinate* list,
                                                            unsigned int count) const
{
    // Failure returns 0 and leaves the result untouched, so a caller has to check the return value
    // before using the index.
    if (result == nullptr || list == nullptr)
    {
        return 0;
    }
    const CacheKey& key = *m_pKey;
    for (unsigned int r = 0; r < count; ++r)
    {
        const SURBElementDeclExt& output =
            key.PreUnitOutput.GetElement(list[r].PreUnitElementIndex);
        const SURBElementDeclExt& input =
            key.PostUnitInput.GetElement(list[r].PostUnitElementIndex);
        // Either side may identify the texture coordinate, but the usage index always comes from
        // the output. The first match in list order wins, and what is stored is the position in
        // the list, not an element number.
        if ((HasChannelXUsage(output, SHADER_USAGE_TEXTURE_COORDINATE) ||
             HasChannelXUsage(input, SHADER_USAGE_TEXTURE_COORDINATE)) &&
            output.GetUsageIndex(SHADER_CHANNEL_X) == usageIndex)
        {
            *result = r;
            return 1;
        }
    }
    return 0;
}

// The order of the tests sets the priority, since HasUsage accepts any channel: an input with
// colour in X and fog in W takes the colour mode. The enable state of the input is not considered.
SHADER_INTERPOLATION_MODE
CGen4SetupKernelProgram::DetermineDefaultInterpolationMode(unsigned int postUnitElement) const
{
    const CacheKey::SNonOrthogonalState& state = m_pKey->NonOrthogonalState;
    if (postUnitElement >= CacheKey::MAX_POST_UNIT_ELEMENTS)
    {
        return SHADER_INTERPOLATION_MODE_CONSTANT; // no input
    }
    const SURBElementDeclExt& input = m_pKey->PostUnitInput.GetElement(postUnitElement);
    if (HasUsage(input, SHADER_USAGE_POSITION))
    {
        return SHADER_INTERPOLATION_MODE_POSITION;
    }
    if (HasUsage(input, SHADER_USAGE_COLOR) || HasUsage(input, SHADER_USAGE_SECONDARY_COLOR))
    {
        return state.GetDefaultColorInterpolationMode();
    }
    if (HasUsage(input, SHADER_USAGE_TEXTURE_COORDINATE))
    {
        return state.GetDefaultTextureCoordinateInterpolationMode();
    }
    if (HasUsage(input, SHADER_USAGE_FOG_COORDINATE) || HasUsage(input, SHADER_USAGE_FOG))
    {
        return state.GetDefaultFogInterpolationMode();
    }
    // All remaining usages are held constant. A primitive id ends up here, as blending such values
    // between vertices would give numbers that identify nothing.
    return SHADER_INTERPOLATION_MODE_CONSTANT;
}
} // namespace GHAL3D
