#pragma once
// The cases of skin_reading_benchmark that go through a skin source tree on disk: skin files
// chosen among variants by suffixes, the code generator over many classes and many same-named
// children, and controls made, drawn and let go of (one control of many children, many
// application skins, a part declaring far more pixels than it is drawn at). Each takes its size
// from state.range(0) and sets the "items" counter.
#include <benchmark/benchmark.h>

namespace SkinBuildingCases
{
// N sub-controls stored externally in the skin "Main", whose class folder holds "Main.skn" and
// N variant files "Main--v<i>.skn", under a skin of 256 suffixes of which only the last fits.
void JsonVariants(benchmark::State& state);
// `tolvar-skin generate` over N control classes, each used once.
void GenerateClasses(benchmark::State& state);
// `tolvar-skin generate` over one class whose skin holds N children of one name.
void GenerateChildren(benchmark::State& state);
// `tolvar-skin render` of one control holding N children: loaded, made, drawn and let go of.
void RenderFlat(benchmark::State& state);
// `tolvar-skin render` of a description of N application skins.
void RenderSkins(benchmark::State& state);
// `tolvar-skin render` of a 10 × 10 control whose look is a gradient part declaring N × N
// pixels: one render an item, whatever N.
void RenderDeclared(benchmark::State& state);
}
