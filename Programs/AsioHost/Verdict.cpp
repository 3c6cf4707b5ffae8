/*
 * Turns what a recorded stretch showed into faults and printed lines. JudgeStretch adds one fault
 * for each input that fails its check, PrintStretch writes the same loops' figures to standard
 * output without touching the verdict, and ResultLine joins the faults gathered so far into one
 * line.
 */
#include "Programs/AsioHost/Verdict.h"

#include <cstdio>

namespace
{
std::string Hertz(double rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f Hz", rate);
    return text;
}
}

std::string Verdict::ResultLine() const
{
    // An empty fault list is the sole sign of success, so a verdict that nothing was judged into
    // also reads as sound.
    if (mFaults.empty())
        return "result: sound";
    std::string line = "result: faults seen: ";
    // The separator goes before each fault but the first: faults A and B give "result: faults
    // seen: A; B".
    for (size_t i = 0; i < mFaults.size(); ++i)
        line += (i ? "; " : "") + mFaults[i];
    return line;
}

void JudgeStretch(const Recording::Stretch& stretch, Verdict& verdict)
{
    const std::string at = " at " + Hertz(stretch.rate);
    // There is no early return: with no loops the walk below adds nothing more.
    if (stretch.loops.empty())
        verdict.Fault("no input recorded" + at);
    for (const LoopResult& loop : stretch.loops)
    {
        const std::string input = "input " + std::to_string(loop.input);
        // At most one fault is named per input, the most telling first: another output's signal,
        // then no signal, then breaks in the right one.
        if (loop.carried >= 0)
            verdict.Fault(input + ": output " + std::to_string(loop.carried) + "'s signal in place of its own" + at);
        else if (!loop.found)
            verdict.Fault(input + ": no test signal" + at);
        else if (!loop.Sound())
            verdict.Fault(input + ": " + std::to_string(loop.breaks) + " breaks (" + std::to_string(loop.mismatches) +
                          " samples wrong, the first at frame " + std::to_string(loop.firstBreak) + ")" + at);
    }
}

void PrintStretch(const Recording::Stretch& stretch)
{
    std::printf("recorded at %.0f Hz: %llu frames\n", stretch.rate, static_cast<unsigned long long>(stretch.frames));
    for (const LoopResult& loop : stretch.loops)
    {
        if (!loop.found)
        {
            if (loop.carried >= 0)
                std::printf("input %d: output %d's signal, not its own output's\n", loop.input, loop.carried);
            else
                std::printf("input %d: no test signal\n", loop.input);
            // Without a found signal there is no latency or sample count to print.
            continue;
        }
        // Frames become milliseconds through the stretch's own rate: 480 frames at 48000 Hz print
        // as 10.00 ms.
        std::printf("input %d: output %d's signal at a latency of %lld frames (%.2f ms), %llu samples checked, "
                    "%llu mismatches\n",
                    loop.input, loop.input, static_cast<long long>(loop.latency), loop.latency * 1000.0 / stretch.rate,
                    static_cast<unsigned long long>(loop.checked), static_cast<unsigned long long>(loop.mismatches));
        if (loop.breaks)
            std::printf("  %llu breaks (the first at frame %llu of the recording), %llu changes of latency, "
                        "%lld frames at the end\n",
                        static_cast<unsigned long long>(loop.breaks), static_cast<unsigned long long>(loop.firstBreak),
                        static_cast<unsigned long long>(loop.latencyChanges), static_cast<long long>(loop.lastLatency));
    }
}
