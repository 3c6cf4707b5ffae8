// The AVX-512 gain routines (this file is built for F and BW).
#include "Streaming/Engine/SampleRoutinesAvx512.h"

namespace
{
constexpr GainRoutineTables kRoutines = DirectPairsOnly(BuildGainTables(kPairs), /*bytePermutesOnly*/ false);
}

const GainRoutineTables& Avx512GainRoutines()
{
    return kRoutines;
}
