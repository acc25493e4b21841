// The typo judge's odds, held to the formula worked out plainly (every
// ln Γ and log called afresh): the judge remembers small counts' ln Γ and
// the logs of rates it has seen, which must give the same odds bit for
// bit; given a threshold, it may stop at a bound once the outcome is
// certain.
#include "lines/text_evidence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using varnelle::block_places;

double log_beta(double a, double b)
{
    return std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b);
}

double log_bits(std::uint64_t ones, std::uint64_t count)
{
    return log_beta(0.5 + static_cast<double>(ones), 0.5 + static_cast<double>(count - ones)) -
           log_beta(0.5, 0.5);
}

double log_mean_exp(const std::vector<double>& logs)
{
    double most = logs[0];
    for (const double log : logs) {
        most = std::max(most, log);
    }
    double sum = 0;
    for (const double log : logs) {
        sum += std::exp(log - most);
    }
    return most + std::log(sum / static_cast<double>(logs.size()));
}

// Each pair at each place: text (the other places' proportion, or a
// column's own at one time in ten) against a bit changed in one of ten
// shares of the bytes.
double plain_flipped_bit_log_odds(const block_places& places)
{
    std::vector<double> by_place_and_bit;
    for (std::size_t place = 0; place < 8; ++place) {
        for (std::size_t bit = 0; bit < 8; ++bit) {
            const std::size_t mask = std::size_t{1} << bit;
            std::vector<double> garbled(10, 0.0);
            for (std::size_t x = 0; x < 0x80; ++x) {
                if ((x & mask) != 0) {
                    continue;
                }
                const std::size_t y = x | mask;
                const std::uint64_t here = places.inside[place][x];
                const std::uint64_t here_too = places.inside[place][y];
                std::uint64_t there = 0;
                std::uint64_t there_too = 0;
                for (std::size_t other = 0; other < 8; ++other) {
                    there += other == place ? 0 : places.inside[other][x];
                    there_too += other == place ? 0 : places.inside[other][y];
                }
                if (here + here_too == 0) {
                    continue;
                }
                const double rate = (static_cast<double>(there) + 0.5) / (static_cast<double>(there + there_too) + 1);
                const double alike =
                    static_cast<double>(here) * std::log(rate) + static_cast<double>(here_too) * std::log1p(-rate);
                const double own = log_bits(here, here + here_too);
                const double most = std::max(alike, own);
                const double text = most + std::log(0.9 * std::exp(alike - most) + 0.1 * std::exp(own - most));
                std::vector<double> logs(10);
                for (std::size_t k = 0; k < 10; ++k) {
                    const double changed = (static_cast<double>(k) + 0.5) / 10;
                    logs[k] = std::log((1 - changed) * rate + changed * (1 - rate));
                }
                for (std::size_t k = 0; k < 10; ++k) {
                    garbled[k] += static_cast<double>(here) * logs[k] +
                                  static_cast<double>(here_too) * logs[9 - k] - text;
                }
            }
            by_place_and_bit.push_back(log_mean_exp(garbled));
        }
    }
    return log_mean_exp(by_place_and_bit);
}

bool same_bits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The groups of `text`, `copies` times over (each copy cut from a little
// further on), each changed by `garble` before it is counted.
template <typename Garble>
block_places places_of_text(const std::string& text, std::size_t copies, std::size_t starts, Garble garble)
{
    block_places places;
    for (std::size_t copy = 0; copy < copies; ++copy) {
        for (std::size_t at = copy % starts; at + 8 <= text.size(); at += 8) {
            unsigned char block[8];
            std::memcpy(block, text.data() + at, 8);
            garble(block);
            places.count(block);
            places.count_all(block);
        }
    }
    return places;
}

// Groups of English text, `copies` times over, with `garbled_bits` changed
// at random in a share of the bytes at place 3.
block_places places_of(std::size_t copies, unsigned garbled_bits, double share)
{
    const std::string text =
        "The quick brown fox jumps over the lazy dog, and then it runs away into the WOODS; "
        "nobody saw it again (until 1987), when a #hunter found its tracks near the old_mill.";
    std::mt19937 random(7);
    std::bernoulli_distribution changed(share);
    return places_of_text(text, copies, 5, [&](unsigned char* block) {
        if (changed(random)) {
            block[3] = static_cast<unsigned char>(block[3] ^ garbled_bits);
        }
    });
}

TEST(block_places, the_odds_are_those_of_the_plain_formula_bit_for_bit)
{
    // Few bytes, many (counts past the small ones remembered, rates past
    // the many remembered), text and garbled.
    for (const std::size_t copies : {1, 3, 40, 400, 5000}) {
        for (const unsigned garbled_bits : {0u, 0x40u, 0x21u, 0x80u}) {
            const block_places places = places_of(copies, garbled_bits, 0.5);
            EXPECT_TRUE(same_bits(places.flipped_bit_log_odds(), plain_flipped_bit_log_odds(places)))
                << copies << " copies, bits " << garbled_bits << ": " << places.flipped_bit_log_odds() << " against "
                << plain_flipped_bit_log_odds(places);
        }
    }
    // Every value at every place, in counts of every size.
    block_places every;
    std::mt19937 random(11);
    for (auto& place : every.inside) {
        for (auto& count : place) {
            count = std::uniform_int_distribution<std::uint32_t>(0, 3000)(random);
        }
    }
    EXPECT_TRUE(same_bits(every.flipped_bit_log_odds(), plain_flipped_bit_log_odds(every)));
}

TEST(block_places, with_a_threshold_the_odds_fall_on_the_side_of_it_the_exact_odds_do)
{
    // Below it, the bound may stand in for the odds, never under them;
    // above it, the odds of the places weighed, never over them. Text and
    // garbled bytes, few and many, a bit garbled in few bytes or in many.
    constexpr double threshold = 5.0;
    for (const std::size_t copies : {1, 3, 40, 400}) {
        for (const unsigned garbled_bits : {0u, 0x40u, 0x21u, 0x80u}) {
            for (const double share : {0.02, 0.5}) {
                const block_places places = places_of(copies, garbled_bits, share);
                for (const int judge : {0, 1, 2, 3, 4}) {
                    const auto odds = [&](double enough) {
                        switch (judge) {
                        case 0: return places.flipped_bit_log_odds(enough);
                        case 1: return places.flipped_high_bit_log_odds(enough);
                        case 2: return places.sbox_outputs_log_odds(enough);
                        case 3: return places.last_round_outputs_log_odds(enough);
                        default: return places.through_last_round_log_odds(enough);
                        }
                    };
                    const double exact = odds(std::numeric_limits<double>::infinity());
                    const double settled = odds(threshold);
                    const std::string what = std::to_string(copies) + " copies, bits " + std::to_string(garbled_bits) +
                                             ", share " + std::to_string(share) + ", judge " + std::to_string(judge);
                    if (exact > threshold) {
                        EXPECT_GT(settled, threshold) << what;
                        EXPECT_LE(settled, exact) << what;
                    } else {
                        EXPECT_LE(settled, threshold) << what;
                        EXPECT_GE(settled, exact) << what;
                    }
                }
            }
        }
    }
    // Both sides are met.
    ASSERT_LT(places_of(400, 0, 0).flipped_bit_log_odds(), threshold);
    ASSERT_GT(places_of(400, 0x40, 0.5).flipped_bit_log_odds(), threshold);
}

// Groups of English text, `copies` times over, with each of the bits of
// `cells` ({place, bits}) changed at random in a share of the groups.
struct garbled_cell {
    std::size_t place;
    unsigned bits;
};
block_places places_with(std::size_t copies, const std::vector<garbled_cell>& cells, double share)
{
    const std::string text =
        "It plays music from a folder; press Q to quit, or the arrow keys to move. Report bugs to the "
        "list (see the manual, page 12), and thanks to everyone who helped with version 2.1.";
    std::mt19937 random(5);
    std::bernoulli_distribution changed(share);
    return places_of_text(text, copies, 7, [&](unsigned char* block) {
        for (const garbled_cell& cell : cells) {
            for (unsigned bit = 1; bit < 0x100; bit <<= 1) {
                if ((cell.bits & bit) != 0 && changed(random)) {
                    block[cell.place] = static_cast<unsigned char>(block[cell.place] ^ bit);
                }
            }
        }
    });
}

// The last round's S8 puts its four outputs at these bits of the block
// (P sends them to bits 5, 15, 21 and 27 of the round's result, and the
// final permutation those to bytes 3, 1, 3 and 5): the garbling a typo in
// S8's key bits leaves. Too little at each bit alone in a short file, it
// adds up over the four; the same garbling at four bits of four S-boxes
// does not.
TEST(block_places, the_four_bits_of_one_sbox_add_up)
{
    constexpr double least_bit = 5.0;
    constexpr double least_sbox = 6.0;
    const std::vector<garbled_cell> s8 = {{1, 0x10}, {3, 0x44}, {5, 0x01}};
    const std::vector<garbled_cell> four_sboxes = {{0, 0x40}, {1, 0x10}, {2, 0x40}, {4, 0x40}};
    const block_places one = places_with(3, s8, 0.15);
    EXPECT_LT(one.flipped_bit_log_odds(), least_bit);
    EXPECT_GT(one.sbox_outputs_log_odds(), least_sbox);
    const block_places spread = places_with(3, four_sboxes, 0.15);
    EXPECT_LT(spread.flipped_bit_log_odds(), least_bit);
    EXPECT_LT(spread.sbox_outputs_log_odds(), least_sbox);
    EXPECT_LT(places_with(3, {}, 0).sbox_outputs_log_odds(), 0.0);
    // The last round's over every group too.
    EXPECT_GT(one.last_round_outputs_log_odds(), least_sbox);
    EXPECT_LT(spread.last_round_outputs_log_odds(), least_sbox);
}

}  // namespace
