/*
 * Counts a loaded Allegro datafile's entries up to DAT_END and hands out one only when the index,
 * type and data pointer all check out.
 */
#include "launcher/datafile.h"

namespace Marvane {

DataFile::~DataFile()
{
    if (data)
        unload_datafile(data);
}

int DataFile::size() const
{
    int count = 0;
    while (data && data[count].type != DAT_END)
        ++count;
    return count;
}

const DATAFILE* DataFile::entry(int index, int type) const
{
    if (index < 0 || index >= size() || data[index].type != type || !data[index].dat)
        return nullptr;
    return &data[index];
}

}  // namespace Marvane
