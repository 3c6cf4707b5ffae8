#pragma once
// The check of fuzz targets: a broken expectation ends the run at once, so that libFuzzer keeps
// the input that broke it.
#include <cstdlib>

namespace TestSupport
{
inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}
}
