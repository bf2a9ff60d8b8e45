// The built front-end and starter end to end, in scratch cabinets on the
// suite's X display: arguments and exit codes, the hand-over through
// "runit.bat", the state file, the screen-shot key, the screen grab, the
// music, and the starter's round trip.
#include "e2e/frontend_env.h"
#include "generator/own_display.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

using e2e::Cabinet;
using e2e::lines_of;
using e2e::Process;
using e2e::Window;

namespace {

// The value of key in section of an INI text, or "" when absent.
std::string ini_value(const std::string& text, const std::string& section, const std::string& key)
{
    bool inside = false;
    for (const std::string& line : lines_of(text)) {
        if (!line.empty() && line[0] == '[') {
            inside = line == "[" + section + "]";
            continue;
        }
        const auto eq = line.find('=');
        if (!inside || eq == std::string::npos)
            continue;
        std::string name = line.substr(0, eq);
        name.erase(name.find_last_not_of(' ') + 1);
        if (name == key) {
            std::string value = line.substr(eq + 1);
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
    }
    return "";
}

// How often text holds what.
std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Starts the front-end and waits until its menu is up, still and focused.
void start_menu(Cabinet& cabinet, Process& process, Window& window, const std::map<std::string, std::string>& env = {})
{
    ASSERT_TRUE(cabinet.start(process, {"0x6D61", "0x766F"}, env));
    ASSERT_TRUE(cabinet.wait_for_log("Starting engine loop")) << cabinet.output();
    ASSERT_TRUE(window.find());
    ASSERT_FALSE(window.wait_until_still(cabinet).empty());
}

// start_menu, then one down to the second game, and still again.
void start_menu_on_second_game(Cabinet& cabinet, Process& process, Window& window,
                               const std::map<std::string, std::string>& env = {})
{
    ASSERT_NO_FATAL_FAILURE(start_menu(cabinet, process, window, env));
    ASSERT_TRUE(window.press("Down"));
    ASSERT_FALSE(window.wait_until_still(cabinet).empty());
}

void choose_fourth_game(Cabinet& cabinet, Window& window, const std::function<void()>& before_choosing = {})
{
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(window.press("Down"));
        ASSERT_FALSE(window.wait_until_still(cabinet).empty());
    }
    if (before_choosing)
        before_choosing();
    ASSERT_TRUE(window.press("Return"));
}

// A scratch cabinet, a run of the front-end in it, and its window.
class Frontend_Run : public ::testing::Test {
protected:
    Cabinet cabinet_;
    Process process_;
    Window window_;
};

}  // namespace

using Frontend_Arguments = Frontend_Run;
using Frontend_Handover = Frontend_Run;
using Frontend_State = Frontend_Run;
using Frontend_Screen = Frontend_Run;
using Frontend_Music = Frontend_Run;
using Frontend_Starter = Frontend_Run;
using Frontend_Startup = Frontend_Run;

TEST_F(Frontend_Arguments, AnythingButAnAcceptedPairIsRefusedWithExitCode3)
{
    const std::vector<std::vector<std::string>> refused = {
        {},                              // no arguments
        {"0x6D61"},                      // one token
        {"0x1234", "0x5678"},            // wrong pair
        {"0x6D61", "0x766F", "0x7276"},  // a third argument
        {"0x7276", "0x6D61"},            // tokens swapped
        {"0x6D61", "0x766f"},            // case differs
        {"0x6D61", "0x766F "},           // trailing character
        {"0x6D61x", "0x7276"},           // trailing character on the first token
    };
    for (const auto& args : refused) {
        Process process;
        std::filesystem::remove(cabinet_.dir / "output.txt");
        // Without a display the message goes to the terminal only.
        ASSERT_TRUE(cabinet_.start(process, args, {{"DISPLAY", ""}}));
        EXPECT_EQ(process.wait(20), 3) << args.size() << " arguments";
        EXPECT_NE(cabinet_.output().find("Use marvo.exe."), std::string::npos) << cabinet_.output();
        // Nothing is logged before the arguments are accepted.
        EXPECT_FALSE(cabinet_.exists("logs/marvo.log"));
    }
}

TEST_F(Frontend_Arguments, FadePairStartsTheMenuToo)
{
    ASSERT_TRUE(cabinet_.start(process_, {"0x6D61", "0x7276"}));
    ASSERT_TRUE(cabinet_.wait_for_log("Starting engine loop")) << cabinet_.output();
    ASSERT_TRUE(window_.find());
    ASSERT_FALSE(window_.wait_until_still(cabinet_).empty());
    ASSERT_TRUE(window_.press("Escape"));
    EXPECT_EQ(process_.wait(20), 2);
}

TEST_F(Frontend_Arguments, RefusalShowsAMessageBoxOnTheDisplay)
{
    ASSERT_TRUE(cabinet_.start(process_, {"0x6D61", "0x766F", "extra"}));
    // The box stays until the user answers it.
    std::string box;
    ASSERT_TRUE(e2e::within(15, [&] {
        box = e2e::shell_output("timeout 5 xdotool search --onlyvisible --name '^xmessage$' 2>/dev/null");
        return !box.empty();
    }));
    EXPECT_TRUE(process_.running());
    const std::string id = lines_of(box).back();
    ASSERT_EQ(e2e::shell("timeout 5 xdotool windowfocus " + id + " && timeout 5 xdotool key Return"), 0);
    EXPECT_EQ(process_.wait(20), 3);
    EXPECT_FALSE(cabinet_.exists("logs/marvo.log"));
}

TEST_F(Frontend_Arguments, LogsDirectoryThatCannotBeMadeGivesExitCode4)
{
    std::filesystem::remove_all(cabinet_.dir / "logs");
    e2e::write_file(cabinet_.dir / "logs", "a file where the directory should be");
    ASSERT_TRUE(cabinet_.start(process_));
    EXPECT_EQ(process_.wait(20), 4);
    EXPECT_EQ(cabinet_.read("logs"), "a file where the directory should be");
    // Silently: the starter's console tells why.
    EXPECT_EQ(cabinet_.output().find("marvo-frontend"), std::string::npos) << cabinet_.output();
}

TEST_F(Frontend_Arguments, MissingLogsDirectoryIsCreated)
{
    std::filesystem::remove_all(cabinet_.dir / "logs");
    if (geteuid() == 0) {
        // Root does not run another user's cabinet, nor its own with another
        // user's logs/ in it: it says whose file it is and leaves all in it
        // as it was, a planted runit.bat too.
        e2e::write_file(cabinet_.dir / "runit.bat", "planted\n");
        for (const std::string foreign : {".", "logs"}) {
            e2e::write_file(cabinet_.dir / "output.txt", "");
            std::filesystem::create_directories(cabinet_.dir / foreign);
            ASSERT_EQ(chown((cabinet_.dir / foreign).c_str(), 65534, -1), 0);
            const std::string listing =
                "cd '" + cabinet_.dir.string() + "' && find . ! -name output.txt -printf '%p %s %T@ %U %m\\n' | sort";
            const std::string before = e2e::shell_output(listing);
            Process refused;
            ASSERT_TRUE(cabinet_.start(refused));
            EXPECT_EQ(refused.wait(20), 3);
            const std::string file = foreign == "." ? cabinet_.dir.string() : foreign;
            EXPECT_NE(cabinet_.output().find(file + " belongs to nobody, not root"), std::string::npos) << foreign;
            EXPECT_EQ(e2e::shell_output(listing), before);
            ASSERT_EQ(chown((cabinet_.dir / foreign).c_str(), 0, -1), 0);
        }
        std::filesystem::remove_all(cabinet_.dir / "logs");
    }
    // The owner's run makes logs/ and what goes in it, all the owner's.
    const uid_t owner = geteuid();
    ASSERT_NO_FATAL_FAILURE(start_menu(cabinet_, process_, window_));
    ASSERT_TRUE(window_.press("Escape"));
    EXPECT_EQ(process_.wait(20), 2);
    EXPECT_TRUE(std::filesystem::is_directory(cabinet_.dir / "logs"));
    for (const char* made : {"logs", "logs/marvo.log", "marvo.sta"}) {
        struct stat info {};
        EXPECT_TRUE(stat((cabinet_.dir / made).c_str(), &info) == 0 && info.st_uid == owner) << made;
    }
}

TEST_F(Frontend_Handover, ChoosingTheFourthGameWritesTheBatchFileAndState)
{
    e2e::write_file(cabinet_.dir / "logs/runit.log", "the last run's output\n");
    const uid_t owner = geteuid();
    ASSERT_NO_FATAL_FAILURE(start_menu(cabinet_, process_, window_));
    ASSERT_NO_FATAL_FAILURE(choose_fourth_game(cabinet_, window_));
    ASSERT_EQ(process_.wait(20), 0) << cabinet_.log();

    const std::string cab = cabinet_.dir.string();
    const std::vector<std::string> expected = {
        "@echo off",
        "cd " + cab + "/emu",
        "./demo-emulator digdeep -machine arcade  > " + cab + "/logs/runit.log",
        "cd " + cab,
    };
    EXPECT_EQ(lines_of(cabinet_.read("runit.bat")), expected);
    EXPECT_EQ(cabinet_.read("runit.bat").back(), '\n');
    struct stat info {};
    ASSERT_EQ(stat((cabinet_.dir / "runit.bat").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0002, 0u) << "no one else may rewrite the commands";
    EXPECT_EQ(info.st_uid, owner);

    const std::string state = cabinet_.read("marvo.sta");
    EXPECT_EQ(ini_value(state, "Arcade", "selected_index"), "3");
    EXPECT_EQ(ini_value(state, "Main", "current_emu"), "0");
    EXPECT_EQ(ini_value(state, "Main", "last_font_file"), "slicker.ttf");
    EXPECT_EQ(ini_value(state, "Main", "last_font_size"), "20");
    EXPECT_EQ(ini_value(state, "Main", "last_antialias_font"), "yes");

    // The six lines, in order, one after the other.
    const std::string log = cabinet_.log();
    const std::vector<std::string> logged = {
        "[Info] Game selected: <Dig Deeper>",
        "[Info] Emulator: <Arcade Classics>",
        "[Info] Directory: <" + cab + "/emu>",
        "[Info] Pre-command: <>",
        "[Info] Post-command: <>",
        "[Info] Command: <./demo-emulator digdeep -machine arcade >",
    };
    const std::vector<std::string> log_lines = lines_of(log);
    auto at = std::find_if(log_lines.begin(), log_lines.end(),
                           [&](const std::string& l) { return l.find(logged[0]) != std::string::npos; });
    ASSERT_NE(at, log_lines.end()) << log;
    for (const std::string& line : logged) {
        ASSERT_NE(at, log_lines.end());
        EXPECT_NE(at->find(line), std::string::npos) << *at;
        ++at;
    }
    EXPECT_NE(log.find("[Info] Exitting"), std::string::npos);

    // The last run's output became copy 1; the new one is for the starter.
    EXPECT_EQ(cabinet_.read("logs/runit.001"), "the last run's output\n");
    EXPECT_FALSE(cabinet_.exists("logs/runit.log"));
}

TEST_F(Frontend_Handover, DebugModeAnnouncesEveryCommandAndKeepsFiles)
{
    cabinet_.set("debug", "yes");
    e2e::write_file(cabinet_.dir / "runit.bat", "echo from an earlier run\n");
    e2e::write_file(cabinet_.dir / "logs/runit.log", "the last run's output\n");
    ASSERT_NO_FATAL_FAILURE(start_menu(cabinet_, process_, window_));
    // Start-up has passed the point where a left-over batch file goes.
    EXPECT_EQ(cabinet_.read("runit.bat"), "echo from an earlier run\n");
    ASSERT_NO_FATAL_FAILURE(choose_fourth_game(cabinet_, window_));
    ASSERT_EQ(process_.wait(20), 1) << cabinet_.log();

    const std::string cab = cabinet_.dir.string();
    const std::string command = "./demo-emulator digdeep -machine arcade ";
    const std::vector<std::string> expected = {
        "@echo on", "cd " + cab + "/emu", "echo Will run: \"" + command + "\"", "pause", command, "cd " + cab, "pause",
    };
    EXPECT_EQ(lines_of(cabinet_.read("runit.bat")), expected);
    EXPECT_EQ(cabinet_.read("logs/runit.log"), "the last run's output\n");
    EXPECT_FALSE(cabinet_.exists("logs/runit.001"));
}

TEST_F(Frontend_Handover, NormalModeRemovesALeftOverBatchFile)
{
    e2e::write_file(cabinet_.dir / "runit.bat", "echo from an earlier run\n");
    ASSERT_NO_FATAL_FAILURE(start_menu(cabinet_, process_, window_));
    EXPECT_FALSE(cabinet_.exists("runit.bat"));
    ASSERT_TRUE(window_.press("Escape"));
    EXPECT_EQ(process_.wait(20), 2);
    EXPECT_FALSE(cabinet_.exists("runit.bat"));
}

TEST_F(Frontend_Handover, ABatchFileThatCannotBeWrittenEndsTheRunInsteadOfHanging)
{
    // A directory where the batch file goes: it can be neither removed at
    // start-up nor opened for writing.
    std::filesystem::create_directory(cabinet_.dir / "runit.bat");
    ASSERT_NO_FATAL_FAILURE(start_menu(cabinet_, process_, window_));
    ASSERT_NO_FATAL_FAILURE(choose_fourth_game(cabinet_, window_));
    ASSERT_EQ(process_.wait(20), 2) << cabinet_.log();
    EXPECT_NE(cabinet_.log().find("[Err ] Could not write runit.bat (Is a directory)\n"), std::string::npos)
        << cabinet_.log();
    EXPECT_EQ(cabinet_.log().find("Game selected"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(cabinet_.dir / "runit.bat"));
    EXPECT_NE(cabinet_.output().find("marvo-frontend: Could not write runit.bat (Is a directory)\n"), std::string::npos)
        << cabinet_.output();
}

TEST_F(Frontend_Handover, ABatchFileThatFailsOnWriteIsRemovedAndTheRunEnds)
{
    // A file-size limit is a write error like any other: the state, larger
    // than the limit, is kept as it was, and the chosen game is handed over;
    // below the batch file's size, what was written of it goes and the run ends.
    for (const rlim_t limit : {rlim_t(1) << 20, rlim_t(64)}) {
        Cabinet cabinet;
        const std::string old = "[Pad]\npad = " + std::string(2 << 20, 'x') + "\n";
        e2e::write_file(cabinet.dir / "marvo.sta", old);
        Process process;
        Window window;
        ASSERT_NO_FATAL_FAILURE(start_menu(cabinet, process, window));
        ASSERT_NO_FATAL_FAILURE(choose_fourth_game(cabinet, window, [&] {
            rlimit size{};
            prlimit(process.pid, RLIMIT_FSIZE, nullptr, &size);
            size.rlim_cur = limit;
            ASSERT_EQ(prlimit(process.pid, RLIMIT_FSIZE, &size, nullptr), 0);
        }));
        const bool handed_over = limit > 64;
        ASSERT_EQ(process.wait(20), handed_over ? 0 : 2) << process.killed_by;
        EXPECT_EQ(lines_of(cabinet.read("runit.bat")).size(), handed_over ? 4u : 0u);
        EXPECT_EQ(cabinet.exists("runit.bat"), handed_over);
        EXPECT_TRUE(cabinet.read("marvo.sta") == old);
        // Below the limit, the log still tells it: once for the whole state.
        EXPECT_EQ(occurrences(cabinet.log(), "[Warn] Could not save marvo.sta (File too large)"), handed_over ? 1u : 0u)
            << cabinet.log();
    }
    // Debug mode keeps a left-over batch file at start-up: this one would
    // take no byte, as on a full disk; as no regular file, it is never opened.
    cabinet_.set("debug", "yes");
    std::filesystem::create_symlink("/dev/full", cabinet_.dir / "runit.bat");
    ASSERT_NO_FATAL_FAILURE(start_menu(cabinet_, process_, window_));
    ASSERT_NO_FATAL_FAILURE(choose_fourth_game(cabinet_, window_));
    ASSERT_EQ(process_.wait(20), 2) << cabinet_.log();
    EXPECT_NE(cabinet_.log().find("[Err ] Could not write runit.bat (Invalid argument)\n"), std::string::npos)
        << cabinet_.log();
    EXPECT_NE(cabinet_.output().find("marvo-frontend: Could not write runit.bat (Invalid argument)\n"),
              std::string::npos)
        << cabinet_.output();
    EXPECT_TRUE(std::filesystem::is_symlink(cabinet_.dir / "runit.bat"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    EXPECT_EQ(ini_value(cabinet_.read("marvo.sta"), "Arcade", "selected_index"), "3");
}

TEST_F(Frontend_State, QuitSavesTheStateAndASecondStartComesBackThere)
{
    {
        Process process;
        Window window;
        ASSERT_NO_FATAL_FAILURE(start_menu(cabinet_, process, window));
        ASSERT_TRUE(window.press("Escape"));
        ASSERT_EQ(process.wait(20), 2);
        EXPECT_NE(cabinet_.log().find("[Info] Quit selected"), std::string::npos);
        EXPECT_EQ(ini_value(cabinet_.read("marvo.sta"), "Main", "current_emu"), "0");
        EXPECT_FALSE(cabinet_.exists("runit.bat"));
    }
    {
        // Next emulator (Page Down in the demo), two games down, quit.
        Process process;
        Window window;
        ASSERT_NO_FATAL_FAILURE(start_menu(cabinet_, process, window));
        ASSERT_TRUE(window.press("Next"));
        ASSERT_FALSE(window.wait_until_still(cabinet_).empty());
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(window.press("Down"));
            ASSERT_FALSE(window.wait_until_still(cabinet_).empty());
        }
        ASSERT_TRUE(window.press("Escape"));
        ASSERT_EQ(process.wait(20), 2);
        const std::string state = cabinet_.read("marvo.sta");
        EXPECT_EQ(ini_value(state, "Main", "current_emu"), "1");
        EXPECT_EQ(ini_value(state, "Consoles", "selected_index"), "2");
    }
    {
        // Straight to the play key: the game saved above is the one chosen.
        Process process;
        Window window;
        ASSERT_NO_FATAL_FAILURE(start_menu(cabinet_, process, window));
        ASSERT_TRUE(window.press("Return"));
        ASSERT_EQ(process.wait(20), 0);
        const std::string log = cabinet_.log();
        EXPECT_NE(log.find("[Info] Emulator: <Home Consoles>"), std::string::npos) << log;
        EXPECT_NE(cabinet_.read("runit.bat").find("cd " + cabinet_.dir.string() + "/emu\n"), std::string::npos);
        EXPECT_EQ(ini_value(cabinet_.read("marvo.sta"), "Consoles", "selected_index"), "2");
    }
}

namespace {

std::string signal_name(int number)
{
    return std::string("SIG") + sigabbrev_np(number);
}

// Runs with the menu on the second game, to be ended by signals.
class Frontend_Signals : public Frontend_Run, public ::testing::WithParamInterface<int> {
protected:
    // The run ended as the quit key ends it: the menu position saved.
    void expect_ended_like_quit(int number)
    {
        ASSERT_EQ(process_.wait(20), 2) << signal_name(number) << " (killed by " << process_.killed_by << ")\n"
                                        << cabinet_.log();
        EXPECT_NE(cabinet_.log().find("[Info] Ended by " + signal_name(number) + "\n"), std::string::npos)
            << cabinet_.log();
        EXPECT_EQ(ini_value(cabinet_.read("marvo.sta"), "Arcade", "selected_index"), "1");
        EXPECT_EQ(ini_value(cabinet_.read("marvo.sta"), "Main", "current_emu"), "0");
    }
};

}  // namespace

TEST_P(Frontend_Signals, EndTheRunLikeTheQuitKey)
{
    ASSERT_NO_FATAL_FAILURE(start_menu_on_second_game(cabinet_, process_, window_));
    ASSERT_EQ(kill(process_.pid, GetParam()), 0);
    expect_ended_like_quit(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Each, Frontend_Signals, ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const auto& info) { return signal_name(info.param); });

TEST_F(Frontend_Signals, OneDuringTheHandOverKeepsTheStarterFromRunningTheGame)
{
    // Sent by the front-end itself as it makes runit.bat for the chosen game.
    ASSERT_NO_FATAL_FAILURE(
        start_menu_on_second_game(cabinet_, process_, window_, {{"LD_PRELOAD", MARVO_SIGNAL_ON_HAND_OVER}}));
    ASSERT_TRUE(window_.press("Return"));
    ASSERT_NO_FATAL_FAILURE(expect_ended_like_quit(SIGTERM));
    EXPECT_NE(cabinet_.log().find("[Info] Game selected: <"), std::string::npos) << cabinet_.log();
}

TEST_F(Frontend_Signals, ASecondOneWhileShuttingDownEndsItAtOnce)
{
    // Both are sent while it is stopped, so both are there before it can finish.
    ASSERT_NO_FATAL_FAILURE(start_menu(cabinet_, process_, window_));
    for (const int number : {SIGSTOP, SIGTERM, SIGHUP, SIGCONT})
        ASSERT_EQ(kill(process_.pid, number), 0);
    EXPECT_EQ(process_.wait(20), -1);
    EXPECT_TRUE(process_.killed_by == SIGTERM || process_.killed_by == SIGHUP) << process_.killed_by;
    EXPECT_FALSE(cabinet_.exists("marvo.sta"));
}

TEST_F(Frontend_Signals, ASecondOneDuringTheSaveLandsWhenAllIsSaved)
{
    // The old file is large, so that each part of the save takes a while.
    e2e::write_file(cabinet_.dir / "marvo.sta", "[Pad]\npad = " + std::string(4 << 20, 'x') + "\n");
    ASSERT_NO_FATAL_FAILURE(start_menu_on_second_game(cabinet_, process_, window_));
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(watch, cabinet_.dir.c_str(), IN_CREATE), 0);
    ASSERT_EQ(kill(process_.pid, SIGTERM), 0);
    pollfd created{watch, POLLIN, 0};
    EXPECT_EQ(poll(&created, 1, 20000), 1);
    ASSERT_EQ(kill(process_.pid, SIGINT), 0);
    EXPECT_EQ(process_.wait(20), -1);
    close(watch);
    const std::string state = cabinet_.read("marvo.sta");
    EXPECT_EQ(process_.killed_by, SIGINT);
    EXPECT_EQ(ini_value(state, "Arcade", "selected_index"), "1");
    EXPECT_EQ(ini_value(state, "Main", "last_font_file"), "slicker.ttf");
    for (const auto& entry : e2e::fs::directory_iterator(cabinet_.dir))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
}

TEST_F(Frontend_Signals, OneHeldFromTheStartEndsTheRunByOurHandler)
{
    process_.start_held = true;
    ASSERT_TRUE(cabinet_.start(process_));
    ASSERT_EQ(kill(process_.pid, SIGTERM), 0);
    EXPECT_EQ(process_.wait(20), 2) << process_.killed_by;
    EXPECT_NE(cabinet_.log().find("[Info] Ended by SIGTERM\n"), std::string::npos) << cabinet_.log();
}

TEST_F(Frontend_Signals, OnesDuringTheStartEndItByOurHandlerAndLeaveTheSavedStateAsItWas)
{
    // Many come before our handlers are in place: one that lands before main
    // ends the process by itself, any later one must end the run by our
    // handler, never by the library's (which crashes there). A saved state
    // (not the defaults) must stay as it is: left alone when the run ended
    // before reading it, saved again as read when the signal came late.
    ASSERT_NO_FATAL_FAILURE(start_menu_on_second_game(cabinet_, process_, window_));
    ASSERT_EQ(kill(process_.pid, SIGTERM), 0);
    ASSERT_NO_FATAL_FAILURE(expect_ended_like_quit(SIGTERM));
    const std::string saved_state = cabinet_.read("marvo.sta");
    ASSERT_NE(ini_value(saved_state, "Arcade", "selected_index"), "0") << saved_state;
    // The signals are spread over the time the start takes to put our
    // handlers in place (longer when sanitized or loaded), which the log
    // file, opened just after, tells: the middle one of three starts.
    const e2e::fs::path log = cabinet_.dir / "logs" / "marvo.log";
    std::vector<double> ready;
    for (int start = 0; start < 3; ++start) {
        e2e::fs::remove(log);
        Process early;
        ASSERT_TRUE(cabinet_.start(early));
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(e2e::within(
            20, [&] { return e2e::fs::exists(log); }, std::chrono::microseconds(100)))
            << cabinet_.output();
        ready.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        ASSERT_EQ(kill(early.pid, SIGTERM), 0);
        ASSERT_EQ(early.wait(20), 2) << cabinet_.log();
    }
    std::sort(ready.begin(), ready.end());
    const double ready_ms = ready[1];
    const int runs = 20;
    for (int run = 1; run <= runs; ++run) {
        e2e::write_file(cabinet_.dir / "marvo.sta", saved_state);
        e2e::fs::remove(log);
        const double delay_ms = ready_ms * run / runs;
        const int number = run % 2 ? SIGTERM : SIGQUIT;
        Process early;
        ASSERT_TRUE(cabinet_.start(early));
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delay_ms));
        ASSERT_EQ(kill(early.pid, number), 0);
        const int code = early.wait(20);
        std::ostringstream when;
        when << signal_name(number) << " " << delay_ms << " ms after the start (ready after " << ready_ms << " ms)";
        if (code == 2)
            EXPECT_NE(cabinet_.log().find("[Info] Ended by " + signal_name(number) + "\n"), std::string::npos)
                << when.str() << "\n"
                << cabinet_.log();
        else
            EXPECT_EQ(early.killed_by, number) << when.str() << ": exit code " << code;
        EXPECT_EQ(cabinet_.read("marvo.sta"), saved_state) << when.str();
    }
}

TEST_F(Frontend_State, TheWindowGoingAwayEndsTheRunLikeTheQuitKey)
{
    // On an X server of its own, which the first way kills.
    const std::string ways[] = {"kill the server", "kill the window", "close the window"};
    for (const std::string& way : ways) {
        generator_test::X_Server server;
        ASSERT_NO_FATAL_FAILURE(generator_test::start_own_display(server));
        const std::string display = std::getenv("DISPLAY");
        Cabinet cabinet;
        Process process;
        Window window;
        ASSERT_NO_FATAL_FAILURE(start_menu_on_second_game(cabinet, process, window));
        if (way == ways[0])
            generator_test::stop_own_display(server);
        else if (way == ways[1])
            ASSERT_EQ(e2e::shell("timeout 5 xdotool windowkill " + window.id), 0);
        else
            ASSERT_TRUE(e2e_request_close(window.id));
        ASSERT_EQ(process.wait(20), 2) << way << " (killed by " << process.killed_by << ")\n" << cabinet.log();
        const std::string logged = way == ways[2] ? std::string("[Info] Window closed\n")
                                                  : "[Err ] Lost the connection to the X display " + display + "\n";
        EXPECT_EQ(occurrences(cabinet.log(), logged), 1u) << way << "\n" << cabinet.log();
        EXPECT_EQ(ini_value(cabinet.read("marvo.sta"), "Arcade", "selected_index"), "1") << way;
        generator_test::stop_own_display(server);
    }
}

TEST_F(Frontend_Screen, ScreenShotKeyTogglesTheFullScreenPicture)
{
    for (const char* orientation : {"0", "1"}) {
        Cabinet cabinet;
        cabinet.set("menu_orientation", orientation);
        cabinet.set("resolution", "");
        Process process;
        Window window;
        ASSERT_NO_FATAL_FAILURE(start_menu(cabinet, process, window));
        // The second game has a picture; it is behind the menu once still.
        ASSERT_TRUE(window.press("Down"));
        const std::string behind = window.wait_until_still(cabinet);
        ASSERT_TRUE(window.press("space"));
        const std::string full = window.wait_until_still(cabinet);
        ASSERT_TRUE(window.press("space"));
        const std::string back = window.wait_until_still(cabinet);
        ASSERT_FALSE(behind.empty());
        ASSERT_FALSE(full.empty());
        EXPECT_NE(behind, full) << "menu_orientation " << orientation;
        EXPECT_EQ(behind, back) << "menu_orientation " << orientation;
        // Kept for a look by eye at both layouts.
        const std::string keep = std::string(MARVO_BINARY_DIR) + "/e2e-menu-" + orientation;
        e2e::write_file(keep + ".png", behind);
        e2e::write_file(keep + "-full.png", full);
        ASSERT_TRUE(window.press("Escape"));
        EXPECT_EQ(process.wait(20), 2);
    }
}

TEST_F(Frontend_Screen, ScreenSaverStartsAfterTheIdleMinutesAndAKeyEndsIt)
{
    // The front-end's clock is moved on instead of waiting a real minute:
    // its timers see the minute pass at once, as after a long wait.
    const std::string faketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";
    ASSERT_TRUE(std::filesystem::exists(faketime)) << "the faketime package is missing (scripts/setup)";
    cabinet_.set("screen_saver_time", "1");
    cabinet_.set("screen_saver_text", "asleep");
    const std::string clock = (cabinet_.dir / "clock-offset").string();
    e2e::write_file(clock, "+0\n");
    ASSERT_NO_FATAL_FAILURE(
        start_menu(cabinet_, process_, window_,
                   {{"LD_PRELOAD", faketime}, {"FAKETIME_TIMESTAMP_FILE", clock}, {"FAKETIME_NO_CACHE", "1"}}));
    const std::string menu = window_.look(cabinet_);
    const auto [menu_mean, menu_max] = Window::brightness(cabinet_, menu);
    ASSERT_GT(menu_mean, 0.01) << "the menu's text lights far more of the screen than the saver's word";

    // Renamed into place: the front-end reads the file at every clock call
    // and must never see it half written.
    e2e::write_file(clock + ".new", "+61\n");
    std::filesystem::rename(clock + ".new", clock);
    // The saver: a black screen but for its one word.
    std::pair<double, double> seen;
    EXPECT_TRUE(e2e::within(20,
                            [&] {
                                seen = Window::brightness(cabinet_, window_.look(cabinet_));
                                return seen.first >= 0 && seen.first < 0.003 && seen.second > 0.5;
                            }))
        << "mean " << seen.first << ", brightest " << seen.second;

    // Any key brings the menu back as it was.
    ASSERT_TRUE(window_.press("x"));
    EXPECT_TRUE(e2e::within(20, [&] { return window_.look(cabinet_) == menu; }));
    ASSERT_TRUE(window_.press("Escape"));
    EXPECT_EQ(process_.wait(20), 2) << "killed by " << process_.killed_by << "\n" << cabinet_.log();
}

TEST_F(Frontend_Screen, F12WritesShotPng)
{
    ASSERT_NO_FATAL_FAILURE(start_menu(cabinet_, process_, window_));
    const std::string shot = window_.grab(cabinet_);
    ASSERT_GT(shot.size(), 8u);
    EXPECT_EQ(shot.substr(1, 3), "PNG");
    // A grab that cannot be saved is told once per press, however long held.
    std::filesystem::remove(cabinet_.dir / "shot.png");
    std::filesystem::create_directory(cabinet_.dir / "shot.png");
    const std::string failed = "[Warn] Could not save shot.png (it is not a regular file)\n";
    for (std::size_t press = 1; press <= 2; ++press) {
        ASSERT_EQ(e2e::shell("timeout 5 xdotool keydown F12 sleep 0.5 keyup F12 sleep 0.1"), 0);
        EXPECT_TRUE(e2e::within(10, [&] { return occurrences(cabinet_.log(), failed) == press; })) << cabinet_.log();
    }
    ASSERT_TRUE(window_.press("Escape"));
    EXPECT_EQ(process_.wait(20), 2);
}

TEST_F(Frontend_Music, MusicIsHeardWhileTheMenuRuns)
{
    cabinet_.set("background_music", "1");
    const std::string raw = (cabinet_.dir / "captured.raw").string();
    e2e::write_file(cabinet_.dir / ".asoundrc",
                    "pcm.!default { type file; slave.pcm \"null\"; file \"" + raw + "\"; format \"raw\" }\n");
    ASSERT_NO_FATAL_FAILURE(start_menu(cabinet_, process_, window_, {{"HOME", cabinet_.dir.string()}}));
    // A second of 16-bit stereo at 44.1 kHz with something in it.
    int peak = 0;
    EXPECT_TRUE(e2e::within(20,
                            [&] {
                                const std::string data = e2e::read_file(raw);
                                if (data.size() < 44100 * 4)
                                    return false;
                                peak = 0;
                                for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
                                    const int sample = static_cast<int16_t>(static_cast<uint8_t>(data[i]) |
                                                                            (static_cast<uint8_t>(data[i + 1]) << 8));
                                    peak = std::max(peak, std::abs(sample));
                                }
                                return peak > 1000;
                            }))
        << "peak " << peak;
    ASSERT_TRUE(window_.press("Escape"));
    EXPECT_EQ(process_.wait(20), 2);
    EXPECT_FALSE(ini_value(cabinet_.read("marvo.sta"), "Main", "last_mp3_file").empty());
    EXPECT_EQ(cabinet_.log().find("No sound device"), std::string::npos) << cabinet_.log();
}

TEST_F(Frontend_Starter, RunsTheBatchFileAndStartsTheFrontEndAgain)
{
    // A long directory with blanks, shell characters and a backslash (a
    // character of the name here): longer than any fixed path buffer, and
    // the shell must still read every path in the batch file as one word.
    // The emulator files reach it through a link named with shell characters.
    Cabinet cabinet(std::string("a cabinet folder whose name is far longer than eighty characters ") +
                    "for the batch file & $HOME a\\b");
    ASSERT_GT(cabinet.dir.string().size(), 100u);
    const std::string link = cabinet.dir.parent_path().string() + "/the same; & $HOME";
    std::filesystem::create_directory_symlink(cabinet.dir, link);
    cabinet.set("path_prefix", link + "/");
    Process starter;
    ASSERT_TRUE(starter.start({e2e::starter_program()}, cabinet.dir.string(), (cabinet.dir / "output.txt").string()));
    ASSERT_TRUE(cabinet.wait_for_log("Starting engine loop")) << cabinet.output();
    {
        Window window;
        ASSERT_TRUE(window.find());
        ASSERT_FALSE(window.wait_until_still(cabinet).empty());
        ASSERT_NO_FATAL_FAILURE(choose_fourth_game(cabinet, window));
    }
    // The demo emulator's words land in the log the batch file names, then
    // the front-end starts again with a fresh log.
    EXPECT_TRUE(e2e::within(30, [&] {
        return cabinet.read("logs/runit.log").find("Demo emulator was asked to run: digdeep -machine arcade") !=
               std::string::npos;
    })) << cabinet.output();
    EXPECT_TRUE(e2e::within(30, [&] {
        return cabinet.exists("logs/marvo.001") && cabinet.log().find("Starting engine loop") != std::string::npos;
    })) << cabinet.output();
    EXPECT_NE(cabinet.read("logs/marvo.001").find("Game selected: <Dig Deeper>"), std::string::npos);
    {
        Window window;
        ASSERT_TRUE(window.find());
        ASSERT_FALSE(window.wait_until_still(cabinet).empty());
        ASSERT_TRUE(window.press("Escape"));
    }
    EXPECT_EQ(starter.wait(30), 0) << cabinet.output();
}

namespace {

// Replaces the cabinet's marvo.dat by one of binary entries only.
void write_data_file(const Cabinet& cabinet, int entries)
{
    const auto work = cabinet.dir / "datwork";
    std::filesystem::create_directories(work);
    std::filesystem::remove(cabinet.dir / "marvo.dat");
    for (int i = 0; i < entries; ++i) {
        std::string name = std::to_string(i);
        name.insert(0, 1, 'e').append(".bin");
        e2e::write_file(work / name, "not a sound");
        ASSERT_EQ(e2e::shell("cd '" + work.string() + "' && dat -a -t DATA '" + (cabinet.dir / "marvo.dat").string() +
                             "' " + name + " >/dev/null"),
                  0);
    }
}

// Starts the front-end and expects it to refuse with exit code 3 and the
// given error in its log.
void expect_start_refused(const Cabinet& cabinet, const std::string& error,
                          const std::map<std::string, std::string>& env = {})
{
    Process process;
    std::filesystem::remove(cabinet.dir / "output.txt");
    ASSERT_TRUE(cabinet.start(process, {"0x6D61", "0x766F"}, env));
    EXPECT_EQ(process.wait(30), 3);
    EXPECT_NE(cabinet.log().find("[Err ] " + error), std::string::npos) << cabinet.log();
    // The starter's console tells why too.
    EXPECT_NE(cabinet.output().find("marvo-frontend: " + error), std::string::npos) << cabinet.output();
    EXPECT_FALSE(cabinet.exists("marvo.sta"));
}

}  // namespace

TEST_F(Frontend_Startup, DataFileWithTooFewOrWrongEntriesStopsTheStart)
{
    ASSERT_NO_FATAL_FAILURE(write_data_file(cabinet_, 2));
    // (dat adds an entry of its own, the grabber's information.)
    expect_start_refused(cabinet_, "Error loading marvo.dat: it holds 3 entries, 7 are needed");
    ASSERT_NO_FATAL_FAILURE(write_data_file(cabinet_, 7));
    expect_start_refused(cabinet_, "Error loading marvo.dat: entry 0 is not a sample");
    e2e::write_file(cabinet_.dir / "marvo.dat", "no data file at all");
    expect_start_refused(cabinet_, "Error loading marvo.dat");
    std::filesystem::remove(cabinet_.dir / "marvo.dat");
    expect_start_refused(cabinet_, "Error loading marvo.dat");
}

TEST_F(Frontend_Startup, ADisplayThatCannotBeOpenedStopsTheStart)
{
    // A display number no server listens on, as when the X server has gone
    // or has no room for one more client.
    int number = 4000;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)))
        ++number;
    expect_start_refused(Cabinet(), "Could not initialize Allegro: no system driver started",
                         {{"DISPLAY", ":" + std::to_string(number)}});
}

TEST_F(Frontend_Startup, FontThatDoesNotLoadFallsBackToTheShippedFont)
{
    e2e::write_file(cabinet_.dir / "broken.ttf", "not a font");
    cabinet_.set("font_file", "broken.ttf");
    ASSERT_NO_FATAL_FAILURE(start_menu(cabinet_, process_, window_));
    ASSERT_TRUE(window_.press("Escape"));
    ASSERT_EQ(process_.wait(20), 2);
    const std::string log = cabinet_.log();
    EXPECT_NE(log.find("[Info] Loading font: broken.ttf"), std::string::npos);
    EXPECT_NE(log.find("[Warn] Could not load font broken.ttf, using slicker.ttf"), std::string::npos) << log;
    EXPECT_NE(log.find("[Info] Font loaded"), std::string::npos);
    const std::string state = cabinet_.read("marvo.sta");
    EXPECT_EQ(ini_value(state, "Main", "last_font_file"), "slicker.ttf");
    EXPECT_EQ(ini_value(state, "Main", "last_font_file_size"),
              std::to_string(std::filesystem::file_size(cabinet_.dir / "slicker.ttf")));
}

TEST_F(Frontend_Startup, NoUsableFontStopsTheStart)
{
    // The shipped font itself broken: nothing to fall back on.
    e2e::write_file(cabinet_.dir / "slicker.ttf", "not a font");
    expect_start_refused(cabinet_, "Error loading font slicker.ttf at size 20");
    // Both missing.
    std::filesystem::remove(cabinet_.dir / "slicker.ttf");
    cabinet_.set("font_file", "missing.ttf");
    expect_start_refused(cabinet_, "No font found");
}

TEST_F(Frontend_Handover, PreAndPostCommandsSurroundTheRunAndAreNeverRedirected)
{
    const std::string command = "./demo-emulator digdeep -machine arcade ";
    for (const bool debug : {false, true}) {
        Cabinet cabinet;
        cabinet.set("debug", debug ? "yes" : "no");
        const std::string arcade = cabinet.read("config/Arcade.cfg");
        e2e::write_file(cabinet.dir / "config/Arcade.cfg",
                        arcade + "\npre_command = echo before\npost_command = echo after\n");
        Process process;
        Window window;
        ASSERT_NO_FATAL_FAILURE(start_menu(cabinet, process, window));
        ASSERT_NO_FATAL_FAILURE(choose_fourth_game(cabinet, window));
        ASSERT_EQ(process.wait(20), debug ? 1 : 0) << cabinet.log();

        const std::string cab = cabinet.dir.string();
        const std::vector<std::string> expected =
            debug ? std::vector<std::string>{"@echo on",
                                             "echo Will run: \"echo before\"",
                                             "pause",
                                             "echo before",
                                             "cd " + cab + "/emu",
                                             "echo Will run: \"" + command + "\"",
                                             "pause",
                                             command,
                                             "cd " + cab,
                                             "echo Will run: \"echo after\"",
                                             "pause",
                                             "echo after",
                                             "pause"}
                  : std::vector<std::string>{"@echo off",          "echo before",
                                             "cd " + cab + "/emu", command + " > " + cab + "/logs/runit.log",
                                             "cd " + cab,          "echo after"};
        EXPECT_EQ(lines_of(cabinet.read("runit.bat")), expected);
        const std::string log = cabinet.log();
        EXPECT_NE(log.find("[Info] Pre-command: <echo before>\n"), std::string::npos) << log;
        EXPECT_NE(log.find("[Info] Post-command: <echo after>\n"), std::string::npos) << log;
    }
}

TEST_F(Frontend_Startup, ScreenSizeMusicAndFontFallBackToTheirDefaults)
{
    struct Case {
        const char* resolution;
        const char* orientation;
        const char* size;
        bool larger_than_screen = false;
    };
    const Case cases[] = {
        {"1024", "2", "800x600"},        // one item; orientation 2 acts as 0
        {"640 480 16", "1", "640x480"},  // three items; the rotated menu's own size
        {"1024 768", "1", "1024x768"},
        {"1280 1024", "0", "1280x1024", true},  // beyond the suite's 1024x768 screen
    };
    const std::string screen =
        e2e::shell_output("printf %s \"$(timeout 5 xdpyinfo | awk '/dimensions:/ {print $2}')\"");
    for (const Case& c : cases) {
        Cabinet cabinet;
        cabinet.set("resolution", c.resolution);
        cabinet.set("menu_orientation", c.orientation);
        cabinet.set("background_music", "2");
        cabinet.set("font_file", "missing.ttf");
        // No sound device that opens either.
        e2e::write_file(cabinet.dir / ".asoundrc", "pcm.!default { type hw; card 99 }\n");
        Process process;
        Window window;
        ASSERT_NO_FATAL_FAILURE(start_menu(cabinet, process, window, {{"HOME", cabinet.dir.string()}}));
        // Looked up again: the id found at start-up may be of a window the
        // graphics driver has replaced since.
        const std::string geometry = e2e::shell_output(
            "timeout 5 xdotool search --onlyvisible --name '^marvo-frontend$' getwindowgeometry %@ 2>/dev/null");
        EXPECT_NE(geometry.find(std::string("Geometry: ") + c.size), std::string::npos) << geometry;
        ASSERT_TRUE(window.press("Escape"));
        ASSERT_EQ(process.wait(20), 2);
        const std::string log = cabinet.log();
        EXPECT_NE(log.find(std::string("[Info] Using screen resolution of ") + c.size + "\n"), std::string::npos)
            << log;
        EXPECT_NE(log.find("[Info] No background music\n"), std::string::npos) << log;
        EXPECT_NE(log.find("[Info] Loading font: slicker.ttf\n"), std::string::npos) << log;
        EXPECT_EQ(occurrences(log, "[Warn] No sound device could be used: the menu is silent and the music is off\n"),
                  1u);
        const std::string cut_off = std::string("[Warn] The window of ") + c.size + " is larger than the screen of ";
        EXPECT_EQ(log.find(cut_off + screen + ": part of the menu is cut off\n") != std::string::npos,
                  c.larger_than_screen);
        EXPECT_EQ(ini_value(cabinet.read("marvo.sta"), "Main", "last_font_file"), "slicker.ttf");
        EXPECT_EQ(ini_value(cabinet.read("marvo.sta"), "Main", "last_mp3_file"), "") << "no music, no song saved";
    }
}
