/*
 * Tests the logging support: the date, level word and message layout of each line, how opening a
 * log rotates older copies into numbered three-character extensions, and how a missing directory,
 * a FIFO, a planted link or a file-size limit leads to dropped lines instead of a failure. A
 * replacement openat intercepts every open in the process. When armed, it plants a symbolic link
 * at one chosen name before forwarding to the next openat the dynamic linker finds. Setting
 * plant_link_at arms one link, and the first matching open clears it. Helpers split lines against
 * a fixed shape, seed numbered copies and record rotation progress as pairs of completed and total
 * counts.
 */
#include "support/logfile.h"

#include <cctype>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

using LogFile::Log_File;
using LogFile::Log_Rotate_Event;
using LogFile::Log_Rotate_Listener;
using LogFile::rotate_log_files;

namespace {

// getline drops the final '\n' without an empty trailing element, so "a\nb\n" yields two lines.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// %e pads a one-digit day with a blank, matching the '#' slot of split_line's shape, so the result
// compares directly with a logged date cut to whole seconds.
std::string date_text(time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char buffer[80];
    std::strftime(buffer, sizeof buffer, "%e %h %Y %X", &local);
    return buffer;
}

// Splits "<date>.<ms> [<level>] <message>" after checking the shape of the
// date (day padded with a blank, month word, year, time) and that the
// milliseconds are three digits.
bool split_line(const std::string& line, std::string& date, std::string& level, std::string& message)
{
    // '#', '9', 'A' and 'a' stand for character classes and every other character must match
    // exactly. The shape is 26 characters, so the level starts right after the '['.
    const std::string shape = "#9 Aaa 9999 99:99:99.999 [";
    if (line.size() < shape.size()) {
        return false;
    }
    for (size_t i = 0; i < shape.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        bool ok = c == static_cast<unsigned char>(shape[i]);
        switch (shape[i]) {
        case '#': ok = c == ' ' || (c >= '1' && c <= '3'); break;
        case '9': ok = std::isdigit(c) != 0; break;
        case 'A': ok = std::isupper(c) != 0; break;
        case 'a': ok = std::islower(c) != 0; break;
        default: break;
        }
        if (!ok) {
            return false;
        }
    }
    // The search starts past the '[' so nothing in the date can match. The first "] " after it
    // ends the level, which keeps a message containing "] " whole.
    const size_t close = line.find("] ", shape.size());
    if (close == std::string::npos) {
        return false;
    }
    // The first 20 characters, "#9 Aaa 9999 99:99:99", are the date to the second, without ".mmm",
    // so they compare with date_text.
    date = line.substr(0, 20);
    level = line.substr(shape.size(), close - shape.size());
    message = line.substr(close + 2);
    return true;
}

class Recording_Listener : public Log_Rotate_Listener {
public:
    void rotate_progress(const Log_Rotate_Event* event) override
    {
        // Appends every call in order, so tests compare the whole sequence of reports.
        events.emplace_back(event->get_completed_rotations(), event->get_total_rotations());
    }
    std::vector<std::pair<int, int>> events;
};

// A name at which the next open of that name first finds a link, planted
// as another user could between our look at the name and our open.
std::string plant_link_at, planted_link_target;

// Writes "copy N" into name.00N for each N given, and "current" into the log.
void make_copies(const Scratch_Dir& dir, std::initializer_list<int> copies)
{
    // The log always holds "current", so after rotation its content shows which name it moved to.
    write_file(dir / "marvo.log", "current");
    for (int n : copies) {
        write_file(dir / ("marvo.00" + std::to_string(n)), "copy " + std::to_string(n));
    }
}

}  // namespace

extern "C" int openat(int folder, const char* name, int flags, ...)
{
    mode_t mode = 0;
    // The mode is only read when the flags create a file. O_TMPFILE carries extra bits, so the
    // whole mask must match. Reading it otherwise would take a variadic argument that was never
    // passed.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list rest;
        va_start(rest, flags);
        mode = va_arg(rest, mode_t);
        va_end(rest);
    }
    // The name is compared as passed, so only a relative open of exactly that name, such as
    // "planted.log", triggers the plant. Clearing first limits each arming to one link.
    if (!plant_link_at.empty() && plant_link_at == name) {
        plant_link_at.clear();
        ::symlinkat(planted_link_target.c_str(), folder, name);
    }
    // Looked up once. RTLD_NEXT skips this definition and finds the library's openat. The mode is
    // always passed and only matters when the flags create a file.
    static const auto real_openat = reinterpret_cast<int (*)(int, const char*, int, ...)>(::dlsym(RTLD_NEXT, "openat"));
    return real_openat(folder, name, flags, mode);
}

TEST(Log_File, WritesDatedLinesWithTheFourLevelWords)
{
    Scratch_Dir dir;
    Log_File log(dir / "marvo.log");
    // The clock the log stamps with: time() can lag it by a tick.
    const auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        return t.tv_sec;
    };
    time_t before = now();
    log.info("Starting engine loop");
    log.error("broken");
    log.warning("odd");
    log.debug("detail");
    time_t after = now();

    // Every line is flushed, so the file is complete while the log is open.
    std::vector<std::string> lines = lines_of(read_file(dir / "marvo.log"));
    ASSERT_EQ(lines.size(), 4u);
    // Level words keep their padding, "Err " with a trailing blank, so each is compared exactly.
    const char* expected[][2] = {
        {"Info", "Starting engine loop"}, {"Err ", "broken"}, {"Warn", "odd"}, {"Debug", "detail"}};
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string date, level, message;
        ASSERT_TRUE(split_line(lines[i], date, level, message)) << lines[i];
        bool within = false;
        // Any second from before to after counts, so a tick between the two readings still passes.
        for (time_t second = before; second <= after; ++second) {
            within = within || date == date_text(second);
        }
        EXPECT_TRUE(within) << lines[i];
        EXPECT_EQ(level, expected[i][0]);
        EXPECT_EQ(message, expected[i][1]);
    }
}

TEST(Log_File, TimeIsTheLocalDateWithThreeDigitMilliseconds)
{
    // TZ is saved and restored around the test, and tzset makes the UTC setting take effect for
    // local-time conversion.
    const char* zone = std::getenv("TZ");
    const std::string saved = zone ? zone : "";
    setenv("TZ", "UTC", 1);
    tzset();
    const time_t morning = 1796713540;  // 8 December 2026, 07:05:40 UTC
    // Milliseconds are zero-padded to three digits: 7 gives "007" and 40 gives "040".
    EXPECT_EQ(LogFile::format_log_time(morning, 123), " 8 Dec 2026 07:05:40.123");
    EXPECT_EQ(LogFile::format_log_time(morning, 7), " 8 Dec 2026 07:05:40.007");
    EXPECT_EQ(LogFile::format_log_time(morning, 40), " 8 Dec 2026 07:05:40.040");
    EXPECT_EQ(LogFile::format_log_time(morning, 0), " 8 Dec 2026 07:05:40.000");
    // Ten days and thirteen hours later the day has two digits, so there is no blank pad, and hour
    // 07 plus 13 gives 20.
    EXPECT_EQ(LogFile::format_log_time(morning + 10 * 86400 + 3600 * 13, 999), "18 Dec 2026 20:05:40.999");
    if (zone) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST(Log_File, KeepsMessagesUnchangedEvenAcrossLines)
{
    Scratch_Dir dir;
    Log_File log(dir / "x.log");
    // The newline is written as is, so the second physical line has no date prefix and its fake
    // level tag stays plain text.
    log.write_line("Info", "first\nsecond [Err ] 100%");
    std::vector<std::string> lines = lines_of(read_file(dir / "x.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("] first"), std::string::npos);
    EXPECT_EQ(lines[1], "second [Err ] 100%");
}

TEST(Log_File, OpeningRotatesTheOldLogAndStartsAnEmptyOne)
{
    Scratch_Dir dir;
    make_copies(dir, {1, 2, 3, 4, 5});
    ::umask(0);
    Log_File log(dir / "marvo.log");
    EXPECT_EQ(read_file(dir / "marvo.log"), "");
    EXPECT_EQ(read_file(dir / "marvo.001"), "current");
    // With five copies present, copy 5 is overwritten by copy 4, and the old log becomes 001.
    EXPECT_EQ(read_file(dir / "marvo.005"), "copy 4");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "marvo.log").c_str(), &info), 0);
    // umask was cleared just before the open, so these bits are exactly the mode the log creates
    // with.
    EXPECT_EQ(info.st_mode & 0777, 0664u);
}

TEST(Log_File, AMissingDirectoryDropsEveryLineSilently)
{
    Scratch_Dir dir;
    Log_File log(dir / "no/such/dir/marvo.log");
    log.error("nobody hears this");
    // No directory is created along the path.
    EXPECT_FALSE(path_exists(dir / "no"));
    // Nor does a FIFO, which never holds the start waiting for a reader.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    ::alarm(10);
    // The alarm ends the run after ten seconds if this open blocks waiting for a reader.
    Log_File fifo(dir / "fifo");
    ::alarm(0);
    // Nor is a link planted at its name while it opens it written through.
    write_file(dir / "kept", "kept");
    // The link points at "kept", so any write through it would change that file's content.
    plant_link_at = "planted.log", planted_link_target = dir / "kept";
    Log_File planted(dir / "planted.log");
    planted.error("nobody hears this");
    EXPECT_EQ(read_file(dir / "kept"), "kept");
    // Past a size limit, a line goes whole.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, writing past the limit fails with an error instead of ending the
    // process.
    rlimit saved{}, small{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Opened before the limit is lowered, so opening and rotating are unaffected.
    Log_File limited(dir / "limited");
    small = {100, saved.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Each line is a 32-character prefix, 30 letters and a newline, 63 bytes. Two lines would need
    // 126, over 100, so the second must be missing entirely rather than cut.
    limited.info(std::string(30, 'a'));
    limited.info(std::string(30, 'b'));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_EQ(lines_of(read_file(dir / "limited")).size(), 1u);
    EXPECT_EQ(read_file(dir / "limited").back(), '\n');
}

TEST(Log_File, OpenLogFileSetsTheGlobalLog)
{
    Scratch_Dir dir;
    // The global starts null, and the test puts it back to null.
    ASSERT_EQ(LogFile::vx_log, nullptr);
    LogFile::open_log_file(dir / "marvo.log");
    ASSERT_NE(LogFile::vx_log, nullptr);
    LogFile::vx_log->info("hello");
    EXPECT_NE(read_file(dir / "marvo.log").find("[Info] hello"), std::string::npos);
    delete LogFile::vx_log;  // the program keeps it to the end; a test cleans up
    LogFile::vx_log = nullptr;
}

TEST(Rotation, ShiftsEveryCopyAndDropsTheOldestWhenAllArePresent)
{
    Scratch_Dir dir;
    make_copies(dir, {1, 2, 3, 4, 5});
    // The log moves to 001 and rotation alone does not recreate it.
    rotate_log_files(dir / "marvo.log", 5, nullptr);
    EXPECT_FALSE(path_exists(dir / "marvo.log"));
    EXPECT_EQ(read_file(dir / "marvo.001"), "current");
    EXPECT_EQ(read_file(dir / "marvo.002"), "copy 1");
    EXPECT_EQ(read_file(dir / "marvo.003"), "copy 2");
    EXPECT_EQ(read_file(dir / "marvo.004"), "copy 3");
    EXPECT_EQ(read_file(dir / "marvo.005"), "copy 4");
    EXPECT_FALSE(path_exists(dir / "marvo.006"));
}

TEST(Rotation, GapsStayGaps)
{
    Scratch_Dir dir;
    // Each copy moves up one only when it exists, so the missing 002 and 003 leave holes that
    // shift along.
    make_copies(dir, {1, 3});
    rotate_log_files(dir / "marvo.log", 5, nullptr);
    EXPECT_EQ(read_file(dir / "marvo.001"), "current");
    EXPECT_EQ(read_file(dir / "marvo.002"), "copy 1");
    EXPECT_FALSE(path_exists(dir / "marvo.003"));
    EXPECT_EQ(read_file(dir / "marvo.004"), "copy 3");
    EXPECT_FALSE(path_exists(dir / "marvo.005"));
}

TEST(Rotation, AFifthCopyWithoutAFourthSurvives)
{
    Scratch_Dir dir;
    // Nothing is renamed onto 005, so the oldest copy is only lost when 004 replaces it.
    make_copies(dir, {5});
    rotate_log_files(dir / "marvo.log", 5, nullptr);
    EXPECT_EQ(read_file(dir / "marvo.005"), "copy 5");
    EXPECT_EQ(read_file(dir / "marvo.001"), "current");
}

TEST(Rotation, ReportsEveryStepFromCountDownToOne)
{
    Scratch_Dir dir;
    Recording_Listener listener;
    // No files exist, yet every step from the count down to 1 is reported, with a fixed total.
    rotate_log_files(dir / "absent.log", 3, &listener);
    std::vector<std::pair<int, int>> expected = {{3, 3}, {2, 3}, {1, 3}};
    EXPECT_EQ(listener.events, expected);
}

TEST(Rotation, ACountOfZeroOrLessTouchesNothing)
{
    Scratch_Dir dir;
    make_copies(dir, {1});
    Recording_Listener listener;
    // Counts of zero and below produce no reports and no renames.
    rotate_log_files(dir / "marvo.log", 0, &listener);
    rotate_log_files(dir / "marvo.log", -3, &listener);
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(read_file(dir / "marvo.log"), "current");
    EXPECT_EQ(read_file(dir / "marvo.001"), "copy 1");
}

TEST(Rotation, NamesWithoutAThreeCharacterExtensionHaveNoCopies)
{
    Scratch_Dir dir;
    // "x.html" and "x.lo" have extensions of the wrong length and "x" has none. There are no copy
    // names, so nothing moves, yet all five steps are still reported.
    for (const std::string name : {"x", "x.html", "x.lo"}) {
        write_file(dir / name, "keep " + name);
        Recording_Listener listener;
        rotate_log_files(dir / name, 5, &listener);
        EXPECT_EQ(read_file(dir / name), "keep " + name);
        EXPECT_EQ(listener.events.size(), 5u) << name;
    }
    // A dot in a directory name is no extension of the file either.
    std::filesystem::create_directory(dir / "d.a");
    write_file(dir / "d.a/b", "inside");
    write_file(dir / "d.001", "unrelated");
    // The only dot lies in the directory name, so no name like "d.001" may be derived.
    rotate_log_files(dir / "d.a/b", 5, nullptr);
    EXPECT_EQ(read_file(dir / "d.a/b"), "inside");
    EXPECT_EQ(read_file(dir / "d.001"), "unrelated");
    EXPECT_FALSE(path_exists(dir / "d.002"));
}

TEST(Replace_Extension, ReplacesOnlyAThreeCharacterExtension)
{
    char buffer[64];
    // The three characters after the last dot are replaced.
    LogFile::replace_extension(buffer, "logs/marvo.log", "005", sizeof buffer);
    EXPECT_STREQ(buffer, "logs/marvo.005");
    // Only the first three characters of the new extension are used, and the dot in "logs.old" is
    // not treated as an extension.
    LogFile::replace_extension(buffer, "logs.old/x.txt", "0123", sizeof buffer);
    EXPECT_STREQ(buffer, "logs.old/x.012");
    LogFile::replace_extension(buffer, "x.html", "001", sizeof buffer);
    EXPECT_STREQ(buffer, "x.html");
    LogFile::replace_extension(buffer, "x", "001", sizeof buffer);
    EXPECT_STREQ(buffer, "x");
    // A trailing dot has no three characters after it, so the name is copied unchanged.
    LogFile::replace_extension(buffer, "a.log.", "001", sizeof buffer);
    EXPECT_STREQ(buffer, "a.log.");
}

TEST(Replace_Extension, NeverWritesPastTheBuffer)
{
    char buffer[8] = {};
    buffer[7] = 'Z';
    // With size 7, at most six characters and a terminator are written. The result is the
    // truncated name without replacement, and the sentinel at index 7 stays untouched.
    LogFile::replace_extension(buffer, "abcdefghij.log", "001", 7);
    EXPECT_STREQ(buffer, "abcdef");
    EXPECT_EQ(buffer[7], 'Z');
}
