// Reads block vector files: tab-separated rows of op, password, block and
// result, each in hex, under a header row.
#pragma once

#include "tests/support/hex.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace varnelle::testing {

struct block_vector {
    std::string op;  // "encrypt" or "decrypt"
    std::string password;
    std::string block;
    std::string result;
    int line = 0;
};

inline std::vector<block_vector> read_vector_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<block_vector> rows;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (number == 1 || line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> columns;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t')) {
            columns.push_back(cell);
        }
        columns.resize(4);
        rows.push_back({columns[0], from_hex(columns[1]), from_hex(columns[2]),
                        from_hex(columns[3]), number});
    }
    return rows;
}

}  // namespace varnelle::testing
