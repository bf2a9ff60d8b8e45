// Start-up and scrolling of the built front-end on a cabinet whose current
// emulator has 45 000 games, against the same cabinet with an empty game
// list, music on (played into a file through ALSA's file plugin):
//   - the time the games add between "Marvane v0.9.8" and "Starting engine
//     loop" (median of three starts each),
//   - the "Average FPS: " of a run that holds page down (turbo) ten seconds,
//   - the peak resident memory of the front-end.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_dir.h"

// The parent's environment is copied into each spawn, with HOME replaced.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int GAMES = 45000;

// Checks done every 20 ms until the time is up, then once more after the deadline, so a condition
// met during the last sleep still counts.
bool within(double seconds, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

void xdotool(const std::string& args)
{
    // timeout bounds a hanging xdotool. A failure is only reported, and the run goes on.
    const std::string command = "timeout 15 xdotool " + args + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "bench_startup: xdotool %s failed\n", args.c_str());
}

// Milliseconds of the day of the log line that holds text, or -1.
double log_time(const std::string& log, const std::string& text)
{
    // Only the first line that holds text is used.
    const auto at = log.find(text);
    if (at == std::string::npos)
        return -1;
    // The match's line begins after the nearest newline before it, or at 0 when it is on the first
    // line.
    const auto line_start = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    // "<day> <Mon> <year> hh:mm:ss.mmm [Level] ..."
    int day, year, h, m, s, ms;
    char month[8];
    // %7s plus its terminator fits month[8]. All seven fields must parse.
    if (std::sscanf(log.c_str() + line_start, "%d %7s %d %d:%d:%d.%d", &day, month, &year, &h, &m, &s, &ms) != 7)
        return -1;
    // For example, 13:05:07.250 gives ((13*60+5)*60+7)*1000+250 = 47107250. Two times taken on
    // either side of midnight would give a negative difference.
    return ((h * 60.0 + m) * 60.0 + s) * 1000.0 + ms;
}

struct Run {
    // -1 marks a value that was not found or not measured.
    double startup_ms = -1;
    double average_fps = -1;
    double peak_mb = -1;
};

class Bench_Cabinet {
public:
    Bench_Cabinet()
    {
        char pattern[] = "/tmp/marvo-bench-XXXXXX";
        dir = mkdtemp(pattern);
        fs::copy(fs::path(MARVO_BINARY_DIR) / "cabinet", dir, fs::copy_options::recursive);
        // The cabinet directory becomes HOME, so this file sends ALSA's default device to a raw
        // file over a null device, and the music plays without a sound card.
        std::ofstream(dir / ".asoundrc") << "pcm.!default { type file; slave.pcm \"null\"; file \""
                                         << (dir / "captured.raw").string() << "\"; format \"raw\" }\n";
        std::ofstream(dir / "config/Big.cfg")
            << "[Emulator]\nname = Big Arcade\ndescription = " << GAMES << " games\ndirectory = emu\n"
            << "executable = ./demo-emulator\nuse_rom_file = yes\nmap_file = Big.map\n"
            << "screen_shot_directory = snaps/arcade\n";
        std::string cfg = read_file(dir / "marvo.cfg");
        // 9 is the length of "@CABINET@", and 12 on the next line is the length of "emulators = ".
        // Big goes first in the emulator list.
        cfg.replace(cfg.find("@CABINET@"), 9, dir.string());
        cfg.replace(cfg.find("emulators = "), 12, "emulators = Big ");
        set_key(cfg, "screen_saver_time", "0");
        set_key(cfg, "background_music", "1");
        set_key(cfg, "turbo_scroll_threshold", "3");
        std::ofstream(dir / "marvo.cfg") << cfg;
    }

    // Removes the whole tree, logs and captured sound included.
    ~Bench_Cabinet() { fs::remove_all(dir); }

    static void set_key(std::string& cfg, const std::string& key, const std::string& value)
    {
        // Only a key at the start of a line, after a newline, matches.
        const auto at = cfg.find("\n" + key + " =");
        if (at == std::string::npos) {
            // 7 is the length of "[Main]\n", so a missing key becomes the section's first line.
            cfg.insert(cfg.find("[Main]\n") + 7, key + " = " + value + "\n");
            return;
        }
        const auto end = cfg.find('\n', at + 1);
        // Replaces the line from the key up to its newline.
        cfg.replace(at + 1, end - at - 1, key + " = " + value);
    }

    // The big emulator's games: made-up titles in scattered order.
    void fill_games(int count)
    {
        // Fourteen words, matching the % 14 below.
        static const char* const words[] = {"Star",   "Dragon", "Turbo",   "Mega",  "Ninja", "Space", "Robo",
                                            "Galaxy", "Super",  "Pinball", "Rally", "Quest", "Hyper", "Tank"};
        std::ofstream rom(dir / "config/Big.rom");
        std::ofstream map(dir / "config/Big.map");
        unsigned seed = 12345;
        for (int i = 0; i < count; ++i) {
            seed = seed * 1103515245u + 12345u;
            char name[16], title[64];
            // ROM names run g00000, g00001, and so on, one per game.
            std::snprintf(name, sizeof name, "g%05d", i);
            std::snprintf(title, sizeof title, "%s %s %05u", words[(seed >> 16) % 14], words[(seed >> 8) % 14],
                          (seed >> 4) % 100000);
            // The ROM file holds eight names per line; the map file holds one name and its quoted
            // title per line.
            rom << name << (i % 8 == 7 ? "\n" : " ");
            map << name << " \"" << title << "\"\n";
        }
    }

    // One start of the front-end; holds page down for hold_seconds when asked.
    Run run(double hold_seconds)
    {
        // Each start gets fresh logs, so the log read back belongs to this run. The state file is
        // removed so every start begins from the same state.
        fs::remove_all(dir / "logs");
        fs::create_directories(dir / "logs");
        fs::remove(dir / "marvo.sta");
        const std::string program = std::string(MARVO_BINARY_DIR) + "/bin/marvo-frontend";
        std::vector<std::string> env_text;
        // The parent's HOME is dropped and replaced by the cabinet directory.
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("HOME=", 0) != 0)
                env_text.push_back(*e);
        env_text.push_back("HOME=" + dir.string());
        std::vector<char*> env;
        for (auto& e : env_text)
            env.push_back(e.data());
        env.push_back(nullptr);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("0x6D61"), const_cast<char*>("0x766F"),
                        nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child starts in the cabinet directory with stdout and stderr sent to /dev/null.
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        Run result;
        // If the spawn fails, the result keeps its -1 values.
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data()) != 0)
            return result;
        posix_spawn_file_actions_destroy(&actions);

        const fs::path log_path = dir / "logs/marvo.log";
        // The results of both waits are ignored; the steps after them work even if the front-end
        // never got there.
        within(60, [&] { return read_file(log_path).find("Starting engine loop") != std::string::npos; });
        within(10, [&] {
            return std::system("timeout 5 xdotool search --onlyvisible --name '^marvo-frontend$' >/dev/null 2>&1") == 0;
        });
        // Focus makes the key events reach the front-end's window.
        xdotool("search --onlyvisible --name '^marvo-frontend$' windowfocus");
        if (hold_seconds > 0) {
            // The menu takes keys once its start-up delay and entrance are over.
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
            xdotool("keydown Right");
            std::this_thread::sleep_for(std::chrono::duration<double>(hold_seconds));
            xdotool("keyup Right");
        }
        // Quit: Escape until it has gone (the menu may still be moving).
        int status = 0;
        struct rusage usage {};
        // wait4 with WNOHANG reaps the child once it has gone and fills usage with its resources.
        // Escape is pressed between two checks.
        const bool ended = within(60, [&] {
            if (wait4(pid, &status, WNOHANG, &usage) == pid)
                return true;
            xdotool("keydown Escape sleep 0.1 keyup Escape sleep 0.2");
            return wait4(pid, &status, WNOHANG, &usage) == pid;
        });
        if (!ended) {
            // The blocking wait reaps the killed child and still fills usage.
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            std::fprintf(stderr, "bench_startup: the front-end did not quit\n");
        }
        const std::string log = read_file(log_path);
        const double start = log_time(log, "Marvane v0.9.8");
        const double loop = log_time(log, "Starting engine loop");
        if (start >= 0 && loop >= 0)
            result.startup_ms = loop - start;
        const auto fps_at = log.find("Average FPS: ");
        if (fps_at != std::string::npos)
            result.average_fps = std::atof(log.c_str() + fps_at + 13);
        // On Linux, ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
        result.peak_mb = usage.ru_maxrss / 1024.0;
        return result;
    }

    fs::path dir;
};

// Takes a copy and sorts it. For three values the middle one, index 1, is taken, so a single
// failed -1 run sorts first and is not chosen.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

}  // namespace

int main()
{
    // xdotool and the front-end's window need an X display.
    if (!getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_startup: needs an X display (run under xvfb-run)\n");
        return 1;
    }
    Bench_Cabinet cabinet;
    double peak_mb = 0;
    // Fills the list, starts the front-end three times and keeps the highest peak.
    auto startups = [&](int games) {
        cabinet.fill_games(games);
        std::vector<double> times;
        for (int i = 0; i < 3; ++i) {
            const Run r = cabinet.run(0);
            times.push_back(r.startup_ms);
            peak_mb = std::max(peak_mb, r.peak_mb);
        }
        return median(times);
    };
    const double empty_ms = startups(0);
    // Drops the empty list's peak.
    peak_mb = 0;  // the goal is about the big list
    const double big_ms = startups(GAMES);
    // The scroll run uses the big list too, so its peak counts.
    const Run scroll = cabinet.run(10);
    peak_mb = std::max(peak_mb, scroll.peak_mb);

    std::printf("start-up, empty game list:   %.0f ms (median of 3)\n", empty_ms);
    std::printf("start-up, %d games:       %.0f ms (median of 3)\n", GAMES, big_ms);
    std::printf("average FPS, 10 s of turbo page down: %.2f\n", scroll.average_fps);
    std::printf("peak resident memory with %d games: %.1f MB\n", GAMES, peak_mb);
    // A missing median gives 1e9, which fails the goal. Otherwise, for example, 1350 - 1280 = 70
    // ms.
    const double added = (empty_ms < 0 || big_ms < 0) ? 1e9 : big_ms - empty_ms;
    // The shortfall is measured from 60 FPS. A missing FPS line counts as all 60 missing.
    const double missing = scroll.average_fps < 0 ? 60 : 60 - scroll.average_fps;
    std::printf("GOAL startup_load_ms %.0f <= 100\n", added);
    std::printf("GOAL scroll_fps_missing %.2f <= 0.5\n", missing);
    std::printf("GOAL startup_peak_mb %.1f <= 80\n", peak_mb);
    return 0;
}
