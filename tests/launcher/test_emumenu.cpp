// The game-menu controller on a real engine driven cycle by cycle: the
// settings it reads and clamps, the turbo threshold against the number of
// games, and its states from browsing to the final choice.
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "addons/sound_capture.h"
#include "catalogue/emulator.h"
#include "catalogue/emumgr.h"
#include "launcher/datafile.h"
#include "launcher/emumenu.h"
#include "support/fileutil.h"
#include "support/vx_key.h"
#include "views/engine_driver.h"
#include "views/movetext.h"

using Marvane::Emu_Menu_Controller;
using Marvane::Scrollable_List_VC;
using views_test::Engine_Driver;

namespace {

namespace fs = std::filesystem;

// Reads the settings the controller handed to the menu's list.
struct List_Peek : Scrollable_List_VC {
    // Each accessor names a protected member through the derived struct, which yields a
    // pointer-to-member of the base class. The language allows that pointer to be applied to any
    // Scrollable_List_VC. No List_Peek object is ever made; the struct only lends its access
    // rights.
    static const Scrollable_List_VC* of(const Marvane::Menu_View* menu);
    static int turbo(const Scrollable_List_VC* l) { return l->*(&List_Peek::turbo_scroll_threshold_); }
    static int selected_fg_of(const Scrollable_List_VC* l) { return l->*(&List_Peek::selected_fg_); }
    static int unselected_outline_of(const Scrollable_List_VC* l) { return l->*(&List_Peek::unselected_outline_); }
    static int axis(const Scrollable_List_VC* l) { return l->*(&List_Peek::mouse_input_axis_); }
    static int mouse_threshold(const Scrollable_List_VC* l) { return l->*(&List_Peek::mouse_input_threshold_); }
    static std::size_t count(const Scrollable_List_VC* l) { return (l->*(&List_Peek::items_)).size(); }
};
// The same trick reads Menu_View's list, state and title views. READY is the state the menu
// reaches when it accepts keys again.
struct Menu_Peek : Marvane::Menu_View {
    static const Scrollable_List_VC* list_of(const Marvane::Menu_View* m) { return (m->*(&Menu_Peek::list_)).get(); }
    static bool ready(const Marvane::Menu_View* m) { return m->*(&Menu_Peek::state_) == READY; }
    static std::string title_of(const Marvane::Menu_View* m) { return (m->*(&Menu_Peek::title_))->get_contents(); }
    static std::string subtitle_of(const Marvane::Menu_View* m)
    {
        return (m->*(&Menu_Peek::subtitle_))->get_contents();
    }
};
// This is defined after Menu_Peek because it needs Menu_Peek's access to the menu's list_ member.
const Scrollable_List_VC* List_Peek::of(const Marvane::Menu_View* menu)
{
    return Menu_Peek::list_of(menu);
}

struct Recorder : Marvane::Emu_Menu_Listener {
    void game_selected(Marvane::Emulator* emulator, Marvane::Game* game) override
    {
        // Each choice is recorded as "config name:ROM name", for example "Many:g002", so one
        // vector comparison checks both the emulator and the game.
        chosen.push_back(emulator->config_name() + ":" + game->get_rom_name());
    }
    void quit_selected() override { ++quits; }
    std::vector<std::string> chosen;
    int quits = 0;
};

class Emu_Menu_Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test runs in its own scratch directory, so these relative paths, and those in
        // write_emulator and build, land inside it.
        fs::create_directories("config");
        fs::create_directories("snaps");
        driver_ = std::make_unique<Engine_Driver>();
        font_ = views_test::make_font_16();
    }

    void TearDown() override
    {
        // Teardown runs in reverse of construction. The controller was handed manager_.get() and
        // font_, so it goes before the manager and the font, and the engine driver goes last.
        controller_.reset();
        manager_.reset();
        destroy_font(font_);
        driver_.reset();
    }

    // An emulator fed from a ROM list of the given games ("g000", ...).
    static void write_emulator(const std::string& name, int games)
    {
        // The emulator's name gets " games" appended, which is why the test with one emulator
        // expects the title "Only games". Screenshots are looked up in snaps.
        std::ofstream cfg("config/" + name + ".cfg");
        cfg << "[Emulator]\nname = " << name << " games\ndescription = test\nexecutable = emu\n"
            << "use_rom_file = yes\nscreen_shot_directory = snaps\n";
        std::ofstream rom("config/" + name + ".rom");
        for (int i = 0; i < games; ++i) {
            char game[16];
            // "%03d " pads each name to three digits and follows it with a space, so 5 games make
            // the ROM list "g000 g001 g002 g003 g004 ". The 16-byte buffer fits every int.
            std::snprintf(game, sizeof game, "g%03d ", i);
            rom << game;
        }
    }

    // Builds the controller over marvo.cfg with these lines in [Main].
    void build(const std::string& main_lines, const std::string& emulators = "Many", Marvane::DataFile* data = nullptr)
    {
        // The old controller and manager are dropped first, in the same order as TearDown, so
        // build() can be called again within one test.
        controller_.reset();
        manager_.reset();
        {
            std::ofstream cfg("marvo.cfg");
            cfg << "[Main]\nemulators = " << emulators << "\n" << main_lines;
        }
        config_ = std::make_unique<Config_File>("marvo.cfg");
        // marvo.sta is never written by these tests; the manager gets it as its state file.
        state_ = std::make_unique<Config_File>("marvo.sta");
        manager_ = std::make_unique<Marvane::Emulator_Manager>(config_.get(), state_.get());
        controller_ = std::make_unique<Emu_Menu_Controller>(driver_->engine, font_, 200, 0, 399, 600,
                                                            Marvane::MENU_TYPE_HORIZONTAL, manager_.get());
        controller_->set_listener(&recorder_);
        // The data file stays null except in the sound test, where the move sounds come from its
        // entries.
        controller_->load_state(data, config_.get());
    }

    const Scrollable_List_VC* list() const { return List_Peek::of(controller_->get_menu()); }

    // Runs cycles until the controller reaches state (at most limit cycles).
    bool run_until_state(int wanted, int limit = 300)
    {
        // The state is checked before each cycle, so no cycle runs when it is already reached. The
        // result is false when limit cycles pass without reaching it.
        for (int i = 0; i < limit && controller_->get_state() != wanted; ++i)
            driver_->run_cycles(1);
        return controller_->get_state() == wanted;
    }

    // Runs cycles until the menu takes keys again.
    void settle()
    {
        // The wait is capped at 300 cycles and two more cycles always follow. A key tapped right
        // after settle() therefore reaches a menu that takes keys.
        for (int i = 0; i < 300 && !Menu_Peek::ready(controller_->get_menu()); ++i)
            driver_->run_cycles(1);
        driver_->run_cycles(2);
    }

    void start_browsing()
    {
        controller_->start();
        // A fatal assertion in a void helper only returns from the helper, so the test goes on
        // even if state 2 was never reached.
        ASSERT_TRUE(run_until_state(2));
        settle();
    }

    const Entered_Scratch_Dir scratch_{"emumenu"};
    const std::string& dir_ = scratch_.path();
    std::unique_ptr<Engine_Driver> driver_;
    FONT* font_ = nullptr;
    std::unique_ptr<Config_File> config_, state_;
    std::unique_ptr<Marvane::Emulator_Manager> manager_;
    std::unique_ptr<Emu_Menu_Controller> controller_;
    Recorder recorder_;
};

TEST_F(Emu_Menu_Test, SettingsAreReadWithTheirDefaultsAndLimits)
{
    write_emulator("Many", 5);
    build("");
    // With an empty [Main] these are the defaults: effect volume 255, mouse threshold 250,
    // brightness 0, animation time 500, and black for both colours.
    EXPECT_EQ(controller_->get_effect_volume(), 255);
    EXPECT_EQ(controller_->get_mouse_input_threshold(), 250);
    EXPECT_EQ(controller_->get_screen_shot_brightness(), 0);
    EXPECT_EQ(controller_->get_menu_animation_time(), 500);
    EXPECT_EQ(List_Peek::selected_fg_of(list()), makecol(0, 0, 0));
    EXPECT_EQ(List_Peek::unselected_outline_of(list()), makecol(0, 0, 0));

    struct Case {
        const char* lines;
        int volume, threshold, axis;
    };
    // Each case pins one edge. Sound volume scales from 0..1000 to 0..255 after clamping, so 2000
    // gives 255, -3 gives 0 and 500 gives 127. A mouse threshold of 0 or below becomes 1. Axis 3
    // and 4 stay, while 7 and -1 fall back to 0.
    const Case cases[] = {
        {"sound_effect_volume = 2000\nmouse_input_threshold = 0\nmouse_input_axis = 7\n", 255, 1, 0},
        {"sound_effect_volume = -3\nmouse_input_threshold = -5\nmouse_input_axis = 3\n", 0, 1, 3},
        {"sound_effect_volume = 500\nmouse_input_threshold = 1\nmouse_input_axis = 4\n", 127, 1, 4},
        {"sound_effect_volume = 1000\nmouse_input_threshold = 40\nmouse_input_axis = -1\n", 255, 40, 0},
    };
    for (const Case& c : cases) {
        build(c.lines);
        EXPECT_EQ(controller_->get_effect_volume(), c.volume) << c.lines;
        EXPECT_EQ(controller_->get_mouse_input_threshold(), c.threshold) << c.lines;
        // The threshold must also reach the list itself, not only the controller's getter.
        EXPECT_EQ(List_Peek::mouse_threshold(list()), c.threshold) << c.lines;
        EXPECT_EQ(List_Peek::axis(list()), c.axis) << c.lines;
    }

    // A colour needs exactly three numbers; two keep the default while "10 20 30" becomes
    // makecol(10, 20, 30). use_animations = no makes the animation time 0.
    build("selected_fg_color = 10 20\nunselected_outline_color = 10 20 30\nuse_animations = no\n");
    EXPECT_EQ(List_Peek::selected_fg_of(list()), makecol(0, 0, 0)) << "two numbers keep the default";
    EXPECT_EQ(List_Peek::unselected_outline_of(list()), makecol(10, 20, 30));
    EXPECT_EQ(controller_->get_menu_animation_time(), 0);
    build("selected_fg_color = 1 2 3 4\nunselected_outline_color = red green blue\n");
    EXPECT_EQ(List_Peek::selected_fg_of(list()), makecol(0, 0, 0)) << "four numbers keep the default";
    EXPECT_EQ(List_Peek::unselected_outline_of(list()), makecol(0, 0, 0)) << "words read as 0";
}

TEST_F(Emu_Menu_Test, TurboScrollingOnlyAboveTheLargeMenuThreshold)
{
    write_emulator("Hundred", 100);
    write_emulator("Hundred_And_One", 101);
    // Turbo scrolling is set only when the number of games is strictly above large_menu_threshold.
    // 100 games against 100 leave the list at -1, and 101 pass the threshold of 3 on.
    build("large_menu_threshold = 100\nturbo_scroll_threshold = 3\n", "Hundred");
    EXPECT_EQ(List_Peek::turbo(list()), -1);
    build("large_menu_threshold = 100\nturbo_scroll_threshold = 3\n", "Hundred_And_One");
    EXPECT_EQ(List_Peek::turbo(list()), 3);
    EXPECT_EQ(controller_->get_turbo_scroll_threshold(), 3);
    EXPECT_EQ(controller_->get_large_menu_threshold(), 100);
}

TEST_F(Emu_Menu_Test, QuitIsReportedOnceAfterTheMenuHasLeft)
{
    write_emulator("Many", 5);
    build("");
    start_browsing();
    // ESC moves the controller to state 5 within the same tap. The quit is reported only once
    // state 8 is reached and the following cycles have run.
    driver_->tap(KEY_ESC);
    EXPECT_EQ(controller_->get_state(), 5);
    EXPECT_EQ(recorder_.quits, 0) << "not before the menu has left";
    ASSERT_TRUE(run_until_state(8));
    driver_->run_cycles(60);
    EXPECT_EQ(recorder_.quits, 1);
    EXPECT_TRUE(recorder_.chosen.empty());
}

TEST_F(Emu_Menu_Test, ChoosingReportsTheGameAtTheStoredSelection)
{
    write_emulator("Many", 5);
    build("");
    start_browsing();
    for (int i = 0; i < 2; ++i) {
        driver_->tap(KEY_DOWN);
        settle();
    }
    // Key 1 moves to state 6 at once and stores the menu's selection in the current emulator, so
    // index 2 is already there. The game reported later is g002.
    driver_->tap(KEY_1);
    EXPECT_EQ(controller_->get_state(), 6);
    EXPECT_EQ(manager_->get_current_emulator()->get_selected_index(), 2u);
    ASSERT_TRUE(run_until_state(8));
    driver_->run_cycles(60);
    EXPECT_EQ(recorder_.chosen, std::vector<std::string>{"Many:g002"});
    EXPECT_EQ(recorder_.quits, 0);
}

TEST_F(Emu_Menu_Test, SwitchingEmulatorsKeepsEachOnesSelection)
{
    write_emulator("First", 5);
    write_emulator("Second", 7);
    build("", "First Second");
    start_browsing();
    driver_->tap(KEY_DOWN);
    settle();
    // Next emulator (the default Alt), down twice there, then back (Control).
    driver_->tap(vx_key_to_allegro_key(100));
    ASSERT_TRUE(run_until_state(2));
    settle();
    EXPECT_EQ(manager_->get_current_emulator()->config_name(), "Second");
    driver_->tap(KEY_DOWN);
    settle();
    driver_->tap(KEY_DOWN);
    settle();
    driver_->tap(vx_key_to_allegro_key(98));
    ASSERT_TRUE(run_until_state(2));
    settle();
    EXPECT_EQ(manager_->get_current_emulator()->config_name(), "First");
    // First's selection of 1 survived the visit to Second, where two downs selected index 2.
    EXPECT_EQ(controller_->get_menu()->get_selected_index(), 1u);
    // And the previous key wraps round to the last emulator.
    driver_->tap(vx_key_to_allegro_key(98));
    ASSERT_TRUE(run_until_state(2));
    settle();
    EXPECT_EQ(manager_->get_current_emulator()->config_name(), "Second");
    // Previous from the first emulator wraps to the last, Second, which still has the selection of
    // 2 it got before.
    EXPECT_EQ(controller_->get_menu()->get_selected_index(), 2u);
}

TEST_F(Emu_Menu_Test, NextEmulatorWithOnlyOneComesBackToTheSameGame)
{
    write_emulator("Only", 6);
    build("", "Only");
    EXPECT_EQ(Menu_Peek::title_of(controller_->get_menu()), "Only games");
    EXPECT_EQ(Menu_Peek::subtitle_of(controller_->get_menu()), "test");
    EXPECT_EQ(List_Peek::count(list()), 6u);
    start_browsing();
    for (int i = 0; i < 2; ++i) {
        driver_->tap(KEY_DOWN);
        settle();
    }
    driver_->tap(vx_key_to_allegro_key(100));
    // With one emulator, next still goes through states 3 and then 1 before browsing again in
    // state 2.
    EXPECT_EQ(controller_->get_state(), 3);
    ASSERT_TRUE(run_until_state(1));
    ASSERT_TRUE(run_until_state(2));
    settle();
    EXPECT_EQ(manager_->get_current_emulator()->config_name(), "Only");
    // Six rather than twelve items show that the list was cleared before the same emulator's games
    // were added again.
    EXPECT_EQ(List_Peek::count(list()), 6u) << "refilled, not appended to";
    EXPECT_EQ(controller_->get_menu()->get_selected_index(), 2u);
    driver_->tap(KEY_1);
    ASSERT_TRUE(run_until_state(8));
    EXPECT_EQ(recorder_.chosen, std::vector<std::string>{"Only:g002"});
}

TEST_F(Emu_Menu_Test, ScreenShotKeyNeedsAPicture)
{
    write_emulator("Many", 3);
    // An empty file named after g001 is enough, because the picture is found by its name.
    std::ofstream("snaps/g001.bmp").close();  // found by name; its contents do not matter here
    build("");
    start_browsing();
    driver_->tap(KEY_SPACE);
    // g000 has no picture, so the key changes nothing and the state stays 2.
    EXPECT_EQ(controller_->get_state(), 2) << "the first game has no picture";
    driver_->tap(KEY_DOWN);
    settle();
    driver_->tap(KEY_SPACE);
    // On g001 the picture exists, and the key moves the controller to state 7.
    EXPECT_EQ(controller_->get_state(), 7);
    // The menu is out of the root container: its keys are dead.
    driver_->tap(KEY_ESC);
    driver_->run_cycles(60);
    EXPECT_EQ(recorder_.quits, 0);
    driver_->tap(KEY_SPACE);
    EXPECT_EQ(controller_->get_state(), 2);
    // A screen saver starting in state 7 takes both views; only the picture
    // comes back with it.
    driver_->tap(KEY_SPACE);
    ASSERT_EQ(controller_->get_state(), 7);
    // Hiding and showing the views in state 7 must bring back only the picture. The ESC below is
    // therefore still ignored, and SPACE returns to state 2.
    controller_->set_views_hidden(true);
    controller_->set_views_hidden(false);
    driver_->tap(KEY_ESC);
    driver_->run_cycles(60);
    EXPECT_EQ(recorder_.quits, 0);
    driver_->tap(KEY_SPACE);
    EXPECT_EQ(controller_->get_state(), 2);
    settle();
    // After returning to state 2 the menu takes keys again, so this ESC quits as usual.
    driver_->tap(KEY_ESC);
    ASSERT_TRUE(run_until_state(8));
    EXPECT_EQ(recorder_.quits, 1);
}

// Seven entries as in "marvo.dat": a sample at every index but the icon's.
struct Data_File {
    // Slot DATA_ICON gets an 8×8 bitmap, and every other slot gets an 8-bit mono sample at 11025
    // Hz with 11025*10 samples, about ten seconds long. Such a long sound still plays when
    // playing() looks.
    Data_File()
    {
        for (int i = 0; i < 7; ++i) {
            entries[i].type = i == Emu_Menu_Controller::DATA_ICON ? DAT_BITMAP : DAT_SAMPLE;
            if (i == Emu_Menu_Controller::DATA_ICON)
                entries[i].dat = create_bitmap(8, 8);
            else
                entries[i].dat = create_sample(8, 0, 11025, 11025 * 10);
        }
        // The eighth entry, DAT_END, ends the array as the list terminator.
        entries[7].type = DAT_END;
    }
    ~Data_File()
    {
        // file's data pointer is cleared first. The bitmaps and samples are then freed here, each
        // by its own type.
        file.data = nullptr;
        for (int i = 0; i < 7; ++i) {
            if (i == Emu_Menu_Controller::DATA_ICON)
                destroy_bitmap(static_cast<BITMAP*>(entries[i].dat));
            else
                destroy_sample(static_cast<SAMPLE*>(entries[i].dat));
        }
    }
    // The entries the mixer plays now, by index.
    std::set<int> playing() const
    {
        std::set<int> out;
        // Scans voices 0 to 255 and maps each sample that voice_check reports back to its entry
        // index. A sample on several voices counts once, because the result is a set.
        for (int v = 0; v < 256; ++v)
            for (int i = 0; i < 7; ++i)
                if (voice_check(v) != nullptr && voice_check(v) == entries[i].dat)
                    out.insert(i);
        return out;
    }
    void stop_all()
    {
        // Stops every sample, but not the icon bitmap.
        for (int i = 0; i < 7; ++i)
            if (i != Emu_Menu_Controller::DATA_ICON)
                stop_sample(static_cast<SAMPLE*>(entries[i].dat));
    }
    // Eight zeroed entries: seven items plus the terminator. file is declared after them so it can
    // point at them.
    DATAFILE entries[8] = {};
    Marvane::DataFile file{entries};
};

TEST_F(Emu_Menu_Test, EachMoveSoundsTheEntryOfTheDataFileMadeForIt)
{
    // The sound plays into a file in the scratch directory.
    sound_test::capture_sound_into(dir_);
    // Sound is reinstalled after capture_sound_into, so the mixer output goes to the file in the
    // scratch directory.
    remove_sound();
    ASSERT_EQ(install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr), 0);
    Data_File data;
    write_emulator("First", 5);
    write_emulator("Second", 5);
    build("", "First Second", &data.file);
    start_browsing();
    auto sounds = [&](int scancode) {
        // Stopping all samples before each tap means only the sounds that tap starts are seen.
        data.stop_all();
        driver_->tap(scancode);
        return data.playing();
    };
    std::vector<std::set<int>> heard;
    for (int scancode : {int(KEY_DOWN), vx_key_to_allegro_key(100), vx_key_to_allegro_key(98)}) {
        heard.push_back(sounds(scancode));
        // Each key press must end back in state 2 before the next one is tried.
        EXPECT_TRUE(run_until_state(2));
        settle();
    }
    heard.push_back(sounds(KEY_1));
    EXPECT_TRUE(run_until_state(8));
    // The controller ended in state 8 after the choice, so it is rebuilt before the quit sound can
    // be heard. chosen and quits carry over, because recorder_ is kept across build().
    build("", "First Second", &data.file);
    start_browsing();
    heard.push_back(sounds(KEY_ESC));
    EXPECT_TRUE(run_until_state(8));
    remove_sound();
    // The selection, next and previous emulator (one sound), the game, quit.
    EXPECT_EQ(heard, (std::vector<std::set<int>>{{4}, {0}, {0}, {6}, {3}}));
    EXPECT_EQ(recorder_.chosen, std::vector<std::string>{"First:g001"});
    EXPECT_EQ(recorder_.quits, 1);
}

TEST_F(Emu_Menu_Test, WithoutEmulatorsOnlyQuitWorks)
{
    // An empty emulators value leaves the manager without a current emulator.
    build("", "");
    EXPECT_EQ(manager_->get_current_emulator(), nullptr);
    EXPECT_EQ(Menu_Peek::title_of(controller_->get_menu()), "No Emulators Loaded");
    EXPECT_EQ(Menu_Peek::subtitle_of(controller_->get_menu()), "(Please Reconfigure)");
    EXPECT_EQ(List_Peek::count(list()), 0u);
    start_browsing();
    driver_->tap(KEY_1);
    driver_->tap(vx_key_to_allegro_key(100));
    driver_->tap(vx_key_to_allegro_key(98));
    driver_->run_cycles(60);
    // Choose, next and previous do nothing without emulators: the state stays 2 and no screenshot
    // file is set.
    EXPECT_EQ(controller_->get_state(), 2);
    EXPECT_EQ(controller_->get_current_screen_shot_file(), "");
    driver_->tap(KEY_ESC);
    ASSERT_TRUE(run_until_state(8));
    EXPECT_EQ(recorder_.quits, 1);
    EXPECT_TRUE(recorder_.chosen.empty());
}

}  // namespace
