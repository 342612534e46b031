// LIRPassPrograms.h: the programs on which every LIR pass test checks meaning, and the
// shorthands they (and the evaluator's own tests) are written with.
//
// A pass keeps meaning when, on each program of the table (straight-line code of both
// families, an if/else at sixteen channels, a loop with a break and a continue, two functions
// with a call), brought into SSA form by the mini driver, the LIR evaluator gives the same
// outputs on the program's inputs after the pass as before it, and the result is still in SSA
// form:
//
//   lirtest::ExpectPassKeepsMeaning("copy propagation",
//       [](lirtest::CPassDriver& d) { return d.List()->SSACopyPropagation(); },
//       lirtest::MAPPINGS_REFRESHED);
//   lirtest::ExpectPassFailsCleanly(
//       [](lirtest::CPassDriver& d) { return d.List()->SSACopyPropagation(); });
//
// The programs hold what the passes look for: copies and chains of them, a flag copy,
// instructions computed twice (in one block, in a dominating block, in sibling blocks),
// exponents of products of logarithms, and masks built from flags that are then ANDed or
// compared with 0.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/lir/LIRBuilder.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRPassDriver.h"

namespace lirtest
{
// A channel-parallel or channel-serial ALU instruction of the opcode; a comparison with its
// condition (SHADER_COMPARISON); a register copy of `size` registers; an output at the
// execution size (Out() is one of eight channels).
Ins CP(unsigned int opcode, unsigned int executionSize = 8);
Ins CS(unsigned int opcode, unsigned int executionSize = 8);
Ins CPCmp(unsigned int opcode, unsigned int condition, unsigned int executionSize = 8);
Ins CSCmp(unsigned int opcode, unsigned int condition, unsigned int executionSize = 8);
Ins Copy(unsigned int destination, unsigned int source, unsigned int size = 1,
         unsigned int executionSize = 8);
// A data-movement instruction of the opcode.
Ins DataMovement(unsigned int opcode, unsigned int executionSize = 8);
Ins OutAt(unsigned int executionSize);

// The float bits of a value, for immediates.
uint32_t FloatBits(float value);

struct SPassProgram
{
    const char* name;
    // functions[0] is the main function; one function and no calls make a kernel without a
    // shader (the mini driver's first form).
    std::vector<SFunctionScript> functions;
    std::vector<std::pair<unsigned int, unsigned int>> calls;
    unsigned int executionSize;
    // Payload registers (0 to payload - 1), and those of them the symbol table holds as
    // constant registers (the same in every channel).
    unsigned int payload = 4;
    std::vector<unsigned int> constantRegisters = {};
};

// The table; each program uses payload registers 0-3 and virtual registers up to 43.
std::vector<SPassProgram> PassPrograms();
// The table of the passes on thread-uniform values and constant-buffer loads
// (LIRUniformPrograms.cpp): payload registers 0-7, of which 4-7 are constant registers, and
// virtual registers up to 47.
std::vector<SPassProgram> UniformPassPrograms();
// The program's mini driver, not yet in SSA form, its instructions given the predicate sources
// the decomposers give them.
std::unique_ptr<CPassDriver> MakeDriver(const SPassProgram& program);
// The payload the programs read (r0 = 1.5 + lane and r1 = 0.25 (lane + 1) as floats, r2 and r3
// small integers), with mask set `set` (0: every channel, 1: the low four channels of each
// eight, 2: the high four). With a payload of 8 registers also the constant registers r4 = r5
// = 0.5 and r6 = r7 = 2 in every lane, and the constant buffers: dword d of buffer 0 the float
// 0.25 (d + 1), of buffer 1 -0.5 (d + 1).
void SetPassInputs(CLIREvaluator& evaluator, unsigned int channels, unsigned int set,
                   unsigned int payload = 4);
// The outputs of the driver's list on every input set, one block of lines per set; a run
// that stops gives its error.
std::string Meaning(const CPassDriver& driver);

// The same with buffers: element e of every resource listed holds 100 e + c in channel c
// (64 elements), for programs that load from buffers.
std::string BufferMeaning(const CPassDriver& driver, const std::vector<unsigned int>& resources);

// Whether a pass keeps the mapping table current itself, or the test refreshes it from the
// instructions before checking SSA form, as the back-end driver does between passes.
enum EMappings
{
    MAPPINGS_KEPT,
    MAPPINGS_REFRESHED,
};

// Every program of the table: into SSA form (its meaning there equals its meaning before),
// the pass (which must succeed), then the same meaning and SSA form. The number of programs
// the pass changed, so that a test can see that it had something to do.
unsigned int ExpectPassKeepsMeaning(const char* pass,
                                    const std::function<GHAL3D::RETVAL(CPassDriver&)>& run,
                                    EMappings mappings);
unsigned int ExpectPassKeepsMeaning(const char* pass,
                                    const std::function<GHAL3D::RETVAL(CPassDriver&)>& run,
                                    EMappings mappings, const std::vector<SPassProgram>& programs);
// Under the allocation-failure fixture, on every program: the pass answers 8 when an
// allocation fails, leaks nothing, and the list deletes cleanly; a failure a container does
// without (an array's free-index queue) leaves the pass to answer 1 with all its work done.
// prepare (when given) runs before the failures are armed, on every driver in SSA form. A
// pass whose working containers answer 10 for a lack of memory names that result too.
void ExpectPassFailsCleanly(const std::function<GHAL3D::RETVAL(CPassDriver&)>& run);
void ExpectPassFailsCleanly(const std::function<GHAL3D::RETVAL(CPassDriver&)>& run,
                            const std::vector<SPassProgram>& programs,
                            const std::function<GHAL3D::RETVAL(CPassDriver&)>& prepare = nullptr,
                            GHAL3D::RETVAL containerResult = 8);
} // namespace lirtest
