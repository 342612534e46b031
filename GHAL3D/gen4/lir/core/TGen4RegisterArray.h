// TGen4RegisterArray.h: GHAL3D::TGen4RegisterArray and GHAL3D::TGen4RegisterGrid, the fixed
// arrays of register numbers that the stage symbol tables name (payload and header registers
// by index, or by pass and index). They follow the symbol tables' rule for every accessor: a
// read outside the array gives 0 and a write outside it is ignored. Every entry starts at 0.
#pragma once

namespace GHAL3D
{
template <unsigned int N> class TGen4RegisterArray
{
public:
    static constexpr unsigned int kSize = N;

    unsigned int Get(unsigned int i) const { return i < N ? m_Registers[i] : 0; }
    void Set(unsigned int i, unsigned int r)
    {
        if (i < N)
        {
            m_Registers[i] = r;
        }
    }

private:
    unsigned int m_Registers[N] = {};
};

// A rows x columns array, indexed (row, column).
template <unsigned int Rows, unsigned int Columns> class TGen4RegisterGrid
{
public:
    unsigned int Get(unsigned int row, unsigned int column) const
    {
        return row < Rows ? m_Rows[row].Get(column) : 0;
    }
    void Set(unsigned int row, unsigned int column, unsigned int r)
    {
        if (row < Rows)
        {
            m_Rows[row].Set(column, r);
        }
    }

private:
    TGen4RegisterArray<Columns> m_Rows[Rows];
};
} // namespace GHAL3D
