// A MAME-sized catalogue (45 000 games) loaded from a ROM list and from a
// ROM directory, against `LC_ALL=C sort -f` of the same map file.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "catalogue/emulator.h"

extern char** environ;

namespace {

constexpr int GAMES = 45000;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A field of /proc/self/status in kB (VmRSS, VmHWM).
long status_kb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// Titles in the style of MAME's full names: words, parentheses, regions.
void make_catalogue(std::vector<std::string>& roms, std::vector<std::string>& titles)
{
    std::mt19937 rng(12345);
    const char* words[] = {"Pac",    "Galaxy", "Street",   "Fighter", "Dragon",   "Ninja",  "Super",
                           "Turbo",  "Space",  "Invaders", "Racing",  "Champion", "Knight", "Blaster",
                           "Tetris", "Puzzle", "Mahjong",  "Bomber",  "Star",     "Force"};
    const char* regions[] = {"World", "US", "Japan", "Europe", "Asia", "Korea", "Brazil"};
    const char* makers[] = {"Namco", "Capcom", "Konami", "Sega", "Taito", "SNK", "Irem", "Midway"};
    std::vector<std::string> seen;
    std::uniform_int_distribution<int> letter(0, 35);
    while (static_cast<int>(roms.size()) < GAMES) {
        std::string rom(8, ' ');
        for (char& c : rom) {
            const int v = letter(rng);
            c = static_cast<char>(v < 26 ? 'a' + v : '0' + v - 26);
        }
        roms.push_back(rom);
    }
    std::sort(roms.begin(), roms.end());
    roms.erase(std::unique(roms.begin(), roms.end()), roms.end());
    for (size_t i = 0; i < roms.size(); ++i) {
        std::string title;
        if (i > 0 && rng() % 100 < 5) {
            // 5% repeat an earlier title in another letter case.
            title = titles[rng() % i];
            for (char& c : title)
                c = static_cast<char>(rng() % 2 ? std::toupper(static_cast<unsigned char>(c))
                                                : std::tolower(static_cast<unsigned char>(c)));
        } else {
            const int n = 1 + static_cast<int>(rng() % 3);
            for (int w = 0; w < n; ++w)
                title += std::string(w ? " " : "") + words[rng() % 20];
            title.append(1, ' ').append(std::to_string(i));  // keeps the other 95% apart
            title += " (" + std::string(regions[rng() % 7]) + ", set " + std::to_string(1 + rng() % 4) + ")";
            title += " (" + std::to_string(1978 + rng() % 25) + " " + makers[rng() % 8] + ")";
        }
        titles.push_back(title);
    }
}

// One run of the peer: `LC_ALL=C sort -f` of the map file, process start included.
double time_sort_once(const std::string& map)
{
    const std::string command = "LC_ALL=C sort -f '" + map + "' >/dev/null";
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    const auto start = Clock::now();
    pid_t pid;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double taken = seconds_since(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? taken : -1;
}

struct Build_Figures {
    double seconds = -1;
    double peak_mb = -1;  // resident memory above the process's baseline
    unsigned games = 0;
};

// Run as `bench_catalogue --build NAME` in the catalogue directory: builds
// the emulator once and prints its figures. This is the front-end's case: a
// fresh process with an untouched heap, paying a page fault per new page.
int build_once(const char* name)
{
    std::ofstream("/proc/self/clear_refs") << "5";  // peak = current from here on
    const long baseline_kb = status_kb("VmRSS");
    const auto start = Clock::now();
    auto* emu = new Marvane::Emulator(name, "", nullptr);
    const double taken = seconds_since(start);
    const long peak_kb = status_kb("VmHWM");
    std::printf("%.6f %.3f %u\n", taken, static_cast<double>(peak_kb - baseline_kb) / 1024.0, emu->number_of_games());
    return 0;
}

Build_Figures build_in_fresh_process(const char* self, const char* name)
{
    Build_Figures figures;
    const std::string command = std::string("'") + self + "' --build " + name;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return figures;
    if (std::fscanf(pipe, "%lf %lf %u", &figures.seconds, &figures.peak_mb, &figures.games) != 3)
        figures = Build_Figures();
    if (pclose(pipe) != 0)
        figures = Build_Figures();
    return figures;
}

// Time to construct the emulator in this process; its destruction is not timed.
double time_build_once(const char* name)
{
    const auto start = Clock::now();
    auto* emu = new Marvane::Emulator(name, "", nullptr);
    const double taken = seconds_since(start);
    delete emu;
    return taken;
}

template <class F>
double best_of(int runs, F&& work)
{
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        work();
        best = std::min(best, seconds_since(start));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--build") == 0)
        return build_once(argv[2]);
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    char pattern[] = "/tmp/marvo-bench-catalogue-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    std::filesystem::current_path(dir);
    std::filesystem::create_directories("config");
    std::filesystem::create_directories("roms");

    std::vector<std::string> roms, titles;
    make_catalogue(roms, titles);
    {
        // The map file in shuffled order, so that no loader gains from sorted input.
        std::vector<size_t> order(roms.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        std::ofstream map("config/bench.map"), list("config/List.rom");
        for (size_t i : order)
            map << roms[i] << " \"" << titles[i] << "\"\n";
        for (const std::string& rom : roms)
            list << rom << "\n";
        for (const std::string& rom : roms)
            std::ofstream(("roms/" + rom + ".zip").c_str());
        std::ofstream("config/List.cfg") << "[Emulator]\nname=List\nexecutable=mame\nuse_rom_file=yes\n"
                                            "map_file=bench.map\n";
        std::ofstream("config/Dir.cfg") << "[Emulator]\nname=Dir\nexecutable=mame\nrom_extension=zip\n"
                                           "rom_directory=roms\nmap_file=bench.map\n";
    }
    std::printf(
        "catalogue: %zu games, %zu equal ignoring case to another\n", roms.size(), roms.size() - [&] {
            std::vector<std::string> up = titles;
            for (auto& t : up)
                for (char& c : t)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            std::sort(up.begin(), up.end());
            return static_cast<size_t>(std::unique(up.begin(), up.end()) - up.begin());
        }());

    // Memory and the cold build in fresh processes: the first build of a
    // front-end run starts from an untouched heap and pays a page fault per
    // new page, which on some virtual machines costs more than the work.
    double fresh = 1e9, peak_mb = 0;
    unsigned loaded = 0;
    for (int run = 0; run < 3; ++run) {
        const Build_Figures built = build_in_fresh_process(self.c_str(), "List");
        if (built.seconds < 0) {
            std::fprintf(stderr, "bench_catalogue: the build failed\n");
            return 1;
        }
        fresh = std::min(fresh, built.seconds);
        peak_mb = std::max(peak_mb, built.peak_mb);
        loaded = built.games;
    }
    // The build itself, in a warm heap. Ours and the peer take turns, so
    // that load from elsewhere on the machine falls on both alike; the best
    // of each counts.
    time_build_once("List");
    double from_list = 1e9, peer = 1e9;
    for (int run = 0; run < 9 && peer > 0; ++run) {
        from_list = std::min(from_list, time_build_once("List"));
        const double sorted = time_sort_once("config/bench.map");
        peer = sorted < 0 ? -1 : std::min(peer, sorted);
    }
    double from_dir = 1e9;
    for (int run = 0; run < 3; ++run)
        from_dir = std::min(from_dir, time_build_once("Dir"));
    Marvane::Emulator emu("List", "", nullptr);
    std::vector<Marvane::Game*> list;
    const double game_list = best_of(20, [&] { emu.get_game_list(list); });

    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    if (peer <= 0 || list.size() != loaded) {
        std::fprintf(stderr, "bench_catalogue: peer failed or the list lost games\n");
        return 1;
    }
    std::printf("games in the list:             %u\n", loaded);
    std::printf("build from ROM list:           %8.2f ms  (%.2fx peer)\n", from_list * 1e3, from_list / peer);
    std::printf("  same, cold in a fresh process: %8.2f ms  (%.2fx peer)\n", fresh * 1e3, fresh / peer);
    std::printf("build from directory scan:     %8.2f ms  (%.2fx peer)\n", from_dir * 1e3, from_dir / peer);
    std::printf("get_game_list:                 %8.3f ms  (%.3fx peer)\n", game_list * 1e3, game_list / peer);
    std::printf("peer LC_ALL=C sort -f map:     %8.2f ms\n", peer * 1e3);
    std::printf("peak memory of one emulator:   %8.2f MB above baseline\n", peak_mb);
    std::printf("GOAL catalogue_romlist_vs_sort %.3f <= 1.5\n", from_list / peer);
    std::printf("GOAL catalogue_peak_mb %.2f <= 40\n", peak_mb);
    return 0;
}
