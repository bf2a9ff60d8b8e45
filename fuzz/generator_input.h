#ifndef MARVO_FUZZ_GENERATOR_INPUT_H
#define MARVO_FUZZ_GENERATOR_INPUT_H

// Shared by the generator's fuzz targets: the fuzz input as a text file for
// the run's line reader.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "generator/textfile.h"

namespace fuzz_generator {

// Attaches the bytes to the reader as an open file; false for empty input.
inline bool attach_bytes(Functions::Text_Reader& reader, const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::tmpfile();
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::rewind(file);
    reader.attach(file, "fuzz input");
    return true;
}

inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace fuzz_generator

#endif
