// The cipher workspace: every field of one block transform, and the engine
// procedures that work on them.
//
// This is the reference engine. All bit work is done on texts of the
// characters '0' and '1', exactly as the file format was defined, including
// the rules that look odd:
//   - a position past the end of a text reads as the empty text;
//   - a permutation skips entries past the end of its source and shortens;
//   - two empty texts count as equal in an exclusive-or;
//   - the sixteen sub-keys come from PC-2 applied to the previous sub-key,
//     so they shrink from 48 characters to 9.
// Every byte this program has ever written depends on these rules; the fast
// cipher in fast_cipher.h is checked against this one, never the other way.
//
// Procedures take no arguments and exchange values through the fields.
// Characters are bytes: codes are taken as unsigned char, 0 to 255.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace varnelle {

class cipher_workspace {
public:
    // Fields, in their order of declaration in the workspace record.
    std::string password;
    std::string source_text;
    std::string bit_text;
    std::string piece;
    std::int16_t pad_count = 0;
    int loop_index = 0;
    std::int16_t pad_index = 0;
    std::int32_t binary_value = 0;
    std::int16_t sbox_no = 0;
    std::string work;
    std::string ip_table;
    std::string ip_inverse_table;
    std::string e_table;
    std::string p_table;
    std::array<std::string, 8> s_boxes;  // s_boxes[0] is S1
    std::string pc1_table;
    std::string pc2_table;
    std::string left_half;
    std::string right_half;
    std::string key_bits;
    std::int16_t round_no = 0;
    std::string group_bits;
    std::string round_output;
    int sbox_row = 0;
    std::int16_t sbox_column = 0;
    std::array<std::string, 16> sub_keys;  // sub_keys[0] is K1
    int in_file_no = 0;
    std::int16_t out_file_no = 0;
    std::string block_text;

    // Fills the table texts; the workspace is unusable before this.
    void load_tables();

    // The table permutations.
    void ip();
    void Expansion_permutation();
    void permuted_choice_1();
    void permuted_choice_2();
    void permutation_P();
    void ip_inverse();

    // Bit-string conversions. convert_to_binary leaves its argument at 0.
    static std::int32_t convert_to_binary(int& dec);
    std::int16_t convert_to_decimal() const;
    void pad_to_width(int width);
    void convert_text_to_bits();
    void convert_bits_to_text();

    // Key schedule and block transform: block_text in, 8 characters out.
    void generate_sub_keys();
    void encrypt();
    void decrypt();

    // Wipes every text and sub-key, the password included.
    void wipe();

private:
    static void permute_by_table(const std::string& table, int entries,
                                 const std::string& source, std::string& target);
    void transform(std::int16_t first_round, std::int16_t round_step);
    void round_function();
    void sbox_step();
};

}  // namespace varnelle
