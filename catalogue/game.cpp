#include "catalogue/game.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace Marvane {

namespace {

// Copies the three names one after another to text.
void place_names(char* text, std::string_view full, std::string_view rom, std::string_view extension)
{
    text = std::copy_n(full.data(), full.size(), text);
    text = std::copy_n(rom.data(), rom.size(), text);
    std::copy_n(extension.data(), extension.size(), text);
}

}  // namespace

Game::Game(std::string_view full_name_, std::string_view rom_name_, std::string_view extension_)
    : own_text_(new char[full_name_.size() + rom_name_.size() + extension_.size() + 1]),
      text_(own_text_.get()),
      full_size_(full_name_.size()),
      rom_size_(rom_name_.size()),
      extension_size_(extension_.size())
{
    place_names(own_text_.get(), full_name_, rom_name_, extension_);
}

Game::Game(In_Arena, char* text, std::string_view full_name, std::string_view rom_name, std::string_view extension)
    : text_(text),
      full_size_(full_name.size()),
      rom_size_(rom_name.size()),
      extension_size_(extension.size())
{
    place_names(text, full_name, rom_name, extension);
}

namespace {

uint64_t load_big_endian(const unsigned char* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    return word;
}

// Each byte of a word as the "C" locale's toupper gives it, taken as signed,
// plus 128 (only a..z change case): as unsigned bytes, these order like
// nocase_less.
uint64_t fold_bytes(uint64_t word)
{
    const uint64_t ones = 0x0101010101010101u, high = ones << 7;
    // The high bit of each byte of a 7-bit value plus a constant tells
    // whether the value reached 'a' and whether it passed 'z'.
    const uint64_t low = word & ~high;
    const uint64_t from_a = low + ones * (0x80 - 'a');
    const uint64_t past_z = low + ones * (0x80 - 'z' - 1);
    const uint64_t lower = from_a & ~past_z & ~word & high;
    return (word - (lower >> 2)) ^ high;  // 0x80 >> 2 is 'a' - 'A'
}

}  // namespace

// Goes a word at a time: equal stretches are skipped unfolded, and case
// differences cost no loop over bytes.
int nocase_compare(std::string_view a, std::string_view b, size_t from)
{
    // The first differing byte decides: words compare in memory order.
    const auto compare_words = [](uint64_t wa, uint64_t wb) {
        wa = fold_bytes(wa);
        wb = fold_bytes(wb);
        if (wa == wb)
            return 0;
        if constexpr (std::endian::native == std::endian::little) {
            wa = __builtin_bswap64(wa);
            wb = __builtin_bswap64(wb);
        }
        return wa < wb ? -1 : 1;
    };
    const size_t n = std::min(a.size(), b.size());
    size_t i = std::min(from, n);
    for (; i + sizeof(uint64_t) <= n; i += sizeof(uint64_t)) {
        uint64_t wa, wb;
        std::memcpy(&wa, a.data() + i, sizeof wa);
        std::memcpy(&wb, b.data() + i, sizeof wb);
        if (wa != wb)
            if (const int c = compare_words(wa, wb))
                return c;
    }
    if (i < n) {
        // Past the shorter name both words hold zeros alike.
        uint64_t wa = 0, wb = 0;
        std::memcpy(&wa, a.data() + i, n - i);
        std::memcpy(&wb, b.data() + i, n - i);
        if (const int c = compare_words(wa, wb))
            return c;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

uint64_t order_prefix(std::string_view name)
{
    unsigned char bytes[sizeof(uint64_t)] = {};
    std::copy_n(name.data(), std::min(name.size(), sizeof bytes), bytes);
    return load_big_endian(bytes);
}

void folded_prefix(std::string_view name, uint64_t (&prefix)[2])
{
    unsigned char bytes[2 * sizeof(uint64_t)] = {};
    const size_t n = std::min(name.size(), sizeof bytes);
    std::copy_n(name.data(), n, bytes);
    for (size_t half = 0; half < 2; ++half) {
        uint64_t word;
        std::memcpy(&word, bytes + half * sizeof word, sizeof word);
        word = fold_bytes(word);
        std::memcpy(bytes + half * sizeof word, &word, sizeof word);
    }
    std::fill(bytes + n, std::end(bytes), 0);
    prefix[0] = load_big_endian(bytes);
    prefix[1] = load_big_endian(bytes + sizeof(uint64_t));
}

bool nocase_less::operator()(const std::string& a, const std::string& b) const
{
    return nocase_compare(a, b) < 0;
}

}  // namespace Marvane
