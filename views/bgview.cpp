/*
 * Turns presses of two configurable keys into calls on a listener. Each key gets its own watcher
 * set to one-time mode. update polls both watchers on every cycle and calls the matching listener
 * method. Until set_listener supplies another, the listener is the built-in do-nothing one, so
 * update never has to check for null.
 */
#include "views/bgview.h"

namespace Marvane {

namespace {
std::unique_ptr<GameEngine::Keypress_Watcher> one_time_watcher(GameEngine::Engine* engine)
{
    // Scancode 0 is only a placeholder until set_skip_key or set_start_over_key gives the real
    // key.
    std::unique_ptr<GameEngine::Keypress_Watcher> watcher(engine->get_keypress_factory()->create_keypress_watcher(0));
    watcher->set_one_time();
    return watcher;
}
}  // namespace

Background_Music_VC::Background_Music_VC(GameEngine::Engine* engine)
    : skip_key_(one_time_watcher(engine)),
      start_over_key_(one_time_watcher(engine)),
      listener_(&null_listener_)
{
}

void Background_Music_VC::set_skip_key(int key)
{
    skip_key_->set_scancode(key);
}

void Background_Music_VC::set_start_over_key(int key)
{
    start_over_key_->set_scancode(key);
}

void Background_Music_VC::set_listener(Background_Music_Listener* new_listener)
{
    listener_ = new_listener ? new_listener : &null_listener_;
}

bool Background_Music_VC::update()
{
    Background_Music_Event event;
    // Both keys are checked independently, so one update may report a skip and a start-over
    // together; each call gets the same empty event.
    if (skip_key_->is_pressed())
        listener_->skip_to_next_song(&event);
    if (start_over_key_->is_pressed())
        listener_->start_song_over(&event);
    // Returns false whatever was pressed.
    return false;
}

}  // namespace Marvane
