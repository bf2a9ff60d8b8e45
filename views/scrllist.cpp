/*
 * Shows a scrolling list of text rows with one row selected, in either of two layouts: horizontal
 * text rows stacked downward, or upward-reading columns side by side. A fixed pool of twice the
 * visible rows is split into on-screen views and spares; a scroll moves edge rows into a departing
 * list, brings spares in at the other end and glides every row one slot on. On each READY update,
 * key, joystick and mouse input becomes a move request, which is counted for turbo, clamped and
 * then applied, and the listener hears of visible rows, selection changes and select presses. A
 * small state machine (HIDDEN, HIDING, UNHIDING, READY, SCROLLING) lets input through only once
 * every on-screen row has stopped. A per-row cache skips redraws when text or colours are
 * unchanged.
 */
#include "views/scrllist.h"

#include <algorithm>
#include <cassert>

#include "engine/joystick.h"
#include "engine/keypress.h"
#include "views/movetext.h"

namespace Marvane {

// Rows are drawn with this priority inside the list's own container.
static constexpr int ROW_PRIORITY = 5;

Scrollable_List_VC::Scrollable_List_VC() = default;

Scrollable_List_VC::~Scrollable_List_VC() = default;

// Must run once before any other call; both layouts' constructors call it. Delays and joystick
// detection are set before the watchers are built, because the watcher helpers read them.
void Scrollable_List_VC::initialize(GameEngine::Engine* engine, FONT* font, int x, int y, int width, int height)
{
    engine_ = engine;
    font_ = font;
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
    item_height_ = text_height(font_) + 4;
    selected_fg_ = makecol(0, 0, 0);
    selected_outline_ = makecol(255, 255, 255);
    unselected_fg_ = makecol(255, 255, 255);
    unselected_outline_ = makecol(0, 0, 0);

    joystick_detected_ = engine_->get_joystick_factory()->is_joystick_detected();
    initial_joystick_delay_ = 250;
    joystick_repeat_delay_ = 125;
    for (Input_Watchers& input : repeating_inputs())
        input.joy = get_repeat_joy(0);
    watchers_of(Input::select).joy = get_one_time_joy(0);

    mouse_input_axis_ = MOUSE_INPUT_NONE;
    mouse_input_threshold_ = 1;
    selected_index_ = 0;
    first_shown_index_ = 0;
    initial_key_delay_ = 250;
    key_repeat_delay_ = 125;
    for (Input_Watchers& input : repeating_inputs())
        input.key = get_repeat_key(0);
    watchers_of(Input::select).key = get_one_time_key(0);

    animation_time_ = 100;
    turbo_scroll_threshold_ = 3;
    page_up_turbo_count_ = 0;
    page_down_turbo_count_ = 0;
    // The null listener means listener calls never need a null check; set_listener keeps this.
    listener_ = &null_listener_;
    state_ = HIDDEN;

    // Builds the row views in this class's layout; hide_split(0) then parks them off screen at
    // once, leaving HIDING until the next update finds them stopped and makes it HIDDEN.
    create_view_components();
    hide_split(0);

    // Every row view, spares included, is drawn and updated by the container, so rows leaving in a
    // scroll keep animating.
    for (Text_VC* view : onscreen_views_) {
        container_.add_drawable(view, ROW_PRIORITY);
        container_.add_updatable(view, ROW_PRIORITY);
    }
    for (Text_VC* view : offscreen_views_) {
        container_.add_drawable(view, ROW_PRIORITY);
        container_.add_updatable(view, ROW_PRIORITY);
    }
}

std::unique_ptr<GameEngine::Keypress_Watcher> Scrollable_List_VC::get_repeat_key(int scancode)
{
    std::unique_ptr<GameEngine::Keypress_Watcher> watcher(
        engine_->get_keypress_factory()->create_keypress_watcher(scancode));
    watcher->set_repeat(initial_key_delay_, key_repeat_delay_);
    return watcher;
}

std::unique_ptr<GameEngine::Keypress_Watcher> Scrollable_List_VC::get_one_time_key(int scancode)
{
    std::unique_ptr<GameEngine::Keypress_Watcher> watcher(
        engine_->get_keypress_factory()->create_keypress_watcher(scancode));
    watcher->set_one_time();
    return watcher;
}

// The joystick factory and watchers take over the event they are given.
std::unique_ptr<GameEngine::Joystick_Watcher> Scrollable_List_VC::get_repeat_joy(int n)
{
    std::unique_ptr<GameEngine::Joystick_Watcher> watcher(
        engine_->get_joystick_factory()->create_joystick_watcher(get_joystick_event(n).release()));
    watcher->set_repeat(initial_joystick_delay_, joystick_repeat_delay_);
    return watcher;
}

std::unique_ptr<GameEngine::Joystick_Watcher> Scrollable_List_VC::get_one_time_joy(int n)
{
    std::unique_ptr<GameEngine::Joystick_Watcher> watcher(
        engine_->get_joystick_factory()->create_joystick_watcher(get_joystick_event(n).release()));
    watcher->set_one_time();
    return watcher;
}

// n 0 and 1 give buttons and 2 to 5 give digital axis directions; any other n, or no joystick
// detected, gives null, which the callers hand to the watcher as it is.
std::unique_ptr<GameEngine::Joystick_Event> Scrollable_List_VC::get_joystick_event(int n) const
{
    using Button = GameEngine::Joystick_Button_Event;
    using Axis = GameEngine::Joystick_Digital_Axis_Event;
    if (!joystick_detected_)
        return nullptr;
    switch (n) {
    case 0: return std::make_unique<Button>(0, 0);
    case 1: return std::make_unique<Button>(0, 1);
    case 2: return std::make_unique<Axis>(0, 0, 1, Axis::negative);
    case 3: return std::make_unique<Axis>(0, 0, 1, Axis::positive);
    case 4: return std::make_unique<Axis>(0, 0, 0, Axis::negative);
    case 5: return std::make_unique<Axis>(0, 0, 0, Axis::positive);
    default: return nullptr;
    }
}

// --- items and colours ---

void Scrollable_List_VC::set_all_items(const std::vector<Scrollable_Item>& new_items, unsigned selected,
                                       unsigned first_shown)
{
    // Copies, then goes through the moving overload.
    set_all_items(std::vector<Scrollable_Item>(new_items), selected, first_shown);
}

// Worked case: 10 items, selected 9, first_shown 2 and 5 visible rows keep first_shown at 2 and
// pull the selection back to 6, the last visible row. An empty list leaves both at 0.
void Scrollable_List_VC::set_all_items(std::vector<Scrollable_Item>&& new_items, unsigned selected,
                                       unsigned first_shown)
{
    items_ = std::move(new_items);
    const unsigned max = items_.empty() ? 0 : unsigned(items_.size() - 1);
    first_shown_index_ = std::min(first_shown, max);
    selected_index_ = std::min(selected, max);
    if (selected_index_ < first_shown_index_)
        selected_index_ = first_shown_index_;
    // A list too small for a single row has no last row to keep the
    // selection on.
    if (visible_rows_ > 0 && selected_index_ > first_shown_index_ + unsigned(visible_rows_) - 1)
        selected_index_ = first_shown_index_ + unsigned(visible_rows_) - 1;
    update_visible_items();
}

void Scrollable_List_VC::set_item_at(const Scrollable_Item& item, unsigned index)
{
    // Out-of-range indexes are ignored, and nothing is redrawn; the row shows the change only when
    // it is next filled.
    if (index < items_.size())
        items_[index] = item;
}

Scrollable_Item& Scrollable_List_VC::get_item_at(unsigned index)
{
    assert(index < items_.size());
    return items_[index];
}

unsigned Scrollable_List_VC::get_selected_index() const
{
    return selected_index_;
}

unsigned Scrollable_List_VC::get_first_shown_index() const
{
    return first_shown_index_;
}

void Scrollable_List_VC::set_listener(Scrollable_List_Listener* new_listener)
{
    listener_ = new_listener ? new_listener : &null_listener_;
}

void Scrollable_List_VC::set_selected_colors(int fg, int outline)
{
    selected_fg_ = fg;
    selected_outline_ = outline;
    // Spares are recoloured too, so one scrolled in later already has the unselected colours.
    update_visible_items();
    update_offscreen_items();
}

void Scrollable_List_VC::set_unselected_colors(int fg, int outline)
{
    unselected_fg_ = fg;
    unselected_outline_ = outline;
    update_visible_items();
    update_offscreen_items();
}

void Scrollable_List_VC::update_visible_items()
{
    // Fills the on-screen rows in order from first_shown_index_ and tells the listener about each
    // filled row; rows past the last item are blanked, and selected_view_ stays null if the
    // selection is not among them.
    unsigned index = first_shown_index_;
    selected_view_ = nullptr;
    for (Text_VC* view : onscreen_views_) {
        if (index < items_.size()) {
            listener_->item_visible(index);
            show_contents(view, items_[index].text, items_[index].icon);
            if (index == selected_index_) {
                show_colors(view, selected_fg_, selected_outline_);
                selected_view_ = view;
            } else {
                show_colors(view, unselected_fg_, unselected_outline_);
            }
            ++index;
        } else {
            show_contents(view, "", nullptr);
            show_colors(view, unselected_fg_, unselected_outline_);
        }
    }
}

void Scrollable_List_VC::update_offscreen_items()
{
    for (Text_VC* view : offscreen_views_)
        show_colors(view, unselected_fg_, unselected_outline_);
}

// --- input settings ---

bool Scrollable_List_VC::is_pressed(Input input)
{
    Input_Watchers& watchers = watchers_of(input);
    // The joystick watcher is built even without a joystick, given a null event.
    return watchers.key->is_pressed() || watchers.joy->is_pressed();
}

void Scrollable_List_VC::set_key(Input input, int scancode)
{
    watchers_of(input).key->set_scancode(scancode);
}

void Scrollable_List_VC::set_joy(Input input, int n)
{
    watchers_of(input).joy->set_joystick_event(get_joystick_event(n).release());
}

// Only the repeating inputs change; select keeps its one-time watchers.
void Scrollable_List_VC::set_key_repeat_delay(int initial_ms, int repeat_ms)
{
    initial_key_delay_ = initial_ms;
    key_repeat_delay_ = repeat_ms;
    for (Input_Watchers& input : repeating_inputs())
        input.key->set_repeat(initial_ms, repeat_ms);
}

void Scrollable_List_VC::set_joystick_repeat_delay(int initial_ms, int repeat_ms)
{
    initial_joystick_delay_ = initial_ms;
    joystick_repeat_delay_ = repeat_ms;
    for (Input_Watchers& input : repeating_inputs())
        input.joy->set_repeat(initial_ms, repeat_ms);
}

void Scrollable_List_VC::set_mouse_input_axis(Mouse_Input_Axis axis)
{
    mouse_input_axis_ = axis;
}

void Scrollable_List_VC::set_mouse_input_threshold(int threshold)
{
    // The quantum divides by it.
    mouse_input_threshold_ = std::max(threshold, 1);
}

void Scrollable_List_VC::set_use_animations(bool use)
{
    // 100 ms per pair of rows scrolled; see move_selection.
    animation_time_ = use ? 100 : 0;
}

void Scrollable_List_VC::set_turbo_scroll_threshold(int threshold)
{
    // -1 turns turbo off; see disable_scroll_delay.
    turbo_scroll_threshold_ = threshold;
}

// --- update and input ---

bool Scrollable_List_VC::update()
{
    // The container advances every row first, so the state checks below see this update's
    // positions.
    const bool changed = container_.update();
    bool handled = false;

    // SCROLLING, HIDING and UNHIDING each end once every on-screen row has stopped, and input is
    // read only in READY. During a scroll, the page turbo counts of released keys are cleared.
    if (state_ == SCROLLING) {
        reset_turbo_of_released_keys();
        if (are_all_items_stopped())
            state_ = READY;
    }
    if (state_ == HIDING && are_all_items_stopped())
        state_ = HIDDEN;
    if (state_ == UNHIDING && are_all_items_stopped())
        state_ = READY;
    if (state_ == READY)
        handled = handle_input();
    return handled || changed;
}

void Scrollable_List_VC::draw(BITMAP* target)
{
    container_.draw(target);
}

bool Scrollable_List_VC::handle_input()
{
    // An empty list ignores even select, so the listener only ever gets indexes of existing items.
    if (items_.empty())
        return false;
    if (is_pressed(Input::select)) {
        listener_->item_selected(selected_index_);
        // A select changes nothing on screen, so it reports no change.
        return false;
    }
    if (onscreen_views_.empty())
        return false;
    // Turbo is counted before clamping, so it sees the page scroll as asked for.
    Move_Request move = read_move_request();
    count_turbo(move);
    clamp_move_request(move);
    if (move.up == 0 && move.down == 0)
        return false;
    apply_move(move);
    return true;
}

Scrollable_List_VC::Move_Request Scrollable_List_VC::read_move_request()
{
    const unsigned visible = unsigned(onscreen_views_.size());
    // last_visible stops at the last item when the window is not full: first 10, 5 visible and 12
    // items give min(14, 11) = 11.
    const unsigned last_visible = std::min(first_shown_index_ + visible - 1, unsigned(items_.size()) - 1);
    const bool on_first = selected_index_ == first_shown_index_;
    const bool on_last = selected_index_ == last_visible;
    Move_Request move;

    // Later inputs overwrite the action and the amount of their direction.
    if (is_pressed(Input::line_down)) {
        move.down = 1;
        move.down_scroll = on_last ? 1 : 0;
        move.action = LINE_DOWN;
    }
    if (is_pressed(Input::line_up)) {
        move.up = 1;
        move.up_scroll = on_first ? 1 : 0;
        move.action = LINE_UP;
    }
    if (is_pressed(Input::page_up)) {
        // Page up from the top row scrolls a page less one row, so the old top row stays in view
        // at the bottom; from any other row it only moves to the top row.
        if (on_first) {
            move.up = visible - 1;
            move.up_scroll = visible - 1;
        } else {
            move.up = selected_index_ - first_shown_index_;
        }
        move.action = PAGE_UP;
    }
    if (is_pressed(Input::page_down)) {
        if (on_last) {
            move.down = visible - 1;
            move.down_scroll = visible - 1;
        } else {
            move.down = last_visible - selected_index_;
        }
        move.action = PAGE_DOWN;
    }
    // Mouse motion moves one row whatever its size; only the sign of the quantum counts.
    const int quantum = get_mouse_input_quantum();
    if (quantum < 0) {
        move.up = 1;
        if (on_first)
            move.up_scroll = 1;
        move.action = MOUSE_UP;
    } else if (quantum > 0) {
        move.down = 1;
        if (on_last)
            move.down_scroll = 1;
        move.action = MOUSE_DOWN;
    }
    return move;
}

void Scrollable_List_VC::reset_turbo_of_released_keys()
{
    if (!watchers_of(Input::page_up).key->is_physically_pressed())
        page_up_turbo_count_ = 0;
    if (!watchers_of(Input::page_down).key->is_physically_pressed())
        page_down_turbo_count_ = 0;
}

void Scrollable_List_VC::count_turbo(const Move_Request& move)
{
    // An update without input clears only the counts of page keys no longer held.
    if (move.action == NONE) {
        reset_turbo_of_released_keys();
        return;
    }
    // Only the keys count towards turbo: a page move from the joystick
    // counts 1 and never reaches it.
    if (last_action_ == PAGE_UP && move.action == PAGE_UP && move.up_scroll > 1)
        page_up_turbo_count_ = watchers_of(Input::page_up).key->is_artificial() ? page_up_turbo_count_ + 1 : 1;
    else
        page_up_turbo_count_ = 0;
    if (last_action_ == PAGE_DOWN && move.action == PAGE_DOWN && move.down_scroll > 1)
        page_down_turbo_count_ = watchers_of(Input::page_down).key->is_artificial() ? page_down_turbo_count_ + 1 : 1;
    else
        page_down_turbo_count_ = 0;
    // Only real actions are remembered, so idle updates between repeats do not break a turbo run.
    last_action_ = move.action;
}

void Scrollable_List_VC::clamp_move_request(Move_Request& move) const
{
    // Opposite inputs in one update cancel.
    if (move.up != 0 && move.down != 0) {
        move.up = 0;
        move.down = 0;
    }
    // Up moves stop at item 0 and down moves stop at the last item, with the scroll set to the
    // same amount: 12 items, selected 9 and down 4 give 2. handle_input has already turned away an
    // empty list, so count - 1 does not wrap.
    if (move.up > selected_index_) {
        move.up = selected_index_;
        move.up_scroll = selected_index_;
    }
    const unsigned count = unsigned(items_.size());
    if (selected_index_ + move.down > count - 1) {
        move.down = count - (selected_index_ + 1);
        move.down_scroll = move.down;
    }
}

void Scrollable_List_VC::apply_move(const Move_Request& move)
{
    // The animation time is zeroed only for this move and then restored.
    const int saved_animation_time = animation_time_;
    if (disable_scroll_delay())
        animation_time_ = 0;
    // The order matters: the old row is uncoloured through selected_view_ from before the move,
    // and the new one is looked up from the indexes after it.
    recolour_selected_view(false);
    if (move.up != 0)
        move_selection_up(move.up, move.up_scroll);
    else
        move_selection_down(move.down, move.down_scroll);
    recolour_selected_view(true);
    listener_->selection_changed(selected_index_);
    animation_time_ = saved_animation_time;
}

bool Scrollable_List_VC::disable_scroll_delay() const
{
    // Page keys held past the turbo threshold, and any mouse move, scroll instantly.
    if (turbo_scroll_threshold_ != -1 &&
        (page_up_turbo_count_ > turbo_scroll_threshold_ || page_down_turbo_count_ > turbo_scroll_threshold_))
        return true;
    return last_action_ == MOUSE_UP || last_action_ == MOUSE_DOWN;
}

int Scrollable_List_VC::get_mouse_input_quantum()
{
    int v = 0;
    switch (mouse_input_axis_) {
    case MOUSE_INPUT_PLUS_X:
    case MOUSE_INPUT_MINUS_X: v = engine_->get_infinite_mouse_x(); break;
    case MOUSE_INPUT_PLUS_Y:
    case MOUSE_INPUT_MINUS_Y: v = engine_->get_infinite_mouse_y(); break;
    default: return 0;
    }
    // The remainder stays for later reads and the other axis is cleared: threshold 10 and 23
    // accumulated give 2 with 3 left, while -23 gives -2 with -3 left through C++ truncation. The
    // MINUS axes flip the sign.
    const int q = v / mouse_input_threshold_;
    const int r = v % mouse_input_threshold_;
    if (mouse_input_axis_ == MOUSE_INPUT_PLUS_X || mouse_input_axis_ == MOUSE_INPUT_MINUS_X) {
        engine_->set_infinite_mouse_x(r);
        engine_->set_infinite_mouse_y(0);
    } else {
        engine_->set_infinite_mouse_x(0);
        engine_->set_infinite_mouse_y(r);
    }
    return mouse_input_axis_ == MOUSE_INPUT_PLUS_X || mouse_input_axis_ == MOUSE_INPUT_PLUS_Y ? q : -q;
}

Text_VC* Scrollable_List_VC::onscreen_view_at(unsigned pos) const
{
    // Linear walk; an out-of-range position gives null.
    for (Text_VC* view : onscreen_views_) {
        if (pos == 0)
            return view;
        --pos;
    }
    return nullptr;
}

void Scrollable_List_VC::recolour_selected_view(bool selected)
{
    if (selected)
        selected_view_ = onscreen_view_at(selected_index_ - first_shown_index_);
    if (selected_view_ == nullptr)
        return;
    if (selected)
        show_colors(selected_view_, selected_fg_, selected_outline_);
    else
        show_colors(selected_view_, unselected_fg_, unselected_outline_);
}

void Scrollable_List_VC::move_selection_up(unsigned n, unsigned scroll)
{
    move_selection(-1, n, scroll);
}

void Scrollable_List_VC::move_selection_down(unsigned n, unsigned scroll)
{
    move_selection(+1, n, scroll);
}

void Scrollable_List_VC::move_selection(int step, unsigned n, unsigned scroll)
{
    // Up, the last row leaves and the spare at the back comes in above the
    // first; down is the mirror image.
    const bool up = step < 0;
    // Duration grows with every second row scrolled: 1 row takes animation_time_, 4 rows take
    // twice that and 5 rows three times.
    const int duration = int((scroll + 1) / 2) * animation_time_;
    const int visible = int(onscreen_views_.size());
    // Each pass moves one edge view into departing_views_, takes a spare from offscreen_views_,
    // fills it with the next item beyond the window, puts it at once in the slot just outside and
    // shifts first_shown_index_ by one. read_move_request never asks for more rows than the window
    // holds, and make_row_views keeps as many spares, so a spare is there for each pass.
    for (unsigned i = 0; i < scroll; ++i) {
        departing_views_.splice(up ? departing_views_.begin() : departing_views_.end(), onscreen_views_,
                                up ? std::prev(onscreen_views_.end()) : onscreen_views_.begin());
        const auto spare = up ? std::prev(offscreen_views_.end()) : offscreen_views_.begin();
        Text_VC* view = *spare;
        onscreen_views_.splice(up ? onscreen_views_.begin() : onscreen_views_.end(), offscreen_views_, spare);
        // Rows scroll only with the selection on the window's edge row, so this is the item just
        // outside the window in the scroll's direction.
        const unsigned index = up ? selected_index_ - 1 - i : selected_index_ + 1 + i;
        listener_->item_visible(index);
        show_contents(view, items_[index].text, items_[index].icon);
        int px, py;
        // Slot -1 - i lies above the window going up, and slot visible + i lies below it going
        // down.
        get_index_coordinates((up ? -1 : visible) + step * int(i), &px, &py);
        view->move_to(px, py, 0);
        first_shown_index_ = up ? first_shown_index_ - 1 : first_shown_index_ + 1;
        // Polled once per row brought in, since each fill can redraw a text bitmap.
        engine_->poll_background_task();
    }
    selected_index_ = up ? selected_index_ - n : selected_index_ + n;
    // Without a scroll only the selection and colours change, and the state stays READY.
    if (scroll > 0) {
        // From the row that came in last on through those that left, one
        // slot after another.
        int slot = up ? 0 : visible - 1;
        // Going up, slots run 0, 1, 2 and on through the window and then below it, so departing
        // rows slide out past the far edge; going down they run back from visible - 1 into
        // negative slots before the first.
        auto glide = [&](Text_VC* row) {
            int px, py;
            get_index_coordinates(slot, &px, &py);
            row->move_to(px, py, duration);
            slot -= step;
        };
        if (up) {
            std::for_each(onscreen_views_.begin(), onscreen_views_.end(), glide);
            std::for_each(departing_views_.begin(), departing_views_.end(), glide);
        } else {
            std::for_each(onscreen_views_.rbegin(), onscreen_views_.rend(), glide);
            std::for_each(departing_views_.rbegin(), departing_views_.rend(), glide);
        }
        state_ = SCROLLING;
    }
    // The views that left join the spares at the end that a scroll the
    // other way takes from first.
    offscreen_views_.splice(up ? offscreen_views_.begin() : offscreen_views_.end(), departing_views_);
}

// Slots outside 0 to visible - 1 give positions beyond the window, for rows entering or leaving.
void Scrollable_List_VC::get_index_coordinates(int i, int* px, int* py) const
{
    *px = slot_origin_x_ + i * slot_step_x_;
    *py = slot_origin_y_ + i * slot_step_y_;
}

// --- hiding ---

void Scrollable_List_VC::move_row_away(Text_VC* view, int i, bool to_left, int ms)
{
    const int origin_x = to_left ? hidden_left_x_ : hidden_right_x_;
    const int origin_y = to_left ? hidden_left_y_ : hidden_right_y_;
    // Keeps the row spacing, shifted by a screen width or height so the row ends up off screen.
    view->move_to(origin_x + i * slot_step_x_, origin_y + i * slot_step_y_, ms);
}

void Scrollable_List_VC::hide_rows(Hide_Pattern pattern, int ms)
{
    int i = 0;
    for (Text_VC* view : onscreen_views_) {
        // Split sends even rows to the left origin and odd rows to the right.
        const bool to_left = pattern == Hide_Pattern::split ? i % 2 == 0 : pattern == Hide_Pattern::left;
        move_row_away(view, i, to_left, ms);
        ++i;
    }
    // Spares jump at once to their parking place.
    hide_offscreen_items();
    state_ = HIDING;
}

void Scrollable_List_VC::hide_left(int ms)
{
    hide_rows(Hide_Pattern::left, ms);
}

void Scrollable_List_VC::hide_right(int ms)
{
    hide_rows(Hide_Pattern::right, ms);
}

void Scrollable_List_VC::hide_split(int ms)
{
    hide_rows(Hide_Pattern::split, ms);
}

void Scrollable_List_VC::center_selected_hide_others(int ms)
{
    int i = 0;
    for (Text_VC* view : onscreen_views_) {
        // The selected row goes to the centre point; the others split as in hide_split.
        if (first_shown_index_ + unsigned(i) == selected_index_)
            view->move_to(center_x_, center_y_, ms);
        else
            move_row_away(view, i, i % 2 == 0, ms);
        ++i;
    }
    hide_offscreen_items();
    state_ = HIDING;
}

void Scrollable_List_VC::hide_offscreen_items()
{
    for (Text_VC* view : offscreen_views_)
        view->move_to(offscreen_x_, offscreen_y_, 0);
}

void Scrollable_List_VC::unhide_all(int ms)
{
    // Only on-screen rows return; spares stay parked until a scroll brings one in.
    int i = 0;
    for (Text_VC* view : onscreen_views_) {
        int px, py;
        get_index_coordinates(i++, &px, &py);
        view->move_to(px, py, ms);
    }
    state_ = UNHIDING;
}

bool Scrollable_List_VC::are_all_items_stopped() const
{
    // Departing and spare views are not checked.
    return std::all_of(onscreen_views_.begin(), onscreen_views_.end(),
                       [](const Text_VC* view) { return view->is_stopped(); });
}

// --- layouts ---

void Scrollable_List_VC::make_row_views(const std::function<std::unique_ptr<Text_VC>()>& make_view, int clip_x1,
                                        int clip_y1, int clip_x2, int clip_y2)
{
    // Twice visible_rows_ views are made: the first half start on screen and the rest are spares
    // for scrolling. row_views_ owns them all, while the lists and the cache hold raw pointers.
    for (int i = 0; i < 2 * visible_rows_; ++i) {
        Text_VC* view = row_views_.emplace_back(make_view()).get();
        view->set_clip(clip_x1, clip_y1, clip_x2, clip_y2);
        (i < visible_rows_ ? onscreen_views_ : offscreen_views_).push_back(view);
        Row_Shown shown;
        shown.view = view;
        shown.text.reserve(256);  // most names then never allocate while scrolling
        rows_shown_.push_back(std::move(shown));
        // Drawn now while empty, which is cheap: the first fill then draws
        // the unselected rows once instead of twice.
        show_contents(view, "", nullptr);
        show_colors(view, unselected_fg_, unselected_outline_);
    }
}

Scrollable_List_VC::Row_Shown& Scrollable_List_VC::row_shown(Text_VC* view)
{
    // Linear search over every row view; the assert fires for a view from anywhere else.
    for (Row_Shown& shown : rows_shown_)
        if (shown.view == view)
            return shown;
    assert(false && "not a row view of this list");
    return rows_shown_.front();
}

void Scrollable_List_VC::show_contents(Text_VC* view, const std::string& text, BITMAP* icon)
{
    Row_Shown& shown = row_shown(view);
    // set_contents redraws the view's bitmap, so an unchanged row is skipped. The cache keeps the
    // text as given, before set_contents cuts it.
    if (shown.has_contents && shown.icon == icon && shown.text == text)
        return;
    view->set_contents(text, icon);
    shown.text = text;
    shown.icon = icon;
    shown.has_contents = true;
}

void Scrollable_List_VC::show_colors(Text_VC* view, int fg, int outline)
{
    Row_Shown& shown = row_shown(view);
    // The same cache covers colours, since set_colors redraws too.
    if (shown.has_colors && shown.fg == fg && shown.outline == outline)
        return;
    view->set_colors(fg, outline);
    shown.fg = fg;
    shown.outline = outline;
    shown.has_colors = true;
}

Scrollable_HList_VC::Scrollable_HList_VC(GameEngine::Engine* engine, FONT* font, int x, int y, int width, int height)
{
    initialize(engine, font, x, y, width, height);
}

void Scrollable_HList_VC::create_view_components()
{
    // Rows stack downward from (x, y), each item_height_ tall: with height 100 and a 12-pixel
    // font, rows are 16 high and 6 fit. Hidden rows move one screen width left or right, spares
    // park just above the screen, and the clip spans the screen's width and the rows' height.
    slot_origin_x_ = x_;
    slot_origin_y_ = y_;
    slot_step_x_ = 0;
    slot_step_y_ = item_height_;
    visible_rows_ = std::max(height_ / item_height_, 0);
    hidden_left_x_ = x_ - SCREEN_W;
    hidden_left_y_ = y_;
    hidden_right_x_ = x_ + SCREEN_W;
    hidden_right_y_ = y_;
    offscreen_x_ = x_;
    offscreen_y_ = -item_height_;
    center_x_ = x_;
    center_y_ = y_ + height_ / 2;
    make_row_views([this] { return std::make_unique<HText_VC>(engine_, width_, item_height_, font_); }, 0, y_, SCREEN_W,
                   y_ + visible_rows_ * item_height_);
}

Scrollable_VLList_VC::Scrollable_VLList_VC(GameEngine::Engine* engine, FONT* font, int x, int y, int width, int height)
{
    initialize(engine, font, x, y, width, height);
}

void Scrollable_VLList_VC::create_view_components()
{
    // Upward-reading columns stand side by side from (x, y), each item_height_ wide, and width_ /
    // item_height_ of them fit. Hiding to the left sends rows one screen height down and hiding to
    // the right sends them one up; spares park just left of the screen.
    slot_origin_x_ = x_;
    slot_origin_y_ = y_;
    slot_step_x_ = item_height_;
    slot_step_y_ = 0;
    visible_rows_ = std::max(width_ / item_height_, 0);
    hidden_left_x_ = x_;
    hidden_left_y_ = y_ + SCREEN_H;
    hidden_right_x_ = x_;
    hidden_right_y_ = y_ - SCREEN_H;
    offscreen_x_ = -item_height_;
    offscreen_y_ = y_;
    center_x_ = x_ + width_ / 2;
    center_y_ = y_;
    make_row_views([this] { return std::make_unique<VText_VC>(engine_, item_height_, height_, font_); }, x_, 0,
                   x_ + visible_rows_ * item_height_, SCREEN_H);
}

}  // namespace Marvane
