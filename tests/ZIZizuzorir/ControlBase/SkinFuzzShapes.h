#pragma once
// Mutations of the skin fuzz targets that grow the shapes the skin readers bound, which byte-wise
// mutations seldom reach: values nested hundreds of levels deep, objects of many keys (XML start
// tags of many attributes), a record repeated many times over (many skins, controls, control
// skins) and long texts (long ids and names). Each grows the text at a place where it may still
// parse: after a ':' or '[' (JSON), after a tag's end (XML). Used by the targets' custom
// mutators, which leave most mutations to libFuzzer.
#include <cstddef>
#include <cstdint>

// libFuzzer's own mutation; absent (null) outside a fuzzer, where no mutator runs.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize) __attribute__((weak));

namespace SkinFuzz
{
enum class Format
{
    Json,
    Xml
};

// One of the shapes chosen by `seed`, grown into the `size` bytes of `data` (room for
// `maxSize`): the new size, or 0 when none fits or the text offers no place for it.
size_t GrowShape(Format format, uint8_t* data, size_t size, size_t maxSize, unsigned int seed);

// What the targets' custom mutators do: one time in eight a shape, else libFuzzer's mutation.
size_t Mutate(Format format, uint8_t* data, size_t size, size_t maxSize, unsigned int seed);
}
