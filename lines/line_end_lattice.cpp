#include "lines/line_end_lattice.h"

#include "lines/confirmed_line_ends.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace varnelle {

namespace {

constexpr std::uint64_t group = 8;
// The odds of a line end follow the lines read, recounted this often.
constexpr std::uint64_t recount_every = 256;
// Pairs looked at once for a run the next four confirm.
constexpr std::size_t confirmed_window = 64;

std::size_t alignment_of(std::uint64_t line_start) { return line_start % group; }

// The first `count` pairs as line ends ended by CR LF, into `into`: a cut
// a store where the processor has 16-byte ones (every x86-64 does), its
// padding zeroed, not two stores of its fields.
void store_line_ends(pair_list pairs, std::size_t count, decided_cut* into)
{
    std::size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    static_assert(sizeof(decided_cut) == 16 && offsetof(decided_cut, at) == 0 && offsetof(decided_cut, skip) == 8);
    const __m128i base = _mm_set1_epi64x(static_cast<long long>(pairs.base));
    const __m128i skip = _mm_set1_epi64x(2);
    for (; i + 4 <= count; i += 4) {
        const __m128i offsets = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs.offsets + i));
        const __m128i low = _mm_add_epi64(_mm_unpacklo_epi32(offsets, _mm_setzero_si128()), base);
        const __m128i high = _mm_add_epi64(_mm_unpackhi_epi32(offsets, _mm_setzero_si128()), base);
        auto* const cuts = reinterpret_cast<__m128i*>(into + i);
        _mm_storeu_si128(cuts, _mm_unpacklo_epi64(low, skip));
        _mm_storeu_si128(cuts + 1, _mm_unpackhi_epi64(low, skip));
        _mm_storeu_si128(cuts + 2, _mm_unpacklo_epi64(high, skip));
        _mm_storeu_si128(cuts + 3, _mm_unpackhi_epi64(high, skip));
    }
#endif
    for (; i < count; ++i) {
        into[i] = {pairs[i], 2};
    }
}

}  // namespace

line_end_lattice::line_end_lattice(stretch_judge& judge) : line_end_lattice(judge, weights{}) {}

line_end_lattice::line_end_lattice(stretch_judge& judge, const weights& tuned)
    : judge_(judge), weights_(tuned)
{
    nodes_.push_back({0, 0, no_node, false});  // the start of the file
    readings_[0] = {true, 0.0, 0, root_};
    open_count_ = 1;
    recount();
}

void line_end_lattice::recount()
{
    const double lines = static_cast<double>(lines_) + weights_.prior_lines;
    const double blocks = static_cast<double>(blocks_) + weights_.prior_blocks;
    line_end_ = 2 * std::log(256.0) + std::log(lines / (lines + blocks));
    // Continuing through a line end costs the next four line ends (it
    // realigns only at the fourth) or a damaged line.
    quick_ = 4 * line_end_ >= weights_.beyond_doubt && weights_.damage >= weights_.beyond_doubt;
    lines_at_recount_ = lines_;
}

bool line_end_lattice::confirmed_quickly(std::uint64_t pair, pair_list later, std::size_t later_count) const
{
    // The next four line ends, each a whole line after the last; among them
    // at most one pair of cipher data that could not be a line end of the
    // line continued through this pair either (so only a damaged one).
    constexpr std::size_t confirming = 4;
    constexpr std::size_t data_pairs_allowed = 1;
    if (!quick_) {
        return false;
    }
    std::uint64_t line_start = pair + 2;
    std::size_t confirmed = 0;
    std::size_t data_pairs = 0;
    for (std::size_t i = 0; i < later_count && confirmed < confirming; ++i) {
        if (later[i] - pair > weights_.line_ends_alone) {
            return false;
        }
        if ((later[i] - line_start) % group == 0) {
            line_start = later[i] + 2;
            ++confirmed;
        } else if ((later[i] - pair) % group == 0 || ++data_pairs > data_pairs_allowed) {
            return false;
        }
    }
    return confirmed == confirming;
}

std::size_t line_end_lattice::end_lines_at_once(pair_list pairs, std::size_t count,
                                               std::size_t known, bool cut_short)
{
    if (open_count_ != 1 || !quick_) {
        end_run(0);
        return 0;
    }
    if (!readings_[only_].open) {
        only_ = best_open();
    }
    std::uint64_t line_start = readings_[only_].line_start;
    // Pairs up to `whole_through` each end a whole line after the one before:
    // checked once each, as the run goes on.
    constexpr std::size_t confirming = 4;
    std::size_t whole_through = 0;
    std::size_t taken = 0;
    const std::uint64_t first_start = line_start;
    const std::uint64_t longest = weights_.line_ends_alone;
    for (; taken < count; ++taken) {
        const std::uint64_t pair = pairs[taken];
        if ((pair - line_start) % group != 0) {
            break;
        }
        // The pairs the next four confirm alone, counted a window at a
        // time: a pair they do not confirm costs no more than a window.
        const std::size_t run = confirmed_by_next_four(pairs.offsets + taken, std::min(count - taken, confirmed_window),
                                                       known - taken, longest);
        if (run > 0) {
            taken += run - 1;
            line_start = pairs[taken] + 2;
            continue;
        }
        whole_through = std::max(whole_through, taken);
        while (whole_through < taken + confirming && whole_through + 1 < known &&
               (pairs[whole_through + 1] - pairs[whole_through] - 2) % group == 0) {
            ++whole_through;
        }
        const bool run_confirms = whole_through >= taken + confirming && pairs[taken + confirming] - pair <= longest;
        if (!run_confirms && !confirmed_quickly(pair, pairs + taken + 1, known - taken - 1)) {
            break;
        }
        line_start = pair + 2;
    }
    // The line ends stored in one go once found, and the lines' blocks
    // counted from the first start and the last end: each line is whole
    // blocks, its end two bytes.
    if (taken > 0) {
        const std::size_t had = decided_.size();
        decided_.resize(had + taken);
        store_line_ends(pairs, taken, decided_.data() + had);
        lines_ += taken;
        blocks_ += (pairs[taken - 1] - first_start - 2 * (taken - 1)) / group;
        nodes_[root_].next_start = line_start;
        readings_[only_].open = false;
        only_ = alignment_of(line_start);
        readings_[only_] = {true, 0.0, line_start, root_};
    }
    // The odds follow the lines once the run is over, as for a run taken
    // in one call.
    if (taken == count && cut_short) {
        recount_held_ = recount_held_ || taken > 0;
        return taken;
    }
    end_run(taken);
    return taken;
}

void line_end_lattice::end_run(std::size_t taken)
{
    if ((taken > 0 || recount_held_) && (lines_ - lines_at_recount_ >= recount_every || lines_ < recount_every)) {
        recount();
    }
    recount_held_ = false;
}

void line_end_lattice::on_pair(std::uint64_t pair, pair_list later, std::size_t later_count, bool last)
{
    const std::uint64_t next = pair + 2;
    // Every reading that ends a line here goes on in the same alignment,
    // and so does the one already in it that reads the pair as data: the
    // best of them is kept.
    const std::array<reading, 8> before = readings_;
    const std::size_t into = alignment_of(next);
    const bool confirmed = confirmed_quickly(pair, later, later_count);
    reading best;
    bool have = false;
    if (!last && before[into].open) {
        best = before[into];
        have = true;
    }
    for (std::size_t k = 0; k < before.size(); ++k) {
        const reading& r = before[k];
        if (!r.open) {
            continue;
        }
        const bool damaged = (pair - r.line_start) % group != 0;
        if (!damaged && confirmed) {
            readings_[k].open = false;  // ends its line here beyond doubt
        }
        const reading ended{true, r.score + line_end_ - (damaged ? weights_.damage : 0.0), next,
                          add_node(pair, next, r.last_cut, damaged), r.close_calls};
        best = have ? better(best, ended, next) : ended;
        have = true;
    }
    if (last) {
        // A reading that reads the file's last line end as data leaves a
        // line without an end: no file this program wrote.
        for (reading& r : readings_) {
            r.open = false;
        }
    }
    readings_[into] = best;
    open_count_ = static_cast<std::size_t>(
        std::count_if(readings_.begin(), readings_.end(), [](const reading& r) { return r.open; }));
    drop_far_behind(next);
    // Readings that stay in doubt over many pairs (lines of noise that
    // realign one another endlessly) are decided from what they hold, so
    // that every decision weighs a bounded stretch.
    if (open_count_ > 1 && ++pairs_in_doubt_ > weights_.most_pairs_in_doubt) {
        decide_now(next);
    }
    if (open_count_ == 1) {
        pairs_in_doubt_ = 0;
    }
    commit_agreed();
}

void line_end_lattice::end_line_at(std::uint64_t pair)
{
    decide_now(pair);
    reading& only = readings_[best_open()];
    const std::uint64_t next = pair + 2;
    const bool damaged = (pair - only.line_start) % group != 0;
    const reading cut{true, only.score, next, add_node(pair, next, only.last_cut, damaged), only.close_calls};
    only.open = false;
    readings_[alignment_of(next)] = cut;
    open_count_ = 1;
    commit_agreed();
}

void line_end_lattice::at_end_without_pair(std::uint64_t end)
{
    reading best;
    bool have = false;
    for (const reading& r : readings_) {
        if (!r.open) {
            continue;
        }
        const bool damaged = (end - r.line_start) % group != 0;
        const reading last{true, r.score - (damaged ? weights_.damage : 0.0), end,
                           add_node(end, end, r.last_cut, damaged), r.close_calls};
        best = have ? better(best, last, end) : last;
        have = true;
    }
    for (reading& r : readings_) {
        r.open = false;
    }
    readings_[alignment_of(end)] = best;
    open_count_ = 1;
    commit_agreed();
}

std::uint64_t line_end_lattice::undecided_from() const
{
    std::uint64_t from = std::numeric_limits<std::uint64_t>::max();
    for (const reading& r : readings_) {
        if (!r.open || r.last_cut == root_) {
            continue;
        }
        std::uint32_t first = r.last_cut;
        while (nodes_[first].parent != root_) {
            first = nodes_[first].parent;
        }
        from = std::min(from, nodes_[first].at);
    }
    return from;
}

void line_end_lattice::weigh_content(std::uint64_t upto)
{
    bool again = true;
    while (again && open_count_ > 1) {
        again = false;
        const std::size_t best = best_open();
        for (std::size_t k = 0; k < readings_.size(); ++k) {
            if (k == best || !readings_[k].open) {
                continue;
            }
            bool close_call = false;
            const double lead = compare(readings_[best], readings_[k], upto, close_call);
            if (lead >= weights_.overwhelming) {
                readings_[k].open = false;
                --open_count_;
            } else if (lead <= -weights_.overwhelming) {
                readings_[best].open = false;
                --open_count_;
                again = true;
                break;
            }
        }
    }
    commit_agreed();
}

void line_end_lattice::decide_now(std::uint64_t upto)
{
    if (open_count_ < 2) {
        return;
    }
    reading best;
    bool have = false;
    for (const reading& r : readings_) {
        if (r.open) {
            best = have ? better(best, r, upto) : r;
            have = true;
        }
    }
    for (reading& r : readings_) {
        r.open = false;
    }
    readings_[alignment_of(best.line_start)] = best;
    open_count_ = 1;
    commit_agreed();
}

std::uint32_t line_end_lattice::add_node(std::uint64_t at, std::uint64_t next_start,
                                         std::uint32_t parent, bool damaged)
{
    nodes_.push_back({at, next_start, parent, damaged});
    return static_cast<std::uint32_t>(nodes_.size() - 1);
}

line_end_lattice::stretch_apart line_end_lattice::apart(const reading& a, const reading& b) const
{
    std::uint32_t u = a.last_cut;
    std::uint32_t v = b.last_cut;
    std::uint32_t first_a = no_node;
    std::uint32_t first_b = no_node;
    while (u != v) {
        if (v == root_ || (u != root_ && nodes_[u].at >= nodes_[v].at)) {
            first_a = u;
            u = nodes_[u].parent;
        } else {
            first_b = v;
            v = nodes_[v].parent;
        }
    }
    const std::uint64_t start = nodes_[u].next_start;
    std::uint64_t parted = std::numeric_limits<std::uint64_t>::max();
    if (first_a != no_node) {
        parted = nodes_[first_a].at;
    }
    if (first_b != no_node) {
        parted = std::min(parted, nodes_[first_b].at);
    }
    if (parted == std::numeric_limits<std::uint64_t>::max()) {
        return {u, parted};
    }
    // In the line both share, from the block in which they part.
    return {u, start + (parted - start) / group * group};
}

content_weight line_end_lattice::content(const reading& r, const stretch_apart& part, std::uint64_t upto)
{
    path_.clear();
    for (std::uint32_t n = r.last_cut; n != part.common; n = nodes_[n].parent) {
        path_.push_back(n);
    }
    stretches_.clear();
    // What both readings share before they part comes first, for both: the
    // content is judged given it, which matters in a file's first lines,
    // before any text is learnt. The line they share, then the lines before
    // it not decided yet, up to shared_context bytes in all.
    std::uint64_t budget = weights_.shared_context;
    const std::uint64_t shared_start = nodes_[part.common].next_start;
    const std::uint64_t shared_from = part.from - std::min((part.from - shared_start) / group * group, budget);
    if (shared_from < part.from) {
        stretches_.push_back({shared_from, part.from});
        budget -= part.from - shared_from;
    }
    for (std::uint32_t n = part.common; n != root_ && budget >= group; n = nodes_[n].parent) {
        const std::uint64_t start = nodes_[nodes_[n].parent].next_start;
        const std::uint64_t whole = std::min((nodes_[n].at - start) / group * group, budget);
        if (whole > 0) {
            stretches_.push_back({start, start + whole});
            budget -= whole;
        }
    }
    const std::size_t context_count = stretches_.size();
    std::reverse(stretches_.begin(), stretches_.end());
    std::uint64_t from = part.from;
    for (auto it = path_.rbegin(); it != path_.rend() && from < upto; ++it) {
        const node& cut = nodes_[*it];
        stretches_.push_back({from, std::min(cut.at, upto)});
        from = cut.next_start;
    }
    if (from < upto) {
        stretches_.push_back({from, upto});
    }
    return judge_.content_evidence(stretches_, context_count);
}

double line_end_lattice::compare(const reading& a, const reading& b, std::uint64_t upto,
                                 bool& close_call)
{
    const double by_line_ends = a.score - b.score;
    const stretch_apart part = apart(a, b);
    if (part.from >= upto) {
        close_call = std::abs(by_line_ends) < weights_.told_apart;
        return by_line_ends;
    }
    const std::uint64_t stretch = upto - part.from;
    if (stretch <= weights_.line_ends_alone && std::abs(by_line_ends) >= weights_.beyond_doubt) {
        return by_line_ends;
    }
    for (std::uint64_t span = weights_.first_weighing;; span *= 8) {
        const std::uint64_t to = span >= stretch ? upto : part.from + span;
        const content_weight of_a = content(a, part, to);
        const content_weight of_b = content(b, part, to);
        const double lead = by_line_ends + of_a.all - of_b.all;
        if (to == upto) {
            const content_weight& kept = lead >= 0 ? of_a : of_b;
            close_call = std::abs(lead) < weights_.told_apart || kept.all - kept.context < kept.noise / 2;
            return lead;
        }
        if (std::abs(lead) >= weights_.overwhelming) {
            return lead;
        }
    }
}

line_end_lattice::reading line_end_lattice::better(const reading& a, const reading& b,
                                                   std::uint64_t upto)
{
    bool close_call = false;
    const double lead = compare(a, b, upto, close_call);
    // A close call counts only if the reading it kept is the one finally
    // taken: most compare two readings that are both wrong.
    reading kept = lead >= 0 ? a : b;
    kept.close_calls += close_call ? 1 : 0;
    return kept;
}

void line_end_lattice::drop_far_behind(std::uint64_t upto)
{
    if (open_count_ < 2) {
        return;
    }
    const std::size_t best = best_open();
    for (std::size_t k = 0; k < readings_.size(); ++k) {
        reading& r = readings_[k];
        if (k == best || !r.open || readings_[best].score - r.score < weights_.beyond_doubt) {
            continue;
        }
        if (upto - apart(readings_[best], r).from <= weights_.line_ends_alone) {
            r.open = false;
            --open_count_;
        }
    }
}

void line_end_lattice::commit_agreed()
{
    // The last line end that every open reading goes through.
    std::uint32_t agreed = no_node;
    for (const reading& r : readings_) {
        if (!r.open) {
            continue;
        }
        if (agreed == no_node) {
            agreed = r.last_cut;
            continue;
        }
        std::uint32_t u = agreed;
        std::uint32_t v = r.last_cut;
        while (u != v) {
            if (v == root_ || (u != root_ && nodes_[u].at >= nodes_[v].at)) {
                u = nodes_[u].parent;
            } else {
                v = nodes_[v].parent;
            }
        }
        agreed = u;
    }
    if (open_count_ == 1) {
        reading& only = readings_[best_open()];
        doubtful_ += only.close_calls;
        only.close_calls = 0;
    }
    if (agreed == no_node || agreed == root_) {
        return;
    }
    path_.clear();
    for (std::uint32_t n = agreed; n != root_; n = nodes_[n].parent) {
        path_.push_back(n);
    }
    std::uint64_t line_start = nodes_[root_].next_start;
    for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
        hand_out(nodes_[*it], line_start);
        line_start = nodes_[*it].next_start;
    }
    root_ = agreed;
    nodes_[root_].parent = no_node;
    constexpr std::size_t most_nodes = 1024;
    if (nodes_.size() > most_nodes) {
        compact_nodes();
    }
}

void line_end_lattice::hand_out(const node& line_end, std::uint64_t line_start)
{
    decided_.push_back({line_end.at, static_cast<std::uint8_t>(line_end.next_start - line_end.at)});
    if (!line_end.damaged) {
        ++lines_;
        blocks_ += (line_end.at - line_start) / group;
    }
    if (lines_ < recount_every || lines_ - lines_at_recount_ >= recount_every) {
        recount();
    }
}

void line_end_lattice::compact_nodes()
{
    std::vector<node> kept;
    std::vector<std::uint32_t> moved_to(nodes_.size(), no_node);
    kept.push_back(nodes_[root_]);
    moved_to[root_] = 0;
    for (reading& r : readings_) {
        if (!r.open) {
            continue;
        }
        path_.clear();
        for (std::uint32_t n = r.last_cut; moved_to[n] == no_node; n = nodes_[n].parent) {
            path_.push_back(n);
        }
        for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
            node copy = nodes_[*it];
            copy.parent = moved_to[copy.parent];
            moved_to[*it] = static_cast<std::uint32_t>(kept.size());
            kept.push_back(copy);
        }
        r.last_cut = moved_to[r.last_cut];
    }
    nodes_ = std::move(kept);
    root_ = 0;
}

std::size_t line_end_lattice::best_open() const
{
    std::size_t best = readings_.size();
    for (std::size_t k = 0; k < readings_.size(); ++k) {
        if (readings_[k].open && (best == readings_.size() || readings_[k].score > readings_[best].score)) {
            best = k;
        }
    }
    return best;
}

}  // namespace varnelle
