#include "Programs/AsioHost/Recording.h"

#include "Programs/AsioHost/WavWriter.h"

#include <cmath>

Recording::Recording(std::string wavPath) : mWavPath(std::move(wavPath)) {}

Recording::~Recording() = default;

std::string Recording::PathFor(double rate) const
{
    if (mFiles.empty())
        return mWavPath;
    size_t slash = mWavPath.rfind('/');
    size_t dot = mWavPath.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        dot = mWavPath.size();
    return mWavPath.substr(0, dot) + "-" + std::to_string(std::lround(rate)) + mWavPath.substr(dot);
}

WavWriter* Recording::FileFor(double rate, int32_t inputs, std::string* error)
{
    const int hertz = static_cast<int>(std::lround(rate));
    for (const auto& file : mFiles)
        if (file->Rate() == hertz)
        {
            if (file->Channels() == inputs)
                return file->Error().empty() ? file.get() : nullptr; // its failure was said
            *error = "cannot write " + file->Path() + ": a stretch at its rate has another number of inputs";
            return nullptr;
        }
    mFiles.push_back(std::make_unique<WavWriter>(PathFor(rate), hertz, inputs));
    WavWriter* file = mFiles.back().get();
    if (file->Open())
        return file;
    *error = "cannot write " + file->Path() + ": " + file->Error();
    return nullptr;
}

bool Recording::Begin(double rate, int32_t inputs, int32_t outputs, uint64_t firstFrame, std::string* error)
{
    Stretches();
    mStretches.push_back({rate, 0, {}});
    mChecks.clear();
    for (int32_t input = 0; input < inputs; ++input)
        mChecks.emplace_back(input, outputs, firstFrame);
    mFile = nullptr;
    if (mWavPath.empty())
        return true;
    error->clear();
    mFile = FileFor(rate, inputs, error);
    return error->empty();
}

void Recording::Add(const int32_t* const* channels, int32_t frames)
{
    if (mStretches.empty() || frames <= 0)
        return;
    for (size_t input = 0; input < mChecks.size(); ++input)
        mChecks[input].Add(channels[input], static_cast<size_t>(frames));
    mStretches.back().frames += static_cast<uint64_t>(frames);
    if (mFile)
        mFile->Write(channels, frames);
}

const std::vector<Recording::Stretch>& Recording::Stretches()
{
    if (!mStretches.empty() && !mChecks.empty())
    {
        for (LoopCheck& check : mChecks)
            mStretches.back().loops.push_back(check.Finish());
        mChecks.clear();
    }
    return mStretches;
}

std::vector<Recording::File> Recording::Close()
{
    std::vector<File> files;
    for (const auto& file : mFiles)
    {
        file->Close();
        files.push_back(
            {file->Path(), static_cast<double>(file->Rate()), file->Channels(), file->Frames(), file->Error()});
    }
    mFiles.clear();
    mFile = nullptr;
    return files;
}
