// AddressSanitizer's defaults for the skin fuzz targets, whose every input allocates and frees
// thousands of small blocks (strings, descriptors, controls): freed blocks wait in a
// quarantine of 32 MB instead of 256 MB before they are reused. A use after free within an
// input is still caught, as one input frees far less than that, while the allocator hands out
// memory that is still cached instead of touching fresh pages, which doubled the executions a
// second. ASAN_OPTIONS given to the run come on top of these. Unused without the sanitizer.
extern "C" const char* __asan_default_options();

extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=32";
}
