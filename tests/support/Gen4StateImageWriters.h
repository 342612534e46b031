// Gen4StateImageWriters.h: gfxtest::WriteGen4StateImage, which writes one image of the state
// command-image catalogue (every copy of it) from a current hardware block into a command
// buffer and a last-sent block through the state processors' own write steps, as syncing and
// sending write it.
//
// With StateWriteForm::Command the whole-image types go through SendStateCommand, with
// StateWriteForm::SubCommand through SendStateSubCommand; the commands written in parts
// (the vertex buffers with their header, and in the sub-command form the vertex elements and
// the vertex-buffers patch record) go piece by piece through SendStateSubCommand.
#pragma once

#include "GHAL3D/gen4/state/processor/CGen4PublicStateProcessor.h"

namespace gfxtest
{
// Picks the send call for a whole image. SendWhole and the cases for images 16 and 18 test only
// for Command, so a further enumerator added here would be written as SubCommand without any
// complaint from the compiler.
enum class StateWriteForm
{
    Command,
    SubCommand
};

namespace detail
{
// Sends one image object in a single call. T is deduced from both current and lastSent, so pairing
// two members of different types does not compile. The result is true in either form, so that a
// case can return the call directly; it says that the number named an image, not that the send had
// any particular outcome.
template <class T>
bool SendWhole(StateWriteForm form, unsigned char*& out, const T& current, T& lastSent)
{
    if (form == StateWriteForm::Command)
    {
        GHAL3D::CGen4PublicStateProcessor::SendStateCommand(out, current, lastSent);
    }
    else
    {
        GHAL3D::CGen4PublicStateProcessor::SendStateSubCommand(out, current, lastSent);
    }
    return true;
}

// Sends the copies of an arrayed image one after another, lowest index first. N is deduced from
// both arrays, so their lengths must agree; an array of 4 gives four SendWhole calls, with copy 2
// always paired with last-sent copy 2.
template <class T, unsigned int N>
bool SendEach(StateWriteForm form, unsigned char*& out, const T (&current)[N], T (&lastSent)[N])
{
    for (unsigned int i = 0; i < N; ++i)
    {
        SendWhole(form, out, current[i], lastSent[i]);
    }
    return true;
}

// Sends one part of a larger image. There is no form parameter because a part goes out as a
// sub-command even when the caller asked for Command, as image 17 does.
template <class T> void SendPiece(unsigned char*& out, const T& current, T& lastSent)
{
    GHAL3D::CGen4PublicStateProcessor::SendStateSubCommand(out, current, lastSent);
}
} // namespace detail

// Writes image `number` (1 to 33); false, writing nothing, for another number.
inline bool WriteGen4StateImage(unsigned int number, StateWriteForm form, unsigned char*& out,
                                const G4HDL::S3DStateContext& c, G4HDL::S3DStateContext& l)
{
    using detail::SendEach;
    using detail::SendPiece;
    using detail::SendWhole;
    // Every case names the same member in c and l. Where two members share a type, the compiler
    // cannot catch a mismatch, so keep the pairs aligned when adding a case.
    switch (number)
    {
    case 1:
        return SendWhole(form, out, c.Flush, l.Flush);
    case 2:
        return SendWhole(form, out, c.PipelineSelect, l.PipelineSelect);
    case 3:
        return SendWhole(form, out, c.CommandStreamerUnit, l.CommandStreamerUnit);
    case 4:
        return SendWhole(form, out, c.IndirectStateBaseAddress, l.IndirectStateBaseAddress);
    case 5:
        return SendWhole(form, out, c.SystemInstructionPointer, l.SystemInstructionPointer);
    case 6:
        // ChromaKey is an array, so this one number writes all its copies; GsSvbIndex under 27
        // works the same way.
        return SendEach(form, out, c.ChromaKey, l.ChromaKey);
    case 7:
        return SendWhole(form, out, c.ConstantColor, l.ConstantColor);
    case 8:
        return SendWhole(form, out, c.DepthBuffer, l.DepthBuffer);
    case 9:
        return SendWhole(form, out, c.GlobalDepthOffsetClamp, l.GlobalDepthOffsetClamp);
    case 10:
        return SendWhole(form, out, c.LineStipple, l.LineStipple);
    case 11:
        return SendWhole(form, out, c.PolyStippleOffset, l.PolyStippleOffset);
    case 12:
        return SendWhole(form, out, c.PolyStipplePattern, l.PolyStipplePattern);
    case 13:
        return SendWhole(form, out, c.SamplerPaletteLoad, l.SamplerPaletteLoad);
    case 14:
        return SendWhole(form, out, c.IndexBufferPatchHeader, l.IndexBufferPatchHeader);
    case 15:
        return SendWhole(form, out, c.IndexBuffer, l.IndexBuffer);
    case 16:
        // In the command form the patch record is one object and takes one call. Only the
        // sub-command form falls through to the split below.
        if (form == StateWriteForm::Command)
        {
            SendWhole(form, out, c.VertexBuffersPatchHeader, l.VertexBuffersPatchHeader);
            return true;
        }
        // The header goes first and the elements follow in index order, giving
        // kVertexBufferImageCount + 1 sends through the same out pointer.
        SendPiece(out, c.VertexBuffersPatchHeader.Header, l.VertexBuffersPatchHeader.Header);
        for (unsigned int i = 0; i < G4HDL::kVertexBufferImageCount; ++i)
        {
            SendPiece(out, c.VertexBuffersPatchHeader.Element[i],
                      l.VertexBuffersPatchHeader.Element[i]);
        }
        return true;
    case 17:
        // The form is not consulted here: both forms make the same calls, header first and then
        // every buffer.
        SendPiece(out, c.VertexBuffers.Header, l.VertexBuffers.Header);
        for (unsigned int i = 0; i < G4HDL::kVertexBufferImageCount; ++i)
        {
            SendPiece(out, c.VertexBuffers.Buffer[i], l.VertexBuffers.Buffer[i]);
        }
        return true;
    case 18:
        // Same split as for image 16, but over kVertexElementImageCount elements.
        if (form == StateWriteForm::Command)
        {
            SendWhole(form, out, c.VertexElements, l.VertexElements);
            return true;
        }
        SendPiece(out, c.VertexElements.Header, l.VertexElements.Header);
        for (unsigned int i = 0; i < G4HDL::kVertexElementImageCount; ++i)
        {
            SendPiece(out, c.VertexElements.Element[i], l.VertexElements.Element[i]);
        }
        return true;
    case 19:
        return SendWhole(form, out, c.VertexFetchStatistics, l.VertexFetchStatistics);
    case 20:
        return SendWhole(form, out, c.BindingTablePointers, l.BindingTablePointers);
    case 21:
        return SendWhole(form, out, c.DrawingRectangle, l.DrawingRectangle);
    case 22:
        return SendWhole(form, out, c.PipelinedPointers, l.PipelinedPointers);
    case 23:
        return SendWhole(form, out, c.URBFence, l.URBFence);
    case 24:
        return SendWhole(form, out, c.Primitive, l.Primitive);
    case 25:
        return SendWhole(form, out, c.ConstantBuffer, l.ConstantBuffer);
    case 26:
        return SendWhole(form, out, c.AALineParameters, l.AALineParameters);
    case 27:
        return SendEach(form, out, c.GsSvbIndex, l.GsSvbIndex);
    case 28:
        return SendWhole(form, out, c.StencilBuffer, l.StencilBuffer);
    case 29:
        return SendWhole(form, out, c.HierDepthBuffer, l.HierDepthBuffer);
    case 30:
        return SendWhole(form, out, c.ClearParams, l.ClearParams);
    case 31:
        return SendWhole(form, out, c.MonofilterSize, l.MonofilterSize);
    case 32:
        // Images 32 and 33 are single entries of one array, not the whole array: the index is the
        // number minus 31. Entry 0 has no number in this switch.
        return SendWhole(form, out, c.LoadRegisterImmediate[1], l.LoadRegisterImmediate[1]);
    case 33:
        return SendWhole(form, out, c.LoadRegisterImmediate[2], l.LoadRegisterImmediate[2]);
    default:
        // Reached for 0 and for 34 upwards. No send has run by then, so out and l are as the
        // caller left them, and a loop over the numbers can stop on this result.
        return false;
    }
}
} // namespace gfxtest
