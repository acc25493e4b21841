/*
 * Runs a 16-round block transform on texts of '0' and '1', taking password and block_text and
 * leaving the result in block_text. transform() spells both out as bits, derives the sub-keys anew
 * on each call, sends the two halves through round_function() and turns the joined halves back
 * into characters; the two directions differ only in the order of the rounds. The steps hand
 * values on through shared fields such as piece, work, bit_text and loop_index, so their order
 * matters and one workspace can serve only one call at a time. load_tables() has to come first.
 */
#include "engine/cipher_workspace.h"

#include "engine/secure_wipe.h"
#include "engine/table_texts.h"

namespace varnelle {

namespace {

// Character `position` (from 1) of `text`; past the end it is the empty text.
std::string_view char_at(const std::string& text, int position)
{
    if (position < 1 || static_cast<std::size_t>(position) > text.size()) {
        return {};
    }
    // The view points into `text`, so it holds only until that text changes.
    return std::string_view(text).substr(static_cast<std::size_t>(position) - 1, 1);
}

// Up to `count` characters of `text` from `position` (from 1).
std::string mid(const std::string& text, int position, int count)
{
    if (position < 1 || static_cast<std::size_t>(position) > text.size()) {
        // A start past the end gives the empty text here, where substr would throw for one further
        // out; a count past the end is cut short by substr.
        return {};
    }
    return text.substr(static_cast<std::size_t>(position) - 1, static_cast<std::size_t>(count));
}

// A two-digit table entry starting at character `position`.
int two_digit_entry(const std::string& table, int position)
{
    // "07" gives 7. Past the table's end the value stays 0, a position char_at reads as the empty
    // text.
    int value = 0;
    for (char digit : mid(table, position, 2)) {
        value = value * 10 + (digit - '0');
    }
    return value;
}

// The digit a bit character stands for; 0 for the empty text.
int bit_digit(std::string_view character)
{
    return character.empty() ? 0 : character.front() - '0';
}

// The exclusive-or of two bit texts over `length` positions: "0" where the two
// characters are the same text (two empty texts included), "1" elsewhere.
std::string exclusive_or(const std::string& a, const std::string& b, int length)
{
    std::string result;
    result.reserve(static_cast<std::size_t>(length));
    for (int k = 1; k <= length; ++k) {
        // A digit against the empty text counts as different: "01" and "0" over 3 positions give
        // "010". The result has `length` characters however short the inputs are.
        result += char_at(a, k) == char_at(b, k) ? '0' : '1';
    }
    return result;
}

}  // namespace

// Neither a transform nor wipe() changes the table texts, so one call is enough for the life of
// the workspace.
void cipher_workspace::load_tables()
{
    ip_table = table_texts::ip;
    ip_inverse_table = table_texts::ip_inverse;
    e_table = table_texts::e;
    p_table = table_texts::p;
    for (std::size_t n = 0; n < s_boxes.size(); ++n) {
        s_boxes[n] = table_texts::s_boxes[n];
    }
    pc1_table = table_texts::pc1;
    pc2_table = table_texts::pc2;
}

void cipher_workspace::permute_by_table(const std::string& table, int entries,
                                        const std::string& source, std::string& target)
{
    // Built apart and stored at the end, so a permutation in place reads the
    // source as it stood before. Key bits pass through here: the result
    // never grows into a new block, and the target's old bits are wiped
    // before its block can be given back.
    std::string result;
    result.reserve(static_cast<std::size_t>(entries));
    // k stands on the first digit of each entry: 64 entries are read at 1, 3 and so on to 127.
    for (int k = 1; k <= 2 * entries - 1; k += 2) {
        result += char_at(source, two_digit_entry(table, k));
    }
    secure_wipe(target);
    target = std::move(result);
    // Moving a short text may copy its characters instead of handing over the block, so the source
    // of the move is wiped too.
    secure_wipe(result);
}

void cipher_workspace::ip() { permute_by_table(ip_table, 64, work, work); }
// Reads right_half without changing it, because round_function() still needs it as the next left
// half.
void cipher_workspace::Expansion_permutation() { permute_by_table(e_table, 48, right_half, work); }
void cipher_workspace::permuted_choice_1() { permute_by_table(pc1_table, 56, key_bits, key_bits); }
void cipher_workspace::permuted_choice_2() { permute_by_table(pc2_table, 48, key_bits, key_bits); }
void cipher_workspace::permutation_P() { permute_by_table(p_table, 32, work, work); }
void cipher_workspace::ip_inverse() { permute_by_table(ip_inverse_table, 64, work, work); }

std::int32_t cipher_workspace::convert_to_binary(int& dec)
{
    std::int32_t result = 0;
    std::int32_t power_of_ten = 1;
    while (dec != 0) {
        // The binary digits are written as a decimal number: 5 becomes 101. Ten binary digits
        // would overflow power_of_ten, so arguments must stay at 511 or below; byte codes reach
        // 255.
        result += (dec % 2) * power_of_ten;
        power_of_ten *= 10;
        dec /= 2;
    }
    return result;
}

std::int16_t cipher_workspace::convert_to_decimal() const
{
    auto b = [this](int k) { return bit_digit(char_at(group_bits, k)); };
    if (group_bits.size() == 2) {
        return static_cast<std::int16_t>(2 * b(1) + b(2));
    }
    if (group_bits.size() == 4) {
        return static_cast<std::int16_t>(8 * b(1) + 4 * b(2) + 2 * b(3) + b(4));
    }
    // Any length other than 2 or 4 is weighed as 8 bits, with missing ones at the end read as 0.
    return static_cast<std::int16_t>(128 * b(1) + 64 * b(2) + 32 * b(3) + 16 * b(4) +
                                     8 * b(5) + 4 * b(6) + 2 * b(7) + b(8));
}

void cipher_workspace::pad_to_width(int width)
{
    // One more than the zeros needed: "101" at width 8 gives 6, and five zeros go in front. A
    // piece already wide enough is left alone. pad_index is the counter here, so its earlier value
    // is lost.
    pad_count = static_cast<std::int16_t>(width + 1 - static_cast<int>(piece.size()));
    if (pad_count > 1) {
        for (pad_index = 1; pad_index <= pad_count - 1; ++pad_index) {
            piece.insert(piece.begin(), '0');
        }
    }
}

void cipher_workspace::convert_text_to_bits()
{
    // The password's bits grow here: their text never reallocates unwiped.
    reserve_wiped(bit_text, bit_text.size() + 8 * source_text.size());
    for (loop_index = 1; loop_index <= static_cast<int>(source_text.size()); ++loop_index) {
        int code = static_cast<unsigned char>(source_text[static_cast<std::size_t>(loop_index) - 1]);
        binary_value = convert_to_binary(code);
        piece = std::to_string(binary_value);
        pad_to_width(8);
        // Appends, so the caller must empty bit_text first. loop_index is in use as well, so this
        // cannot be called from a loop that runs on it.
        bit_text += piece;
    }
}

void cipher_workspace::convert_bits_to_text()
{
    for (loop_index = 1; loop_index <= 64; loop_index += 8) {
        group_bits = mid(work, loop_index, 8);
        const std::int16_t value = convert_to_decimal();
        bit_text = std::to_string(value);
        // "01000001" becomes 65, then 'A'. The characters are added to whatever piece already
        // holds.
        piece += static_cast<char>(static_cast<unsigned char>(std::stoi(bit_text)));
    }
}

void cipher_workspace::generate_sub_keys()
{
    for (std::size_t n = 0; n < sub_keys.size(); ++n) {
        // Works on key_bits in place, so each sub-key starts from the one before it;
        // permuted_choice_1() must have run first.
        permuted_choice_2();
        secure_wipe(sub_keys[n]);
        sub_keys[n] = key_bits;
    }
}

void cipher_workspace::encrypt() { transform(1, 1); }
// Takes the sub-keys from the sixteenth back to the first.
void cipher_workspace::decrypt() { transform(16, -1); }

void cipher_workspace::transform(std::int16_t first_round, std::int16_t round_step)
{
    round_no = first_round;
    source_text.clear();
    bit_text.clear();
    piece.clear();
    left_half.clear();
    right_half.clear();
    work.clear();
    // The last sub-key is still in its block, which the password's bits
    // may outgrow.
    secure_wipe(key_bits);
    group_bits.clear();
    round_output.clear();

    source_text = password;
    convert_text_to_bits();
    key_bits = bit_text;

    source_text = block_text;
    secure_wipe(bit_text);  // the password's bits, which a short block would not cover
    convert_text_to_bits();
    work = bit_text;

    ip();

    // A short block gives fewer bits, so the halves may start short or empty. Each round makes a
    // right half of 32, so after two rounds both are full and 8 characters come out.
    for (loop_index = 1; loop_index <= 32; ++loop_index) {
        left_half += char_at(work, loop_index);
        right_half += char_at(work, 32 + loop_index);
    }

    permuted_choice_1();
    generate_sub_keys();

    // round_no picks the sub-key and ends the loop at 17 going up or at 0 going down.
    while (round_no >= 1 && round_no <= 16) {
        round_function();
        round_no = static_cast<std::int16_t>(round_no + round_step);
    }

    // Undoes the exchange of halves that ends the last round, so that the same steps with the
    // sub-keys reversed lead back to the block. group_bits is only a holding place here.
    group_bits = right_half;
    right_half = left_half;
    left_half = group_bits;
    work = left_half + right_half;

    ip_inverse();

    bit_text.clear();
    // piece still holds the last round's right half, which would otherwise stand before the output
    // characters.
    piece.clear();
    convert_bits_to_text();
    block_text = piece;
}

void cipher_workspace::round_function()
{
    Expansion_permutation();
    piece = exclusive_or(work, sub_keys[static_cast<std::size_t>(round_no) - 1], 48);
    sbox_no = 1;
    round_output.clear();
    // sbox_step() reads its bits from work and overwrites piece, so the mixed bits must move
    // before the loop.
    work = piece;

    // Eight groups of 6 bits, starting at 1, 7 and so on to 43; each adds its digits to
    // round_output. sbox_step() relies on loop_index and must not change it.
    for (loop_index = 1; loop_index <= 48; loop_index += 6) {
        sbox_step();
    }

    work = round_output;
    permutation_P();
    piece = exclusive_or(left_half, work, 32);
    left_half = right_half;
    right_half = piece;
}

void cipher_workspace::sbox_step()
{
    bit_text = mid(work, loop_index, 6);
    // The outer two bits choose the row and the middle four the column: "100110" gives row "10",
    // 2, and column "0011", 3.
    group_bits = std::string(char_at(bit_text, 1)) + std::string(char_at(bit_text, 6));
    sbox_row = convert_to_decimal();
    group_bits = mid(bit_text, 2, 4);
    sbox_column = convert_to_decimal();
    pad_index = static_cast<std::int16_t>(16 * sbox_row + sbox_column);
    // Turns the entry's index from 0 into the position of its first digit: row 2, column 3 is
    // entry 35, at character 71.
    pad_index = static_cast<std::int16_t>(2 * pad_index + 1);
    int value = two_digit_entry(s_boxes[static_cast<std::size_t>(sbox_no) - 1], pad_index);
    pad_index = static_cast<std::int16_t>(convert_to_binary(value));
    piece = std::to_string(pad_index);
    // Restores leading zeros, 5 being "101" until it is padded to "0101". This overwrites
    // pad_index, whose value is already in piece.
    pad_to_width(4);
    round_output += piece;
    sbox_no = static_cast<std::int16_t>(sbox_no + 1);
}

void cipher_workspace::wipe()
{
    // The table texts are left out, so the workspace can be used again once password and
    // block_text are set.
    for (std::string* text : {&password, &source_text, &bit_text, &piece, &work, &left_half,
                              &right_half, &key_bits, &group_bits, &round_output, &block_text}) {
        secure_wipe(*text);
    }
    for (std::string& key : sub_keys) {
        secure_wipe(key);
    }
}

}  // namespace varnelle
