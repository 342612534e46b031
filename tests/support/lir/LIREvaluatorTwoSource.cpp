// LIREvaluatorTwoSource.cpp: what the evaluator adds for the two-source decomposition of the
// channel-parallel path: the float compare of the cmpn kind, which a minimum or maximum selects
// on.
#include <cmath>
#include <cstring>

#include "support/lir/LIREvaluator.h"

namespace lirtest
{
bool CLIREvaluator::CompareNaNAware(uint32_t a, uint32_t b, unsigned int condition)
{
    float x = 0;
    float y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    if (std::isnan(y))
    {
        return true;
    }
    if (std::isnan(x))
    {
        return false;
    }
    return CompareWords(a, b, TYPE_F, condition);
}
} // namespace lirtest
