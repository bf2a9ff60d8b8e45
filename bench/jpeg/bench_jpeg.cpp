// Decodes baseline 2x2-sampled pictures from memory with our loader,
// jpgalleg and libjpeg-turbo, and prints the times and ratios.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <turbojpeg.h>

#include "support/jpeg.h"
#include "tests/support/jpeg_encode.h"

// Defined in the jpgalleg peer unit. main calls jpgalleg_start once, before measure uses
// jpgalleg_decode.
void jpgalleg_start();
BITMAP* jpgalleg_decode(const void* data, int size);

namespace {

using Bytes = std::vector<unsigned char>;

// Something like a photograph: shading, texture and hard edges.
Bytes make_picture(int width, int height)
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    // A fixed seed gives the same picture, and so the same encoded file, on every run.
    unsigned seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A linear congruential step that wraps in unsigned arithmetic. Only the bits from 16
            // up feed the noise, because the low bits of such a generator repeat quickly.
            seed = seed * 1103515245u + 12345u;
            // (seed >> 16) % 24 is 0..23, so the noise is -12..11.
            const int noise = static_cast<int>((seed >> 16) % 24) - 12;
            const double fx = x / static_cast<double>(width), fy = y / static_cast<double>(height);
            // Blocks of 37x29 pixels get a hard step of 70 on a diagonal pattern. For example, x
            // 0..36 with y 0..28 gives a sum of 0, which is a hit. The step raises red and lowers
            // blue.
            const int edge = ((x / 37 + y / 29) % 4 == 0) ? 70 : 0;
            unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            const int v[3] = {static_cast<int>(128 + 100 * std::sin(fx * 9 + fy * 3)) + noise + edge,
                              static_cast<int>(200 * fy) + noise / 2,
                              static_cast<int>(128 + 90 * std::cos(fx * fy * 20)) + noise - edge};
            // The values can leave 0..255: red can reach 128+100+11+70 = 309, so each channel is
            // clamped.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<unsigned char>(std::clamp(v[c], 0, 255));
        }
    Jpeg_Options options;
    options.quality = 85;
    options.h_samp = options.v_samp = 2;
    return encode_jpeg(rgb.data(), width, height, 3, options);
}

double elapsed_ms(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

struct Result {
    // Starting at 1e30 lets the first round's time win the first std::min.
    double ours = 1e30, jpgalleg = 1e30, turbo = 1e30;
};

// Best time of each decoder over several rounds; the three take turns in
// every round so that a busy moment of the machine hits them alike.
Result measure(int width, int height, int rounds)
{
    const Bytes file = make_picture(width, height);
    // One handle serves every round, so its setup is never timed.
    tjhandle tj = tjInitDecompress();
    // The output buffer is allocated once, outside the timed part.
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    Result r;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        BITMAP* bmp = load_memory_jpg(file.data(), file.size(), nullptr);
        // The time is taken before the null check. A failed decode aborts, so no ratio is printed
        // from a failed decode.
        r.ours = std::min(r.ours, elapsed_ms(t0));
        if (!bmp)
            std::abort();
        destroy_bitmap(bmp);

        t0 = std::chrono::steady_clock::now();
        bmp = jpgalleg_decode(file.data(), static_cast<int>(file.size()));
        r.jpgalleg = std::min(r.jpgalleg, elapsed_ms(t0));
        if (!bmp)
            std::abort();
        destroy_bitmap(bmp);

        t0 = std::chrono::steady_clock::now();
        // A pitch of 0 lets turbojpeg use width * 3 bytes per row.
        if (tjDecompress2(tj, file.data(), file.size(), rgb.data(), width, 0, height, TJPF_RGB, 0) != 0)
            std::abort();
        r.turbo = std::min(r.turbo, elapsed_ms(t0));
    }
    tjDestroy(tj);
    std::printf(
        "%dx%d (%zu bytes): ours %.2f ms, jpgalleg %.2f ms, libjpeg-turbo %.2f ms; "
        "ours/jpgalleg %.2f, ours/turbo %.2f\n",
        width, height, file.size(), r.ours, r.jpgalleg, r.turbo, r.ours / r.jpgalleg, r.ours / r.turbo);
    return r;
}

}  // namespace

int main()
{
    // Without a system driver only memory bitmaps are needed. A depth of 24 is set first so both
    // Allegro loaders build bitmaps of the same depth.
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(24);
    jpgalleg_start();
    // This result is only printed; the goals use the 1920x1080 run.
    measure(640, 480, 60);
    const Result big = measure(1920, 1080, 30);
    // A ratio below the bound passes. For example, 12 ms against 15 ms gives 0.80.
    std::printf("GOAL jpeg_vs_jpgalleg %.2f <= 1.0\n", big.ours / big.jpgalleg);
    std::printf("GOAL jpeg_vs_turbojpeg %.2f <= 2.5\n", big.ours / big.turbo);
    return 0;
}
