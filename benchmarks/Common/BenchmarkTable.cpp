/*
 * Takes a benchmark's own options out of argv and writes its finished table as JSON. The two
 * option functions compact argv in place and lower argc, so whatever parses the arguments
 * afterwards sees only what they left. The writer builds the whole document in memory, passing
 * strings through Quoted and numbers through Number, before it opens the file.
 */
#include "BenchmarkTable.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace
{
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string Number(double value)
{
    // JSON has no NaN or infinity, so a ratio over zero becomes null and the document still
    // parses.
    if (!std::isfinite(value))
        return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}
}

std::string TakeJsonOption(int& argc, char** argv, bool& missing)
{
    missing = false;
    std::string path;
    // kept never passes i, so an argument is not overwritten before it is read.
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--json")
        {
            // When the option is repeated, the last one decides both path and missing.
            if (i + 1 >= argc)
                missing = true;
            else
                missing = (path = argv[++i]).empty();
        }
        else if (argument.rfind("--json=", 0) == 0)
        {
            path = argument.substr(7);
            missing = path.empty();
        }
        else
        {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return path;
}

bool WriteBenchmarkJson(const std::string& path, const std::string& name, const std::vector<BenchmarkRow>& rows)
{
    std::ostringstream json;
    json << "{\"benchmark\": " << Quoted(name) << ", \"rows\": [";
    for (size_t r = 0; r < rows.size(); ++r)
    {
        json << (r ? ",\n  {" : "\n  {");
        for (size_t c = 0; c < rows[r].size(); ++c)
        {
            const auto& [column, value] = rows[r][c];
            json << (c ? ", " : "") << Quoted(column) << ": ";
            if (const auto* text = std::get_if<std::string>(&value))
                json << Quoted(*text);
            else
                json << Number(std::get<double>(value));
        }
        json << "}";
    }
    json << "\n]}\n";
    std::ofstream file(path, std::ios::trunc);
    file << json.str();
    // Closing flushes the buffer, so the check below also catches a write that fails only then.
    file.close();
    if (!file)
    {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

int TakeCountOption(int& argc, char** argv, const std::string& option, int fallback)
{
    int count = fallback;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        // An option without a number after it stays in argv, where the caller can refuse it; atoi
        // turns text that is no number into 0.
        if (argv[i] == option && i + 1 < argc)
            count = std::atoi(argv[++i]);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return count;
}
