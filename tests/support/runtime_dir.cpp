// Linked into every test program: the sound library gets a runtime folder of
// the program's own, removed at its end, which the programs it starts
// inherit. PulseAudio's ALSA plugin, where installed, would otherwise leave
// a pulse-* folder in TMPDIR for each program that opens a sound device.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/scratch_dir.h"

namespace {

class Runtime_Dir {
public:
    Runtime_Dir()
    {
        setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", (path_ + "/pulse").c_str(), 1);
    }
    ~Runtime_Dir()
    {
        // A forked child (a death test) that exits leaves it to its parent.
        std::error_code ignored;
        if (getpid() == owner_)
            std::filesystem::remove_all(path_, ignored);
    }
    Runtime_Dir(const Runtime_Dir&) = delete;
    Runtime_Dir& operator=(const Runtime_Dir&) = delete;

private:
    const std::string path_ = make_scratch_dir("runtime");
    const pid_t owner_ = getpid();
};

const Runtime_Dir runtime_dir;

}  // namespace
