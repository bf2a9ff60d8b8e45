// The framed bar drawn under the menu titles: a rectangle of the bar colour
// inside a two-pixel black frame. It never moves.
#ifndef MARVO_VIEWS_BAR_H
#define MARVO_VIEWS_BAR_H

#include <allegro.h>

#include "engine/engine.h"

namespace Marvane {

class Outline_Bar : public GameEngine::Drawable {
public:
    // Corners inclusive; the bar is made at least 4 x 4.
    Outline_Bar(int x1, int y1, int x2, int y2);
    ~Outline_Bar() override = default;

    void set_color(int pixel);
    void draw(BITMAP* target) override;

private:
    int bar_color_;
    int outer_x1_, outer_y1_, outer_x2_, outer_y2_;
    int inner_x1_, inner_y1_, inner_x2_, inner_y2_;
};

}  // namespace Marvane

#endif
