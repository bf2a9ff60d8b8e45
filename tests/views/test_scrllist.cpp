// Scrollable lists on a real engine: paging and clamping, cancelling keys,
// turbo, the mouse quantum, recycled rows and the two layouts.
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/joystick.h"
#include "engine_driver.h"
#include "views/movetext.h"
#include "views/scrllist.h"

using Marvane::Scrollable_Item;
using Marvane::Scrollable_List_VC;
using Marvane::Text_VC;
using views_test::Engine_Driver;

namespace {

// Exposes the protected members of Scrollable_List_VC for either layout through
// using-declarations.
template <class Layout>
class Probe : public Layout {
public:
    using Layout::Layout;
    using Scrollable_List_VC::get_index_coordinates;
    using Scrollable_List_VC::get_joystick_event;
    using Scrollable_List_VC::joystick_detected_;
    using Scrollable_List_VC::offscreen_views_;
    using Scrollable_List_VC::onscreen_views_;
    using Scrollable_List_VC::page_down_turbo_count_;
    using Scrollable_List_VC::page_up_turbo_count_;
    using Scrollable_List_VC::state_;
    using Scrollable_List_VC::visible_rows_;

    // Contents of the on-screen rows from first to last; the rows of a short list read as empty
    // strings, as the tests expect.
    std::vector<std::string> row_texts() const
    {
        std::vector<std::string> texts;
        for (const Text_VC* view : onscreen_views_)
            texts.push_back(view->get_contents());
        return texts;
    }
};
using HProbe = Probe<Marvane::Scrollable_HList_VC>;
using VProbe = Probe<Marvane::Scrollable_VLList_VC>;

// Reads where a movable bitmap is.
struct Position : Marvane::Movable_Bitmap {
    // Deriving from Movable_Bitmap lets &Position::x_ name the protected member; applied to any
    // Movable_Bitmap it reads the fixed-point position, and fixtoi turns it into a whole pixel.
    static int x_of(const Marvane::Movable_Bitmap* b) { return fixtoi(b->*(&Position::x_)); }
    static int y_of(const Marvane::Movable_Bitmap* b) { return fixtoi(b->*(&Position::y_)); }
};

// Records selection_changed and item_selected calls as strings in the order they come, and
// item_visible indices on their own; the two hooks let a test act inside a callback.
struct Recorder : Marvane::Scrollable_List_Listener {
    std::vector<std::string> events;
    std::vector<unsigned> visible;
    std::function<void(unsigned)> on_visible;
    std::function<void(unsigned)> on_changed;

    void selection_changed(unsigned index) override
    {
        events.push_back("changed " + std::to_string(index));
        if (on_changed)
            on_changed(index);
    }
    void item_selected(unsigned index) override { events.push_back("selected " + std::to_string(index)); }
    void item_visible(unsigned index) override
    {
        visible.push_back(index);
        if (on_visible)
            on_visible(index);
    }
    void clear()
    {
        events.clear();
        visible.clear();
    }
};

// Registered in place of the list, to see what its update returned.
struct Result_Tap : GameEngine::Updatable {
    GameEngine::Updatable* inner = nullptr;
    bool last = false;
    bool update() override { return last = inner->update(); }
};

// Items named "Game 0" to "Game n-1".
std::vector<Scrollable_Item> games(int n)
{
    std::vector<Scrollable_Item> items;
    for (int i = 0; i < n; ++i)
        items.emplace_back("Game " + std::to_string(i));
    return items;
}

// Item names from "Game from" to "Game to", both ends included.
std::vector<std::string> names(int from, int to)
{
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i)
        out.push_back("Game " + std::to_string(i));
    return out;
}

// The horizontal list's band: 400 pixels wide, starting at y = 100.
constexpr int LIST_X = 0, LIST_Y = 100, LIST_W = 400;

struct Lists : ::testing::Test {
    Engine_Driver driver;
    FONT* font16 = views_test::make_font_16();
    std::unique_ptr<HProbe> list;
    Recorder rec;
    Result_Tap tap_result;

    // A list of `rows` rows (20 pixels each) over n games, ready for input.
    void make(int rows, int n, unsigned selected, unsigned first_shown)
    {
        // Each row is 20 pixels high, so a height of rows * 20 gives the list exactly `rows`
        // visible rows, as the tests check through visible_rows_.
        list = std::make_unique<HProbe>(driver.engine, font16, LIST_X, LIST_Y, LIST_W, rows * 20);
        list->set_line_up_key(KEY_UP);
        list->set_line_down_key(KEY_DOWN);
        list->set_page_up_key(KEY_PGUP);
        list->set_page_down_key(KEY_PGDN);
        list->set_select_key(KEY_ENTER);
        list->set_listener(&rec);
        list->set_all_items(games(n), selected, first_shown);
        tap_result.inner = list.get();
        driver.engine->get_root_container()->add_updatable(&tap_result, 400);
        driver.engine->get_root_container()->add_drawable(list.get(), 400);
        // Brings the rows in at once; one cycle later the list must be in state 1, the state
        // cycles_until_ready waits for.
        list->unhide_all(0);
        driver.run_cycles(1);
        ASSERT_EQ(list->state_, 1);
        // Drops the callbacks made during set-up, so each test sees only those its input causes.
        rec.clear();
    }

    // Cycles until the list is ready again.
    int cycles_until_ready(int limit = 200)
    {
        int n = 0;
        // The limit of 200 cycles ends the wait if the list never gets back to state 1; the count
        // is the cycles the glide took.
        while (list->state_ != 1 && n < limit) {
            driver.run_cycles(1);
            ++n;
        }
        return n;
    }

    // After a glide, row i must rest at (LIST_X, LIST_Y + 20 * i).
    void expect_rows_in_slots()
    {
        int i = 0;
        for (const Text_VC* view : list->onscreen_views_) {
            EXPECT_EQ(Position::x_of(view), LIST_X) << "row " << i;
            EXPECT_EQ(Position::y_of(view), LIST_Y + 20 * i) << "row " << i;
            ++i;
        }
    }

    void TearDown() override
    {
        // The container entries are removed while the list still exists, and every key is
        // released, because key[] is global and shared by later tests.
        if (list) {
            driver.engine->get_root_container()->remove_updatable(&tap_result);
            driver.engine->get_root_container()->remove_drawable(list.get());
        }
        list.reset();
        destroy_font(font16);
        for (int i = 0; i < KEY_MAX; ++i)
            key[i] = 0;
    }
};

TEST_F(Lists, PageUpScrollsAPageFromTheFirstShownRowAndGlidesHalfASecond)
{
    // Window 20 to 29, with 20 selected. Paging up makes the old first row the last one: 20 - (10
    // - 1) = 11 becomes both the first shown and the selected row.
    make(10, 100, 20, 20);
    ASSERT_EQ(list->visible_rows_, 10);
    const int polls_before = driver.polls_in_cycles;
    driver.tap(KEY_PGUP);
    EXPECT_EQ(list->get_selected_index(), 11u);
    EXPECT_EQ(list->get_first_shown_index(), 11u);
    EXPECT_EQ(list->row_texts(), names(11, 20));
    EXPECT_EQ(rec.events, std::vector<std::string>{"changed 11"});
    // The rows coming in are announced from the one just above the old
    // first row upward, and the music is polled after each.
    EXPECT_EQ(rec.visible, (std::vector<unsigned>{19, 18, 17, 16, 15, 14, 13, 12, 11}));
    // One music poll for each of the nine rows coming in.
    EXPECT_EQ(driver.polls_in_cycles - polls_before, 9);
    EXPECT_EQ(list->state_, 2);
    // A glide of half a second takes about 30 cycles, so 29 to 31 are allowed.
    const int glide = cycles_until_ready();
    EXPECT_GE(glide, 29);
    EXPECT_LE(glide, 31);
    expect_rows_in_slots();
}

TEST_F(Lists, PageUpInsideThePageOnlyMovesTheSelection)
{
    // Selection 25 is inside window 20 to 29, so paging up only moves it to the first shown row,
    // 20; nothing scrolls, and the update reports true.
    make(10, 100, 25, 20);
    driver.tap(KEY_PGUP);
    EXPECT_EQ(list->get_selected_index(), 20u);
    EXPECT_EQ(list->get_first_shown_index(), 20u);
    EXPECT_EQ(list->state_, 1);
    EXPECT_TRUE(rec.visible.empty());
    EXPECT_EQ(rec.events, std::vector<std::string>{"changed 20"});
    EXPECT_TRUE(tap_result.last);
}

TEST_F(Lists, PagingClampsAtBothEnds)
{
    // From 3, a full page up would go below zero, so both indices clamp to 0.
    make(10, 100, 3, 3);
    driver.tap(KEY_PGUP);
    EXPECT_EQ(list->get_selected_index(), 0u);
    EXPECT_EQ(list->get_first_shown_index(), 0u);
    EXPECT_EQ(list->row_texts(), names(0, 9));
    cycles_until_ready();
    expect_rows_in_slots();

    // Window 86 to 95. Paging down stops at 90, the last first-shown index for 100 items in 10
    // rows, and the selection goes to the last item; only 96 to 99 are new to the window.
    list->set_all_items(games(100), 95, 86);
    rec.clear();
    driver.tap(KEY_PGDN);
    EXPECT_EQ(list->get_first_shown_index(), 90u);
    EXPECT_EQ(list->get_selected_index(), 99u);
    EXPECT_EQ(list->row_texts(), names(90, 99));
    EXPECT_EQ(rec.visible, (std::vector<unsigned>{96, 97, 98, 99}));
    cycles_until_ready();
    expect_rows_in_slots();
    // Nothing below the last item.
    rec.clear();
    driver.tap(KEY_PGDN);
    driver.tap(KEY_DOWN);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(list->get_selected_index(), 99u);
}

TEST_F(Lists, FiveItemsInTenRows)
{
    // Five items in ten rows: the last five rows are blank, and paging down selects item 4 without
    // scrolling.
    make(10, 5, 2, 0);
    std::vector<std::string> rows = names(0, 4);
    rows.resize(10);
    EXPECT_EQ(list->row_texts(), rows);
    driver.tap(KEY_PGDN);
    EXPECT_EQ(list->get_selected_index(), 4u);
    EXPECT_EQ(list->state_, 1);
    driver.tap(KEY_PGDN);
    driver.tap(KEY_DOWN);
    EXPECT_EQ(list->get_selected_index(), 4u);
    EXPECT_EQ(rec.events, std::vector<std::string>{"changed 4"});
    EXPECT_EQ(list->row_texts(), rows);
}

TEST_F(Lists, SetAllItemsClampsTheIndices)
{
    // Selection 50 lies outside window 10 to 19, so it is clamped to the window's last row, 19; 20
    // is clamped the same way.
    make(10, 100, 50, 10);
    EXPECT_EQ(list->get_first_shown_index(), 10u);
    EXPECT_EQ(list->get_selected_index(), 19u);
    list->set_all_items(games(100), 20, 10);  // one row below the window
    EXPECT_EQ(list->get_selected_index(), 19u);

    // First shown beyond the end: the last item alone, the rest blank.
    list->set_all_items(games(100), 50, 200);
    EXPECT_EQ(list->get_first_shown_index(), 99u);
    EXPECT_EQ(list->get_selected_index(), 99u);
    std::vector<std::string> rows(10);
    rows[0] = "Game 99";
    EXPECT_EQ(list->row_texts(), rows);

    // An empty list is valid: blank rows, keys do nothing.
    list->set_all_items({}, 5, 5);
    EXPECT_EQ(list->get_selected_index(), 0u);
    EXPECT_EQ(list->get_first_shown_index(), 0u);
    EXPECT_EQ(list->row_texts(), std::vector<std::string>(10));
    rec.clear();
    for (int k : {KEY_DOWN, KEY_UP, KEY_PGDN, KEY_PGUP, KEY_ENTER})
        driver.tap(k);
    EXPECT_TRUE(rec.events.empty());
}

TEST_F(Lists, OppositeKeysInOneUpdateCancel)
{
    // Up with down, then page up with page down, held in the same update: the moves cancel, and
    // the update reports false.
    make(10, 100, 5, 0);
    key[KEY_UP] = 1;
    key[KEY_DOWN] = 1;
    driver.run_cycles(1);
    key[KEY_UP] = 0;
    key[KEY_DOWN] = 0;
    key[KEY_PGUP] = 1;
    key[KEY_PGDN] = 1;
    driver.run_cycles(1);
    key[KEY_PGUP] = 0;
    key[KEY_PGDN] = 0;
    driver.run_cycles(1);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(list->get_selected_index(), 5u);
    EXPECT_FALSE(tap_result.last);
}

TEST_F(Lists, LineMovesScrollOneRowAtTheEdges)
{
    // Selection 9 is the window's last row, so moving down scrolls one row: the first shown
    // becomes 1 and only item 10 comes in.
    make(10, 100, 9, 0);
    driver.tap(KEY_DOWN);
    EXPECT_EQ(list->get_selected_index(), 10u);
    EXPECT_EQ(list->get_first_shown_index(), 1u);
    EXPECT_EQ(rec.visible, std::vector<unsigned>{10});
    const int glide = cycles_until_ready();
    // A one-row glide takes 5 to 7 cycles.
    EXPECT_GE(glide, 5);
    EXPECT_LE(glide, 7);
    expect_rows_in_slots();

    driver.tap(KEY_UP);  // within the page
    EXPECT_EQ(list->get_selected_index(), 9u);
    EXPECT_EQ(list->state_, 1);
    // Eight moves up within the window take the selection from 9 to 1, the first shown row; the
    // next move up scrolls.
    for (int i = 0; i < 8; ++i)
        driver.tap(KEY_UP);
    EXPECT_EQ(list->get_selected_index(), 1u);
    EXPECT_EQ(list->get_first_shown_index(), 1u);
    rec.clear();
    driver.tap(KEY_UP);
    EXPECT_EQ(list->get_selected_index(), 0u);
    EXPECT_EQ(list->get_first_shown_index(), 0u);
    EXPECT_EQ(rec.visible, std::vector<unsigned>{0});
    EXPECT_EQ(list->row_texts(), names(0, 9));
    cycles_until_ready();
    driver.tap(KEY_UP);
    EXPECT_EQ(list->get_selected_index(), 0u);
}

TEST_F(Lists, ItemVisibleComesBeforeEachNewRowIsFilled)
{
    // The listener replaces each item as it becomes visible; the row must
    // show the replacement, so the call came first.
    rec.on_visible = [this](unsigned i) { list->set_item_at(Scrollable_Item("New " + std::to_string(i)), i); };
    make(10, 100, 9, 0);
    EXPECT_EQ(list->row_texts().front(), "New 0");
    EXPECT_EQ(list->row_texts().back(), "New 9");
    driver.tap(KEY_DOWN);
    EXPECT_EQ(list->row_texts().back(), "New 10");
    EXPECT_EQ(list->get_item_at(10).text, "New 10");
    cycles_until_ready();
    driver.tap(KEY_PGDN);
    // Item 10 from the line move, then 11 to 19 from the page move.
    EXPECT_EQ(rec.visible, (std::vector<unsigned>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(list->row_texts().back(), "New 19");

    // set_item_at beyond the items changes nothing.
    list->set_item_at(Scrollable_Item("Beyond"), 100);
    EXPECT_EQ(list->get_item_at(99).text, "Game 99");
}

TEST_F(Lists, SelectReportsTheSelectionAndMovesNothing)
{
    // Select reports the selected index instead of a change, and the update reports false.
    make(10, 100, 7, 3);
    driver.tap(KEY_ENTER);
    EXPECT_EQ(rec.events, std::vector<std::string>{"selected 7"});
    EXPECT_EQ(list->get_selected_index(), 7u);
    EXPECT_FALSE(tap_result.last);
    // One-time: held down, it reports once.
    driver.run_cycles(1);
    key[KEY_ENTER] = 1;
    driver.run_cycles(30);
    key[KEY_ENTER] = 0;
    EXPECT_EQ(rec.events.size(), 2u);
}

TEST_F(Lists, KeysAreIgnoredUnlessReady)
{
    // The first page down moves the selection to the window's last row, 9; the second starts a
    // scroll to 18, during which the down key is ignored.
    make(10, 100, 0, 0);
    driver.tap(KEY_PGDN);
    driver.tap(KEY_PGDN);  // scrolling now
    ASSERT_EQ(list->state_, 2);
    driver.tap(KEY_DOWN);
    EXPECT_EQ(list->get_selected_index(), 18u);
    cycles_until_ready();

    // Keys are also ignored while a hide runs, after it ends (state 0), and while an unhide runs
    // (state 4); only the two page moves produced callbacks.
    list->hide_left(500);
    driver.tap(KEY_DOWN);
    list->hide_left(0);
    driver.run_cycles(1);
    ASSERT_EQ(list->state_, 0);
    driver.tap(KEY_DOWN);
    list->unhide_all(500);
    driver.tap(KEY_DOWN);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"changed 9", "changed 18"}));
    EXPECT_EQ(list->state_, 4);
    cycles_until_ready();
    expect_rows_in_slots();
    driver.tap(KEY_DOWN);
    EXPECT_EQ(list->get_selected_index(), 19u);
}

TEST_F(Lists, HeldPageKeyTurnsInstantAfterTheThreshold)
{
    // instant records are_all_items_stopped right after each selection change: true means the page
    // move was instant, false that it started a glide.
    make(10, 1000, 9, 0);
    std::vector<bool> instant;
    rec.on_changed = [&](unsigned) { instant.push_back(list->are_all_items_stopped()); };
    auto hold = [&](int scancode, int cycles) {
        instant.clear();
        key[scancode] = 1;
        driver.run_cycles(cycles);
        key[scancode] = 0;
    };
    hold(KEY_PGDN, 300);
    ASSERT_GE(instant.size(), 8u);
    // Holding the key, the first four page moves glide and the following ones are instant.
    EXPECT_EQ(std::vector<bool>(instant.begin(), instant.begin() + 8),
              (std::vector<bool>{false, false, false, false, true, true, true, true}));
    EXPECT_GT(list->page_down_turbo_count_, 3);

    // Releasing resets the count: the next hold glides again before it
    // turns instant.
    driver.run_cycles(40);
    EXPECT_EQ(list->page_down_turbo_count_, 0);
    hold(KEY_PGDN, 200);
    ASSERT_GE(instant.size(), 5u);
    EXPECT_EQ(std::vector<bool>(instant.begin(), instant.begin() + 5),
              (std::vector<bool>{false, false, false, true, true}));

    // Turbo switched off: every page move glides.
    driver.run_cycles(40);
    // A threshold of -1 turns turbo off, so every page move glides.
    list->set_turbo_scroll_threshold(-1);
    hold(KEY_PGDN, 300);
    ASSERT_GE(instant.size(), 6u);
    EXPECT_EQ(instant, std::vector<bool>(instant.size(), false));

    // Page up turns instant the same way, from the first shown row.
    driver.run_cycles(40);
    list->set_turbo_scroll_threshold(3);
    // Starting from 500 leaves room for many page-up moves, with the threshold set back to 3.
    list->set_all_items(games(1000), 500, 500);
    hold(KEY_PGUP, 300);
    ASSERT_GE(instant.size(), 8u);
    EXPECT_EQ(std::vector<bool>(instant.begin(), instant.begin() + 8),
              (std::vector<bool>{false, false, false, false, true, true, true, true}));
    EXPECT_GT(list->page_up_turbo_count_, 3);
}

// Only the key's own repeats count towards turbo: with the page-down key
// held but not repeating yet, each page move of the stick counts 1 and
// glides.
TEST_F(Lists, JoystickPageMovesCountOneAndNeverTurnInstant)
{
    // Fills Allegro's joystick globals with one joystick that has a two-axis stick; they are
    // restored at the end of the test.
    const int saved_joysticks = num_joysticks;
    num_joysticks = 1;
    joy[0] = JOYSTICK_INFO{};
    joy[0].num_sticks = 1;
    joy[0].stick[0].num_axis = 2;
    make(10, 1000, 9, 0);
    ASSERT_TRUE(list->joystick_detected_);
    // Event 3 is the stick pushed down on its second axis. The huge repeat delays keep the held
    // key from ever repeating.
    list->set_page_down_joy(3);
    list->set_key_repeat_delay(100000, 100000);
    // The engine watches the stick only when it found one at its start.
    auto* sticks = dynamic_cast<GameEngine::Joystick_Manager*>(driver.engine->get_joystick_factory());
    ASSERT_NE(sticks, nullptr);
    driver.engine->get_root_container()->add_updatable(sticks, 0);
    std::vector<int> counts;
    std::vector<bool> instant;
    rec.on_changed = [&](unsigned) {
        counts.push_back(list->page_down_turbo_count_);
        instant.push_back(list->are_all_items_stopped());
    };
    key[KEY_PGDN] = 1;
    joy[0].stick[0].axis[1].d2 = 1;
    driver.run_cycles(300);
    joy[0].stick[0].axis[1].d2 = 0;
    key[KEY_PGDN] = 0;
    driver.engine->get_root_container()->remove_updatable(sticks);
    joy[0] = JOYSTICK_INFO{};
    num_joysticks = saved_joysticks;
    ASSERT_GE(counts.size(), 6u);
    // The first stick move finds a count of 0; each later one finds 1, so none reaches the
    // threshold and every move glides.
    EXPECT_EQ(counts, [&] {
        std::vector<int> one(counts.size(), 1);
        one[0] = 0;
        return one;
    }());
    EXPECT_EQ(instant, std::vector<bool>(instant.size(), false));
}

TEST_F(Lists, MouseMovesOneLinePerQuantumAndKeepsTheRemainder)
{
    // With a quantum of 250, each update moves at most one line and keeps what is left over on the
    // axis in use.
    make(10, 100, 5, 0);
    GameEngine::Engine* engine = driver.engine;
    list->set_mouse_input_axis(Marvane::MOUSE_INPUT_PLUS_Y);
    list->set_mouse_input_threshold(250);
    engine->set_infinite_mouse_x(77);
    engine->set_infinite_mouse_y(600);
    driver.run_cycles(1);
    EXPECT_EQ(list->get_selected_index(), 6u);  // one line however far
    // 600 leaves a remainder of 100, below one quantum, so the next update moves nothing; the
    // unused x axis is set to 0.
    EXPECT_EQ(engine->get_infinite_mouse_y(), 100);
    EXPECT_EQ(engine->get_infinite_mouse_x(), 0);
    driver.run_cycles(1);
    EXPECT_EQ(list->get_selected_index(), 6u);
    EXPECT_EQ(engine->get_infinite_mouse_y(), 100);
    engine->set_infinite_mouse_y(250);
    driver.run_cycles(1);
    EXPECT_EQ(list->get_selected_index(), 7u);
    EXPECT_EQ(engine->get_infinite_mouse_y(), 0);

    // The other direction of the other axis: moving right moves up.
    list->set_mouse_input_axis(Marvane::MOUSE_INPUT_MINUS_X);
    engine->set_infinite_mouse_y(40);
    engine->set_infinite_mouse_x(-260);
    driver.run_cycles(1);
    EXPECT_EQ(list->get_selected_index(), 8u);
    // MINUS_X turns -260 into one move down and keeps -10, the remainder with its sign.
    EXPECT_EQ(engine->get_infinite_mouse_x(), -10);
    EXPECT_EQ(engine->get_infinite_mouse_y(), 0);

    // Mouse scrolls are never animated.
    list->set_all_items(games(100), 0, 0);
    engine->set_infinite_mouse_x(300);
    driver.run_cycles(1);
    EXPECT_EQ(list->get_selected_index(), 0u);  // already at the top
    list->set_all_items(games(100), 9, 0);
    list->set_mouse_input_axis(Marvane::MOUSE_INPUT_PLUS_X);
    engine->set_infinite_mouse_x(300);
    driver.run_cycles(1);
    EXPECT_EQ(list->get_first_shown_index(), 1u);
    EXPECT_TRUE(list->are_all_items_stopped());

    // No axis: the position is left alone.
    list->set_mouse_input_axis(Marvane::MOUSE_INPUT_NONE);
    engine->set_infinite_mouse_x(999);
    driver.run_cycles(1);
    EXPECT_EQ(engine->get_infinite_mouse_x(), 999);
    EXPECT_EQ(list->get_selected_index(), 10u);
    // A threshold below 1 cannot divide by zero.
    list->set_mouse_input_axis(Marvane::MOUSE_INPUT_PLUS_X);
    // A threshold of 0 still consumes the movement: the position goes back to 0.
    list->set_mouse_input_threshold(0);
    engine->set_infinite_mouse_x(5);
    driver.run_cycles(1);
    EXPECT_EQ(engine->get_infinite_mouse_x(), 0);
}

TEST_F(Lists, ScrollingRecyclesTheSameRows)
{
    // Ten rows on screen and ten spares: twenty distinct views, which must be the same twenty
    // after scrolling both ways.
    make(10, 100, 0, 0);
    std::set<Text_VC*> before(list->onscreen_views_.begin(), list->onscreen_views_.end());
    before.insert(list->offscreen_views_.begin(), list->offscreen_views_.end());
    ASSERT_EQ(before.size(), 20u);
    for (int i = 0; i < 6; ++i) {
        driver.tap(i < 4 ? KEY_PGDN : KEY_PGUP);
        cycles_until_ready();
        driver.tap(KEY_DOWN);
        cycles_until_ready();
    }
    std::set<Text_VC*> after(list->onscreen_views_.begin(), list->onscreen_views_.end());
    after.insert(list->offscreen_views_.begin(), list->offscreen_views_.end());
    EXPECT_EQ(before, after);
    EXPECT_EQ(list->onscreen_views_.size(), 10u);
    EXPECT_EQ(list->offscreen_views_.size(), 10u);
    expect_rows_in_slots();
    const unsigned first = list->get_first_shown_index();
    EXPECT_EQ(list->row_texts(), names(int(first), int(first) + 9));
}

TEST_F(Lists, RowsAreClippedToTheBand)
{
    // Moving up from 10 with 10 shown brings a row in from above the band; while it glides,
    // nothing may be drawn above y = 100, but something inside the 200-pixel band must be.
    make(10, 100, 10, 10);
    BITMAP* target = create_bitmap(800, 600);
    const int ground = makecol(10, 20, 30);
    driver.tap(KEY_UP);  // a row comes in from above the band
    ASSERT_EQ(list->state_, 2);
    clear_to_color(target, ground);
    list->draw(target);
    bool above = false, inside = false;
    for (int py = 0; py < 600; ++py)
        for (int px = 0; px < 800; ++px)
            if (getpixel(target, px, py) != ground) {
                if (py < LIST_Y)
                    above = true;
                else if (py <= LIST_Y + 200)
                    inside = true;
            }
    EXPECT_FALSE(above);
    EXPECT_TRUE(inside);
    destroy_bitmap(target);
}

TEST_F(Lists, WithoutAJoystickNoEventIsMade)
{
    make(10, 100, 0, 0);
    // Without a detected joystick every event number gives null, and joystick settings produce no
    // callbacks.
    ASSERT_FALSE(driver.engine->get_joystick_factory()->is_joystick_detected());
    for (int n = -1; n <= 6; ++n)
        EXPECT_EQ(list->get_joystick_event(n), nullptr) << n;
    list->set_select_joy(0);
    list->set_line_up_joy(2);
    list->set_line_down_joy(3);
    list->set_page_up_joy(4);
    list->set_page_down_joy(5);
    list->set_joystick_repeat_delay(100, 50);
    driver.run_cycles(5);
    EXPECT_TRUE(rec.events.empty());
}

TEST_F(Lists, JoystickEventNumbersNameButtonsAndStickEnds)
{
    // Event numbers are 0 and 1 for the two buttons, then 2 to 5 for the stick's up, down, left
    // and right; the test owns each event it is given.
    make(10, 100, 0, 0);
    // One joystick with two buttons and one two-axis stick, as Allegro
    // would report it; the list is told one was found.
    const int saved_joysticks = num_joysticks;
    num_joysticks = 1;
    joy[0] = JOYSTICK_INFO{};
    joy[0].num_buttons = 2;
    joy[0].num_sticks = 1;
    joy[0].stick[0].num_axis = 2;
    list->joystick_detected_ = true;
    struct Input {
        const char* name;
        int* flag;
    };
    const Input inputs[] = {
        {"button 0", &joy[0].button[0].b},     {"button 1", &joy[0].button[1].b},
        {"up", &joy[0].stick[0].axis[1].d1},   {"down", &joy[0].stick[0].axis[1].d2},
        {"left", &joy[0].stick[0].axis[0].d1}, {"right", &joy[0].stick[0].axis[0].d2},
    };
    for (int n = 0; n < 6; ++n) {
        std::unique_ptr<GameEngine::Joystick_Event> event(list->get_joystick_event(n));
        ASSERT_NE(event, nullptr) << n;
        // Exactly its own input triggers it.
        for (int i = 0; i < 6; ++i) {
            *inputs[i].flag = 1;
            EXPECT_EQ(event->is_triggered(), i == n) << "event " << n << ", " << inputs[i].name;
            *inputs[i].flag = 0;
        }
    }
    // Numbers outside 0 to 5 give no event.
    EXPECT_EQ(list->get_joystick_event(6), nullptr);
    EXPECT_EQ(list->get_joystick_event(-1), nullptr);
    list->joystick_detected_ = false;
    joy[0] = JOYSTICK_INFO{};
    num_joysticks = saved_joysticks;
}

TEST_F(Lists, HugeAndHighBitTextsAreCutToTheRow)
{
    // Five hard texts, then twenty copies of them: 25 items in a three-row list.
    std::vector<Scrollable_Item> items;
    items.emplace_back(std::string(100000, 'W'));
    std::string high;
    for (int c = 0x80; c <= 0xFF; ++c)
        high += char(c);
    items.emplace_back(high);
    items.emplace_back(high + high + high);
    items.emplace_back(std::string(100000, '\xE9'));
    items.emplace_back(std::string(100000, '\xF0') + "end");
    for (int i = 0; i < 20; ++i)
        items.push_back(items[i % 5]);
    make(3, 1, 0, 0);
    list->set_all_items(items, 0, 0);
    BITMAP* target = create_bitmap(800, 600);
    // Thirty moves down run past the last item, where the selection stays at 24; every row's text
    // must fit in 255 bytes and in the row's width.
    for (int step = 0; step < 30; ++step) {
        for (const Text_VC* view : list->onscreen_views_) {
            const char* text = view->get_contents();
            EXPECT_LT(std::string(text).size(), 256u);
            EXPECT_LE(text_length(font16, text) + 4, LIST_W);
        }
        driver.tap(KEY_DOWN);
        cycles_until_ready();
        list->draw(target);
    }
    EXPECT_EQ(list->get_selected_index(), unsigned(items.size() - 1));
    destroy_bitmap(target);
}

TEST_F(Lists, BothLayoutsPlaceAndHideTheirRows)
{
    // Rows stacked downward: hidden a screen width to the sides.
    make(10, 100, 0, 0);
    int px = 0, py = 0;
    list->get_index_coordinates(-1, &px, &py);
    EXPECT_EQ(px, LIST_X);
    EXPECT_EQ(py, LIST_Y - 20);
    // hide_split sends rows alternately 800 pixels to the left and to the right; the spare rows
    // wait at y = -20.
    list->hide_split(0);
    const Text_VC* first = list->onscreen_views_.front();
    const Text_VC* second = *std::next(list->onscreen_views_.begin());
    EXPECT_EQ(Position::x_of(first), LIST_X - 800);
    EXPECT_EQ(Position::x_of(second), LIST_X + 800);
    EXPECT_EQ(Position::y_of(second), LIST_Y + 20);
    for (const Text_VC* view : list->offscreen_views_)
        EXPECT_EQ(Position::y_of(view), -20);
    // The selected row, here the first, moves halfway down the 200-pixel band, to y = 200; the
    // rest stay hidden.
    list->center_selected_hide_others(0);
    EXPECT_EQ(Position::y_of(first), LIST_Y + 100);
    EXPECT_EQ(Position::x_of(first), LIST_X);
    EXPECT_EQ(Position::x_of(second), LIST_X + 800);

    // Rotated columns side by side: hidden past the bottom and top edges.
    VProbe columns(driver.engine, font16, 100, 0, 205, 600);
    EXPECT_EQ(columns.visible_rows_, 10);
    columns.set_all_items(games(30), 0, 0);
    columns.unhide_all(0);
    int i = 0;
    for (const Text_VC* view : columns.onscreen_views_) {
        EXPECT_EQ(Position::x_of(view), 100 + 20 * i);
        EXPECT_EQ(Position::y_of(view), 0);
        ++i;
    }
    // hide_left moves the columns down by the band's height of 600, and hide_right moves them up
    // by 600; the spares wait at x = -20.
    columns.hide_left(0);
    EXPECT_EQ(Position::y_of(columns.onscreen_views_.back()), 600);
    EXPECT_EQ(Position::x_of(columns.onscreen_views_.back()), 100 + 20 * 9);
    columns.hide_right(0);
    EXPECT_EQ(Position::y_of(columns.onscreen_views_.front()), -600);
    for (const Text_VC* view : columns.offscreen_views_)
        EXPECT_EQ(Position::x_of(view), -20);
}

// A page down from the last of four rows and a page up from the first: the
// rows that leave glide on, in order, to the slots beyond the edge they left
// by, and join the spares at the end the next scroll that way takes from
// last.
template <class List>
void page_down_and_up(Engine_Driver& driver, List& list)
{
    list.set_page_up_key(KEY_PGUP);
    list.set_page_down_key(KEY_PGDN);
    // Four rows, with the selection on the last one, 3.
    list.set_all_items(games(100), 3, 0);
    driver.engine->get_root_container()->add_updatable(&list, 400);
    list.unhide_all(0);
    driver.run_cycles(1);
    const std::vector<Text_VC*> a(list.onscreen_views_.begin(), list.onscreen_views_.end());
    const std::vector<Text_VC*> b(list.offscreen_views_.begin(), list.offscreen_views_.end());
    ASSERT_EQ(a.size(), 4u);
    auto rows = [](const std::list<Text_VC*>& views) { return std::vector<Text_VC*>(views.begin(), views.end()); };
    auto at = [&](const std::vector<Text_VC*>& views) {
        std::vector<std::pair<int, int>> out;
        for (const Text_VC* view : views)
            out.emplace_back(Position::x_of(view), Position::y_of(view));
        return out;
    };
    auto slots = [&](int first, int n) {
        std::vector<std::pair<int, int>> out(n);
        for (int i = 0; i < n; ++i)
            list.get_index_coordinates(first + i, &out[i].first, &out[i].second);
        return out;
    };

    // From selection 3, paging down makes row 3 the first shown. The three rows that leave glide
    // to the slots just above the band, -3 to -1, and join the spares after b[3].
    driver.tap(KEY_PGDN);
    driver.run_cycles(60);
    EXPECT_EQ(rows(list.onscreen_views_), (std::vector<Text_VC*>{a[3], b[0], b[1], b[2]}));
    EXPECT_EQ(rows(list.offscreen_views_), (std::vector<Text_VC*>{b[3], a[0], a[1], a[2]}));
    EXPECT_EQ(at({a[0], a[1], a[2]}), slots(-3, 3));

    // The first page up only moves the selection to the first shown row, 3; the second scrolls
    // back to 0, so b[0] to b[2] glide on to slots 4 to 6 below.
    driver.tap(KEY_PGUP);  // to the first shown row
    driver.tap(KEY_PGUP);
    driver.run_cycles(60);
    EXPECT_EQ(list.row_texts(), names(0, 3));
    EXPECT_EQ(rows(list.onscreen_views_), a);
    EXPECT_EQ(rows(list.offscreen_views_), b);
    EXPECT_EQ(at({b[0], b[1], b[2]}), slots(4, 3));
    driver.engine->get_root_container()->remove_updatable(&list);
}

TEST_F(Lists, RowsLeavingAScrollGlideOnAndWaitInOrderInBothLayouts)
{
    // A band 80 pixels high, or 80 wide for the columns, holds four rows.
    HProbe rows(driver.engine, font16, LIST_X, LIST_Y, LIST_W, 80);
    page_down_and_up(driver, rows);
    VProbe columns(driver.engine, font16, 100, 0, 80, 600);
    page_down_and_up(driver, columns);
}

// A refill with what the rows already show (three times at start-up) must
// not redraw them, but any change of text, icon or colour must.
TEST_F(Lists, RefillRedrawsOnlyRowsThatChange)
{
    make(5, 100, 0, 0);
    std::vector<BITMAP*> rows;
    for (const Text_VC* view : list->onscreen_views_)
        rows.push_back(view->get_bitmap());
    // A pixel in an unlikely colour is put at (0, 0) of each row; a row that is redrawn loses it.
    const int mark = makecol(1, 2, 3);
    auto scribble = [&] {
        for (BITMAP* row : rows)
            putpixel(row, 0, 0, mark);
    };
    auto redrawn = [&] {
        std::vector<bool> out;
        for (BITMAP* row : rows)
            out.push_back(getpixel(row, 0, 0) != mark);
        return out;
    };
    const std::vector<bool> none(5, false);

    scribble();
    // Refilling with the same items and setting the selected colours again leaves every row
    // untouched.
    list->set_all_items(games(100), 0, 0);
    list->set_selected_colors(makecol(0, 0, 0), makecol(255, 255, 255));
    EXPECT_EQ(redrawn(), none);

    std::vector<Scrollable_Item> changed = games(100);
    changed[1].text = "Other";
    BITMAP* icon = create_bitmap(4, 4);
    clear_to_color(icon, makecol(0, 255, 0));
    changed[3].icon = icon;
    list->set_all_items(std::move(changed), 0, 0);
    // Only rows 1 (new text) and 3 (new icon) are redrawn.
    EXPECT_EQ(redrawn(), (std::vector<bool>{false, true, false, true, false}));
    EXPECT_EQ(list->row_texts()[1], "Other");

    scribble();
    list->set_all_items(games(100), 0, 0);  // back to the first texts, no icon
    EXPECT_EQ(redrawn(), (std::vector<bool>{false, true, false, true, false}));
    EXPECT_EQ(list->row_texts()[1], "Game 1");

    scribble();
    // A new selected colour redraws only the selected row, 0.
    list->set_selected_colors(makecol(255, 0, 0), makecol(255, 255, 255));
    EXPECT_EQ(redrawn(), (std::vector<bool>{true, false, false, false, false}));
    scribble();
    // Moving the selection to 2 redraws row 0, which loses the selected colours, and row 2, which
    // gains them.
    list->set_all_items(games(100), 2, 0);  // the selection moves: two rows change colour
    EXPECT_EQ(redrawn(), (std::vector<bool>{true, false, true, false, false}));
    destroy_bitmap(icon);
}

}  // namespace
