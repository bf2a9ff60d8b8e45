#include "support/shellword.h"

#include "support/fileutil.h"

namespace {

// Characters the shell never treats specially inside a word.
bool is_shell_plain(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '_':
    case '-':
    case '.':
    case '/':
    case ',':
    case ':':
    case '+':
    case '=':
    case '@':
    case '%': return true;
    default: return false;
    }
}

}  // namespace

std::string quote_rom_path(const std::string& path)
{
    bool blank = false;
    bool special = false;
    for (unsigned char c : path) {
        if (c == ' ')
            blank = true;
        else if (!is_shell_plain(c))
            special = true;
    }
    std::string quoted;
    if (!special) {
        quoted = path;
        if (blank)
            quote_long_file_name(quoted);
        return quoted;
    }
    // Inside single quotes nothing is special; a quote itself is closed,
    // escaped and reopened.
    quoted.reserve(path.size() + 2);
    quoted.push_back('\'');
    for (char c : path) {
        if (c == '\'')
            quoted.append("'\\''");
        else
            quoted.push_back(c);
    }
    quoted.push_back('\'');
    return quoted;
}
