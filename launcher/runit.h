// The text of "runit.bat": the commands the starter runs for the chosen game.
#pragma once

#include <string>

namespace Marvane {

// What the batch file runs for one choice, as the emulator gives it.
struct Runit_Commands {
    // Where the starter runs the batch file, and where it comes back to.
    std::string front_end_directory;
    // The emulator's directory, where the game's command runs.
    std::string directory;
    std::string command;
    // Run before and after the game's command; "" for none.
    std::string pre_command;
    std::string post_command;
};

// The whole batch file, byte for byte. The game's command sends its output
// to log_file, named relative to the front-end's directory; in debug mode
// every command is echoed and announced, and waits for a key first.
std::string runit_script(const Runit_Commands& commands, const std::string& log_file, bool debug);

}  // namespace Marvane
