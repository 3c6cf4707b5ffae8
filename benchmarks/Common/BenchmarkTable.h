#pragma once
// What every benchmark does with its table besides printing it: the `--json FILE` option, and
// the table written there as JSON, so that two runs can be compared.
#include <string>
#include <utility>
#include <variant>
#include <vector>

// One row: column names with a text or a number each, in the order they are written.
using BenchmarkRow = std::vector<std::pair<std::string, std::variant<std::string, double>>>;

// Takes `--json FILE` (or `--json=FILE`) out of the arguments; gives FILE, or an empty string
// when the option is absent. Sets `missing` when the option is given without a file, or with an empty name.
std::string TakeJsonOption(int& argc, char** argv, bool& missing);

// Takes `option N` out of the arguments; gives N, or `fallback` when the option is absent.
int TakeCountOption(int& argc, char** argv, const std::string& option, int fallback);

// Writes {"benchmark": NAME, "rows": [...]} to `path`. Returns false (and says why on
// stderr) when the file cannot be written.
bool WriteBenchmarkJson(const std::string& path, const std::string& name, const std::vector<BenchmarkRow>& rows);
