// CPixelShader.h: GHAL3D::CPixelShader, the pixel stage of the shader IR: 32 inputs and 10
// outputs, the facts the pixel kernel program and the state processor read (depth output,
// discard, render targets with their usage index and saturation, input position, sample
// index, use of the default interpolations), and the 8 binding slots that unordered-access
// views share with the output registers.
#pragma once

#include "GHAL3D/shader/CShader.h"

namespace GHAL3D
{
class CPixelShader : public CShader
{
public:
    static constexpr unsigned int kInputRegisters = 32;
    static constexpr unsigned int kOutputRegisters = 10;
    static constexpr unsigned int kBindingSlots = 8;

    static RETVAL Create(SHADER_VERSION_TYPE version, CPixelShader*& out)
    {
        return CreateStage(version, out);
    }
    static void Delete(CPixelShader*& shader) { DeleteStage(shader); }

    // Records what the usage says (position, default interpolations, primitive id, sample
    // index), then declares the input with its interpolation mode and, for each channel of
    // the mask, the usage index. Usages 24, 26 and 28 and above are ignored.
    void DeclareInput(unsigned int reg, SHADER_USAGE usage, unsigned int usageIndex,
                      SHADER_MASK mask, SHADER_INTERPOLATION_MODE mode);
    // The same with usage index 0 and interpolation mode 1.
    void DeclareInput(unsigned int reg, SHADER_USAGE usage, SHADER_MASK mask) override;
    // Only colour (12), depth (2) and output mask (28); an output at or above the lowest
    // declared view is not declared.
    void DeclareOutput(unsigned int reg, SHADER_USAGE usage, unsigned int usageIndex,
                       SHADER_MASK mask) override;
    // Views and declared outputs together take at most 8 slots; a typed view must lie above
    // the highest declared output.
    void DeclareUAVTyped(unsigned int slot, SHADER_RESOURCE_TYPE type,
                         SHADER_RESOURCE_RETURN_TYPE returnType, bool coherent) override;
    void DeclareUAVRaw(unsigned int slot, bool coherent) override;
    void DeclareUAVStructured(unsigned int slot, unsigned int stride, bool coherent) override;
    RETVAL Initialize() override;
    // 2 for version 4 and above.
    RETVAL ValidateShader() override;
    // Output saturation of full-mask MOVs to outputs 0 to 9, and discards.
    RETVAL ParseInstruction(const CShaderInstruction& instruction) override;
    // Computes the active render targets; drops the saturation of a shader with flow control.
    RETVAL PostCompile() override;

    bool ComputesDepth() const { return m_computesDepth; }
    bool KillsPixel() const { return m_killsPixel; }
    bool HasOutputMask() const { return m_hasOutputMask; }
    bool DeclaresInputPosition() const { return m_declaresInputPosition; }
    bool DeclaresInputSampleIndex() const { return m_declaresInputSampleIndex; }
    bool UsesDefaultColorInterpolation() const { return m_usesDefaultColorInterpolation; }
    bool UsesDefaultFogInterpolation() const { return m_usesDefaultFogInterpolation; }
    bool UsesDefaultTextureCoordinateInterpolation() const
    {
        return m_usesDefaultTextureCoordinateInterpolation;
    }
    unsigned int GetRenderTargetCount() const { return m_renderTargetCount; }
    // False, or 0, for n above 9; the usage index reads 0 when the stored one is above 7.
    bool GetRenderTargetActive(unsigned int n) const
    {
        return n < kOutputRegisters && m_renderTargetActive[n];
    }
    unsigned int GetRenderTargetUsageIndex(unsigned int n) const
    {
        return n < kOutputRegisters && m_renderTargetUsageIndex[n] <= 7
                   ? m_renderTargetUsageIndex[n]
                   : 0;
    }
    bool GetOutputSaturate(unsigned int n) const
    {
        return n < kOutputRegisters && m_outputSaturate[n];
    }

protected:
    friend class CShader;
    explicit CPixelShader(SHADER_VERSION_TYPE version) : CShader(version, SHADER_TYPE_PIXEL) {}
    ~CPixelShader() override = default;

private:
    // Declared views plus declared outputs leave a slot free.
    bool HasFreeBindingSlot() const;

    bool m_computesDepth = false;
    bool m_killsPixel = false;
    bool m_hasOutputMask = false;
    uint32_t m_renderTargetCount = 0;
    bool m_declaresInputPosition = false;
    bool m_declaresInputSampleIndex = false;
    bool m_usesDefaultColorInterpolation = false;
    bool m_usesDefaultFogInterpolation = false;
    bool m_usesDefaultTextureCoordinateInterpolation = false;
    bool m_renderTargetActive[kOutputRegisters] = {};
    uint32_t m_renderTargetUsageIndex[kOutputRegisters] = {};
    bool m_outputSaturate[kOutputRegisters] = {};
};
} // namespace GHAL3D
