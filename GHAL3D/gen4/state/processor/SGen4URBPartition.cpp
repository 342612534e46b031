// SGen4URBPartition.cpp: the start values, squeezing, relaxing and leftover steps of the URB fit.
#include "GHAL3D/gen4/state/processor/SGen4URBPartition.h"

#include "GHAL3D/gen4/kernels/ConvertGeometryType.h"

namespace GHAL3D
{
namespace
{
using G4HDL::S3DHardwareCapabilities;

// The API topology whose VS minimum is the second entry-count choice.
constexpr unsigned int kTriangleStripWithAdjacency = 13;
// Fill-mode values.
constexpr unsigned int kFillWireframe = 1;
constexpr unsigned int kFillPoint = 2;
// Minimum entries of GS and CLIP: five for triangles, three for everything else.
constexpr unsigned int kTriangleMinimumEntries = 5;
constexpr unsigned int kOtherMinimumEntries = 3;

// A unit while the fit runs. Rows are 64-bit so that no request can overflow the sums.
struct SUnit
{
    uint64_t Entries = 0;
    uint64_t Size = 0;
    unsigned int Threads = 0;
    uint64_t Minimum = 0;
    uint64_t Maximum = 0;
    bool Final = true;

    uint64_t Rows() const { return Entries * Size; }
    // A unit is final when it sits at its minimum.
    void SetFinalAtMinimum() { Final = Entries <= Minimum; }
};

uint64_t Clamp(uint64_t value, uint64_t low, uint64_t high)
{
    return value < low ? low : (value > high ? high : value);
}

// Rows for a kernel value in allocation units: two units per row, rounded up.
uint64_t RowsOf(unsigned int units)
{
    return uint64_t(units) / 2 + (units & 1u);
}

class CFit
{
public:
    CFit(const S3DHardwareCapabilities& caps, const SGen4URBPartitionRequest& request)
        : m_Caps(caps), m_Request(request)
    {
        const uint32_t rowSize = Word(G4HDL::HWCAPS_URB_ROW_SIZE);
        m_TotalRows = rowSize != 0 ? Word(G4HDL::HWCAPS_URB_SIZE) / rowSize : 0;
        m_ChoiceCount = G4HDL::VSURBEntryChoiceCount(caps);
        for (unsigned int i = 0; i < m_ChoiceCount; ++i)
        {
            m_Choices[i] = Word(G4HDL::HWCAPS_VS_URB_ENTRY_CHOICES + i);
        }
    }

    RETVAL Run(SGen4URBPartition& partition)
    {
        if (m_ChoiceCount == 0)
        {
            return RETVAL_UNSUPPORTED;
        }
        StartValues();
        unsigned int steps = 0;
        while (Sum() > m_TotalRows)
        {
            if (++steps > kMaxURBPartitionSteps)
            {
                return RETVAL_UNSUPPORTED;
            }
            if (!Squeeze() && !Relax())
            {
                return RETVAL_UNSUPPORTED;
            }
        }
        Write(partition);
        partition.Steps = steps;
        return RETVAL_SUCCESS;
    }

private:
    uint32_t Word(unsigned int index) const { return m_Caps.GetWord(index); }
    SUnit& Unit(GEN4_URB_UNIT unit) { return m_Unit[unit]; }
    bool HasKernel(GEN4_URB_UNIT unit) const { return m_Request.HasKernel[unit]; }

    uint64_t Sum() const
    {
        uint64_t sum = 0;
        for (const SUnit& unit : m_Unit)
        {
            sum += unit.Rows();
        }
        return sum;
    }

    // The geometry class of the clipper topology, and the class the clipper works in: a
    // triangle class drawn as points or wireframe on either face is a point or line class.
    unsigned int GeometryClass() const { return ConvertGeometryType(m_Request.ClipperTopology); }
    unsigned int ClipperClass() const
    {
        const unsigned int geometry = GeometryClass();
        if (geometry != GEOMETRY_CLASS_TRIANGLE)
        {
            return geometry;
        }
        const unsigned int front = m_Request.FrontfaceFillMode;
        const unsigned int back = m_Request.BackfaceFillMode;
        if (front == kFillPoint || back == kFillPoint)
        {
            return GEOMETRY_CLASS_POINT;
        }
        if (front == kFillWireframe || back == kFillWireframe)
        {
            return GEOMETRY_CLASS_LINE;
        }
        return GEOMETRY_CLASS_TRIANGLE;
    }
    static uint64_t MinimumEntriesOf(unsigned int geometryClass)
    {
        return geometryClass == GEOMETRY_CLASS_TRIANGLE ? kTriangleMinimumEntries
                                                        : kOtherMinimumEntries;
    }
    unsigned int MinimumGSThreads() const
    {
        return Word(m_Request.StreamOutputBound ? G4HDL::HWCAPS_MIN_GS_STREAM_OUTPUT_THREADS
                                                : G4HDL::HWCAPS_MIN_GS_THREADS);
    }
    unsigned int MinimumClipThreads() const { return Word(G4HDL::HWCAPS_MIN_CLIP_THREADS); }

    void StartValues()
    {
        StartCommandStreamer();
        StartVertexShader();
        StartGeometryShader();
        StartClipper();
        StartStripsFans();
    }

    void StartCommandStreamer()
    {
        SUnit& cs = Unit(GEN4_URB_UNIT_CS);
        const uint64_t sum = m_Request.ConstantReadLengthSum;
        uint64_t need = sum < m_Request.ConstantBufferSizeLowerBound
                            ? m_Request.ConstantBufferSizeLowerBound
                            : sum;
        if (need > m_Request.ConstantBufferSizeUpperBound)
        {
            need = m_Request.ConstantBufferSizeUpperBound;
        }
        if (need == 0)
        {
            cs.Entries = cs.Minimum = cs.Maximum = Word(G4HDL::HWCAPS_MIN_CS_URB_ENTRIES);
            cs.Size = 0;
            cs.Final = true;
            return;
        }
        const uint64_t rows = RowsOf(static_cast<unsigned int>(need));
        const uint64_t minimumSize = Word(G4HDL::HWCAPS_MIN_CS_URB_ENTRY_SIZE);
        cs.Size = rows > minimumSize ? rows : minimumSize;
        cs.Entries = cs.Maximum = sum != 0 ? Word(G4HDL::HWCAPS_MAX_CS_URB_ENTRIES) : 1;
        cs.Minimum = 1;
        cs.SetFinalAtMinimum();
    }

    void StartVertexShader()
    {
        SUnit& vs = Unit(GEN4_URB_UNIT_VS);
        const uint32_t rowSize = Word(G4HDL::HWCAPS_URB_ROW_SIZE);
        uint64_t rows = 0;
        if (HasKernel(GEN4_URB_UNIT_VS))
        {
            rows = RowsOf(m_Request.KernelAllocationSize[GEN4_URB_UNIT_VS]);
        }
        else if (rowSize != 0)
        {
            const uint64_t bytes = m_Request.VertexFetchOutputSize;
            rows = (bytes + rowSize - 1) / rowSize;
        }
        const uint64_t minimumSize = Word(G4HDL::HWCAPS_MIN_VS_URB_ENTRY_SIZE);
        vs.Size = rows > minimumSize ? rows : minimumSize;
        vs.Entries = vs.Maximum = m_Choices[m_ChoiceCount - 1];
        vs.Minimum = m_Request.ApiTopology == kTriangleStripWithAdjacency && m_ChoiceCount > 1
                         ? m_Choices[1]
                         : m_Choices[0];
        vs.SetFinalAtMinimum();
    }

    void StartGeometryShader()
    {
        SUnit& gs = Unit(GEN4_URB_UNIT_GS);
        gs = SUnit{};
        if (!HasKernel(GEN4_URB_UNIT_GS))
        {
            return;
        }
        StartThreadedUnit(GEN4_URB_UNIT_GS, MinimumEntriesOf(GeometryClass()),
                          Word(m_Request.StreamOutputBound
                                   ? G4HDL::HWCAPS_MAX_GS_STREAM_OUTPUT_THREADS
                                   : G4HDL::HWCAPS_MAX_GS_THREADS),
                          {G4HDL::HWCAPS_GS_URB_ENTRIES_THREAD_FACTOR,
                           G4HDL::HWCAPS_MIN_GS_URB_ENTRY_SIZE, G4HDL::HWCAPS_MAX_GS_URB_ENTRIES});
    }

    void StartClipper()
    {
        SUnit& clip = Unit(GEN4_URB_UNIT_CLIP);
        clip = SUnit{};
        const uint64_t minimum = MinimumEntriesOf(ClipperClass());
        if (HasKernel(GEN4_URB_UNIT_CLIP))
        {
            StartThreadedUnit(GEN4_URB_UNIT_CLIP, minimum, Word(G4HDL::HWCAPS_MAX_CLIP_THREADS),
                              {G4HDL::HWCAPS_CLIP_URB_ENTRIES_THREAD_FACTOR,
                               G4HDL::HWCAPS_MIN_CLIP_URB_ENTRY_SIZE,
                               G4HDL::HWCAPS_MAX_CLIP_URB_ENTRIES});
        }
        else if (!m_Request.PixelWork)
        {
            // The clipper passes vertices through without a kernel of its own.
            clip.Entries = clip.Minimum = clip.Maximum = minimum;
            clip.Size = 1;
        }
    }

    // The capability words of a unit that runs threads: the factor of its minimum when it runs
    // several, its smallest entry size and its largest entry count.
    struct SThreadedWords
    {
        unsigned int ThreadFactor;
        unsigned int MinimumEntrySize;
        unsigned int MaximumEntries;
    };

    // A GS or CLIP kernel starts with every thread it may run and its largest entry count;
    // several threads double its minimum.
    void StartThreadedUnit(GEN4_URB_UNIT which, uint64_t minimum, unsigned int threads,
                           const SThreadedWords& words)
    {
        SUnit& unit = Unit(which);
        unit.Threads = threads;
        unit.Minimum = threads > 1 ? minimum * Word(words.ThreadFactor) : minimum;
        const uint64_t rows = RowsOf(m_Request.KernelAllocationSize[which]);
        const uint64_t minimumSize = Word(words.MinimumEntrySize);
        unit.Size = rows > minimumSize ? rows : minimumSize;
        unit.Entries = unit.Maximum = Word(words.MaximumEntries);
        unit.SetFinalAtMinimum();
    }

    void StartStripsFans()
    {
        SUnit& sf = Unit(GEN4_URB_UNIT_SF);
        sf = SUnit{};
        const uint64_t minimumSize = Word(G4HDL::HWCAPS_MIN_SF_URB_ENTRY_SIZE);
        if (!HasKernel(GEN4_URB_UNIT_SF))
        {
            sf.Size = minimumSize;
            sf.Entries = sf.Minimum = sf.Maximum = Word(G4HDL::HWCAPS_MIN_SF_URB_ENTRIES);
            sf.Final = true;
            return;
        }
        const uint64_t rows = RowsOf(m_Request.KernelAllocationSize[GEN4_URB_UNIT_SF]);
        sf.Size = rows > minimumSize ? rows : minimumSize;
        sf.Entries = sf.Maximum = Word(G4HDL::HWCAPS_MAX_SF_URB_ENTRIES_PREFERRED);
        sf.Minimum = Word(G4HDL::HWCAPS_MIN_SF_URB_ENTRIES_PREFERRED);
        sf.SetFinalAtMinimum();
    }

    // The unit takes what the other four leave, within its minimum and its start maximum.
    void Fit(GEN4_URB_UNIT which)
    {
        SUnit& unit = Unit(which);
        const uint64_t others = Sum() - unit.Rows();
        uint64_t n = unit.Maximum;
        if (unit.Size != 0)
        {
            n = m_TotalRows >= others ? (m_TotalRows - others) / unit.Size : 0;
        }
        unit.Entries = Clamp(n, unit.Minimum, unit.Maximum);
        unit.SetFinalAtMinimum();
    }

    // The next smaller distinct VS choice, not below the VS minimum.
    void StepVertexShaderDown()
    {
        SUnit& vs = Unit(GEN4_URB_UNIT_VS);
        uint64_t next = vs.Minimum;
        for (unsigned int i = m_ChoiceCount; i-- > 0;)
        {
            if (m_Choices[i] < vs.Entries)
            {
                next = m_Choices[i];
                break;
            }
        }
        vs.Entries = next < vs.Minimum ? vs.Minimum : next;
        vs.Final = vs.Entries <= vs.Minimum || vs.Entries <= m_Choices[0];
    }

    // A unit back at its start maximum, fitted again later.
    static void Reset(SUnit& unit)
    {
        unit.Entries = unit.Maximum;
        unit.SetFinalAtMinimum();
    }

    // One squeeze step on the first unit that is not final; false when every unit is.
    bool Squeeze()
    {
        static constexpr GEN4_URB_UNIT kOrder[] = {GEN4_URB_UNIT_SF, GEN4_URB_UNIT_VS,
                                                   GEN4_URB_UNIT_GS, GEN4_URB_UNIT_CLIP,
                                                   GEN4_URB_UNIT_CS};
        for (GEN4_URB_UNIT unit : kOrder)
        {
            if (Unit(unit).Final)
            {
                continue;
            }
            switch (unit)
            {
            case GEN4_URB_UNIT_VS:
                StepVertexShaderDown();
                // SF is fitted again after every VS step.
                if (!Unit(GEN4_URB_UNIT_VS).Final && HasKernel(GEN4_URB_UNIT_SF))
                {
                    Reset(Unit(GEN4_URB_UNIT_SF));
                }
                break;
            case GEN4_URB_UNIT_CLIP:
                Fit(unit);
                // The GS gets what the clipper left.
                if (Unit(unit).Entries > Unit(unit).Minimum && HasKernel(GEN4_URB_UNIT_GS))
                {
                    Reset(Unit(GEN4_URB_UNIT_GS));
                }
                break;
            default:
                Fit(unit);
                break;
            }
            return true;
        }
        return false;
    }

    // Every unit is final: one thread for the GS, else for the CLIP, else the absolute SF
    // minimum, each fitted at once; false when none applies.
    bool Relax()
    {
        SUnit& gs = Unit(GEN4_URB_UNIT_GS);
        SUnit& clip = Unit(GEN4_URB_UNIT_CLIP);
        SUnit& sf = Unit(GEN4_URB_UNIT_SF);
        if (RelaxThreads(gs, MinimumGSThreads(), Word(G4HDL::HWCAPS_GS_URB_ENTRIES_THREAD_FACTOR)))
        {
            Fit(GEN4_URB_UNIT_GS);
            return true;
        }
        if (RelaxThreads(clip, MinimumClipThreads(),
                         Word(G4HDL::HWCAPS_CLIP_URB_ENTRIES_THREAD_FACTOR)))
        {
            Fit(GEN4_URB_UNIT_CLIP);
            return true;
        }
        const uint64_t absoluteMinimum = Word(G4HDL::HWCAPS_MIN_SF_URB_ENTRIES);
        if (sf.Minimum > absoluteMinimum)
        {
            sf.Minimum = absoluteMinimum;
            sf.Final = false;
            Fit(GEN4_URB_UNIT_SF);
            return true;
        }
        return false;
    }

    static bool RelaxThreads(SUnit& unit, unsigned int minimumThreads, uint32_t factor)
    {
        if (unit.Threads <= minimumThreads || minimumThreads != 1)
        {
            return false;
        }
        unit.Threads = 1;
        if (factor != 0)
        {
            unit.Minimum /= factor;
        }
        unit.Final = false;
        return true;
    }

    // The leftover goes to SF (VS without a setup kernel); then the partition is written.
    void Write(SGen4URBPartition& partition) const
    {
        uint64_t rows[kGen4UnitCount];
        uint64_t entries[kGen4UnitCount];
        for (unsigned int u = 0; u < kGen4UnitCount; ++u)
        {
            rows[u] = m_Unit[u].Rows();
            entries[u] = m_Unit[u].Entries;
        }
        const uint64_t leftover = m_TotalRows - Sum();
        if (HasKernel(GEN4_URB_UNIT_SF))
        {
            const SUnit& sf = m_Unit[GEN4_URB_UNIT_SF];
            rows[GEN4_URB_UNIT_SF] += leftover;
            entries[GEN4_URB_UNIT_SF] =
                Clamp(rows[GEN4_URB_UNIT_SF] / sf.Size, Word(G4HDL::HWCAPS_MIN_SF_URB_ENTRIES),
                      Word(G4HDL::HWCAPS_MAX_SF_URB_ENTRIES));
        }
        else
        {
            const SUnit& vs = m_Unit[GEN4_URB_UNIT_VS];
            rows[GEN4_URB_UNIT_VS] += leftover;
            const uint64_t room = rows[GEN4_URB_UNIT_VS] / vs.Size;
            for (unsigned int i = m_ChoiceCount; i-- > 0;)
            {
                if (m_Choices[i] <= room)
                {
                    entries[GEN4_URB_UNIT_VS] = m_Choices[i];
                    break;
                }
            }
        }
        // Every value is now bounded by the URB's rows, so it fits 32 bits.
        for (unsigned int u = 0; u < kGen4UnitCount; ++u)
        {
            SGen4URBUnitPartition& out = partition.Unit[u];
            out.Entries = static_cast<unsigned int>(entries[u]);
            out.EntrySize = static_cast<unsigned int>(m_Unit[u].Size);
            out.Threads = m_Unit[u].Threads;
            out.Rows = static_cast<unsigned int>(rows[u]);
        }
    }

    const S3DHardwareCapabilities& m_Caps;
    const SGen4URBPartitionRequest& m_Request;
    uint64_t m_TotalRows = 0;
    unsigned int m_ChoiceCount = 0;
    uint64_t m_Choices[G4HDL::kVSURBEntryChoiceRoom] = {};
    SUnit m_Unit[kGen4UnitCount];
};
} // namespace

RETVAL FitURBPartition(const G4HDL::S3DHardwareCapabilities& caps,
                       const SGen4URBPartitionRequest& request, SGen4URBPartition& partition)
{
    return CFit(caps, request).Run(partition);
}
} // namespace GHAL3D
