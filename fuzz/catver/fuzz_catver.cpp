// catver.ini lines: every category that may name a file stays a plain name
// inside the output directory.
#include <string>

#include "fuzz/generator_input.h"
#include "generator/pipeline.h"

// Each line is read until the end of the input; a line that parse rejects is skipped without any
// check, so the checks apply only to lines it turns into a name and a category.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using fuzz_generator::require;
    Functions::Text_Reader catver;
    fuzz_generator::attach_bytes(catver, data, size);
    std::string line, name, category;
    Functions::Catver_Reader sections;
    while (!catver.eof()) {
        catver.read_line(line);
        if (!sections.parse(line, name, category))
            continue;
        require(line.find(';') == std::string::npos);
        require(category.find_first_of("*/") == std::string::npos);
        require(name == Functions::trim(name));
        // The category must always be free of '*' and '/', but the file-name rules apply only
        // where usable_category_file_name accepts it: no NUL, no "." or "..", no backslash.
        if (Functions::usable_category_file_name(category)) {
            require(category.find('\0') == std::string::npos);
            require(category != "." && category != "..");
            require(category.find('\\') == std::string::npos);
        }
    }
    return 0;
}
