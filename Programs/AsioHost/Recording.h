#pragma once
// What the host keeps of what it captured, as it comes: the stream in stretches at one rate (a
// stretch ends where the rate changed or the driver was made anew), each input of a stretch
// checked against its own output's signal, and, when asked, the frames written as they come to
// one WAV file per rate: FILE for the first rate, FILE with "-RATE" before its extension for
// each other one, a later stretch at a rate following the earlier ones in its file. Memory does
// not grow with the length of the run.
#include "Programs/AsioHost/LoopCheck.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WavWriter;

class Recording
{
public:
    // `wavPath` empty: no file.
    explicit Recording(std::string wavPath);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Begins a stretch of `inputs` inputs at `rate`, the host playing on `outputs` outputs, its
    // first frame recorded as the host played frame `firstFrame` of its signal.
    // False, with `error` naming the file, when its rate's file could not be made (the frames
    // are checked all the same; a file that failed before is not named again).
    bool Begin(double rate, int32_t inputs, int32_t outputs, uint64_t firstFrame, std::string* error);
    // The stretch's next `frames` frames, channel c's at channels[c].
    void Add(const int32_t* const* channels, int32_t frames);
    // The host was told of a break here (before the frames added next): kept with the file.
    void Tell();

    struct Stretch
    {
        double rate = 0;
        uint64_t frames = 0;
        std::vector<LoopResult> loops; // one per input
    };
    size_t StretchCount() const { return mStretches.size(); }
    // Every stretch so far, each judged: the last one's checks end here, so call this once its
    // frames are all in (frames added after it are written, not checked).
    const std::vector<Stretch>& Stretches();

    struct File
    {
        std::string path;
        double rate = 0;
        int32_t channels = 0;
        uint64_t frames = 0;
        std::string error;          // empty when every frame of its rate was written
        std::vector<uint64_t> told; // the frames at which a break was told
    };
    // Closes the files and answers them.
    std::vector<File> Close();

    // Whether `path` is, or would be, the file of one of the rates recorded to `wavPath`: that
    // file itself or one named for a rate beside it, links and hard links followed.
    static bool NamesItsFile(const std::string& wavPath, const std::string& path);

private:
    WavWriter* FileFor(double rate, int32_t inputs, std::string* error);
    std::string PathFor(double rate) const;

    std::string mWavPath;
    std::vector<Stretch> mStretches;
    std::vector<LoopCheck> mChecks; // of the last stretch
    std::vector<std::unique_ptr<WavWriter>> mFiles;
    WavWriter* mFile = nullptr; // of the last stretch
    std::vector<std::pair<const WavWriter*, uint64_t>> mTold;
};
