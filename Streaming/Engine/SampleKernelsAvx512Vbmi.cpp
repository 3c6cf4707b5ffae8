// The AVX-512 gain routines of the pairs with packed 24-bit samples, which this file (built for
// VBMI as well as F and BW) moves with byte permutes.
#include "Streaming/Engine/SampleRoutinesAvx512.h"

namespace
{
constexpr GainRoutineTables kRoutines = DirectPairsOnly(BuildGainTables(kPairs), /*bytePermutesOnly*/ true);
}

const GainRoutineTables& Avx512VbmiGainRoutines()
{
    return kRoutines;
}
