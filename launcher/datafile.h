// The loaded "marvo.dat", whose samples and icon the game menu takes by index.
#pragma once

#include <allegro.h>

namespace Marvane {

// The loaded "marvo.dat"; unloads it when deleted.
class DataFile {
public:
    explicit DataFile(DATAFILE* data) : data(data) {}
    ~DataFile();
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    // Entry index when the file has it and it is of the given type
    // (DAT_SAMPLE, DAT_BITMAP, ...), else null.
    const DATAFILE* entry(int index, int type) const;
    // Number of entries.
    int size() const;

    DATAFILE* data;
};

}  // namespace Marvane
