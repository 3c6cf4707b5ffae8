// The AVX-512 routines of the pairs with packed 24-bit samples, which this file (built for VBMI
// as well as F and BW) moves with byte permutes.
#include "Streaming/Engine/SampleRoutinesAvx512.h"

namespace
{
constexpr SampleRoutineTables kRoutines = DirectPairsOnly(BuildTables(kPairs), /*bytePermutesOnly*/ true);
}

const SampleRoutineTables& Avx512VbmiRoutines()
{
    return kRoutines;
}
