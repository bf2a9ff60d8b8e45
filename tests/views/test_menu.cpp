// Menu views on a real engine: the state machine and stopped_moving, the
// menu's own keys, the exact layout, and both layouts rendered over a
// screen shot into PNG files for a look by eye.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "addons/alttf.h"
#include "engine_driver.h"
#include "views/menu.h"
#include "views/movetext.h"
#include "views/sshot.h"

using Marvane::Scrollable_Item;
using Marvane::Scrollable_List_VC;
using Marvane::Text_VC;
using views_test::Engine_Driver;

namespace {

// Exposes the menu's protected state and layout fields through using-declarations, keeping
// Layout's constructors, so tests can read what the menu computed.
template <class Layout>
class Probe : public Layout {
public:
    using Layout::Layout;
    using Marvane::Menu_View::bar_x_;
    using Marvane::Menu_View::bar_y_;
    using Marvane::Menu_View::list_;
    using Marvane::Menu_View::state_;
    using Marvane::Menu_View::subtitle_;
    using Marvane::Menu_View::subtitle_hidden_x_;
    using Marvane::Menu_View::subtitle_hidden_y_;
    using Marvane::Menu_View::subtitle_x_;
    using Marvane::Menu_View::subtitle_y_;
    using Marvane::Menu_View::title_;
    using Marvane::Menu_View::title_hidden_x_;
    using Marvane::Menu_View::title_hidden_y_;
    using Marvane::Menu_View::title_x_;
    using Marvane::Menu_View::title_y_;
};
using HProbe = Probe<Marvane::HMenu_View>;
using VProbe = Probe<Marvane::VLMenu_View>;

// Reads protected parts of the menu's list and of its rows.
struct List_Peek : Scrollable_List_VC {
    // Member pointers named through this derived class still have type int Scrollable_List_VC::*,
    // so they can read a plain list object; which must be 0 to 4, for x, y, width, height and
    // visible rows.
    static int area(const Scrollable_List_VC* l, int which)
    {
        int Scrollable_List_VC::*fields[] = {&List_Peek::x_, &List_Peek::y_, &List_Peek::width_, &List_Peek::height_,
                                             &List_Peek::visible_rows_};
        return l->*fields[which];
    }
    // The same member-pointer access for the row views currently on screen; the tests read them
    // first row first.
    static const std::list<Text_VC*>& rows(const Scrollable_List_VC* l) { return l->*(&List_Peek::onscreen_views_); }
};
struct Position : Marvane::Movable_Bitmap {
    // Positions are Allegro fixed-point values; fixtoi turns them into whole pixels for
    // comparison.
    static int x_of(const Marvane::Movable_Bitmap* b) { return fixtoi(b->*(&Position::x_)); }
    static int y_of(const Marvane::Movable_Bitmap* b) { return fixtoi(b->*(&Position::y_)); }
};

// Logs every call with the number of the update cycle it came in
// (counted from 0).
struct Recorder : Marvane::Menu_Listener {
    // Advanced by run()'s after-cycle hook, which follows the menu's update, so a call made in the
    // first cycle of the test is logged with 0.
    int cycle = 0;
    std::vector<std::string> events;
    void log(const std::string& e) { events.push_back(std::to_string(cycle) + " " + e); }
    void selection_changed(unsigned i) override { log("changed " + std::to_string(i)); }
    void item_selected(unsigned i) override { log("selected " + std::to_string(i)); }
    void item_visible(unsigned) override {}
    void quit_pressed() override { log("quit"); }
    void next_menu_pressed() override { log("next"); }
    void previous_menu_pressed() override { log("previous"); }
    void stopped_moving() override { log("stopped"); }
    // Compares exactly the text after the cycle number and its space, so "changed 1" does not
    // count "changed 12".
    int count(const std::string& e) const
    {
        int n = 0;
        for (const std::string& s : events)
            n += s.substr(s.find(' ') + 1) == e;
        return n;
    }
};

std::vector<Scrollable_Item> games(int n)
{
    std::vector<Scrollable_Item> items;
    for (int i = 0; i < n; ++i)
        items.emplace_back("Game " + std::to_string(i));
    return items;
}

// A system font path; the render test fails at once if the font cannot be loaded.
const char* const TTF_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Menus : ::testing::Test {
    Engine_Driver driver;
    FONT* font16 = views_test::make_font_16();
    Recorder rec;
    std::unique_ptr<Marvane::Menu_View> owned;

    // The new menu is owned by owned and added to the root container at priority 400, so it
    // updates before the driver ends each cycle; arrows, page keys, Enter and Esc drive it and the
    // recorder listens.
    template <class M>
    M* make(int x, int y, int w, int h, int items = 100)
    {
        auto* menu = new M(driver.engine, font16, x, y, w, h);
        owned.reset(menu);
        menu->set_line_up_key(KEY_UP);
        menu->set_line_down_key(KEY_DOWN);
        menu->set_page_up_key(KEY_PGUP);
        menu->set_page_down_key(KEY_PGDN);
        menu->set_select_key(KEY_ENTER);
        menu->set_quit_key(KEY_ESC);
        menu->set_next_menu_key(KEY_RIGHT);
        menu->set_previous_menu_key(KEY_LEFT);
        menu->set_listener(&rec);
        menu->set_titles("MAME", "Multiple Arcade Machine Emulator");
        menu->set_all_items(games(items), 0, 0);
        driver.engine->get_root_container()->add_updatable(menu, 400);
        driver.engine->get_root_container()->add_drawable(menu, 400);
        return menu;
    }

    // Each cycle ends with rec.cycle advanced, keeping the recorder's count equal to the cycles
    // run through this helper.
    void run(int n)
    {
        driver.run_cycles(n, [this](int) { ++rec.cycle; });
    }
    // Like Engine_Driver::tap but through run(), so the press lands in the second cycle and its
    // events carry rec.cycle - 1 afterwards.
    void tap(int scancode)
    {
        key[scancode] = 0;
        run(1);
        key[scancode] = 1;
        run(1);
        key[scancode] = 0;
    }

    // The menu leaves the container before it is deleted, the font it was built with is destroyed
    // only after it, and every key is released for the next test.
    void TearDown() override
    {
        if (owned) {
            driver.engine->get_root_container()->remove_updatable(owned.get());
            driver.engine->get_root_container()->remove_drawable(owned.get());
        }
        owned.reset();
        destroy_font(font16);
        for (int i = 0; i < KEY_MAX; ++i)
            key[i] = 0;
    }
};

TEST_F(Menus, HiddenMenuReportsStoppedMovingOnEveryUpdate)
{
    HProbe* menu = make<HProbe>(200, 0, 399, 600);
    // State numbers as these tests use them: 0 hidden, 1 shown and still, 2 scrolling, 3 hiding.
    EXPECT_EQ(menu->state_, 3);
    run(1);  // hiding becomes hidden; the first report follows next update
    EXPECT_EQ(menu->state_, 0);
    EXPECT_TRUE(rec.events.empty());
    // Ten hidden updates give ten reports, logged in cycles 1 to 10.
    run(10);
    EXPECT_EQ(rec.count("stopped"), 10);
    EXPECT_EQ(rec.events.front(), "1 stopped");
    EXPECT_EQ(rec.events.back(), "10 stopped");
    // Keys are not read while hidden.
    tap(KEY_ESC);
    tap(KEY_DOWN);
    EXPECT_EQ(rec.count("quit"), 0);
    EXPECT_EQ(rec.count("changed 1"), 0);
}

TEST_F(Menus, MovesEndWithOneStoppedMoving)
{
    HProbe* menu = make<HProbe>(200, 0, 399, 600);
    run(1);
    menu->unhide_all(500);
    rec.events.clear();
    run(40);
    EXPECT_EQ(menu->state_, 1);
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].substr(rec.events[0].find(' ') + 1), "stopped");
    const int stop_cycle = std::stoi(rec.events[0]);
    // 500 ms is 30 cycles at 60 Hz; rec.cycle - 40 is the cycle the unhide started in, so stopped
    // must come 30 or 31 cycles later.
    EXPECT_GE(stop_cycle, rec.cycle - 40 + 30);
    EXPECT_LE(stop_cycle, rec.cycle - 40 + 31);

    // A line move inside the rows: changed and stopped in the same update.
    rec.events.clear();
    tap(KEY_DOWN);
    const std::string now = std::to_string(rec.cycle - 1);
    EXPECT_EQ(rec.events, (std::vector<std::string>{now + " changed 1", now + " stopped"}));
    EXPECT_EQ(menu->state_, 1);

    // A page scroll: stopped once the rows are still.
    menu->set_all_items(games(100), 26, 0);
    rec.events.clear();
    tap(KEY_PGDN);
    const int changed_cycle = rec.cycle - 1;
    EXPECT_EQ(menu->state_, 2);
    run(100);
    ASSERT_EQ(rec.events.size(), 2u);
    EXPECT_EQ(rec.events[0], std::to_string(changed_cycle) + " changed 52");
    const int stopped_cycle = std::stoi(rec.events[1]);
    // 26 rows: 13 units of 100 ms, 78 steps.
    EXPECT_GE(stopped_cycle - changed_cycle, 78);
    EXPECT_LE(stopped_cycle - changed_cycle, 79);
}

TEST_F(Menus, MenuKeysReachTheListenerOnlyWhenReady)
{
    HProbe* menu = make<HProbe>(200, 0, 399, 600);
    menu->unhide_all(0);
    // unhide_all(0) finishes within two cycles, leaving the menu ready for keys.
    run(2);
    rec.events.clear();
    // Quit and next in one update: both, quit first.
    key[KEY_ESC] = 1;
    key[KEY_RIGHT] = 1;
    key[KEY_LEFT] = 1;
    run(1);
    key[KEY_ESC] = 0;
    key[KEY_RIGHT] = 0;
    key[KEY_LEFT] = 0;
    const std::string c = std::to_string(rec.cycle - 1);
    // Left and right held together: next is reported before previous, both after quit.
    EXPECT_EQ(rec.events, (std::vector<std::string>{c + " quit", c + " next", c + " previous"}));

    // Ignored while hiding, unhiding and moving.
    rec.events.clear();
    // Each tap below falls inside a move: the 500 ms hide and unhide take 30 cycles, far longer
    // than a tap's two, and the page scroll about 78.
    menu->hide_split(500);
    tap(KEY_ESC);
    menu->unhide_all(500);
    tap(KEY_RIGHT);
    run(40);
    menu->set_all_items(games(100), 26, 0);
    tap(KEY_PGDN);
    tap(KEY_LEFT);
    EXPECT_EQ(rec.count("quit") + rec.count("next") + rec.count("previous"), 0);
    // After 100 cycles the scroll has stopped, so the next left key is heard.
    run(100);
    tap(KEY_LEFT);
    EXPECT_EQ(rec.count("previous"), 1);

    // The select key passes the list's index on.
    tap(KEY_ENTER);
    EXPECT_EQ(rec.count("selected 52"), 1);

    // Without a listener the menu tells nobody.
    menu->set_listener(nullptr);
    rec.events.clear();
    tap(KEY_ESC);
    tap(KEY_DOWN);
    EXPECT_TRUE(rec.events.empty());
    // Keys still move the selection without a listener: down takes it from 52 to 53.
    EXPECT_EQ(menu->get_selected_index(), 53u);
}

TEST_F(Menus, CentreSelectedHidesTheRestAndStops)
{
    HProbe* menu = make<HProbe>(200, 0, 399, 600);
    menu->set_all_items(games(100), 12, 10);
    menu->unhide_all(0);
    run(2);
    menu->center_selected_hide_others(500);
    EXPECT_EQ(menu->state_, 3);
    rec.events.clear();
    run(40);
    EXPECT_EQ(menu->state_, 0);
    // Once hidden, the menu reports stopped on every update, so the remaining cycles add to the
    // count.
    EXPECT_GE(rec.count("stopped"), 8);
    const auto& rows = List_Peek::rows(menu->list_.get());
    // The third on-screen row is the one centred here: x at the list's left edge, and y at the
    // list's top, 46, plus half its height, 554 / 2.
    const Text_VC* centred = *std::next(rows.begin(), 2);
    EXPECT_EQ(Position::x_of(centred), 200);
    EXPECT_EQ(Position::y_of(centred), 46 + 554 / 2);
    // Title and subtitle end at their hidden positions above the screen.
    EXPECT_EQ(Position::y_of(menu->title_.get()), -40);
    EXPECT_EQ(Position::y_of(menu->subtitle_.get()), -20);
}

TEST_F(Menus, HorizontalMenuGeometry)
{
    HProbe* menu = make<HProbe>(200, 0, 399, 600);
    EXPECT_EQ(text_height(font16), 16);
    // With a 16-pixel font the title sits at the top, the subtitle 20 pixels below, both hide 40
    // and 20 pixels above the screen, and the bar starts 40 pixels down.
    EXPECT_EQ(std::make_pair(menu->title_x_, menu->title_y_), std::make_pair(200, 0));
    EXPECT_EQ(std::make_pair(menu->subtitle_x_, menu->subtitle_y_), std::make_pair(200, 20));
    EXPECT_EQ(std::make_pair(menu->title_hidden_x_, menu->title_hidden_y_), std::make_pair(200, -40));
    EXPECT_EQ(std::make_pair(menu->subtitle_hidden_x_, menu->subtitle_hidden_y_), std::make_pair(200, -20));
    EXPECT_EQ(std::make_pair(menu->bar_x_, menu->bar_y_), std::make_pair(200, 40));
    EXPECT_EQ(List_Peek::area(menu->list_.get(), 0), 200);
    // The list starts at 46, six below the bar, and takes the rest of the 600-pixel height: 554,
    // in which 27 rows of 20 pixels fit (540).
    EXPECT_EQ(List_Peek::area(menu->list_.get(), 1), 46);
    EXPECT_EQ(List_Peek::area(menu->list_.get(), 2), 399);
    EXPECT_EQ(List_Peek::area(menu->list_.get(), 3), 554);
    EXPECT_EQ(List_Peek::area(menu->list_.get(), 4), 27);

    menu->unhide_all(0);
    run(2);
    EXPECT_EQ(Position::x_of(menu->title_.get()), 200);
    EXPECT_EQ(Position::y_of(menu->title_.get()), 0);
    EXPECT_EQ(Position::y_of(menu->subtitle_.get()), 20);
    int i = 0;
    for (const Text_VC* row : List_Peek::rows(menu->list_.get())) {
        EXPECT_EQ(Position::x_of(row), 200);
        // Shown rows are 20 pixels apart, starting at the list's top.
        EXPECT_EQ(Position::y_of(row), 46 + 20 * i++);
    }

    // The bar: a two-pixel black frame round the unselected colour, from
    // (200, 40) to (599, 46); title and subtitle take the colours too.
    const int yellow = makecol(255, 255, 0), blue = makecol(0, 0, 255), black = makecol(0, 0, 0);
    menu->set_unselected_colors(yellow, black);
    menu->set_titles("", "");
    BITMAP* target = create_bitmap(800, 600);
    clear_to_color(target, blue);
    menu->draw(target);
    // Row 43 lies within the bar's height; the two outer columns at each end, 200-201 and 598-599,
    // are frame.
    for (int px : {200, 201, 598, 599})
        EXPECT_EQ(getpixel(target, px, 43), black) << px;
    for (int py : {40, 41, 45})
        EXPECT_EQ(getpixel(target, 400, py), black) << py;
    EXPECT_EQ(getpixel(target, 202, 42), yellow);
    EXPECT_EQ(getpixel(target, 597, 44), yellow);
    // Just outside the bar on the left, right and top, the blue background remains.
    EXPECT_EQ(getpixel(target, 199, 43), blue);
    EXPECT_EQ(getpixel(target, 600, 43), blue);
    EXPECT_EQ(getpixel(target, 400, 39), blue);
    // Setting the title after the colours must give a title bitmap with at least one yellow pixel.
    menu->set_titles("MAME", "");
    bool title_yellow = false;
    BITMAP* title_bitmap = menu->title_->get_bitmap();
    for (int py = 0; py < title_bitmap->h; ++py)
        for (int px = 0; px < title_bitmap->w; ++px)
            title_yellow |= getpixel(title_bitmap, px, py) == yellow;
    EXPECT_TRUE(title_yellow);
    destroy_bitmap(target);
}

TEST_F(Menus, RotatedMenuGeometry)
{
    VProbe* menu = make<VProbe>(0, 0, 640, 480);
    // The rotated layout swaps the axes: title, subtitle and bar step right by 0, 20 and 40, and
    // hide 40 and 20 pixels left of the screen.
    EXPECT_EQ(std::make_pair(menu->title_x_, menu->title_y_), std::make_pair(0, 0));
    EXPECT_EQ(std::make_pair(menu->subtitle_x_, menu->subtitle_y_), std::make_pair(20, 0));
    EXPECT_EQ(std::make_pair(menu->title_hidden_x_, menu->title_hidden_y_), std::make_pair(-40, 0));
    EXPECT_EQ(std::make_pair(menu->subtitle_hidden_x_, menu->subtitle_hidden_y_), std::make_pair(-20, 0));
    EXPECT_EQ(std::make_pair(menu->bar_x_, menu->bar_y_), std::make_pair(40, 0));
    EXPECT_EQ(List_Peek::area(menu->list_.get(), 0), 46);
    EXPECT_EQ(List_Peek::area(menu->list_.get(), 1), 0);
    // The list starts at x 46 and is 640 - 46 = 594 wide, room for 29 columns of 20 pixels (580).
    EXPECT_EQ(List_Peek::area(menu->list_.get(), 2), 594);
    EXPECT_EQ(List_Peek::area(menu->list_.get(), 3), 480);
    EXPECT_EQ(List_Peek::area(menu->list_.get(), 4), 29);
    menu->unhide_all(0);
    run(2);
    int i = 0;
    for (const Text_VC* column : List_Peek::rows(menu->list_.get())) {
        EXPECT_EQ(Position::x_of(column), 46 + 20 * i++);
        EXPECT_EQ(Position::y_of(column), 0);
    }
    // Keys work the same in columns.
    tap(KEY_PGDN);
    // One page down from 0 gives 28, one less than the 29 visible columns, just as 27 rows gave a
    // page of 26 before.
    EXPECT_EQ(menu->get_selected_index(), 28u);
}

TEST_F(Menus, HugeTitlesAndItemsKeepTheMenuRunning)
{
    HProbe* menu = make<HProbe>(200, 0, 399, 600);
    // Every byte from 0x80 to 0xFF once, each a character in the 8-bit text format.
    std::string high;
    for (int c = 0x80; c <= 0xFF; ++c)
        high += char(c);
    menu->set_titles(std::string(100000, 'M'), high + high);
    std::vector<Scrollable_Item> items;
    for (int i = 0; i < 60; ++i)
        items.emplace_back(i % 2 ? std::string(100000, char(0x80 + i)) : high);
    menu->set_all_items(items, 0, 0);
    menu->unhide_all(0);
    run(2);
    for (const Text_VC* view : {menu->title_.get(), menu->subtitle_.get()})
        EXPECT_LE(text_length(font16, view->get_contents()) + 4, 399);
    // Pages of 26 rows go 0, 26, 52, and the third stops at the last item, 59; each run(100) lets
    // the scroll end first, since keys are ignored while moving.
    for (int i = 0; i < 3; ++i) {
        tap(KEY_PGDN);
        run(100);
    }
    EXPECT_EQ(menu->get_selected_index(), 59u);
    for (const Text_VC* row : List_Peek::rows(menu->list_.get()))
        EXPECT_LE(text_length(font16, row->get_contents()) + 4, 399);
}

// Both layouts over a darkened screen shot, with the antialiased TrueType
// font, saved for a look by eye.
TEST_F(Menus, RenderBothLayoutsOverAScreenShot)
{
    // Loaded at 16 pixels with full smoothing, for the antialiased look the saved images show.
    FONT* ttf = load_ttf_font(TTF_FILE, 16, TTF_SMOOTH_FULL);
    ASSERT_NE(ttf, nullptr);
    const std::string dir = views_test::output_dir();

    // A colourful picture to stand behind the menu.
    BITMAP* picture = create_bitmap(320, 240);
    // Red rises left to right, green top to bottom and blue falls left to right, so each area of
    // the picture has its own colour.
    for (int py = 0; py < 240; ++py)
        for (int px = 0; px < 320; ++px)
            putpixel(picture, px, py, makecol(px * 255 / 319, py * 255 / 239, 255 - px * 255 / 319));
    circlefill(picture, 160, 120, 60, makecol(255, 255, 255));
    const std::string shot_file = dir + "/menu_shot.png";
    ASSERT_EQ(save_bitmap(shot_file.c_str(), picture, nullptr), 0);
    destroy_bitmap(picture);

    Marvane::Screen_Shot shot(driver.engine);
    shot.set_prefer_integer_scaling(true);
    shot.set_bitmap(shot_file, fix(50), 0);

    std::vector<Scrollable_Item> items;
    const char* names[] = {
        "1942",        "Bomb Jack", "Caf\xe9 R\xf6sti Racing", "Defender",
        "Donkey Kong", "Galaga",    "Gauntlet (rev 14)",       "Moon Patrol",
        "Pac-Man",     "Q*bert",    "Robotron: 2084",          "Street Fighter II': Champion Edition (World 920513)",
        "Xevious"};
    for (int i = 0; i < 40; ++i) {
        // Names repeat every 13 items; from the second round on they take a number, so item 27 is
        // "1942 3".
        std::string text = names[i % 13];
        if (i >= 13) {
            text += ' ';
            text += std::to_string(i / 13 + 1);
        }
        items.emplace_back(text);
    }

    // Latin-1 names, as the program reads them: every byte one letter, so
    // the accented name is as wide as its plain spelling.
    EXPECT_EQ(text_length(ttf, names[2]), text_length(ttf, "Cafe Rosti Racing"));

    for (int layout = 0; layout < 2; ++layout) {
        std::unique_ptr<Marvane::Menu_View> menu;
        // The horizontal menu takes a 399-wide column from x 200, the rotated one the whole 800 by
        // 600 screen.
        if (layout == 0)
            menu = std::make_unique<Marvane::HMenu_View>(driver.engine, ttf, 200, 0, 399, 600);
        else
            menu = std::make_unique<Marvane::VLMenu_View>(driver.engine, ttf, 0, 0, 800, 600);
        menu->set_titles("MAME", "Multiple Arcade Machine Emulator");
        menu->set_all_items(items, 4, 2);
        menu->unhide_all(0);
        // Only updated, never added as drawable: two cycles settle its positions, then it leaves
        // the container before the unique_ptr deletes it, and it is drawn by hand below.
        driver.engine->get_root_container()->add_updatable(menu.get(), 400);
        run(2);
        driver.engine->get_root_container()->remove_updatable(menu.get());

        BITMAP* frame = create_bitmap(800, 600);
        shot.draw(frame);
        menu->draw(frame);
        const std::string out = dir + (layout == 0 ? "/menu_horizontal.png" : "/menu_rotated.png");
        EXPECT_EQ(save_bitmap(out.c_str(), frame, nullptr), 0);
        // The picture shows beside the horizontal menu.
        if (layout == 0) {
            // x 100 lies left of the menu column at 200, so the picture must show there rather
            // than black.
            EXPECT_NE(getpixel(frame, 100, 300), makecol(0, 0, 0));
        }
        destroy_bitmap(frame);
    }
    destroy_font(ttf);
}

}  // namespace
