// The groups of tests/data/files/line-end-blocks.tsv by name: text groups
// whose cipher block holds line-end bytes (a CR LF at offset 0, 2, 4, 6, a
// CR last, an LF first...), each with its password, text and cipher block.
#pragma once

#include "tests/support/hex.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace varnelle::testing {

struct line_end_block {
    std::string password;
    std::string text;
    std::string cipher;
};

inline const std::map<std::string, line_end_block>& line_end_blocks()
{
    static const std::map<std::string, line_end_block> table = [] {
        std::map<std::string, line_end_block> rows;
        std::ifstream in(std::string(VARNELLE_TEST_DATA) + "/files/line-end-blocks.tsv");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') {
                continue;
            }
            std::stringstream cells(line);
            std::string name, pass, text, cipher;
            std::getline(cells, name, '\t');
            std::getline(cells, pass, '\t');
            std::getline(cells, text, '\t');
            std::getline(cells, cipher, '\t');
            rows[name] = {pass, from_hex(text), from_hex(cipher)};
        }
        return rows;
    }();
    return table;
}

// The text group of row `name`, without the blanks that fill it if asked.
inline std::string line_end_group(const std::string& name, bool trim_filling = false)
{
    std::string text = line_end_blocks().at(name).text;
    if (trim_filling) {
        text.erase(text.find_last_not_of(' ') + 1);
    }
    return text;
}

}  // namespace varnelle::testing
