/*
 * Owns a title, a subtitle, a framed bar and a scrollable list, registers them in its own
 * container and drives them as one menu. initialize is run by each layout's constructor. It asks
 * the layout to create and place the parts, snaps everything to its hidden place and makes the
 * menu the list's listener. From then on, list notifications are passed on to the menu's listener.
 * update advances the parts, then steps a state machine. Hiding, unhiding and moving end once
 * every list item has stopped, and only in READY are the quit and menu-change keys read.
 */
#include "views/menu.h"

#include <algorithm>

#include "engine/keypress.h"
#include "views/bar.h"
#include "views/movetext.h"

namespace Marvane {

// Parts are kept with this priority inside the menu's own container.
static constexpr int PART_PRIORITY = 5;

Menu_View::~Menu_View() = default;

void Menu_View::initialize(GameEngine::Engine* engine, FONT* font, int x, int y, int width, int height)
{
    engine_ = engine;
    font_ = font;
    x_ = x;
    y_ = y;
    // A negative area (from a bad configuration) would make bitmaps of
    // negative size; an empty one just shows nothing.
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // Row height is the font height plus 4, e.g. an 8-pixel font gives 12. The layouts place
    // titles and bar with it.
    item_height_ = text_height(font_) + 4;

    // Starting with the null listener means update and the notifications never need a null check.
    listener_ = &null_listener_;
    // The lambda reads engine_, so it must run after engine_ is set above.
    auto one_time_key = [this] {
        std::unique_ptr<GameEngine::Keypress_Watcher> key(engine_->get_keypress_factory()->create_keypress_watcher(0));
        key->set_one_time();
        return key;
    };
    quit_key_ = one_time_key();
    next_menu_key_ = one_time_key();
    previous_menu_key_ = one_time_key();

    // Must come before hide_split and the container calls, which all use the four parts this
    // creates.
    create_view_components();
    // Moves titles and list to their hidden places in zero time and leaves state HIDING. The first
    // update that sees the list at rest then makes it HIDDEN.
    hide_split(0);
    list_->set_listener(this);

    // The bar is drawn but not updated; it has no movement of its own.
    container_.add_drawable(title_.get(), PART_PRIORITY);
    container_.add_drawable(subtitle_.get(), PART_PRIORITY);
    container_.add_drawable(bar_.get(), PART_PRIORITY);
    container_.add_drawable(list_.get(), PART_PRIORITY);
    container_.add_updatable(title_.get(), PART_PRIORITY);
    container_.add_updatable(subtitle_.get(), PART_PRIORITY);
    container_.add_updatable(list_.get(), PART_PRIORITY);
}

void Menu_View::draw(BITMAP* target)
{
    container_.draw(target);
}

bool Menu_View::update()
{
    // Parts are advanced first, so the stop checks below see this cycle's movement.
    const bool changed = container_.update();
    // HIDDEN is checked before HIDING. A menu that finishes hiding in this update is therefore
    // first reported on the next one, and from then on on every update.
    if (state_ == HIDDEN)
        listener_->stopped_moving();
    // Only the list's items are checked; titles still gliding do not hold the state back.
    if (state_ == HIDING && list_->are_all_items_stopped())
        state_ = HIDDEN;
    if (state_ == UNHIDING && list_->are_all_items_stopped()) {
        state_ = READY;
        listener_->stopped_moving();
    }
    // MOVING is entered from selection_changed when the list's selection moves.
    if (state_ == MOVING && list_->are_all_items_stopped()) {
        state_ = READY;
        listener_->stopped_moving();
    }
    // The quit and menu-change keys are polled only while the menu is at rest.
    if (state_ == READY)
        handle_keypresses();
    // Only the container's change flag is returned; state changes alone do not count.
    return changed;
}

void Menu_View::handle_keypresses()
{
    if (quit_key_->is_pressed())
        listener_->quit_pressed();
    if (next_menu_key_->is_pressed())
        listener_->next_menu_pressed();
    if (previous_menu_key_->is_pressed())
        listener_->previous_menu_pressed();
}

// --- forwarded to the list ---

void Menu_View::set_all_items(const std::vector<Scrollable_Item>& items, unsigned selected, unsigned first_shown)
{
    list_->set_all_items(items, selected, first_shown);
}

// Moves the items into the list without copying the vector.
void Menu_View::set_all_items(std::vector<Scrollable_Item>&& items, unsigned selected, unsigned first_shown)
{
    list_->set_all_items(std::move(items), selected, first_shown);
}

void Menu_View::set_item_at(const Scrollable_Item& item, unsigned index)
{
    list_->set_item_at(item, index);
}

unsigned Menu_View::get_selected_index() const
{
    return list_->get_selected_index();
}

unsigned Menu_View::get_first_shown_index() const
{
    return list_->get_first_shown_index();
}

void Menu_View::set_selected_colors(int fg, int outline)
{
    list_->set_selected_colors(fg, outline);
}

void Menu_View::set_select_key(int scancode)
{
    list_->set_select_key(scancode);
}

void Menu_View::set_line_up_key(int scancode)
{
    list_->set_line_up_key(scancode);
}

void Menu_View::set_line_down_key(int scancode)
{
    list_->set_line_down_key(scancode);
}

void Menu_View::set_page_up_key(int scancode)
{
    list_->set_page_up_key(scancode);
}

void Menu_View::set_page_down_key(int scancode)
{
    list_->set_page_down_key(scancode);
}

void Menu_View::set_select_joy(int n)
{
    list_->set_select_joy(n);
}

void Menu_View::set_line_up_joy(int n)
{
    list_->set_line_up_joy(n);
}

void Menu_View::set_line_down_joy(int n)
{
    list_->set_line_down_joy(n);
}

void Menu_View::set_page_up_joy(int n)
{
    list_->set_page_up_joy(n);
}

void Menu_View::set_page_down_joy(int n)
{
    list_->set_page_down_joy(n);
}

void Menu_View::set_key_repeat_delay(int initial_ms, int repeat_ms)
{
    list_->set_key_repeat_delay(initial_ms, repeat_ms);
}

void Menu_View::set_joystick_repeat_delay(int initial_ms, int repeat_ms)
{
    list_->set_joystick_repeat_delay(initial_ms, repeat_ms);
}

void Menu_View::set_use_animations(bool use)
{
    list_->set_use_animations(use);
}

void Menu_View::set_turbo_scroll_threshold(int threshold)
{
    list_->set_turbo_scroll_threshold(threshold);
}

void Menu_View::set_mouse_input_axis(Mouse_Input_Axis axis)
{
    list_->set_mouse_input_axis(axis);
}

void Menu_View::set_mouse_input_threshold(int threshold)
{
    list_->set_mouse_input_threshold(threshold);
}

// --- the menu's own operations ---

void Menu_View::set_titles(const std::string& title_text, const std::string& subtitle_text)
{
    title_->set_contents(title_text, nullptr);
    subtitle_->set_contents(subtitle_text, nullptr);
}

// The unselected foreground also colours the titles and the bar. The bar takes only the
// foreground, since it has no outline colour.
void Menu_View::set_unselected_colors(int fg, int outline)
{
    list_->set_unselected_colors(fg, outline);
    title_->set_colors(fg, outline);
    subtitle_->set_colors(fg, outline);
    bar_->set_color(fg);
}

void Menu_View::set_quit_key(int scancode)
{
    quit_key_->set_scancode(scancode);
}

void Menu_View::set_next_menu_key(int scancode)
{
    next_menu_key_->set_scancode(scancode);
}

void Menu_View::set_previous_menu_key(int scancode)
{
    previous_menu_key_->set_scancode(scancode);
}

void Menu_View::set_listener(Menu_Listener* new_listener)
{
    listener_ = new_listener ? new_listener : &null_listener_;
}

// Titles and list move over the same time. The state stays HIDING until the list reports all items
// stopped.
void Menu_View::hide_left(int ms)
{
    hide_titles(ms);
    list_->hide_left(ms);
    state_ = HIDING;
}

void Menu_View::hide_right(int ms)
{
    hide_titles(ms);
    list_->hide_right(ms);
    state_ = HIDING;
}

void Menu_View::hide_split(int ms)
{
    hide_titles(ms);
    list_->hide_split(ms);
    state_ = HIDING;
}

void Menu_View::center_selected_hide_others(int ms)
{
    hide_titles(ms);
    list_->center_selected_hide_others(ms);
    state_ = HIDING;
}

// The listener hears stopped_moving once, when the list comes to rest after unhiding.
void Menu_View::unhide_all(int ms)
{
    unhide_titles(ms);
    list_->unhide_all(ms);
    state_ = UNHIDING;
}

// The hidden positions come from the layout's create_view_components. They lie off the top or left
// edge of the screen.
void Menu_View::hide_titles(int ms)
{
    title_->move_to(title_hidden_x_, title_hidden_y_, ms);
    subtitle_->move_to(subtitle_hidden_x_, subtitle_hidden_y_, ms);
}

// These calls move only the titles and leave state_ as it is.
void Menu_View::unhide_titles(int ms)
{
    title_->move_to(title_x_, title_y_, ms);
    subtitle_->move_to(subtitle_x_, subtitle_y_, ms);
}

// --- notifications from the list ---

void Menu_View::selection_changed(unsigned index)
{
    // The listener is told first. Then MOVING stops key polling until the list has come to rest.
    listener_->selection_changed(index);
    state_ = MOVING;
}

void Menu_View::item_selected(unsigned index)
{
    listener_->item_selected(index);
}

void Menu_View::item_visible(unsigned index)
{
    listener_->item_visible(index);
}

// --- layouts ---

HMenu_View::HMenu_View(GameEngine::Engine* engine, FONT* font, int x, int y, int width, int height)
{
    initialize(engine, font, x, y, width, height);
}

void HMenu_View::create_view_components()
{
    // Example with x 0, y 0, width 320, height 240 and row height 12. The title is at y 0 and the
    // subtitle at y 12. The bar spans y 24 to 30 and x 0 to 320 inclusive. The list starts at y 30
    // with height 210. The hidden titles sit at y -24 and -12 for any y_.
    const int ih = item_height_;
    title_ = std::make_unique<HText_VC>(engine_, width_, ih, font_);
    subtitle_ = std::make_unique<HText_VC>(engine_, width_, ih, font_);
    title_x_ = x_;
    title_y_ = y_;
    title_hidden_x_ = x_;
    title_hidden_y_ = -2 * ih;
    subtitle_x_ = x_;
    subtitle_y_ = y_ + ih;
    subtitle_hidden_x_ = x_;
    subtitle_hidden_y_ = -ih;
    bar_x_ = x_;
    bar_y_ = y_ + 2 * ih;
    bar_ = std::make_unique<Outline_Bar>(x_, y_ + 2 * ih, x_ + width_, y_ + 2 * ih + 6);
    list_ = std::make_unique<Scrollable_HList_VC>(engine_, font_, x_, y_ + 2 * ih + 6, width_, height_ - 2 * ih - 6);
}

VLMenu_View::VLMenu_View(GameEngine::Engine* engine, FONT* font, int x, int y, int width, int height)
{
    initialize(engine, font, x, y, width, height);
}

void VLMenu_View::create_view_components()
{
    // Mirrors the horizontal layout on its side. Titles are columns one row-height wide and
    // height_ tall, hidden at x -2·ih and -ih. The bar spans x+2·ih to x+2·ih+6, and the list
    // fills the remaining width_ - 2·ih - 6.
    const int ih = item_height_;
    title_ = std::make_unique<VText_VC>(engine_, ih, height_, font_);
    subtitle_ = std::make_unique<VText_VC>(engine_, ih, height_, font_);
    title_x_ = x_;
    title_y_ = y_;
    title_hidden_x_ = -2 * ih;
    title_hidden_y_ = y_;
    subtitle_x_ = x_ + ih;
    subtitle_y_ = y_;
    subtitle_hidden_x_ = -ih;
    subtitle_hidden_y_ = y_;
    bar_x_ = x_ + 2 * ih;
    bar_y_ = y_;
    bar_ = std::make_unique<Outline_Bar>(x_ + 2 * ih, y_, x_ + 2 * ih + 6, y_ + height_);
    list_ = std::make_unique<Scrollable_VLList_VC>(engine_, font_, x_ + 2 * ih + 6, y_, width_ - 2 * ih - 6, height_);
}

}  // namespace Marvane
