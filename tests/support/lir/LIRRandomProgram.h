// LIRRandomProgram.h: seeded random LIR programs for the tests that check an analysis against a
// brute-force reference on many graphs: structured flow control (ifs with and without else,
// loops at their labels) mixed with plain instructions, lone labels, and breaks and continues
// to any label number, met before, after or never, so the graphs include irreducible ones.
// Some programs begin with a loop at their first label or end with a loop end.
//
//   std::vector<Ins> lir = lirtest::CRandomProgram(seed).Make();          // plain Op("op")
//   lirtest::CRandomProgram p(seed);
//   p.plain = [&](std::mt19937& random) { return ...an instruction with registers...; };
//   p.ifFlag = [](std::mt19937& random) { return 40u + random() % 4; };  // IF_F's flag
//
// The same seed and makers give the same program.
#pragma once

#include <functional>
#include <random>
#include <vector>

#include "support/lir/LIRBuilder.h"

namespace lirtest
{
class CRandomProgram
{
public:
    explicit CRandomProgram(unsigned int seed) : m_Random(seed) {}

    // The instruction of a plain statement (Op("op") when empty), and the flag register an if
    // tests (f0 when empty); both may draw from the program's generator.
    std::function<Ins(std::mt19937&)> plain;
    std::function<unsigned int(std::mt19937&)> ifFlag;

    std::vector<Ins> Make();

    // A number below n from the program's generator.
    unsigned int Pick(unsigned int n);
    std::mt19937& Random() { return m_Random; }

private:
    void Emit(const Ins& d) { m_Lir.push_back(d); }
    // A label number the program has, may have later, or never will.
    unsigned int AnyLabel() { return 1 + Pick(m_NextLabel + 3); }
    void Body(int depth, int& budget);
    void Statement(int depth, int& budget);

    std::mt19937 m_Random;
    std::vector<Ins> m_Lir;
    unsigned int m_NextLabel = 1;
};

// Random SSA test programs over payload registers 0-3, single registers 10-14, register pairs
// 20-21 and 22-23 (always used whole, as the decomposers use a wide value) and flags 26 and
// 27, for a CPassDriver of kRandomStatementPayload payload registers and
// kRandomStatementVirtuals virtual ones.
constexpr unsigned int kRandomStatementPayload = 4;
constexpr unsigned int kRandomStatementVirtuals = 28;
// One plain statement: arithmetic, immediates, copies of singles and pairs, comparisons,
// predicated and partly written moves, splits and joins of the pairs, outputs, and breaks and
// continues on a flag.
Ins RandomStatement(std::mt19937& random);
// The structured program of a seed made of RandomStatement, its ifs testing flag 26 or 27.
std::vector<Ins> RandomStatementProgram(unsigned int seed);
} // namespace lirtest
