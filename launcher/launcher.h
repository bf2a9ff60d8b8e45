// The launcher: builds the whole front-end from "marvo.cfg", runs the engine
// loop, hands the chosen game over to the starter through "runit.bat",
// saves "marvo.sta" on the way out and tears everything down.
#pragma once

#include <allegro.h>

#include <memory>
#include <string>

#include "launcher/emumenu.h"
#include "support/logfile.h"
#include "views/bgview.h"
#include "views/delay.h"
#include "views/ssaver.h"

class Config_File;

namespace GameEngine {
class Engine;
class Updatable;
}  // namespace GameEngine

namespace Marvane {

class Background_Music_Controller;
class DataFile;
class Emulator_Manager;

// The settings of section Main that shape what the launcher builds, with
// the values that stand for a missing key.
struct Launcher_Settings {
    bool use_software_mixer = false;
    int animation_method = 1;  // 1 page flipping, else double buffering
    bool use_vsync = true;
    bool use_vram = true;
    bool use_fullscreen = true;
    // The resolution; unset, 640x480 for the vertical menu.
    int width = 800;
    int height = 600;
    int background_music = 0;   // 1 plays the MP3 playlist
    int menu_orientation = 0;   // 1 vertical, else horizontal
    int screen_saver_time = 5;  // minutes; 0 or less for never
    std::string screen_saver_text;
    int skip_song_key = 0;
    int start_song_over_key = 0;
};

class Launcher_Controller : public Emu_Menu_Listener,
                            public Delay_VC_Listener,
                            public LogFile::Log_Rotate_Listener,
                            public Background_Music_Listener,
                            public Screen_Saver_Listener {
public:
    static const char* const DATA_FILE;
    static const char* const BATCH_FILE;
    static const char* const BATCH_LOG_FILE;
    static const char* const CONFIG_FILE;
    static const char* const STATE_FILE;
    static const char* const DEFAULT_FONT_FILE;
    static const char* const MAIN_SECTION;
    static const char* const MAIN_DEBUG;
    static const char* const MAIN_BACKGROUND_MUSIC;
    static const char* const MAIN_USE_SOFTWARE_MIXER;
    static const char* const MAIN_ANIMATION_METHOD;
    static const char* const MAIN_USE_VSYNC;
    static const char* const MAIN_USE_VRAM;
    static const char* const MAIN_USE_FULLSCREEN;
    static const char* const MAIN_RESOLUTION;
    static const char* const MAIN_MENU_ORIENTATION;
    static const char* const MAIN_FONT_FILE;
    static const char* const MAIN_FONT_SIZE;
    static const char* const MAIN_ANTIALIAS_FONT;
    static const char* const MAIN_SCREEN_SAVER_TIME;
    static const char* const MAIN_SCREEN_SAVER_TEXT;
    static const char* const MAIN_SKIP_SONG_KEY;
    static const char* const MAIN_START_SONG_OVER_KEY;
    static const char* const STATE_SECTION;
    static const char* const STATE_LAST_FONT_FILE;
    static const char* const STATE_LAST_FONT_FILE_SIZE;
    static const char* const STATE_LAST_FONT_SIZE;
    static const char* const STATE_LAST_ANTIALIAS_FONT;

    explicit Launcher_Controller(bool fade);
    ~Launcher_Controller() override;
    Launcher_Controller(const Launcher_Controller&) = delete;
    Launcher_Controller& operator=(const Launcher_Controller&) = delete;

    // Emu_Menu_Listener
    void game_selected(Emulator* emulator, Game* game) override;
    void quit_selected() override;
    // Delay_VC_Listener
    void delay_vc_expired() override;
    // LogFile::Log_Rotate_Listener
    void rotate_progress(const LogFile::Log_Rotate_Event* event) override;
    // Background_Music_Listener
    void skip_to_next_song(const Background_Music_Event* event) override;
    void start_song_over(const Background_Music_Event* event) override;
    // Screen_Saver_Listener
    void screen_saver_changed_state(const Screen_Saver_Event* event) override;

    int launch_game();
    static std::string get_version_string();
    // The window manager's close request: leaves as the quit key does.
    void window_closed();

    void restore_state();
    void save_state();
    void load_font();

private:
    // The steps of the constructor that may throw InitError.
    void build(const Launcher_Settings& settings);
    void load_data_file();
    // Everything built so far, in teardown order; safe on a half-built object.
    void release();
    // The choice could not be handed over: says why and leaves as after quitting.
    void refuse_hand_over(const std::string& batch_file, const std::string& reason);
    // Ends the menu after the leaving delay with the given exit code.
    void leave(int code);

    std::unique_ptr<GameEngine::Engine> engine_;
    std::unique_ptr<DataFile> data_file_;
    int phase_ = 0;
    FONT* font_ = nullptr;
    std::string font_file_name_;
    int font_file_size_ = 0;
    int font_size_ = 20;
    bool antialias_ = true;
    bool debug_ = false;
    std::unique_ptr<Config_File> configuration_;
    std::unique_ptr<Config_File> state_;
    std::unique_ptr<Emulator_Manager> emulator_manager_;
    std::unique_ptr<Emu_Menu_Controller> menu_controller_;
    std::unique_ptr<Background_Music_Controller> music_controller_;
    std::unique_ptr<Delay_VC> delay_view_;
    std::unique_ptr<Background_Music_VC> music_key_view_;
    std::unique_ptr<Screen_Saver_VC> screen_saver_;
    std::unique_ptr<GameEngine::Updatable> signal_watch_;
    int exit_code_ = 2;
};

// The working directory, whatever its length; empty when it cannot be read.
std::string current_directory();

}  // namespace Marvane
