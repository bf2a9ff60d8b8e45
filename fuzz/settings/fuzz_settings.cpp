// Feeds arbitrary bytes to marvolist as its "Config.ini", saves what it read
// and checks that saving keeps the values it read and is stable.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "generator/settings.h"
#include "fuzz/scratch_dir.h"
#include "tests/support/scratch_dir.h"

namespace {

std::string scratch_file()
{
    // Made once per process and shared by every input; the file in it is truncated and rewritten
    // for each run.
    static fuzz::Scratch_Dir scratch("settings");
    return scratch.path + "/Config.ini";
}

// Equality over the thirteen fields listed here; a field left out of this list is not checked by
// the round trip.
bool same_saved_values(const Marvane::Generator_Settings& a, const Marvane::Generator_Settings& b)
{
    return a.rom_path == b.rom_path && a.snap_path == b.snap_path && a.mame_exe == b.mame_exe &&
           a.catver_path == b.catver_path && a.filter == b.filter && a.cat_enabled == b.cat_enabled &&
           a.filter_enabled == b.filter_enabled && a.output_dir == b.output_dir && a.buttons == b.buttons &&
           a.working == b.working && a.snap == b.snap && a.rom == b.rom && a.verify == b.verify;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = scratch_file();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Whatever the arbitrary bytes parse to is saved, and reading the saved file back must give
    // these same values.
    const Marvane::Generator_Settings first = Marvane::read_settings(path);
    if (!Marvane::write_settings(path, first)) {
        abort();
    }
    const std::string once = read_file(path);
    if (!same_saved_values(Marvane::read_settings(path), first)) {
        abort();
    }
    // A second save of the same values must give the file of the first save byte for byte, so
    // saving is stable after one pass.
    if (!Marvane::write_settings(path, first) || read_file(path) != once) {
        abort();
    }
    return 0;
}
