// Where the lines of an encrypted file end.
//
// A cipher line is whole 8-byte blocks followed by CR LF, and the blocks
// hold any byte, CR LF pairs included (one in 65,536 places). So every pair
// in the file is either a line end or cipher data, and a reading of the file
// is a choice of line ends. Readings are weighed as how likely they make the
// file's bytes, against uniform noise, in nats:
//
//  - A line end explains its two bytes as the end of a line (2 ln 256), at
//    the odds of a line ending, learnt from the lines read (`line_end`).
//  - A line that is not a whole number of blocks is damage (`damage`).
//  - The blocks of each line, decrypted, are text of this file or noise:
//    a wrong line end shifts the rest of its line by two bytes, so those
//    blocks decrypt to noise (text_model).
//
// Which reading is right depends only on the alignment of the line being
// read (its start, modulo 8), so at most 8 readings are open at once: the
// best of each alignment (a Viterbi search). Readings whose choices agree
// are decided and handed out; the bytes of the rest are held. Weighing the
// content costs a decryption, so it is done only where the line ends alone
// do not settle the choice beyond doubt, and only over the stretch in
// question: where two readings part and meet again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnelle {

// The whole blocks of one line of a reading from `from` (on a block
// boundary of the line) up to `to`.
struct line_stretch {
    std::uint64_t from;
    std::uint64_t to;
};

// How strongly stretches, decrypted, read as this file's text, in nats: all
// of them, and the context alone (so the rest, given the context, is the
// difference).
struct content_weight {
    double all = 0;
    double context = 0;
    // What as many bytes of noise as the rest would score, on average.
    double noise = 0;
};

// Whoever holds the bytes: how strongly stretches, decrypted, read as this
// file's text (text_model::evidence).
class stretch_judge {
public:
    virtual ~stretch_judge() = default;
    // The first `context` stretches are only the context the others are
    // judged in, which a judge that knows the file's text well can leave out.
    virtual content_weight content_evidence(const std::vector<line_stretch>& stretches, std::size_t context) = 0;
};

// CR LF pairs found and not yet decided, as 32-bit offsets from `base`
// (the reader's buffer holds far less than 4 GiB): half the room of file
// offsets, for reads of the shortest lines.
struct pair_list {
    const std::uint32_t* offsets;
    std::uint64_t base;
    std::uint64_t operator[](std::size_t i) const { return base + offsets[i]; }
    pair_list operator+(std::size_t n) const { return {offsets + n, base}; }
};

struct decided_cut {
    // Left unset when made by the thousand, each written at once after (a
    // run of line ends stored in one go): zeroed first, it cost a quarter
    // of storing them.
    decided_cut() noexcept {}
    decided_cut(std::uint64_t line_end, std::uint8_t skipped) noexcept : at(line_end), skip(skipped) {}

    std::uint64_t at;    // where the line ends: its CR, or the end of the file
    std::uint8_t skip;   // 2 for CR LF, 0 for the end of the file
};

class line_end_lattice {
public:
    // The odds in nats (natural logarithms). Set by the fidelity benchmark
    // (bench/fidelity.cpp): every kind of text comes back whole with them.
    struct weights {
        // Beyond doubt: a reading this far behind another is dropped. One
        // wrong choice in e^24 (about 10^10).
        double beyond_doubt = 24.0;
        // A line that is not a whole number of blocks: beyond doubt, so
        // that the quick confirmation of line ends holds, but not so rare
        // that the readings that avoid it (lines joined, read out of step)
        // win over the content.
        double damage = 24.0;
        // Content weighed over part of a stretch decides it only this far
        // apart, since either reading's last block may be left out.
        double overwhelming = 100.0;
        // A decision taken closer than this could not tell the readings
        // apart; nor one whose reading kept reads, where the two part, no
        // more like text than half way from noise to none (noise-like
        // lines: encrypted data kept as text). The content is as
        // noise-like as noise.
        double told_apart = 3.0;
        // Line ends alone decide only over stretches this short: longer
        // lines can hold chains of chance pairs that realign a wrong
        // reading (one at each of the block offsets 0, 2, 4, 6).
        std::uint64_t line_ends_alone = 4096;
        // Content is weighed first over this many bytes, then eight times
        // as many, until it decides or the stretch is done.
        std::uint64_t first_weighing = 64;
        // How much of what both readings share before they part (the line,
        // and the lines before it not yet decided) is weighed with them, as
        // the context their content is judged in.
        std::uint64_t shared_context = 1024;
        // Past this many pairs in doubt, the evidence held decides.
        std::uint64_t most_pairs_in_doubt = 16384;
        // The lines assumed before any are read: of 16 blocks, as in
        // ordinary text. (Long lines soon show themselves, and over them
        // line ends decide nothing alone: line_ends_alone.)
        double prior_lines = 1.0;
        double prior_blocks = 16.0;
    };

    explicit line_end_lattice(stretch_judge& judge);
    line_end_lattice(stretch_judge& judge, const weights& weights);

    // Of `pairs` (`count` of them, and more after them up to `known` in all
    // for the confirmation), the leading ones that end lines beyond doubt
    // where only one reading is open: those are decided at once, and their
    // number given back. What on_pair would do for each, at less cost.
    // `cut_short`: the caller passed fewer than it would have, and calls
    // again with the rest before anything else if all are taken (so that
    // the line ends are handed out in parts): the parts decide as one call.
    std::size_t end_lines_at_once(pair_list pairs, std::size_t count, std::size_t known,
                                  bool cut_short = false);

    // The pair whose CR is at `pair`; `later` are the next pairs already
    // found (any number), used to confirm a line end quickly. `last`: the
    // file ends with this pair.
    void on_pair(std::uint64_t pair, pair_list later, std::size_t later_count, bool last);
    // A line ends at `pair`, whatever the readings say: the evidence held
    // decides between them first.
    void end_line_at(std::uint64_t pair);
    // The end of a file that does not end with a pair.
    void at_end_without_pair(std::uint64_t end);

    // More than one reading open: bytes from undecided_from() on are held.
    bool in_doubt() const { return open_count_ > 1; }
    // No line end before this is still in question.
    std::uint64_t undecided_from() const;

    // Drops the readings that the content up to `upto` shows beyond doubt
    // to be wrong, keeps the rest open.
    void weigh_content(std::uint64_t upto);
    // Decides now, from the evidence up to `upto` (too much held back).
    void decide_now(std::uint64_t upto);

    // The line ends decided since the caller last emptied this, in order.
    std::vector<decided_cut>& decided() { return decided_; }
    // Decisions the file's content could not make: the lines around them
    // may be wrong.
    std::uint64_t doubtful() const { return doubtful_; }

private:
    static constexpr std::uint32_t no_node = 0xffffffff;
    struct node {
        std::uint64_t at;          // the CR of the line end, or the end of the file
        std::uint64_t next_start;  // the first byte after it
        std::uint32_t parent;
        bool damaged;
    };
    struct reading {
        bool open = false;
        double score = 0;              // line ends and damage, in nats
        std::uint64_t line_start = 0;  // of the line being read
        std::uint32_t last_cut = 0;    // its latest line end (a node)
        std::uint32_t close_calls = 0; // decisions on its way it could not tell
    };
    struct stretch_apart {
        std::uint32_t common;  // the last line end both share
        std::uint64_t from;    // where they part, on a block boundary
    };

    bool confirmed_quickly(std::uint64_t pair, pair_list later, std::size_t later_count) const;
    std::uint32_t add_node(std::uint64_t at, std::uint64_t next_start, std::uint32_t parent,
                           bool damaged);
    stretch_apart apart(const reading& a, const reading& b) const;
    content_weight content(const reading& r, const stretch_apart& part, std::uint64_t upto);
    // How much better `a` is than `b`, in nats, over what they read up to
    // `upto`. `exact`: both have read exactly up to `upto`.
    double compare(const reading& a, const reading& b, std::uint64_t upto, bool& close_call);
    // The better of two readings; the other is dropped.
    reading better(const reading& a, const reading& b, std::uint64_t upto);
    void drop_far_behind(std::uint64_t upto);
    void commit_agreed();
    void hand_out(const node& line_end, std::uint64_t line_start);
    void compact_nodes();
    std::size_t best_open() const;
    void recount();
    // The end of a run of end_lines_at_once: `taken` in its last part.
    void end_run(std::size_t taken);

    stretch_judge& judge_;
    weights weights_;
    std::array<reading, 8> readings_;  // by line start modulo 8
    std::size_t open_count_ = 0;
    std::size_t only_ = 0;  // the open reading, when only one is
    std::vector<node> nodes_;
    std::uint32_t root_ = 0;  // decided: every open reading goes through it
    std::vector<decided_cut> decided_;
    std::vector<line_stretch> stretches_;
    std::vector<std::uint32_t> path_;
    std::uint64_t doubtful_ = 0;
    std::uint64_t pairs_in_doubt_ = 0;

    // What the lines read so far say of line ends.
    std::uint64_t lines_ = 0;
    std::uint64_t blocks_ = 0;
    std::uint64_t lines_at_recount_ = 0;
    double line_end_ = 0;
    bool quick_ = false;
    // A run of line ends taken in parts: its recount waits for its end.
    bool recount_held_ = false;
};

}  // namespace varnelle
