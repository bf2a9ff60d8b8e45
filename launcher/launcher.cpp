/*
 * Starts the front end and runs it. The constructor reads the settings and sets up sound,
 * graphics, the data file, the emulators, music, the font, the game menu and the helper views;
 * launch_game then restores the saved state, runs the engine loop and saves the state again.
 * phase_ orders the run: 0 until the start-up delay ends and the menu appears, 1 while browsing,
 * and 2 once leaving has begun, when the next delay expiry stops the engine. When a game is
 * chosen, its commands are written to the batch file for the starter. The exit code is 0 after
 * that file is written, 1 likewise in debug mode, and 2 when no game is to run.
 */
#include "launcher/launcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "addons/alttf.h"
#include "catalogue/emulator.h"
#include "catalogue/emumgr.h"
#include "catalogue/game.h"
#include "engine/engine.h"
#include "engine/xdisplay.h"
#include "launcher/bgctrl.h"
#include "launcher/datafile.h"
#include "launcher/runit.h"
#include "support/fileutil.h"
#include "support/savefile.h"
#include "support/signals.h"

namespace Marvane {

// File names relative to the working directory; only DATA_FILE and BATCH_FILE go through
// prepared_file_name.
const char* const Launcher_Controller::DATA_FILE = "marvo.dat";
const char* const Launcher_Controller::BATCH_FILE = "runit.bat";
const char* const Launcher_Controller::BATCH_LOG_FILE = "logs/runit.log";
const char* const Launcher_Controller::CONFIG_FILE = "marvo.cfg";
const char* const Launcher_Controller::STATE_FILE = "marvo.sta";
const char* const Launcher_Controller::DEFAULT_FONT_FILE = "slicker.ttf";
// The same "Main" section that Emu_Menu_Controller reads its own keys from.
const char* const Launcher_Controller::MAIN_SECTION = "Main";
const char* const Launcher_Controller::MAIN_DEBUG = "debug";
const char* const Launcher_Controller::MAIN_BACKGROUND_MUSIC = "background_music";
const char* const Launcher_Controller::MAIN_USE_SOFTWARE_MIXER = "use_software_mixer";
const char* const Launcher_Controller::MAIN_ANIMATION_METHOD = "animation_method";
const char* const Launcher_Controller::MAIN_USE_VSYNC = "use_vsync";
const char* const Launcher_Controller::MAIN_USE_VRAM = "use_vram";
const char* const Launcher_Controller::MAIN_USE_FULLSCREEN = "use_fullscreen";
const char* const Launcher_Controller::MAIN_RESOLUTION = "resolution";
const char* const Launcher_Controller::MAIN_MENU_ORIENTATION = "menu_orientation";
const char* const Launcher_Controller::MAIN_FONT_FILE = "font_file";
const char* const Launcher_Controller::MAIN_FONT_SIZE = "font_size";
const char* const Launcher_Controller::MAIN_ANTIALIAS_FONT = "antialias_font";
const char* const Launcher_Controller::MAIN_SCREEN_SAVER_TIME = "screen_saver_time";
const char* const Launcher_Controller::MAIN_SCREEN_SAVER_TEXT = "screen_saver_text";
const char* const Launcher_Controller::MAIN_SKIP_SONG_KEY = "skip_song_key";
const char* const Launcher_Controller::MAIN_START_SONG_OVER_KEY = "start_song_over_key";
const char* const Launcher_Controller::STATE_SECTION = "Main";
const char* const Launcher_Controller::STATE_LAST_FONT_FILE = "last_font_file";
const char* const Launcher_Controller::STATE_LAST_FONT_FILE_SIZE = "last_font_file_size";
const char* const Launcher_Controller::STATE_LAST_FONT_SIZE = "last_font_size";
const char* const Launcher_Controller::STATE_LAST_ANTIALIAS_FONT = "last_antialias_font";

namespace {

constexpr int DELAY_PRIORITY = 50;
constexpr int MUSIC_KEY_PRIORITY = 50;
constexpr int SCREEN_SAVER_UPDATE_PRIORITY = 51;
constexpr int SCREEN_SAVER_DRAW_PRIORITY = 50;
constexpr int SIGNAL_WATCH_PRIORITY = 50;
// The wait before the menu first appears; its expiry moves phase 0 to 1.
constexpr int STARTUP_DELAY_MS = 1000;
// The pause in phase 2 between leave and the engine stop.
constexpr int LEAVING_DELAY_MS = 250;
// Copies kept when the batch log is rotated before each hand-over outside debug mode.
constexpr int RUNIT_LOG_COPIES = 5;

void log_info(const std::string& message)
{
    // Logging is skipped while no log file is open.
    if (LogFile::vx_log)
        LogFile::vx_log->info(message);
}

void log_warning(const std::string& message)
{
    if (LogFile::vx_log)
        LogFile::vx_log->warning(message);
}

// "<label><value>", as the hand-over logs what it writes.
void log_bracketed(const char* label, const std::string& value)
{
    // Example: the label "Emulator: " and the value "abc" give "Emulator: <abc>", so empty or
    // padded values show up.
    std::string line(label);
    line.append(1, '<').append(value).append(1, '>');
    log_info(line);
}

// A relative file name as the platform's file functions want it.
std::string prepared_file_name(const char* name)
{
    // Names of 256 characters or more are cut to 255; strncpy leaves no terminator when it cuts,
    // hence the explicit one.
    char buffer[256];
    std::strncpy(buffer, name, sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    // Allegro's fix_filename_case and fix_filename_slashes edit the buffer in place.
    fix_filename_case(buffer);
    fix_filename_slashes(buffer);
    return buffer;
}

// Ends the engine loop, at the end of the pass, once a termination signal
// has come; passes on a close request from the window manager.
class Signal_Watch : public GameEngine::Updatable {
public:
    // Both pointers must outlive the watch, which release resets first.
    Signal_Watch(GameEngine::Engine* engine, Launcher_Controller* controller) : engine_(engine), controller_(controller)
    {
    }
    bool update() override
    {
        if (termination_signal() != 0)
            engine_->stop();
        if (GameEngine::take_close_request())
            controller_->window_closed();
        return false;
    }

private:
    GameEngine::Engine* engine_;
    Launcher_Controller* controller_;
};

}  // namespace

std::string current_directory()
{
    // The directory may be longer than any fixed buffer: grow until it fits.
    std::vector<char> buffer(256);
    // Example: a 300-character path fails at 256 with ERANGE and succeeds at 512; any other error
    // gives the empty string.
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return "";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// fade fades the palette out before anything is built.
Launcher_Controller::Launcher_Controller(bool fade)
{
    if (fade)
        fade_out(5);
    // Both files are opened here; the state is only applied in launch_game through restore_state.
    configuration_ = std::make_unique<Config_File>(CONFIG_FILE);
    state_ = std::make_unique<Config_File>(STATE_FILE);

    std::unique_ptr<Config_Section> section(configuration_->get_section(MAIN_SECTION));
    Launcher_Settings settings;
    // The font name, size and antialiasing are kept in members because save_state writes them out;
    // the other values live only in settings.
    debug_ = section->get_bool(MAIN_DEBUG, false);
    settings.background_music = section->get_int(MAIN_BACKGROUND_MUSIC, settings.background_music);
    settings.use_software_mixer = section->get_bool(MAIN_USE_SOFTWARE_MIXER, settings.use_software_mixer);
    settings.animation_method = section->get_int(MAIN_ANIMATION_METHOD, settings.animation_method);
    settings.use_vsync = section->get_bool(MAIN_USE_VSYNC, settings.use_vsync);
    settings.use_vram = section->get_bool(MAIN_USE_VRAM, settings.use_vram);
    settings.use_fullscreen = section->get_bool(MAIN_USE_FULLSCREEN, settings.use_fullscreen);
    std::unique_ptr<std::vector<std::string>> resolution(section->get_string_list(MAIN_RESOLUTION));
    settings.menu_orientation = section->get_int(MAIN_MENU_ORIENTATION, settings.menu_orientation);
    font_file_name_ = section->get_string(MAIN_FONT_FILE, DEFAULT_FONT_FILE);
    font_size_ = section->get_int(MAIN_FONT_SIZE, 20);
    antialias_ = section->get_bool(MAIN_ANTIALIAS_FONT, true);
    settings.screen_saver_time = section->get_int(MAIN_SCREEN_SAVER_TIME, settings.screen_saver_time);
    settings.screen_saver_text = section->get_string(MAIN_SCREEN_SAVER_TEXT, settings.screen_saver_text);
    settings.skip_song_key = section->get_int(MAIN_SKIP_SONG_KEY, settings.skip_song_key);
    settings.start_song_over_key = section->get_int(MAIN_START_SONG_OVER_KEY, settings.start_song_over_key);
    section.reset();

    // Exactly two values set the size, for example 800 and 600. Otherwise the vertical menu gets
    // 640x480 and the horizontal one keeps the Launcher_Settings defaults.
    if (resolution && resolution->size() == 2) {
        settings.width = std::atoi((*resolution)[0].c_str());
        settings.height = std::atoi((*resolution)[1].c_str());
    } else if (settings.menu_orientation == 1) {
        settings.width = 640;
        settings.height = 480;
    }
    char line[80];
    std::snprintf(line, sizeof line, "Using screen resolution of %dx%d", settings.width, settings.height);
    log_info(line);

    // release also clears what build set up before it threw, and text mode brings back the console
    // before the error goes on to the caller.
    try {
        build(settings);
    } catch (const GameEngine::InitError&) {
        // Nothing half-built may outlive the failed start.
        release();
        set_gfx_mode(GFX_TEXT, 80, 25, 0, 0);
        set_palette(default_palette);
        throw;
    }
    // Reached only after a full build; the start-up delay's expiry reads phase 0 to show the menu.
    phase_ = 0;
}

void Launcher_Controller::build(const Launcher_Settings& settings)
{
    // The engine instance is owned here and is reset last in release.
    engine_.reset(GameEngine::Engine::get_instance());
    engine_->initialize_sound(settings.use_software_mixer);
    engine_->set_graphics_mode(settings.width, settings.height, 16, settings.use_fullscreen);
    engine_->set_animation_mode(
        settings.animation_method == 1 ? GameEngine::Engine::page_flipping : GameEngine::Engine::double_buffering,
        settings.use_vram, settings.use_vsync);

    // The data file is checked before the emulators, music and font are loaded, so a wrong file
    // stops the start early.
    load_data_file();

    // Outside debug mode, a batch file left from an earlier run is removed, so only one written by
    // game_selected is left.
    if (!debug_)
        unlink(prepared_file_name(BATCH_FILE).c_str());

    emulator_manager_ = std::make_unique<Emulator_Manager>(configuration_.get(), state_.get());

    // Only the value 1 turns music on; any other value gets the silent controller.
    if (settings.background_music == 1) {
        music_controller_ = std::make_unique<MP3_Music_Controller>(engine_.get());
    } else {
        music_controller_ = std::make_unique<Null_Music_Controller>();
        log_info("No background music");
    }
    music_controller_->load_config(configuration_.get());

    // The font must exist before the menu and the screen saver, which both take it.
    load_font();

    const int w = SCREEN_W;
    const int h = SCREEN_H;
    // The vertical menu uses the whole screen; the horizontal one takes the middle half, for
    // example x = 160 and width 319 on a 640-wide screen.
    if (settings.menu_orientation == 1)
        menu_controller_ = std::make_unique<Emu_Menu_Controller>(engine_.get(), font_, 0, 0, w, h, MENU_TYPE_VERTICAL,
                                                                 emulator_manager_.get());
    else
        menu_controller_ = std::make_unique<Emu_Menu_Controller>(engine_.get(), font_, w / 4, 0, w / 2 - 1, h,
                                                                 MENU_TYPE_HORIZONTAL, emulator_manager_.get());
    menu_controller_->set_listener(this);

    GameEngine::GEContainer* root = engine_->get_root_container();
    delay_view_ = std::make_unique<Delay_VC>(engine_.get(), this);
    // The start-up delay runs first; its expiry calls delay_vc_expired.
    delay_view_->delay(STARTUP_DELAY_MS);
    root->add_updatable(delay_view_.get(), DELAY_PRIORITY);

    music_key_view_ = std::make_unique<Background_Music_VC>(engine_.get());
    music_key_view_->set_skip_key(settings.skip_song_key);
    music_key_view_->set_start_over_key(settings.start_song_over_key);
    music_key_view_->set_listener(this);
    root->add_updatable(music_key_view_.get(), MUSIC_KEY_PRIORITY);

    screen_saver_ = std::make_unique<Screen_Saver_VC>(engine_.get(), font_);
    screen_saver_->set_screen_saver_listener(this);
    // A negative time would wrap into an endless wait; it means never, like 0.
    // Minutes become seconds; a huge value must not wrap round to a short wait.
    const int saver_time = settings.screen_saver_time;
    // Example: 5 minutes gives 300 seconds. INT_MAX is capped at UINT_MAX / 60, which is 71582788
    // with a 32-bit unsigned, and its 4294967280 seconds still fit.
    const unsigned saver_minutes = saver_time > 0 ? std::min(static_cast<unsigned>(saver_time), UINT_MAX / 60u) : 0u;
    screen_saver_->set_start_after(saver_minutes * 60u);
    screen_saver_->set_text(settings.screen_saver_text);
    root->add_updatable(screen_saver_.get(), SCREEN_SAVER_UPDATE_PRIORITY);

    // Added last; release removes it first.
    signal_watch_ = std::make_unique<Signal_Watch>(engine_.get(), this);
    root->add_updatable(signal_watch_.get(), SIGNAL_WATCH_PRIORITY);
}

void Launcher_Controller::load_data_file()
{
    // Each failure throws InitError with a message that names the file and the problem.
    const std::string name = prepared_file_name(DATA_FILE);
    DATAFILE* loaded = load_datafile(name.c_str());
    if (!loaded)
        throw GameEngine::InitError(std::string("Error loading ") + name + "\n");
    data_file_ = std::make_unique<DataFile>(loaded);

    // The menu takes its sounds and its icon by position: a file made for
    // something else must stop the start, not crash the menu later.
    struct Needed {
        int index;
        int type;
        const char* what;
    };
    static const Needed needed[] = {
        {Emu_Menu_Controller::DATA_SWITCH_SAMPLE, DAT_SAMPLE, "a sample"},
        {Emu_Menu_Controller::DATA_QUIT_SAMPLE, DAT_SAMPLE, "a sample"},
        {Emu_Menu_Controller::DATA_SELECTION_SAMPLE, DAT_SAMPLE, "a sample"},
        {Emu_Menu_Controller::DATA_ICON, DAT_BITMAP, "a bitmap"},
        {Emu_Menu_Controller::DATA_GAME_SAMPLE, DAT_SAMPLE, "a sample"},
    };
    // size counts up to the DAT_END marker; for example, a file of 5 entries fails with "it holds
    // 5 entries, 7 are needed".
    const int count = data_file_->size();
    if (count < Emu_Menu_Controller::DATA_ENTRIES)
        throw GameEngine::InitError(std::string("Error loading ") + name + ": it holds " + std::to_string(count) +
                                    " entries, " + std::to_string(Emu_Menu_Controller::DATA_ENTRIES) + " are needed\n");
    // entry also fails when the slot holds no data.
    for (const Needed& n : needed)
        if (!data_file_->entry(n.index, n.type))
            throw GameEngine::InitError(std::string("Error loading ") + name + ": entry " + std::to_string(n.index) +
                                        " is not " + n.what + "\n");
}

void Launcher_Controller::load_font()
{
    // A missing configured font falls back to DEFAULT_FONT_FILE; with neither present, the start
    // stops.
    if (!file_exists(font_file_name_)) {
        if (!file_exists(std::string(DEFAULT_FONT_FILE)))
            throw GameEngine::InitError("No font found");
        font_file_name_ = DEFAULT_FONT_FILE;
    }
    // The size is saved to the state file along with the name.
    font_file_size_ = file_size(font_file_name_);
    log_info("Loading font: " + font_file_name_);
    // TTF smoothing follows antialias_.
    const int smooth = antialias_ ? TTF_SMOOTH_FULL : TTF_SMOOTH_NONE;
    font_ = load_ttf_font(font_file_name_.c_str(), font_size_, smooth);
    // A file that is there but is no usable font: the shipped font serves
    // when it is a different file.
    if (!font_ && font_file_name_ != DEFAULT_FONT_FILE && file_exists(std::string(DEFAULT_FONT_FILE))) {
        log_warning("Could not load font " + font_file_name_ + ", using " + DEFAULT_FONT_FILE);
        font_file_name_ = DEFAULT_FONT_FILE;
        font_file_size_ = file_size(font_file_name_);
        font_ = load_ttf_font(font_file_name_.c_str(), font_size_, smooth);
    }
    // Both tries failed, or the default itself would not load.
    if (!font_)
        throw GameEngine::InitError("Error loading font " + font_file_name_ + " at size " + std::to_string(font_size_) +
                                    "\n");
    log_info("Font loaded");
}

// Parts are dropped before what they use: the views and controllers before the configuration, the
// font after every view that drew with it, and the engine last. It also works on a half-built
// controller, because reset on an empty unique_ptr does nothing and font_ is checked.
void Launcher_Controller::release()
{
    signal_watch_.reset();
    screen_saver_.reset();
    music_key_view_.reset();
    data_file_.reset();
    menu_controller_.reset();
    music_controller_.reset();
    emulator_manager_.reset();
    configuration_.reset();
    state_.reset();
    delay_view_.reset();
    // Every view that drew with the font is gone now.
    if (font_)
        destroy_font(font_);
    font_ = nullptr;
    engine_.reset();
}

// Allegro and the font add-on shut down only after every part that used them is released.
Launcher_Controller::~Launcher_Controller()
{
    log_info("Cleaning up Launcher_Controller");
    release();
    antialias_exit();
    allegro_exit();
    log_info("Cleaning up Launcher_Controller: Done");
}

std::string Launcher_Controller::get_version_string()
{
    return std::string("Marvane v") + "0.9.8";
}

// Returns 2 straight away if a signal came during the start, without touching the state file.
int Launcher_Controller::launch_game()
{
    // Ended during the start: the state was never read, so saving it would
    // only overwrite it with the defaults.
    if (const int number = termination_signal()) {
        log_info(std::string("Ended by ") + termination_signal_name(number));
        return 2;
    }
    restore_state();
    // Stays 2 unless leave sets another code before the loop ends.
    exit_code_ = 2;
    engine_->run();
    // A lost display (logged by the engine) ends the run as a signal does.
    const int number = termination_signal();
    // A signal and a lost display both keep the menu position and force code 2, even over a code
    // that leave had set.
    if (number != 0 || GameEngine::display_lost()) {
        if (number != 0)
            log_info(std::string("Ended by ") + termination_signal_name(number));
        // As the quit key would: the menu position goes into the state.
        menu_controller_->set_current_emulator_indecies();
        // The cabinet is going down: the starter must not run a game now.
        exit_code_ = 2;
    }
    // Saved on every path that ran the loop.
    save_state();
    log_info("Exitting");
    return exit_code_;
}

void Launcher_Controller::restore_state()
{
    // The emulators come back first, because load_state refills the menu from the current
    // emulator's stored positions.
    emulator_manager_->restore_state();
    music_controller_->restore_state(state_.get());
    menu_controller_->load_state(data_file_.get(), configuration_.get());
}

void Launcher_Controller::save_state()
{
    // Every part of the state or none: a second signal lands once all are
    // saved, and the parts go into the file in one write.
    const Signals_Held held;
    Save_Batch batch(STATE_FILE);
    music_controller_->save_state(state_.get());
    emulator_manager_->save_state();
    {
        std::unique_ptr<Config_Section> section(state_->get_section(STATE_SECTION));
        section->set_string(STATE_LAST_FONT_FILE, font_file_name_);
        section->set_int(STATE_LAST_FONT_FILE_SIZE, font_file_size_);
        section->set_int(STATE_LAST_FONT_SIZE, font_size_);
        section->set_bool(STATE_LAST_ANTIALIAS_FONT, antialias_);
    }
    // An empty string from commit means the batch was written; otherwise the reason is logged.
    if (const std::string failure = batch.commit(); !failure.empty())
        log_warning(std::string("Could not save ") + STATE_FILE + " (" + failure + "); the old file is kept");
}

void Launcher_Controller::quit_selected()
{
    log_info("Quit selected");
    // 2 tells the starter that no game is to run.
    leave(2);
}

void Launcher_Controller::window_closed()
{
    log_info("Window closed");
    // As with the quit key, the menu position is kept for the state file.
    menu_controller_->set_current_emulator_indecies();
    leave(2);
}

void Launcher_Controller::leave(int code)
{
    exit_code_ = code;
    // Phase 2 makes the next delay expiry stop the engine and makes game_selected ignore later
    // choices.
    phase_ = 2;
    delay_view_->delay(LEAVING_DELAY_MS);
}

void Launcher_Controller::delay_vc_expired()
{
    // In phase 1 an expiry does nothing.
    if (phase_ == 0) {
        phase_ = 1;
        menu_controller_->start();
    } else if (phase_ == 2) {
        engine_->stop();
    }
}

void Launcher_Controller::rotate_progress(const LogFile::Log_Rotate_Event*)
{
    // Called while the batch log rotates, so background work keeps being polled.
    engine_->poll_background_task();
}

void Launcher_Controller::skip_to_next_song(const Background_Music_Event*)
{
    music_controller_->skip_to_next_song();
}

void Launcher_Controller::start_song_over(const Background_Music_Event*)
{
    music_controller_->start_song_over();
}

void Launcher_Controller::screen_saver_changed_state(const Screen_Saver_Event* event)
{
    GameEngine::GEContainer* root = engine_->get_root_container();
    // While the saver is active, the menu views leave the root container and only the saver draws.
    if (event->is_active()) {
        menu_controller_->set_views_hidden(true);
        root->add_drawable(screen_saver_.get(), SCREEN_SAVER_DRAW_PRIORITY);
    } else {
        root->remove_drawable(screen_saver_.get());
        // The menu comes back unless a screen shot is full screen, which set_views_hidden checks.
        menu_controller_->set_views_hidden(false);
    }
}

void Launcher_Controller::game_selected(Emulator* emulator, Game* game)
{
    // The window was closed while the menu made way for the choice.
    if (phase_ == 2)
        return;
    Runit_Commands commands;
    // As getcwd gives it: here a backslash is a character of a folder name,
    // not a separator.
    commands.front_end_directory = current_directory();
    // An empty directory means getcwd failed; "." is written instead.
    if (commands.front_end_directory.empty())
        commands.front_end_directory.assign(1, '.');

    const std::string batch_file = prepared_file_name(BATCH_FILE);
    // The file is truncated on open, so a failed write leaves an incomplete file, which is removed
    // below.
    const int fd = open_for_writing(batch_file, O_WRONLY | O_CREAT | O_TRUNC, 0664);
    if (fd < 0) {
        refuse_hand_over(batch_file, std::strerror(errno));
        return;
    }

    // Slashes in the emulator directory are converted for the platform; the front-end directory
    // keeps the form getcwd gave it.
    commands.directory = emulator->directory();
    fix_filename_slashes(commands.directory);
    commands.command = emulator->get_command_to_run(game);
    commands.pre_command = emulator->get_pre_command();
    commands.post_command = emulator->get_post_command();

    log_bracketed("Game selected: ", game->get_full_name());
    log_bracketed("Emulator: ", emulator->name());
    log_bracketed("Directory: ", commands.directory);
    log_bracketed("Pre-command: ", commands.pre_command);
    log_bracketed("Post-command: ", commands.post_command);
    log_bracketed("Command: ", commands.command);

    // this receives rotate_progress calls during the rotation.
    if (!debug_)
        LogFile::rotate_log_files(BATCH_LOG_FILE, RUNIT_LOG_COPIES, this);
    // A full disk shows only here: the starter must not be sent to a file
    // that holds part of the commands, or none.
    errno = 0;
    const bool written = write_all(fd, runit_script(commands, BATCH_LOG_FILE, debug_));
    // Saved before close can overwrite errno.
    const int write_error = errno;
    // Example: write_all false with errno 0 reports ENOSPC; a good write followed by a failed
    // close reports close's errno.
    if (::close(fd) != 0 || !written) {
        // A write that took nothing sets no error: the disk is full.
        const int error = !written ? (write_error != 0 ? write_error : ENOSPC) : errno;
        // Only the name goes: when it is a link, never what it points to.
        unlink(batch_file.c_str());
        refuse_hand_over(batch_file, std::strerror(error));
        return;
    }
    // 1 in debug mode and 0 otherwise, both only after a complete batch file.
    leave(debug_ ? 1 : 0);
}

void Launcher_Controller::refuse_hand_over(const std::string& batch_file, const std::string& reason)
{
    // The menu has already closed for the choice, so staying would leave the
    // cabinet on a blank screen that no key brings back: say why, on the
    // starter's console too, and leave as after quitting (exit code 2).
    const std::string message = "Could not write " + batch_file + " (" + reason + ")";
    if (LogFile::vx_log)
        LogFile::vx_log->error(message);
    std::fprintf(stderr, "marvo-frontend: %s\n", message.c_str());
    leave(2);
}

}  // namespace Marvane
