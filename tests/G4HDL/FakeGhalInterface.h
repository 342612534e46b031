// FakeGhalInterface.h: a GhalInterface test double that owns a work-around table of the test's
// choosing and provides nothing else (every allocation and command-buffer request fails).
#pragma once

#include <cstring>

#include "GHAL3D/GhalInterface.h"

namespace gfxtest
{
class FakeGhalInterface : public GhalInterface
{
public:
    FakeGhalInterface() { std::memset(m_Table, 0, sizeof(m_Table)); }

    // Sets or clears the bits of mask in byte index of the table.
    FakeGhalInterface& Set(unsigned int index, unsigned char mask, bool on = true)
    {
        m_Table[index] = on ? (m_Table[index] | mask) : (m_Table[index] & ~mask);
        return *this;
    }
    void Clear() { std::memset(m_Table, 0, sizeof(m_Table)); }
    // The table the layer reads, for tests that change it between two reads.
    unsigned char* Table() { return m_Table; }
    unsigned int TableReads() const { return m_Reads; }

    // What the layer holds as global data: the interface pointer, not the derived one.
    const void* GlobalData() const { return static_cast<const GhalInterface*>(this); }

    bool allocateHeap(unsigned int, void**, void**) override { return false; }
    bool deallocateHeap(void**) override { return false; }
    bool allocatePipeControlPage(unsigned int, void**, void**, void**) override { return false; }
    bool deallocatePipeControlPage(void**) override { return false; }
    bool allocateHeirDepthBuffer(unsigned int, unsigned int, void**) override { return false; }
    bool deallocateHeirDepthBuffer(void**) override { return false; }
    bool allocateSeparateStencilBuffer(unsigned int, unsigned int, void**) override
    {
        return false;
    }
    bool deallocateSeparateStencilBuffer(void**) override { return false; }
    unsigned int getCommandBuffer(unsigned char**, unsigned char**, unsigned int*,
                                  unsigned int* size) override
    {
        if (size != nullptr)
        {
            *size = 0;
        }
        return 1;
    }
    void writeEndToken(unsigned char*, unsigned char) override {}
    const unsigned char* getWaTable() const override
    {
        ++m_Reads;
        return m_Table;
    }

private:
    unsigned char m_Table[GHAL3D::WA_TABLE_SIZE];
    mutable unsigned int m_Reads = 0;
};
} // namespace gfxtest
