// The main loop's passes allocate nothing: every operator new on the main
// thread is counted across a few hundred passes.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <allegro.h>
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/keypress.h"
#include "engine/timer.h"
#include "engine_env.h"

namespace {

// Each thread has its own flag, so only allocations made on the thread that sets it are counted.
// Other threads see their own copy, which stays false.
thread_local bool counting = false;
// This is atomic because operator new may run on any thread. Only threads whose flag is set ever
// add to it.
std::atomic<long> allocations{0};

void* counted_alloc(std::size_t size)
{
    if (counting) {
        allocations.fetch_add(1);
    }
    // malloc(0) may return null. Asking for at least one byte keeps a zero-size new from being
    // taken as a failure and throwing.
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size)
{
    return counted_alloc(size);
}
void* operator new[](std::size_t size)
{
    return counted_alloc(size);
}
// The nothrow forms turn the bad_alloc from counted_alloc into a null return.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return counted_alloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
// Every replaced new allocates with malloc, so every delete form frees with free.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using namespace GameEngine;

// Paints the screen and opens and closes the counting window.
struct Window : Drawable, Updatable {
    explicit Window(Engine* engine) : engine(engine) {}
    bool update() override { return true; }
    void draw(BITMAP* target) override
    {
        clear_to_color(target, makecol(0, 0, 64));
        ++frames;
        // The first 19 passes run uncounted. Counting starts partway through pass 20 and stops in
        // pass 320, so about 300 passes are checked.
        if (frames == 20) {
            counting = true;
        }
        if (frames == 320) {
            // Counting is switched off before stop(), so nothing stop() allocates, and no teardown
            // after run(), is counted.
            counting = false;
            engine->stop();
        }
    }
    Engine* engine;
    int frames = 0;
};

TEST(EngineAllocations, TheProbeSeesAllocationsOfThisThreadOnly)
{
    counting = true;
    auto* text = new std::string(100, 'x');
    counting = false;
    // exchange reads the count and resets it to zero, so the engine test starts from an empty
    // count.
    EXPECT_GE(allocations.exchange(0), 1);
    EXPECT_EQ(text->size(), 100u);
    delete text;
}

TEST(EngineAllocations, PassesAllocateNothing)
{
    engine_test::Scratch_Log_Dir dir;
    Engine* engine = engine_test::start_engine_on_screen();
    ASSERT_NE(engine, nullptr);

    // Timers, watchers in every mode and the overlay's lines all run.
    Timer* periodic = engine->get_timer_factory()->create_timer();
    periodic->set_interval(100);
    Keypress_Watcher* held = engine->get_keypress_factory()->create_keypress_watcher(KEY_A);
    held->set_repeat(100, 50);
    // These keys stay down through the whole run. A keeps the repeating watcher firing, and F11
    // and F10 turn the overlay's lines on, so those paths are inside the counted passes.
    key[KEY_A] = 1;
    key[KEY_F11] = 1;
    key[KEY_F10] = 1;

    Window window(engine);
    GEContainer child;
    engine->get_root_container()->add_drawable(&window, 0);
    engine->get_root_container()->add_updatable(&window, 0);
    engine->get_root_container()->add_updatable(&child, 5);
    engine->get_root_container()->add_drawable(&child, 5);
    engine->run();

    EXPECT_EQ(window.frames, 320);
    // frames equal to 320 shows that the run ended at the window's stop and not earlier.
    EXPECT_EQ(allocations.load(), 0);

    engine->get_root_container()->remove_drawable(&window);
    engine->get_root_container()->remove_updatable(&window);
    engine->get_root_container()->remove_updatable(&child);
    engine->get_root_container()->remove_drawable(&child);
    key[KEY_A] = 0;
    key[KEY_F11] = 0;
    key[KEY_F10] = 0;
    delete held;
    delete periodic;
    delete engine;
}

}  // namespace
