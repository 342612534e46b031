// Gen4VertexInputScene.h: gfxtest::Gen4VertexInputScene, a real Gen4 state processor (through
// Gen4StateProcessorHarness) with what its vertex-input and topology derivations read set up
// by the test: vertex element records, vertex, geometry and pixel shaders with declared inputs
// and outputs, a stream output; and SElementState, an element state of the vertex-elements
// image decoded field by field from its two dwords.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>

#include <gtest/gtest.h>

#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CStreamOutput.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "support/Gen4StateProcessorFixture.h"

namespace gfxtest
{
// One element state: dword 0 bits 10:0 source offset, 24:16 format, 26 valid, 31:27 buffer;
// dword 1 bits 7:0 destination (dwords), 30:28, 26:24, 22:20, 18:16 components 0 to 3.
struct SElementState
{
    unsigned int offset, format, valid, buffer, destination, c0, c1, c2, c3;

    static SElementState Decode(const uint32_t dw[2])
    {
        return {dw[0] & 0x7FF,     (dw[0] >> 16) & 0x1FF, (dw[0] >> 26) & 1,
                dw[0] >> 27,       dw[1] & 0xFF,          (dw[1] >> 28) & 7,
                (dw[1] >> 24) & 7, (dw[1] >> 20) & 7,     (dw[1] >> 16) & 7};
    }
    bool operator==(const SElementState& o) const
    {
        return offset == o.offset && format == o.format && valid == o.valid && buffer == o.buffer &&
               destination == o.destination && c0 == o.c0 && c1 == o.c1 && c2 == o.c2 && c3 == o.c3;
    }
};
std::ostream& operator<<(std::ostream& out, const SElementState& e);

// Component controls by name.
enum : unsigned int
{
    kSrc = 1,
    kZero = 2,
    kOne = 3,
    kVid = 5,
    kIid = 6,
    kPid = 7,
};

class Gen4VertexInputScene
{
public:
    // Creates the context; the objects bound later are held by the state processor's tables.
    explicit Gen4VertexInputScene(unsigned int family = 7, unsigned int driverModel = 1);
    Gen4VertexInputScene(const Gen4VertexInputScene&) = delete;
    Gen4VertexInputScene& operator=(const Gen4VertexInputScene&) = delete;

    GHAL3D::CGen4PrivateStateProcessor& sp() const { return *h.StateProcessor(); }
    GHAL3D::SGen4StateProcessorContext& ctx() const { return *sp().CurrentSWStateContext(); }
    GHAL3D::SGen4StateProcessorContext& lastSent() const { return *sp().LastSentSWStateContext(); }
    unsigned int Family() const { return h.Family(); }

    // Vertex element record i through the public setter.
    void Record(unsigned int i, uint32_t usage, uint32_t format, uint32_t buffer, uint32_t offset,
                bool enable = true);
    // A vertex shader (of the highest version the Gen4 processors take, so with inputs 0 to 17)
    // declaring input registers with a usage on the given channels each.
    struct SInput
    {
        unsigned int reg;
        uint32_t usage;
        uint32_t mask;
    };
    void BindVertexShader(std::initializer_list<SInput> inputs);
    // A geometry shader (inputs 0 to 107) with the output topology and declared inputs; it reads
    // primitive IDs when asked to.
    void BindGeometryShader(uint32_t outputTopology, std::initializer_list<SInput> inputs = {},
                            bool readsPrimitiveId = false);
    void BindPixelShader(bool readsPrimitiveId);
    void BindStreamOutput();

    // Element state k of the current context, decoded.
    SElementState Element(unsigned int k) const;
    // Clears the direct-state flags, so a derivation's own flags can be read.
    void ClearDirectStateFlags();
    bool VertexElementsDirty() const;

    Gen4StateProcessorHarness h;
};
} // namespace gfxtest
