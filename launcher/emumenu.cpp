/*
 * Drives the game menu as a small state machine held in state_. The menu view, the screen-shot
 * view and the emulator manager all call back into this controller, and the end of each menu
 * animation (stopped_moving) moves it to its next state. The constructor builds both views and
 * registers with the manager, which fills the menu at once. load_state then reads the sounds, the
 * icon and the settings and refills the menu, and start makes it appear. Menu positions are
 * written back to the current emulator before every switch, quit or choice, and the listener hears
 * of the final choice only once the menu stops moving.
 */
#include "launcher/emumenu.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "catalogue/emulator.h"
#include "catalogue/game.h"
#include "engine/engine.h"
#include "launcher/datafile.h"
#include "support/fileutil.h"
#include "support/vx_key.h"

namespace Marvane {

namespace {

constexpr int MENU_PRIORITY = 400;
constexpr int SCREEN_SHOT_DRAW_PRIORITY = 0;
constexpr int SCREEN_SHOT_UPDATE_PRIORITY = 400;

// Menu states.
enum {
    // CREATED holds from construction until start sets APPEARING.
    CREATED = 0,
    APPEARING = 1,
    BROWSING = 2,
    LEAVING_NEXT = 3,
    LEAVING_PREVIOUS = 4,
    QUITTING = 5,
    GAME_CHOSEN = 6,
    FULL_SCREEN_SHOT = 7,
    // FINISHED falls to the default branch of stopped_moving, so the listener is told of a choice
    // or a quit once.
    FINISHED = 8
};

}  // namespace

Emu_Menu_Controller::Emu_Menu_Controller(GameEngine::Engine* engine, FONT* font, int x, int y, int w, int h,
                                         Menu_Type type, Emulator_Manager* manager)
    : engine_(engine),
      font_(font),
      manager_(manager),
      listener_(nullptr)
{
    // Any type other than MENU_TYPE_VERTICAL gets the horizontal view; the menu view must exist
    // before the manager registration below fills it.
    if (type == MENU_TYPE_VERTICAL)
        menu_ = std::make_unique<VLMenu_View>(engine, this->font_, x, y, w, h);
    else
        menu_ = std::make_unique<HMenu_View>(engine, this->font_, x, y, w, h);
    screen_shot_ = std::make_unique<Screen_Shot>(engine);
    // state_ is still CREATED here, so the menu is added to the root container along with the
    // screen shot.
    set_views_hidden(false);
    // From here on listener_ is never null, because set_listener falls back to null_listener_, so
    // callbacks need no check.
    listener_ = &null_listener_;
    menu_->set_listener(this);
    screen_shot_->set_listener(this);
    // Fills the menu at once, before any settings are read.
    manager->set_listener(this);
}

Emu_Menu_Controller::~Emu_Menu_Controller()
{
    // The manager outlives this controller; it must not call back into it.
    manager_->set_listener(nullptr);
    // Both views leave the root container before they are destroyed, so the engine keeps no
    // pointer to a freed view.
    set_views_hidden(true);
    menu_.reset();
    screen_shot_.reset();
}

void Emu_Menu_Controller::set_listener(Emu_Menu_Listener* new_listener)
{
    listener_ = new_listener ? new_listener : &null_listener_;
}

void Emu_Menu_Controller::set_views_hidden(bool hidden)
{
    GameEngine::GEContainer* root = engine_->get_root_container();
    // Removal takes both views out whatever the state. Adding checks state_, so a full-screen
    // picture stays alone, for example when the screen saver ends.
    if (hidden) {
        root->remove_drawable(menu_.get());
        root->remove_updatable(menu_.get());
        root->remove_drawable(screen_shot_.get());
        root->remove_updatable(screen_shot_.get());
        return;
    }
    // While the picture is shown full screen the menu stays out.
    if (state_ != FULL_SCREEN_SHOT) {
        root->add_drawable(menu_.get(), MENU_PRIORITY);
        root->add_updatable(menu_.get(), MENU_PRIORITY);
    }
    root->add_drawable(screen_shot_.get(), SCREEN_SHOT_DRAW_PRIORITY);
    root->add_updatable(screen_shot_.get(), SCREEN_SHOT_UPDATE_PRIORITY);
}

SAMPLE* Emu_Menu_Controller::sample_at(DataFile* data_file, int index)
{
    // A missing data file, an index past the end, or an entry of another type or without data all
    // give null.
    const DATAFILE* entry = data_file ? data_file->entry(index, DAT_SAMPLE) : nullptr;
    return entry ? static_cast<SAMPLE*>(entry->dat) : nullptr;
}

int Emu_Menu_Controller::read_color(Config_Section* section, const std::string& key, int def)
{
    // The returned vector is owned here; a missing key (null) or a count other than three falls
    // back to def. Example: {"255", "128", "0"} gives makecol(255, 128, 0).
    std::unique_ptr<std::vector<std::string>> list(section->get_string_list(key));
    if (!list || list->size() != 3)
        return def;
    int red, green, blue;
    get_color(*list, red, green, blue);
    return makecol(red, green, blue);
}

void Emu_Menu_Controller::load_state(DataFile* data_file, Config_File* config)
{
    // Next and previous share one switch sound; the icon is taken only if entry DATA_ICON is a
    // bitmap.
    next_sample_ = previous_sample_ = sample_at(data_file, DATA_SWITCH_SAMPLE);
    quit_sample_ = sample_at(data_file, DATA_QUIT_SAMPLE);
    selection_sample_ = sample_at(data_file, DATA_SELECTION_SAMPLE);
    game_sample_ = sample_at(data_file, DATA_GAME_SAMPLE);
    const DATAFILE* icon_entry = data_file ? data_file->entry(DATA_ICON, DAT_BITMAP) : nullptr;
    icon_ = icon_entry ? static_cast<BITMAP*>(icon_entry->dat) : nullptr;

    // The section is owned here and released before the menu is refilled.
    std::unique_ptr<Config_Section> section(config->get_section(CONFIG_SECTION));
    menu_->set_select_joy(section->get_int(CONFIG_JOYSTICK_SELECT_BUTTON, 0));
    // Only the select button comes from the settings; the line and page buttons are fixed.
    menu_->set_line_up_joy(2);
    menu_->set_line_down_joy(3);
    menu_->set_page_up_joy(4);
    menu_->set_page_down_joy(5);
    screen_shot_->set_prefer_integer_scaling(section->get_bool(CONFIG_PREFER_INTEGER_SCALING, true));
    screen_shot_delay_ = section->get_int(CONFIG_SCREEN_SHOT_DELAY, 0);
    screen_shot_brightness_ = section->get_int(CONFIG_SCREEN_SHOT_BRIGHTNESS, 0);
    show_icon_ = section->get_bool(CONFIG_SHOW_SCREEN_SHOT_ICON, false);
    // The settings hold key codes that vx_key_to_allegro_key turns into Allegro key numbers; the
    // second argument of get_int is the default code.
    menu_->set_line_up_key(vx_key_to_allegro_key(section->get_int(CONFIG_UP_KEY, 84)));
    menu_->set_line_down_key(vx_key_to_allegro_key(section->get_int(CONFIG_DOWN_KEY, 85)));
    menu_->set_page_up_key(vx_key_to_allegro_key(section->get_int(CONFIG_PAGE_UP_KEY, 82)));
    menu_->set_page_down_key(vx_key_to_allegro_key(section->get_int(CONFIG_PAGE_DOWN_KEY, 83)));
    menu_->set_select_key(vx_key_to_allegro_key(section->get_int(CONFIG_PLAY_GAME_KEY, 28)));
    menu_->set_next_menu_key(vx_key_to_allegro_key(section->get_int(CONFIG_NEXT_EMU_KEY, 100)));
    menu_->set_previous_menu_key(vx_key_to_allegro_key(section->get_int(CONFIG_PREVIOUS_EMU_KEY, 98)));
    menu_->set_quit_key(vx_key_to_allegro_key(section->get_int(CONFIG_QUIT_KEY, 59)));
    screen_shot_->set_toggle_key(vx_key_to_allegro_key(section->get_int(CONFIG_SCREEN_SHOT_KEY, 75)));
    const bool use_animations = section->get_bool(CONFIG_USE_ANIMATIONS, true);
    // With animations off, every hide and unhide below runs with time 0.
    menu_animation_time_ = use_animations ? 500 : 0;
    menu_->set_use_animations(use_animations);
    // Kept because emulator_manager_changed applies it only to menus larger than
    // large_menu_threshold_.
    turbo_scroll_threshold_ = section->get_int(CONFIG_TURBO_SCROLL_THRESHOLD, -1);
    menu_->set_turbo_scroll_threshold(turbo_scroll_threshold_);
    large_menu_threshold_ = section->get_int(CONFIG_LARGE_MENU_THRESHOLD, 0);
    mouse_input_axis_ = section->get_int(CONFIG_MOUSE_INPUT_AXIS, 0);
    menu_->set_mouse_input_axis(int_to_mouse_input_axis(mouse_input_axis_));
    // A threshold below 1 is raised to 1; for example, 0 becomes 1.
    mouse_input_threshold_ = std::max(1, section->get_int(CONFIG_MOUSE_INPUT_THRESHOLD, 250));
    menu_->set_mouse_input_threshold(mouse_input_threshold_);
    // The setting runs from 0 to 1000 and maps onto Allegro's 0–255 volume: 500 gives 500*255/1000
    // = 127, -20 clamps to 0, and 2000 clamps to 1000, which gives 255.
    effect_volume_ = std::clamp(section->get_int(CONFIG_EFFECT_VOLUME, 1000), 0, 1000) * 255 / 1000;
    const int initial_key_delay = section->get_int(CONFIG_INITIAL_KEY_DELAY, 250);
    menu_->set_key_repeat_delay(initial_key_delay, section->get_int(CONFIG_KEY_REPEAT_DELAY, 125));
    const int initial_joystick_delay = section->get_int(CONFIG_INITIAL_JOYSTICK_DELAY, 250);
    menu_->set_joystick_repeat_delay(initial_joystick_delay, section->get_int(CONFIG_JOYSTICK_REPEAT_DELAY, 125));

    // Unset colours give white text with a black outline when unselected, and the reverse when
    // selected.
    const int unselected_fg = read_color(section.get(), CONFIG_UNSELECTED_FG_COLOR, makecol(255, 255, 255));
    const int unselected_outline = read_color(section.get(), CONFIG_UNSELECTED_OUTLINE_COLOR, makecol(0, 0, 0));
    const int selected_fg = read_color(section.get(), CONFIG_SELECTED_FG_COLOR, makecol(0, 0, 0));
    const int selected_outline = read_color(section.get(), CONFIG_SELECTED_OUTLINE_COLOR, makecol(255, 255, 255));
    menu_->set_selected_colors(selected_fg, selected_outline);
    menu_->set_unselected_colors(unselected_fg, unselected_outline);
    section.reset();

    // Refilled last, so the large-menu test uses the thresholds just read.
    emulator_manager_changed();
}

void Emu_Menu_Controller::start()
{
    // Call after load_state; stopped_moving turns APPEARING into BROWSING once the menu has
    // finished coming in.
    menu_->unhide_all(menu_animation_time_);
    state_ = APPEARING;
}

// Plays at effect_volume_ (0–255 after load_state), pan 127, frequency 1000 (the sample's own
// rate) and no loop.
void Emu_Menu_Controller::play_sample(SAMPLE* sample)
{
    // Without a sound driver, or without that entry, the menu stays silent.
    if (sample)
        ::play_sample(sample, effect_volume_, 127, 1000, 0);
}

void Emu_Menu_Controller::get_color(const std::vector<std::string>& list, int& red, int& green, int& blue)
{
    // Zeros are set first, so a wrong count gives 0, 0, 0; atoi also gives 0 for text that is not
    // a number, such as "red".
    red = green = blue = 0;
    if (list.size() != 3)
        return;
    red = std::atoi(list[0].c_str());
    green = std::atoi(list[1].c_str());
    blue = std::atoi(list[2].c_str());
}

Mouse_Input_Axis Emu_Menu_Controller::int_to_mouse_input_axis(int value)
{
    // Values outside MOUSE_INPUT_NONE to MOUSE_INPUT_MINUS_Y, such as -1, become MOUSE_INPUT_NONE.
    if (value < MOUSE_INPUT_NONE || value > MOUSE_INPUT_MINUS_Y)
        return MOUSE_INPUT_NONE;
    return static_cast<Mouse_Input_Axis>(value);
}

void Emu_Menu_Controller::emulator_manager_changed()
{
    // These titles and an empty list are shown when the manager has no current emulator.
    std::string title = "No Emulators Loaded";
    std::string subtitle = "(Please Reconfigure)";
    unsigned selected = 0;
    unsigned first_shown = 0;
    // games_ is rebuilt in the same order as the menu items, so a menu index is also an index into
    // games_.
    games_.clear();
    if (Emulator* emulator = manager_->get_current_emulator()) {
        emulator->get_game_list(games_);
        title = emulator->name();
        subtitle = emulator->description();
        // The emulator's stored positions put the menu back where it was left.
        selected = emulator->get_selected_index();
        first_shown = emulator->get_first_shown_index();
    }
    // Built and handed over without copies: this runs three times at start-up
    // and on every emulator switch, with up to tens of thousands of games.
    std::vector<Scrollable_Item> items(games_.size());
    for (std::size_t i = 0; i < games_.size(); ++i)
        items[i].text = games_[i]->get_full_name();
    menu_->set_titles(title, subtitle);
    menu_->set_all_items(std::move(items), selected, first_shown);
    // The size is cast to long long so that a negative threshold compares as a number. With -5,
    // every list gets turbo, even an empty one; as unsigned, -5 would become huge. With 0, one
    // game exceeds it and an empty list passes -1.
    menu_->set_turbo_scroll_threshold(
        static_cast<long long>(games_.size()) > large_menu_threshold_ ? turbo_scroll_threshold_ : -1);
    engine_->catchup();
}

void Emu_Menu_Controller::poll_emulator_manager()
{
    // Progress calls from the manager go on to the engine's background-task poll.
    engine_->poll_background_task();
}

void Emu_Menu_Controller::item_visible(unsigned index)
{
    // Only items whose game has a screen-shot file are set again, carrying the icon when
    // show_icon_ is on and no icon otherwise.
    Emulator* emulator = manager_->get_current_emulator();
    if (!emulator || index >= games_.size())
        return;
    const std::string file = emulator->get_screen_shot_file_name(games_[index]);
    if (file.empty())
        return;
    menu_->set_item_at(Scrollable_Item(games_[index]->get_full_name(), show_icon_ ? icon_ : nullptr), index);
}

// The empty string means no picture: no emulator, no games, or a selection past the list.
std::string Emu_Menu_Controller::get_current_screen_shot_file()
{
    Emulator* emulator = manager_->get_current_emulator();
    if (!emulator || games_.empty())
        return "";
    const unsigned index = menu_->get_selected_index();
    if (index >= games_.size())
        return "";
    return emulator->get_screen_shot_file_name(games_[index]);
}

void Emu_Menu_Controller::set_current_emulator_indecies()
{
    // The current emulator is where emulator_manager_changed reads the positions back on return,
    // and where the GAME_CHOSEN case reads the chosen index.
    const unsigned selected = menu_->get_selected_index();
    const unsigned first_shown = menu_->get_first_shown_index();
    if (Emulator* emulator = manager_->get_current_emulator()) {
        emulator->set_selected_index(selected);
        emulator->set_first_shown_index(first_shown);
    }
}

void Emu_Menu_Controller::selection_changed(unsigned)
{
    // Dropping the pending picture leaves stopped_moving to load the new one, after
    // screen_shot_delay_, once the menu rests.
    play_sample(selection_sample_);
    screen_shot_->cancel_set_bitmap();
}

void Emu_Menu_Controller::item_selected(unsigned)
{
    // With no emulator loaded, nothing can be chosen from the empty menu.
    if (!manager_->get_current_emulator())
        return;
    state_ = GAME_CHOSEN;
    play_sample(game_sample_);
    menu_->center_selected_hide_others(menu_animation_time_);
    screen_shot_->cancel_set_bitmap();
    // Must come before stopped_moving, because the GAME_CHOSEN case takes the game from the
    // emulator's stored selected index.
    set_current_emulator_indecies();
}

void Emu_Menu_Controller::quit_pressed()
{
    // Quitting works even with no emulator; the listener hears of it when the split animation
    // ends.
    state_ = QUITTING;
    play_sample(quit_sample_);
    menu_->hide_split(menu_animation_time_);
    screen_shot_->cancel_set_bitmap();
    set_current_emulator_indecies();
}

void Emu_Menu_Controller::next_menu_pressed()
{
    // The menu leaves to the right for the next emulator and to the left for the previous one.
    leave_for_other_emulator(LEAVING_NEXT, next_sample_, &Menu_View::hide_right);
}

void Emu_Menu_Controller::previous_menu_pressed()
{
    leave_for_other_emulator(LEAVING_PREVIOUS, previous_sample_, &Menu_View::hide_left);
}

void Emu_Menu_Controller::leave_for_other_emulator(int leaving_state, SAMPLE* sample, void (Menu_View::*hide)(int))
{
    // Without an emulator there is nothing to switch between, so the key is ignored.
    if (!manager_->get_current_emulator())
        return;
    play_sample(sample);
    state_ = leaving_state;
    (menu_.get()->*hide)(menu_animation_time_);
    screen_shot_->cancel_set_bitmap();
    // Saved before the switch, so returning to this emulator restores its position.
    set_current_emulator_indecies();
}

void Emu_Menu_Controller::stopped_moving()
{
    // Runs when a menu animation ends. CREATED, FULL_SCREEN_SHOT and FINISHED do nothing here.
    switch (state_) {
    case APPEARING:
        state_ = BROWSING;
        // The first picture after appearing loads with no delay; later ones in BROWSING wait
        // screen_shot_delay_.
        screen_shot_->set_bitmap(get_current_screen_shot_file(), fix(screen_shot_brightness_), 0);
        break;
    case BROWSING:
        screen_shot_->set_bitmap(get_current_screen_shot_file(), fix(screen_shot_brightness_), screen_shot_delay_);
        break;
    case LEAVING_NEXT:
        state_ = APPEARING;
        // The menu is placed at once (time 0) on the side opposite to the one it left by, the
        // manager moves on, and the menu comes in from there; LEAVING_PREVIOUS mirrors this.
        menu_->hide_left(0);
        manager_->increment_emulator_index();
        menu_->unhide_all(menu_animation_time_);
        break;
    case LEAVING_PREVIOUS:
        state_ = APPEARING;
        menu_->hide_right(0);
        manager_->decrement_emulator_index();
        menu_->unhide_all(menu_animation_time_);
        break;
    case QUITTING:
        // Set before the call, so any later stopped_moving falls to the default and the listener
        // is told once.
        state_ = FINISHED;
        listener_->quit_selected();
        break;
    case GAME_CHOSEN:
        state_ = FINISHED;
        if (Emulator* emulator = manager_->get_current_emulator()) {
            // The index was stored by item_selected; one past the list tells nobody.
            const unsigned index = emulator->get_selected_index();
            if (index < games_.size())
                listener_->game_selected(emulator, games_[index]);
        }
        break;
    default: break;
    }
}

void Emu_Menu_Controller::toggle_screen_shot()
{
    GameEngine::GEContainer* root = engine_->get_root_container();
    // Full screen is entered only from BROWSING with a picture to show; in other states the key is
    // ignored.
    if (state_ == BROWSING) {
        const std::string file = get_current_screen_shot_file();
        if (file.empty())
            return;
        // The menu leaves the root container, and set_views_hidden will not add it back while
        // state_ is FULL_SCREEN_SHOT.
        root->remove_drawable(menu_.get());
        root->remove_updatable(menu_.get());
        // Brightness 100 is used here instead of the configured screen_shot_brightness_.
        screen_shot_->set_bitmap(file, fix(100), 0);
        state_ = FULL_SCREEN_SHOT;
    } else if (state_ == FULL_SCREEN_SHOT) {
        // Returning puts the menu back and reloads the picture at the configured brightness
        // without delay.
        root->add_drawable(menu_.get(), MENU_PRIORITY);
        root->add_updatable(menu_.get(), MENU_PRIORITY);
        screen_shot_->set_bitmap(get_current_screen_shot_file(), fix(screen_shot_brightness_), 0);
        state_ = BROWSING;
    }
}

}  // namespace Marvane
