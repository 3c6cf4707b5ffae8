#pragma once
// Writes recorded channels as one WAV file of 32-bit samples.
#include <cstdint>
#include <string>
#include <vector>

// `channels` holds one vector per channel, all of one length. False with a message on failure.
bool WriteWavFile(const std::string& path, int rate, const std::vector<std::vector<int32_t>>& channels,
                  std::string* error);
