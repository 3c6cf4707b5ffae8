// The AVX-512 routines (this file is built for F and BW).
#include "Streaming/Engine/SampleRoutinesAvx512.h"

namespace
{
constexpr SampleRoutineTables kRoutines = DirectPairsOnly(BuildTables(kPairs), /*bytePermutesOnly*/ false);
}

const SampleRoutineTables& Avx512Routines()
{
    return kRoutines;
}
