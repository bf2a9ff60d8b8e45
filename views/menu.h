// The game menu: title, subtitle, a framed bar and a scrollable list that
// glide in and out together.
#pragma once

#include <allegro.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "views/scrllist.h"

namespace GameEngine {
// A forward declaration is enough because only unique_ptrs to it are held here. The destructor is
// therefore defined in menu.cpp, where the full type is included.
class Keypress_Watcher;
}

namespace Marvane {

// menu.cpp stores its HText_VC or VText_VC parts through this base type.
class Text_VC;
class Outline_Bar;

// Receives every event of a menu. Passing null to set_listener restores the do-nothing
// Null_Menu_Listener.
class Menu_Listener {
public:
    virtual ~Menu_Listener() = default;
    virtual void selection_changed(unsigned index) = 0;
    virtual void item_selected(unsigned index) = 0;
    virtual void item_visible(unsigned index) = 0;
    virtual void quit_pressed() = 0;
    virtual void next_menu_pressed() = 0;
    virtual void previous_menu_pressed() = 0;
    // A movement of the menu has come to rest (and on every update while
    // the menu is hidden).
    virtual void stopped_moving() = 0;
};

// The default listener. With it, Menu_View can call its listener without checking for null.
class Null_Menu_Listener final : public Menu_Listener {
public:
    void selection_changed(unsigned) override {}
    void item_selected(unsigned) override {}
    void item_visible(unsigned) override {}
    void quit_pressed() override {}
    void next_menu_pressed() override {}
    void previous_menu_pressed() override {}
    void stopped_moving() override {}
};

// A single object that is drawn, updated and also listens to its own list's notifications.
class Menu_View : public GameEngine::Drawable, public GameEngine::Updatable, public Scrollable_List_Listener {
public:
    // Defined out of line because the unique_ptr members point to types that are only
    // forward-declared here.
    ~Menu_View() override;
    Menu_View(const Menu_View&) = delete;
    Menu_View& operator=(const Menu_View&) = delete;
    void draw(BITMAP* target) override;
    bool update() override;

    // Forwarded to the list.
    void set_all_items(const std::vector<Scrollable_Item>& items, unsigned selected, unsigned first_shown);
    void set_all_items(std::vector<Scrollable_Item>&& items, unsigned selected, unsigned first_shown);
    void set_item_at(const Scrollable_Item& item, unsigned index);
    // Both indices are read straight from the list.
    unsigned get_selected_index() const;
    unsigned get_first_shown_index() const;
    void set_selected_colors(int fg, int outline);
    void set_select_key(int scancode);
    void set_line_up_key(int scancode);
    void set_line_down_key(int scancode);
    void set_page_up_key(int scancode);
    void set_page_down_key(int scancode);
    void set_select_joy(int event_number);
    void set_line_up_joy(int event_number);
    void set_line_down_joy(int event_number);
    void set_page_up_joy(int event_number);
    void set_page_down_joy(int event_number);
    void set_key_repeat_delay(int initial_ms, int repeat_ms);
    void set_joystick_repeat_delay(int initial_ms, int repeat_ms);
    void set_use_animations(bool use);
    void set_turbo_scroll_threshold(int threshold);
    void set_mouse_input_axis(Mouse_Input_Axis axis);
    void set_mouse_input_threshold(int threshold);

    // The menu's own operations.
    void set_titles(const std::string& title, const std::string& subtitle);
    // Colours the titles and bar as well as the unselected list items.
    void set_unselected_colors(int fg, int outline);
    void set_quit_key(int scancode);
    void set_next_menu_key(int scancode);
    void set_previous_menu_key(int scancode);
    void set_listener(Menu_Listener* listener);
    // Each hide method sets HIDING and unhide_all sets UNHIDING. The listener's stopped_moving
    // marks the end of each movement.
    void hide_left(int ms);
    void hide_right(int ms);
    void hide_split(int ms);
    void center_selected_hide_others(int ms);
    void unhide_all(int ms);
    // Move only the titles, without changing the menu's state.
    void hide_titles(int ms);
    void unhide_titles(int ms);

    // Notifications from the list.
    void selection_changed(unsigned index) override;
    void item_selected(unsigned index) override;
    void item_visible(unsigned index) override;

protected:
    // Protected: only a layout can create a menu, and it must call initialize from its own
    // constructor.
    Menu_View() = default;
    // Run by each layout's constructor, once its own create_view_components
    // is reachable.
    void initialize(GameEngine::Engine* engine, FONT* font, int x, int y, int width, int height);
    // Must create title_, subtitle_, bar_ and list_ and set the shown and hidden title positions.
    // initialize uses all four parts straight after this call.
    virtual void create_view_components() = 0;
    void handle_keypresses();

    // READY is the only state in which handle_keypresses runs.
    enum State { HIDDEN = 0, READY = 1, MOVING = 2, HIDING = 3, UNHIDING = 4 };

    GameEngine::Engine* engine_ = nullptr;
    FONT* font_ = nullptr;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    int item_height_ = 0;
    GameEngine::GEContainer container_;
    std::unique_ptr<Text_VC> title_;
    std::unique_ptr<Text_VC> subtitle_;
    std::unique_ptr<Outline_Bar> bar_;
    std::unique_ptr<Scrollable_List_VC> list_;
    std::unique_ptr<GameEngine::Keypress_Watcher> quit_key_;
    std::unique_ptr<GameEngine::Keypress_Watcher> next_menu_key_;
    std::unique_ptr<GameEngine::Keypress_Watcher> previous_menu_key_;
    Menu_Listener* listener_ = nullptr;
    Null_Menu_Listener null_listener_;
    // Starts as HIDING; initialize also sets this, through hide_split(0).
    int state_ = HIDING;
    int title_x_ = 0, title_y_ = 0;
    int subtitle_x_ = 0, subtitle_y_ = 0;
    int bar_x_ = 0, bar_y_ = 0;
    // Chosen by each layout so the titles glide off the top or left edge.
    int title_hidden_x_ = 0, title_hidden_y_ = 0;
    int subtitle_hidden_x_ = 0, subtitle_hidden_y_ = 0;
};

// Horizontal rows: title, subtitle, bar and list stacked downward.
class HMenu_View : public Menu_View {
public:
    // Calls initialize, so the layout's create_view_components is the one reached.
    HMenu_View(GameEngine::Engine* engine, FONT* font, int x, int y, int width, int height);

protected:
    void create_view_components() override;
};

// Rotated columns: title, subtitle, bar and list side by side from the left.
class VLMenu_View : public Menu_View {
public:
    // Also calls initialize, to the same effect.
    VLMenu_View(GameEngine::Engine* engine, FONT* font, int x, int y, int width, int height);

protected:
    void create_view_components() override;
};

}  // namespace Marvane
