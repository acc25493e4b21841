// The number and bit-text conversions.
#include "engine/cipher_workspace.h"

#include <gtest/gtest.h>

#include <string>

namespace varnelle {
namespace {

// The result is a decimal number whose digits read as binary: 5 gives one hundred and one. The
// argument is taken by reference and used up, so each row passes a copy and keeps value for the
// message.
TEST(ConvertToBinary, GivesBinaryDigitsAndLeavesArgumentAtZero)
{
    struct row { int value; std::int32_t digits; };
    for (auto [value, digits] : {row{0, 0}, row{1, 1}, row{2, 10}, row{5, 101}, row{14, 1110},
                                 row{65, 1000001}, row{255, 11111111}}) {
        int dec = value;
        EXPECT_EQ(cipher_workspace::convert_to_binary(dec), digits) << value;
        EXPECT_EQ(dec, 0) << value;
    }
}

// pad_count ends one above the number of zeros added: 1000001 at width 8 gains one zero and leaves
// 2, and a text already wide enough leaves 1.
TEST(PadToWidth, FillsWithZerosOnTheLeft)
{
    struct row { const char* digits; int width; const char* padded; int pad_count; };
    for (auto [digits, width, padded, pad_count] :
         {row{"0", 8, "00000000", 8}, row{"1000001", 8, "01000001", 2}, row{"11111111", 8, "11111111", 1},
          row{"0", 4, "0000", 4}, row{"1", 4, "0001", 4}, row{"1111", 4, "1111", 1}}) {
        cipher_workspace ws;
        ws.piece = digits;
        ws.pad_to_width(width);
        EXPECT_EQ(ws.piece, padded) << digits << " width " << width;
        EXPECT_EQ(ws.pad_count, pad_count) << digits;
    }
}

// Lengths 2 and 4 have weights of their own; the other lengths here are weighed as eight bits from
// the left. So 101 is 128 + 32 = 160, and digits after the eighth add nothing.
TEST(ConvertToDecimal, WeighsByExactLength)
{
    struct row { const char* bits; int value; };
    for (auto [bits, value] :
         {row{"11", 3}, row{"01", 1}, row{"0110", 6}, row{"1111", 15}, row{"00000001", 1},
          row{"11111111", 255}, row{"101", 160}, row{"1", 128}, row{"", 0},
          row{"111111110000", 255}, row{"100000001", 128}}) {
        cipher_workspace ws;
        ws.group_bits = bits;
        EXPECT_EQ(ws.convert_to_decimal(), value) << '"' << bits << '"';
    }
}

TEST(ConvertTextToBits, EightBitsPerCharacterMostSignificantFirst)
{
    struct row { std::string text; std::string bits; };
    // The literal is split because \xffA would be read as one longer hex escape.
    for (const auto& [text, bits] : {row{"A", "01000001"}, row{std::string(1, '\0'), "00000000"},
                                     row{"", ""}, row{"\xff" "A", "1111111101000001"}}) {
        cipher_workspace ws;
        ws.source_text = text;
        ws.convert_text_to_bits();
        EXPECT_EQ(ws.bit_text, bits);
    }
}

TEST(ConvertBitsToText, EightCharactersAndLastCodeInBitText)
{
    cipher_workspace ws;
    ws.work = std::string(64, '0');
    ws.convert_bits_to_text();
    EXPECT_EQ(ws.piece, std::string(8, '\0'));
    EXPECT_EQ(ws.bit_text, "0");

    ws.piece.clear();
    ws.work = std::string(64, '1');
    ws.convert_bits_to_text();
    EXPECT_EQ(ws.piece, std::string(8, '\xff'));
    EXPECT_EQ(ws.bit_text, "255");
    EXPECT_EQ(ws.loop_index, 65);
}

TEST(Conversions, EveryCodeSurvivesTheRoundTrip)
{
    cipher_workspace ws;
    for (int code = 0; code < 256; ++code) {
        ws.source_text = std::string(1, static_cast<char>(code));
        // Without this, bits of the code before could count towards the eight.
        ws.bit_text.clear();
        ws.convert_text_to_bits();
        ASSERT_EQ(ws.bit_text.size(), 8u);
        ws.group_bits = ws.bit_text;
        // Where char is signed, codes from 128 up are stored as negative values, yet must come
        // back as 128 to 255.
        EXPECT_EQ(ws.convert_to_decimal(), code);
    }
}

}  // namespace
}  // namespace varnelle
