// marvo-frontend: started only by the starter `marvo`, with one of two
// argument pairs; the exit code tells the starter what to do next.
#include <allegro.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/engine.h"
#include "launcher/launcher.h"
#include "support/fileutil.h"
#include "support/logfile.h"
#include "support/signals.h"

namespace {

// The pairs the starter passes: the first asks for a fade-out first.
const char* const FADE_PAIR[2] = {"0x6D61", "0x7276"};
const char* const NO_FADE_PAIR[2] = {"0x6D61", "0x766F"};

bool is_pair(int argc, char** argv, const char* const pair[2])
{
    return argc == 3 && std::strcmp(argv[1], pair[0]) == 0 && std::strcmp(argv[2], pair[1]) == 0;
}

// A word the shell reads as it is printed: as it stands when no shell reads
// anything in it, otherwise in single quotes (a quote as '\''). The
// starter quotes alike.
std::string shell_word(const std::string& text)
{
    if (!text.empty() &&
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./:=@%+,-") ==
            std::string::npos)
        return text;
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A refusal to start, told to the console the starter runs in, so that the
// owner sees why no menu came.
void tell_refusal(std::string message)
{
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    std::fprintf(stderr, "marvo-frontend: %s\n", message.c_str());
}

// Run as root where another user owns any file the cabinet obeys or writes
// through (the emulators' command lines, runit.bat, a link where a log
// goes), that user's commands would run as root and root's writes would
// follow that user's links, so the run is refused, as trusted tools refuse
// another user's files. Gives the line that says so, the starter's too, or
// "" to go on: for an ordinary user, and for root in a cabinet all its own.
std::string foreign_cabinet(const char* program)
{
    if (::geteuid() != 0)
        return "";
    struct stat cabinet {};
    std::string found = ::lstat(".", &cabinet) == 0 && cabinet.st_uid != 0 ? "." : "";
    for (const char* path : {"marvo.cfg", "marvo.sta", "runit.bat", "logs", "config"})
        if (found.empty())
            found = first_not_owned_by(path, 0);
    struct stat info {};
    if (found.empty() || ::lstat(found.c_str(), &info) != 0)
        return "";
    if (found == ".")
        if (char* here = ::getcwd(nullptr, 0)) {
            found = here;
            std::free(here);
        }
    // One line, whatever the name holds.
    for (char& c : found)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    std::string starter = program;
    const std::size_t slash = starter.rfind('/');
    starter = shell_word(slash == std::string::npos ? "marvo" : starter.substr(0, slash + 1) + "marvo");
    const passwd* user = ::getpwuid(info.st_uid);
    const std::string owner = user ? shell_word(user->pw_name) : "user " + std::to_string(info.st_uid);
    const std::string as_owner = user ? "runuser -u " + owner + " --"
                                      : "setpriv --reuid=" + std::to_string(info.st_uid) +
                                            " --regid=" + std::to_string(info.st_gid) + " --clear-groups --";
    return "refused: " + shell_word(found) + " belongs to " + owner +
           ", not root; as root, run it as its owner: " + as_owner + " " + starter + "; as " + owner +
           ", just: " + starter;
}

}  // namespace

bool quietly_create_directory(const std::string& path)
{
    if (directory_exists(path))
        return true;
    return create_directory(path) && directory_exists(path);
}

int main(int argc, char** argv)
{
    hold_termination_signals();
    // A file-size limit makes a write fail as a full disk does, and the
    // program goes on: a game chosen is still handed over.
    std::signal(SIGXFSZ, SIG_IGN);
    bool accepted = true;
    bool fade = false;
    if (is_pair(argc, argv, FADE_PAIR))
        fade = true;
    else if (!is_pair(argc, argv, NO_FADE_PAIR))
        accepted = false;
    // Before anything of the cabinet is read, made or removed.
    if (const std::string refusal = foreign_cabinet(argv[0]); !refusal.empty()) {
        tell_refusal(refusal);
        return 3;
    }

    // Game names and file names are 8-bit text (Latin-1 in the map files),
    // not UTF-8: every byte is one character.
    set_uformat(U_ASCII);
    install_allegro(SYSTEM_AUTODETECT, &errno, atexit);
    // From here on a shutdown of the cabinet ends the run like the quit key.
    // Before anything else: allegro_message may start a program, which
    // would inherit the signals held.
    catch_termination_signals();

    if (!accepted) {
        allegro_message("Use marvo.exe.\n");
        return 3;
    }
    // The starter tells the owner what code 4 means.
    if (!quietly_create_directory("logs"))
        return 4;

    int result = 3;
    Marvane::Launcher_Controller* controller = nullptr;
    try {
        LogFile::open_log_file("logs/marvo.log");
        LogFile::vx_log->info(Marvane::Launcher_Controller::get_version_string());
        LogFile::vx_log->info(allegro_id);
        controller = new Marvane::Launcher_Controller(fade);
        result = controller->launch_game();
    } catch (const GameEngine::InitError& error) {
        if (LogFile::vx_log)
            LogFile::vx_log->error(error.error_string());
        tell_refusal(error.error_string());
        result = 3;
    } catch (const std::exception& error) {
        tell_refusal(std::string("Stopped by an error: ") + error.what());
        result = 3;
    } catch (...) {
        tell_refusal("Stopped by an unknown error");
        result = 3;
    }
    delete controller;
    return result;
}
END_OF_MAIN()
