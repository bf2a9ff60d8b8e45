#include "views/bar.h"

namespace Marvane {

Outline_Bar::Outline_Bar(int x1, int y1, int x2, int y2) : bar_color_(makecol(255, 255, 255))
{
    // Anything smaller than 4 x 4 would leave no room for the frame.
    if (x2 - x1 + 1 < 4)
        x2 = x1 + 3;
    if (y2 - y1 + 1 < 4)
        y2 = y1 + 3;
    outer_x1_ = x1;
    outer_y1_ = y1;
    outer_x2_ = x2;
    outer_y2_ = y2;
    inner_x1_ = x1 + 2;
    inner_y1_ = y1 + 2;
    inner_x2_ = x2 - 2;
    inner_y2_ = y2 - 2;
}

void Outline_Bar::set_color(int pixel)
{
    bar_color_ = pixel;
}

void Outline_Bar::draw(BITMAP* target)
{
    rectfill(target, outer_x1_, outer_y1_, outer_x2_, outer_y2_, makecol(0, 0, 0));
    // rectfill would swap the corners of an inverted rectangle and paint
    // over the frame of the smallest bars; an inverted inside is empty.
    if (inner_x1_ <= inner_x2_ && inner_y1_ <= inner_y2_)
        rectfill(target, inner_x1_, inner_y1_, inner_x2_, inner_y2_, bar_color_);
}

}  // namespace Marvane
