// LIREvaluator.cpp: the evaluator's inputs and results, and its walk: a function's blocks in
// index order, block entry (parked channels woken at their labels, phis), structured flow
// control, calls and returns, and the dispatch of every instruction to its role's file.
#include "support/lir/LIREvaluator.h"

#include <cstdio>
#include <cstring>

#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFlowControlInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFunctionInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4LabelInstruction.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRPassDriver.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
uint32_t ChannelMask(unsigned int channels)
{
    // Shifting a 32-bit value by 32 is undefined, so the full mask is a case of its own. Eight
    // channels give 0xFF.
    return channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1;
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%X", value);
    return text;
}

unsigned int LabelOf(const CGen4LIRInstruction& in)
{
    // The cast is unchecked, so callers test IsLabelInstruction first.
    return static_cast<const CGen4LabelInstruction&>(in).GetLabel();
}
} // namespace

// ----- outputs -----

std::string CLIREvaluator::SOutput::Text() const
{
    std::string text = name + " " + Hex(channels) + ":";
    // One separator runs through both loops, a space before the first operand and ", " afterwards,
    // whichever kind comes first. Two lanes in one source and one immediate read "name 0xFF: [0x1
    // 0x2], #0x3".
    const char* separator = " ";
    for (const std::vector<uint32_t>& source : sources)
    {
        text += separator;
        text += "[";
        for (size_t i = 0; i < source.size(); ++i)
        {
            text += (i == 0 ? "" : " ") + Hex(source[i]);
        }
        text += "]";
        separator = ", ";
    }
    for (uint32_t immediate : immediates)
    {
        text += separator;
        text += "#" + Hex(immediate);
        separator = ", ";
    }
    return text;
}

bool CLIREvaluator::SOutput::operator==(const SOutput& other) const
{
    return name == other.name && channels == other.channels && sources == other.sources &&
           immediates == other.immediates;
}

// ----- inputs and results -----

CLIREvaluator::CLIREvaluator(unsigned int channels)
    : m_Channels(channels == 0             ? 1
                 : channels > kMaxChannels ? kMaxChannels
                                           : channels),
      m_InitialMask(ChannelMask(m_Channels))
{
}

void CLIREvaluator::SetRegister(unsigned int reg, const CRegister& lanes)
{
    // Inputs go into the initial state, which Start copies at the beginning of a run. Setting one
    // after a run therefore leaves that run's results readable, and the same inputs serve again
    // for the next run.
    m_InitialRegisters[reg] = lanes;
}

void CLIREvaluator::SetRegisterFloat(unsigned int reg, const std::array<float, kLanes>& lanes)
{
    CRegister bits;
    for (unsigned int l = 0; l < kLanes; ++l)
    {
        // Copies the bit pattern and does not convert the number: 1.0f is stored as 0x3F800000.
        std::memcpy(&bits[l], &lanes[l], sizeof(uint32_t));
    }
    SetRegister(reg, bits);
}

void CLIREvaluator::SetFlag(unsigned int flag, uint32_t bits)
{
    m_InitialFlags[flag] = bits;
}

void CLIREvaluator::SetExecutionMask(uint32_t mask)
{
    // Bits beyond the evaluator's channel count are dropped: 0xFFFF with eight channels becomes
    // 0xFF.
    m_InitialMask = mask & ChannelMask(m_Channels);
}

void CLIREvaluator::SetConstants(unsigned int buffer, std::vector<uint32_t> dwords)
{
    // Constants and buffers have no separate initial copy, and Start does not touch them, so they
    // carry over from run to run.
    m_Constants[buffer] = std::move(dwords);
}

void CLIREvaluator::SetBuffer(unsigned int resource, std::vector<uint32_t> dwords)
{
    m_Buffers[resource] = std::move(dwords);
}

void CLIREvaluator::SetScratchDword(uint32_t dword, uint32_t value)
{
    m_InitialScratch[dword] = value;
}

std::string CLIREvaluator::OutputText() const
{
    std::string text;
    for (const SOutput& output : m_Outputs)
    {
        text += output.Text() + "\n";
    }
    return text;
}

// Reads the state left by the last run, not the inputs. A register that has no entry, or a lane
// past the end, reads as 0, so a test cannot tell an unwritten register from one holding zero.
uint32_t CLIREvaluator::Lane(unsigned int reg, unsigned int lane) const
{
    const auto found = m_Registers.find(reg);
    return found != m_Registers.end() && lane < kLanes ? found->second[lane] : 0;
}

float CLIREvaluator::LaneFloat(unsigned int reg, unsigned int lane) const
{
    const uint32_t bits = Lane(reg, lane);
    float value = 0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

uint32_t CLIREvaluator::Flag(unsigned int flag) const
{
    const auto found = m_Flags.find(flag);
    // As with registers, a flag without an entry reads as all bits clear.
    return found != m_Flags.end() ? found->second : 0;
}

// ----- runs -----

bool CLIREvaluator::Start(const CGen4KernelFunctionList* list)
{
    // Every run begins here, so that nothing from the run before shows in its results. A new
    // per-run member needs its reset in this function. The error is cleared as well, so callers
    // must set their own errors after Start, not before.
    m_pList = list;
    m_Registers = m_InitialRegisters;
    m_Flags = m_InitialFlags;
    m_Scratch = m_InitialScratch;
    m_Mask = m_InitialMask;
    m_Steps = 0;
    m_Outputs.clear();
    m_RenderTargetWrites.clear();
    m_SampleCalls.clear();
    m_URBWrites.clear();
    m_GeometryURBWrites.clear();
    m_NextURBHandle = m_FirstURBHandle;
    m_EndedChannels = 0;
    StartStreamOutput();
    m_Error.clear();
    m_CallSites.clear();
    m_ChannelOffsets.clear();
    m_CPSampleMessages.clear();
    m_Graphs.clear();
    m_FFSyncs.clear();
    if (list != nullptr)
    {
        for (unsigned int f = 0; f < list->GetFunctionCount(); ++f)
        {
            const CGen4KernelFunction* function = list->GetFunctionByIndex(f);
            // Functions without a control-flow graph are left out, so later passes over m_Graphs
            // need no null test.
            if (function != nullptr && function->GetControlFlowGraph() != nullptr)
            {
                m_Graphs.push_back(function->GetControlFlowGraph());
            }
        }
        // Works from m_Graphs, so it must follow the loop that fills it.
        NumberCallSites();
    }
    return true;
}

bool CLIREvaluator::Run(const CGen4KernelFunctionList& list)
{
    // Comes before the check for a main function, so that even a failing run discards the old
    // outputs.
    Start(&list);
    const CGen4KernelFunction* main = list.GetMainFunction();
    if (main == nullptr || main->GetControlFlowGraph() == nullptr)
    {
        m_Error = "the list has no main function";
        return false;
    }
    // Scans the operands of all the graphs before any instruction runs, since code that reads a
    // register may need to know which channels it holds.
    FindChannelOffsets();
    return RunGraph(*main->GetControlFlowGraph(), kNoSite, 0);
}

bool CLIREvaluator::Run(const CPassDriver& driver)
{
    if (driver.List() == nullptr)
    {
        // Clears the previous run's results although there is nothing to walk; the message is set
        // afterwards because Start empties m_Error.
        Start(nullptr);
        m_Error = "the driver has no list";
        return false;
    }
    return Run(*driver.List());
}

bool CLIREvaluator::Run(const CGen4LIRControlFlowGraph& graph)
{
    // With no list, Start numbers no call sites, so calls in a graph run on its own get kNoSite.
    // The graph is added afterwards because Start clears m_Graphs.
    Start(nullptr);
    m_Graphs.push_back(&graph);
    FindChannelOffsets();
    return RunGraph(graph, kNoSite, 0);
}

std::map<const CGen4LIRInstruction*, unsigned int>
CLIREvaluator::CallSiteNumbers(const std::vector<const CGen4LIRControlFlowGraph*>& graphs)
{
    // As SSA construction meets the calls: functions in index order, each one's blocks in
    // dominator-tree pre-order, each block's instructions in order.
    std::map<const CGen4LIRInstruction*, unsigned int> sites;
    // One counter per callee, kept across all the graphs: calls that meet A, B, A in this order
    // get 0, 0, 1, and a call to A in a later function gets 2.
    std::map<const CGen4KernelFunction*, unsigned int> counters;
    for (const CGen4LIRControlFlowGraph* graph : graphs)
    {
        tSTD::CStack<CGen4LIRBasicBlock*, CAllocator> stack;
        // The low bit of the result tells success. A graph whose order cannot be computed is
        // passed over, and its calls then have no number.
        if ((graph->ComputePreorderDominance(stack) & 1) == 0)
        {
            continue;
        }
        std::vector<CGen4LIRBasicBlock*> order;
        while (!stack.IsEmpty())
        {
            // The stack gives up its blocks last first, so putting each one in front restores the
            // pre-order: popping C, B, A leaves A, B, C.
            order.insert(order.begin(), stack.Pop());
        }
        for (CGen4LIRBasicBlock* block : order)
        {
            CGen4LIRBasicBlock::CInstructionList& instructions = block->GetInstructionList();
            for (auto it = instructions.Begin(); it != instructions.End(); ++it)
            {
                if ((*it)->IsFunctionCallInstruction())
                {
                    const CGen4KernelFunction* callee = graph->FindCallee(**it);
                    // The number is the counter's value before the increment; a callee not met
                    // before starts at 0.
                    sites[*it] = counters[callee]++;
                }
            }
        }
    }
    return sites;
}

void CLIREvaluator::NumberCallSites()
{
    m_CallSites = CallSiteNumbers(m_Graphs);
}

void CLIREvaluator::FindChannelOffsets()
{
    // The first operand met that names a register tells which channels it holds.
    for (const CGen4LIRControlFlowGraph* graph : m_Graphs)
    {
        for (unsigned int b = 0; b < graph->GetNumBasicBlocks(); ++b)
        {
            CGen4LIRBasicBlock::CInstructionList& instructions =
                graph->GetBasicBlock(b)->GetInstructionList();
            for (auto it = instructions.Begin(); it != instructions.End(); ++it)
            {
                const CGen4LIRInstruction& in = **it;
                if (in.IsPhiInstruction())
                {
                    continue;
                }
                // The number of registers that one value takes across the channels. With r = 2,
                // registers k = 0, 1, 2, 3 of an operand start at channels 0, kLanes, 0, kLanes,
                // since k % r gives the register's place within its value.
                const unsigned int r = RegistersPerValue(in);
                for (unsigned int d = 0; d < in.GetNumRegDestinations(); ++d)
                {
                    for (unsigned int k = 0; k < in.GetDestinationRegSize(d); ++k)
                    {
                        // emplace keeps an existing entry, which is what makes the first operand
                        // decide; plain assignment would let the last one win. Destinations are
                        // visited before the sources of the same instruction.
                        m_ChannelOffsets.emplace(in.GetRegDestination(d, k), (k % r) * kLanes);
                    }
                }
                for (unsigned int i = 0; i < in.GetNumRegSources(); ++i)
                {
                    if (in.GetReplicateSourceScalar(i) || in.GetReplicateSourceVector(i))
                    {
                        // Replicated sources record nothing, so a register met only in such
                        // sources gets no entry.
                        continue;
                    }
                    for (unsigned int k = 0; k < in.GetSourceRegSize(i); ++k)
                    {
                        m_ChannelOffsets.emplace(in.GetRegSource(i, k), (k % r) * kLanes);
                    }
                }
            }
        }
    }
}

// Keeps the first error, so a later failure cannot hide the cause, and returns false so that a
// caller can write return Fail(...).
bool CLIREvaluator::Fail(const CGen4LIRInstruction& in, const std::string& why)
{
    if (m_Error.empty())
    {
        m_Error = why + ": " + DumpInstruction(in);
    }
    return false;
}

// The channels that must not come back when a construct closes: those that returned from this
// function and those waiting at a label. ELSE, ENDIF and the loop ends take them out of the masks
// they restore.
uint32_t CLIREvaluator::Away(const SFrame& frame) const
{
    uint32_t away = frame.returned;
    for (const auto& parked : frame.parked)
    {
        away |= parked.second;
    }
    return away;
}

// Flattens the function into one list of steps and moves an index through it. A block gives an
// entry step, whose instruction is null, followed by one step for each instruction: blocks of two
// and one instructions make five steps, with entries at 0 and 3. A loop end can thus jump by
// setting the index to an entry step.
bool CLIREvaluator::RunGraph(const CGen4LIRControlFlowGraph& graph, unsigned int site,
                             unsigned int depth)
{
    // Calls recurse on the host's stack, so the depth is bounded. The outermost function is depth
    // 0, and a call at depth kMaxCallDepth still runs.
    if (depth > kMaxCallDepth)
    {
        m_Error = "calls nested deeper than " + std::to_string(kMaxCallDepth);
        return false;
    }
    // Open constructs, parked and returned channels belong to one activation of the function;
    // registers, flags and the mask are members and are shared with the callee.
    SFrame frame;
    frame.graph = &graph;
    frame.site = site;
    for (unsigned int b = 0; b < graph.GetNumBasicBlocks(); ++b)
    {
        const CGen4LIRBasicBlock* block = graph.GetBasicBlock(b);
        if (block == nullptr)
        {
            continue;
        }
        frame.steps.push_back(SStep{block, nullptr});
        CGen4LIRBasicBlock::CInstructionList& instructions =
            const_cast<CGen4LIRBasicBlock*>(block)->GetInstructionList();
        for (auto it = instructions.Begin(); it != instructions.End(); ++it)
        {
            frame.steps.push_back(SStep{block, *it});
        }
    }
    size_t step = 0;
    while (step < frame.steps.size())
    {
        if (frame.steps[step].instruction == nullptr)
        {
            EnterBlock(frame, step);
            // EnterBlock returns nothing, so a phi that failed is noticed through m_Error.
            if (!m_Error.empty())
            {
                return false;
            }
            ++step;
        }
        else if (!Execute(frame, step, depth))
        {
            return false;
        }
    }
    // A break or continue to a label that the walk did not enter afterwards would silently lose
    // its channels; leftovers are therefore an error.
    for (const auto& parked : frame.parked)
    {
        if (parked.second != 0)
        {
            m_Error = "channels " + Hex(parked.second) + " wait for label " +
                      std::to_string(parked.first) + ", which the walk never reaches";
            return false;
        }
    }
    return true;
}

// The order matters: waiting channels are woken first, then the phis run with the joined mask, and
// only then does frame.from move on. During the phis it must still name the block that each
// channel came from.
void CLIREvaluator::EnterBlock(SFrame& frame, size_t step)
{
    const CGen4LIRBasicBlock& block = *frame.steps[step].block;
    CGen4LIRBasicBlock::CInstructionList& instructions =
        const_cast<CGen4LIRBasicBlock&>(block).GetInstructionList();
    for (auto it = instructions.Begin(); it != instructions.End(); ++it)
    {
        if (!(*it)->IsLabelInstruction())
        {
            continue;
        }
        const auto parked = frame.parked.find(LabelOf(**it));
        if (parked != frame.parked.end())
        {
            // The entry is erased because Away would otherwise keep counting these channels as
            // absent, and the check at the end of the function would report them.
            m_Mask |= parked->second;
            frame.parked.erase(parked);
        }
    }
    if (!RunPhis(frame, block, m_Mask))
    {
        return;
    }
    // Only running channels record this block. The others keep the last block they were active in,
    // which is their predecessor when they join again.
    for (unsigned int c = 0; c < kMaxChannels; ++c)
    {
        if (((m_Mask >> c) & 1) != 0)
        {
            frame.from[c] = &block;
        }
    }
}

// Runs one instruction and leaves `step` at the one to run next. FlowControl moves `step` itself;
// the other paths advance it by one here. The order of the tests is part of the dispatch, since
// the first one that matches takes the instruction.
bool CLIREvaluator::Execute(SFrame& frame, size_t& step, unsigned int depth)
{
    const CGen4LIRInstruction& in = *frame.steps[step].instruction;
    // The count covers the whole run, callees included, because only Start resets it. It ends
    // loops whose channels never leave.
    if (++m_Steps > m_StepLimit)
    {
        return Fail(in, "more than " + std::to_string(m_StepLimit) + " steps");
    }
    // The stream-output write and the geometry data-port messages and counter arithmetic
    // (LIREvaluatorStreamOutput.cpp).
    if (IsStreamOutputInstruction(in))
    {
        // `in` refers to the instruction and not to the list position, so the index can move
        // before the instruction runs.
        ++step;
        return RunStreamOutput(in);
    }
    // The geometry thread's synchronisation, vertex buffer and cut set.
    if (IsGeometryBuffering(in))
    {
        ++step;
        return RunGeometryBuffering(in);
    }
    bool done = true;
    switch (in.GetLIRInstructionType())
    {
    case GEN4_LIR_INSTRUCTION_TYPE_COMMON_FLOW_CONTROL:
        // Returns at once, because the common increment at the end would skip a step after a jump
        // or an ordinary advance.
        return FlowControl(frame, in, step);
    case GEN4_LIR_INSTRUCTION_TYPE_COMMON_FUNCTION:
    {
        const unsigned int op = static_cast<const CGen4CommonFunctionInstruction&>(in).GetOpcode();
        if (op == GEN4_COMMONIL_OPCODE_CALL)
        {
            done = Call(frame, in, depth);
        }
        else if (op == GEN4_COMMONIL_OPCODE_RET)
        {
            // A return does not stop the walk. It goes on with no channels, so that other channels
            // of the function can still be restored by an ENDIF, a loop end or a label.
            frame.returned |= m_Mask;
            m_Mask = 0;
        }
        break;
    }
    case GEN4_LIR_INSTRUCTION_TYPE_PHI:
    case GEN4_LIR_INSTRUCTION_TYPE_LABEL:
    case GEN4_LIR_INSTRUCTION_TYPE_INIT:
        break; // phis ran at the block's entry; labels and inits emit no code
    case GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT:
        // The special forms are tested before the general ones: a scratch message is run as such
        // even if it is also an output instruction, and RunDataMovement gets only what the three
        // tests leave.
        done = IsChannelSerialMovement(in) ? RunChannelSerialMovement(in)
               : IsScratchMessage(in)      ? RunScratch(in)
               : in.IsOutputInstruction()  ? Record(in)
                                           : RunDataMovement(in);
        break;
    case GEN4_LIR_INSTRUCTION_TYPE_COMMON_JOIN:
    case GEN4_LIR_INSTRUCTION_TYPE_COMMON_SPLIT:
        done = RunRegisterMove(in);
        break;
    case GEN4_LIR_INSTRUCTION_TYPE_CP_ALU:
        done = RunCPALU(in);
        break;
    case GEN4_LIR_INSTRUCTION_TYPE_CS_ALU:
    case GEN4_LIR_INSTRUCTION_TYPE_CS_ALU2:
        done = RunCSALU(in);
        break;
    case GEN4_LIR_INSTRUCTION_TYPE_CP_COMPARISON:
    case GEN4_LIR_INSTRUCTION_TYPE_CS_COMPARISON:
        // Alpha tests and pixel-mask instructions come first, then outputs, so RunComparison sees
        // only plain comparisons.
        done = IsAlphaTest(in)              ? RunAlphaTest(in)
               : IsPixelMaskInstruction(in) ? RunPixelMask(in)
               : in.IsOutputInstruction()   ? Record(in)
                                            : RunComparison(in, ModeOf(in), 0);
        break;
    case GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE:
    case GEN4_LIR_INSTRUCTION_TYPE_CS_SAMPLE:
        done = RunSampleInstruction(in);
        break;
    case GEN4_LIR_INSTRUCTION_TYPE_PS_ALU:
        done = RunPSALU(in);
        break;
    case GEN4_LIR_INSTRUCTION_TYPE_PS_WRITE_RT:
        done = RunWriteRT(in);
        break;
    case GEN4_LIR_INSTRUCTION_TYPE_VS_ALU:
        done = RunVSALU(in);
        break;
    case GEN4_LIR_INSTRUCTION_TYPE_VS_WRITE_URB:
        done = RunURBWrite(in);
        break;
    case GEN4_LIR_INSTRUCTION_TYPE_GS_ALU:
        done = RunGSALU(in);
        break;
    case GEN4_LIR_INSTRUCTION_TYPE_GS_URB:
        done = RunGSURB(in);
        break;
    case GEN4_LIR_INSTRUCTION_TYPE_GS_DATA_CONTAINER:
        done = RunGSDataContainer(in);
        break;
    default:
        // An unknown instruction that counts as output is recorded for the test to compare; any
        // other stops the run, since skipping it would leave wrong register values unnoticed.
        done = in.IsOutputInstruction() ? Record(in) : Fail(in, "an instruction it does not know");
        break;
    }
    ++step;
    return done;
}

bool CLIREvaluator::FlowControl(SFrame& frame, const CGen4LIRInstruction& in, size_t& step)
{
    const unsigned int op = static_cast<const CGen4CommonFlowControlInstruction&>(in).GetOpcode();
    const bool inverse =
        static_cast<const CGen4CommonFlowControlInstruction&>(in).GetPredicateInverse();
    // Without a flag source the predicate is all ones, so conditional and unconditional jumps
    // share the code below: masking with it changes nothing.
    uint32_t predicate = 0xFFFFFFFFu;
    if (in.GetNumFlagSources() != 0)
    {
        predicate = 0;
        for (unsigned int c = 0; c < m_Channels; ++c)
        {
            // FlagBit applies the inversion per channel, so bits beyond m_Channels stay 0 instead
            // of being turned on by inverting a whole word.
            predicate |= FlagBit(in, 0, c, inverse) ? 1u << c : 0;
        }
    }
    const unsigned int label = in.GetNumImmSources() != 0 ? in.GetImmSourceValue(0) : 0;
    switch (op)
    {
    case GEN4_COMMONIL_OPCODE_IF_F:
        // Neither IF nor ELSE jumps: both branches are walked, with the mask choosing the
        // channels, even if none are left. With mask 0xFF and predicate 0x0F, the entry saves 0xFF
        // as the outer mask and 0x0F as taken, the first branch runs 0x0F, ELSE switches to 0xF0
        // and ENDIF restores 0xFF.
        frame.flow.push_back(SFlow{false, m_Mask, m_Mask & predicate, &in, 0, 0, 0, 0});
        m_Mask &= predicate;
        break;
    case GEN4_COMMONIL_OPCODE_ELSE:
    case GEN4_COMMONIL_OPCODE_ENDIF:
    {
        // The innermost open construct must be an if; a loop on top means that the constructs are
        // not properly nested.
        if (frame.flow.empty() || frame.flow.back().loop)
        {
            return Fail(in, "no open if");
        }
        const SFlow& open = frame.flow.back();
        if (op == GEN4_COMMONIL_OPCODE_ELSE)
        {
            // Built from the saved mask, not from m_Mask, which may have shrunk in the first
            // branch. Channels that returned or jumped away stay out.
            m_Mask = open.saved & ~open.taken & ~Away(frame);
            break;
        }
        // If channels 0x03 of a saved 0xFF broke out inside the if, the mask becomes 0xFC; the two
        // wait for their label. The entry is popped last because `open` refers to it.
        m_Mask = open.saved & ~Away(frame);
        frame.flow.pop_back();
        break;
    }
    case GEN4_COMMONIL_OPCODE_LOOP:
        // A loop whose head block holds its loop start meets it again on every iteration.
        if (frame.flow.empty() || frame.flow.back().start != &in)
        {
            frame.flow.push_back(SFlow{true, m_Mask, 0, &in, 0, 0, 0, 0});
        }
        break;
    case GEN4_COMMONIL_OPCODE_ENDLOOP:
    case GEN4_COMMONIL_OPCODE_ENDLOOP_F:
    {
        if (frame.flow.empty() || !frame.flow.back().loop)
        {
            return Fail(in, "no open loop");
        }
        // The head: the block of the last label of the loop end's number before it.
        size_t head = frame.steps.size();
        // The condition tests s before lowering it, so the search runs from the step before the
        // loop end down to step 0. Going backwards finds the nearest label with this number.
        for (size_t s = step; s-- > 0;)
        {
            const CGen4LIRInstruction* at = frame.steps[s].instruction;
            if (at != nullptr && at->IsLabelInstruction() && LabelOf(*at) == label)
            {
                head = s;
                while (frame.steps[head].instruction != nullptr)
                {
                    // Stops at the latest at step 0, since a block's entry step always precedes
                    // its instructions.
                    --head; // back to the entry of the label's block
                }
                break;
            }
        }
        if (head == frame.steps.size())
        {
            return Fail(in, "a loop end whose label does not stand before it");
        }
        SFlow& loop = frame.flow.back();
        // The unconditional end sends all running channels round again, the conditional one those
        // whose predicate holds. With mask 0x0F and predicate 0x03, 0x03 loops and 0x0C is added
        // to the channels that have left.
        const uint32_t looping = op == GEN4_COMMONIL_OPCODE_ENDLOOP ? m_Mask : m_Mask & predicate;
        loop.exited |= m_Mask & ~looping;
        // Channels parked at a label inside the loop go on in its next iteration.
        uint32_t inside = 0;
        for (const auto& parked : frame.parked)
        {
            for (size_t s = head; s < step; ++s)
            {
                const CGen4LIRInstruction* at = frame.steps[s].instruction;
                if (at != nullptr && at->IsLabelInstruction() && LabelOf(*at) == parked.first)
                {
                    // These channels are not added to the mask here. They stay parked, and
                    // EnterBlock wakes them when the next iteration reaches their label.
                    inside |= parked.second;
                    break;
                }
            }
        }
        // Another iteration is needed even when nothing loops directly but a continue has parked
        // channels inside; otherwise they would wait for ever at a label behind the walk.
        if ((looping | inside) != 0)
        {
            m_Mask = looping;
            // Goes to the entry step and not to the label, so that the head block's phis run
            // again, now with the channels coming from the loop's last block. The return skips the
            // increment below.
            step = head;
            return true;
        }
        // All the channels that left through the end's condition, gathered over the iterations, go
        // on together. Those that broke out join at their own label, and returned ones stay away.
        m_Mask = loop.exited & ~Away(frame);
        frame.flow.pop_back();
        break;
    }
    case GEN4_COMMONIL_OPCODE_BREAK:
    case GEN4_COMMONIL_OPCODE_BREAK_F:
    case GEN4_COMMONIL_OPCODE_CONTINUE:
    case GEN4_COMMONIL_OPCODE_CONTINUE_F:
    {
        const uint32_t jumping = m_Mask & predicate;
        if (jumping != 0)
        {
            // Or-ed in, because several jumps, or several iterations, can send channels to the
            // same label before the walk reaches it.
            frame.parked[label] |= jumping;
        }
        m_Mask &= ~jumping;
        break;
    }
    default:
        return Fail(in, "a flow-control form it does not know");
    }
    ++step;
    return true;
}

// Runs the callee's graph for the running channels on the same registers, flags and scratch, so
// values pass in and out through these members and nothing is copied.
bool CLIREvaluator::Call(SFrame& frame, const CGen4LIRInstruction& in, unsigned int depth)
{
    const CGen4KernelFunction* callee = frame.graph->FindCallee(in);
    if (callee == nullptr || callee->GetControlFlowGraph() == nullptr)
    {
        return Fail(in, "a call without a callee");
    }
    const uint32_t calling = m_Mask;
    // The walk also passes calls in branches that no channel took. Returning here keeps a
    // recursive function from descending until the depth limit.
    if (calling == 0)
    {
        return true; // no channel calls
    }
    const auto site = m_CallSites.find(&in);
    if (!RunGraph(*callee->GetControlFlowGraph(),
                  site != m_CallSites.end() ? site->second : kNoSite, depth + 1))
    {
        return false;
    }
    // The callee leaves the mask as its returns made it, often empty, so the caller's mask is put
    // back. A return inside the callee ends only the callee, because its frame is gone.
    m_Mask = calling;
    return true;
}
} // namespace lirtest
