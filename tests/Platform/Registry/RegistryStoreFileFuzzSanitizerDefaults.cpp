// AddressSanitizer's defaults for the registry store's fuzz target, whose every input opens the
// database twice and so allocates and frees SQLite's page caches: freed blocks wait in a
// quarantine of 16 MB instead of 256 MB before they are reused, which let the allocator hand
// out cached memory and half again as many inputs ran a second. A use after free within an
// input is still caught, as one input frees far less than that. ASAN_OPTIONS given to the run
// come on top of these. Unused without the sanitizer.
extern "C" const char* __asan_default_options();

extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}
