#include "launcher/runit.h"

#include <sstream>

#include "support/shellword.h"

namespace Marvane {

namespace {

void write_script_header(std::ostream& out, bool debug)
{
    out << (debug ? "@echo on\n" : "@echo off\n");
}

// In debug mode the output stays on the console, where it is read.
void write_command(std::ostream& out, bool debug, const std::string& command, const std::string& log_path)
{
    if (debug) {
        out << "echo Will run: \"" << command << "\"\n";
        out << "pause\n";
        out << command << "\n";
    } else if (!log_path.empty()) {
        out << command << " > " << log_path << "\n";
    } else {
        out << command << "\n";
    }
}

}  // namespace

std::string runit_script(const Runit_Commands& commands, const std::string& log_file, bool debug)
{
    // The starter's shell must read every path as one word, whatever the
    // folder names hold: quoted as the ROM path is.
    const std::string log_path = quote_rom_path(commands.front_end_directory + "/" + log_file);
    std::ostringstream out;
    write_script_header(out, debug);
    if (!commands.pre_command.empty())
        write_command(out, debug, commands.pre_command, "");
    out << "cd " << quote_rom_path(commands.directory) << "\n";
    write_command(out, debug, commands.command, log_path);
    out << "cd " << quote_rom_path(commands.front_end_directory) << "\n";
    if (!commands.post_command.empty())
        write_command(out, debug, commands.post_command, "");
    if (debug)
        out << "pause\n";
    return out.str();
}

}  // namespace Marvane
