#pragma once
// One game of an emulator and the case-insensitive order the menus use.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Marvane {

class Game {
public:
    Game(std::string_view full_name, std::string_view rom_name, std::string_view extension);

    std::string get_full_name() const { return std::string(full_name()); }
    std::string get_rom_name() const { return std::string(rom_name()); }
    std::string get_extension() const { return std::string(extension()); }

private:
    friend class Emulator;  // sorts its new games by full name without copies

    // An emulator's games and their names lie in its arena, which outlives
    // them: a catalogue of 45 000 games then costs no heap allocation each.
    struct In_Arena {};
    // Places the three names at text, which has room for them.
    Game(In_Arena, char* text, std::string_view full_name, std::string_view rom_name, std::string_view extension);

    std::string_view full_name() const { return std::string_view(text_, full_size_); }
    std::string_view rom_name() const { return std::string_view(text_ + full_size_, rom_size_); }
    // Without the dot; empty for games from a ROM list.
    std::string_view extension() const { return std::string_view(text_ + full_size_ + rom_size_, extension_size_); }

    std::unique_ptr<char[]> own_text_;  // the names, unless they lie in an arena
    const char* text_;                  // the full name, the ROM name and the extension, one after another
    size_t full_size_;
    size_t rom_size_;
    size_t extension_size_;
};

// Orders like a byte-wise compare after toupper in the "C" locale, with every
// byte taken as signed: bytes 0x80..0xFF come before all 7-bit characters.
struct nocase_less {
    bool operator()(const std::string& a, const std::string& b) const;
};

// Three-way form of nocase_less; the first `from` bytes are known to be
// equal ignoring case.
int nocase_compare(std::string_view a, std::string_view b, size_t from = 0);

// Sort keys that spare a sort of many names most whole-name compares.
// The first eight bytes of a name as one number that orders like the names
// themselves (a shorter name pads with the smallest value). Equal prefixes
// say nothing; the names must then be compared in full.
uint64_t order_prefix(std::string_view name);
// The first 16 bytes of a name, folded, as two numbers that order like
// nocase_compare (a shorter name pads with the smallest value). Equal
// prefixes mean the bytes both names have among their first 16 match
// ignoring case; the rest must then decide.
void folded_prefix(std::string_view name, uint64_t (&prefix)[2]);

}  // namespace Marvane
