#pragma once
// What a run saw that was not sound, each fault named; none: the run was sound.
#include "Programs/AsioHost/Recording.h"

#include <string>
#include <vector>

class Verdict
{
public:
    void Fault(std::string text) { mFaults.push_back(std::move(text)); }
    bool Sound() const { return mFaults.empty(); }
    const std::vector<std::string>& Faults() const { return mFaults; }
    // "result: sound", or "result: faults seen: " and every fault.
    std::string ResultLine() const;

private:
    std::vector<std::string> mFaults;
};

// The loop's checks of one stretch: every input carried its own output's signal, unbroken.
void JudgeStretch(const Recording::Stretch& stretch, Verdict& verdict);
// The lines that say what each input of a stretch carried.
void PrintStretch(const Recording::Stretch& stretch);
