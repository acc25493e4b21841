#include "commands/run_budget.h"

#include "file_io/output_file.h"
#include "lines/batch_pipeline.h"
#include "lines/cipher_line_reader.h"
#include "lines/cipher_chunks.h"
#include "lines/text_chunks.h"

#include <algorithm>

namespace varnelle {

namespace {

// Reads of text no smaller than this: below it a chunk is handed over for
// too little work.
constexpr std::size_t least_chunk_bytes = std::size_t{64} << 10;
// What a file holds besides its buffers: the text model, the evidence, the
// names.
constexpr std::uint64_t bytes_of_a_file = std::uint64_t{256} << 10;

// Batches a pipeline of `threads` threads keeps at most (ordered_pipeline's
// own count), of `needed` it can use at all: they are made as first needed.
std::uint64_t batches_made(std::size_t threads, std::size_t batch_bytes, std::size_t most_in_flight,
                           std::uint64_t needed)
{
    const std::size_t slots =
        threads <= 1 ? 1
                     : std::clamp(pipeline_batches_per_thread * threads + pipeline_spare_batches, std::size_t{3},
                                  std::max(std::size_t{3}, most_in_flight / batch_bytes));
    return std::min<std::uint64_t>(slots, needed);
}

}  // namespace

std::uint64_t bytes_at_work(transform_direction direction, std::uint64_t input_size, std::size_t threads,
                            std::size_t chunk_bytes, std::size_t reads_ahead)
{
    std::uint64_t bytes = bytes_of_a_file + output_file::buffer_size;
    if (direction == transform_direction::encrypt) {
        const std::size_t chunk = text_read_for(input_size, chunk_bytes);
        const std::size_t held = text_chunk::bytes_held(chunk);
        bytes += chunk;  // the carry
        bytes += batches_made(threads, held, text_chunk::most_bytes_in_flight, input_size / chunk + 2) * held;
        return bytes;
    }
    const cipher_line_reader::limits reading;
    const std::size_t chunk = cipher_chunk_for(input_size, chunk_bytes);
    const std::size_t held = cipher_chunk::bytes_held(chunk);
    // What the reader starts with (its buffer, and room for the pairs and
    // line ends a read of the shortest lines gives); any more it asks for
    // (grow_share).
    bytes += cipher_line_reader::bytes_at_start(reading, input_size);
    if (threads >= cipher_line_reader::fewest_threads_reading_ahead && input_size > 2 * reading.read_size) {
        bytes += cipher_line_reader::bytes_read_ahead(reading, reads_ahead);
    }
    bytes += batches_made(threads, held, cipher_chunk::most_bytes_in_flight, input_size / chunk + 2) * held;
    return bytes;
}

std::optional<granted_share> share_of(transform_direction direction, std::uint64_t input_size,
                                      std::size_t threads, std::size_t sharing, std::uint64_t room,
                                      bool alone)
{
    sharing = std::max<std::size_t>(1, sharing);
    const bool encrypting = direction == transform_direction::encrypt;
    const auto granted = [&](std::size_t given, std::size_t chunk, std::size_t reads = cipher_line_reader::reads_ahead) {
        return granted_share{{given, encrypting ? text_read_for(input_size, chunk) : cipher_chunk_for(input_size, chunk),
                              encrypting ? 0 : reads},
                             bytes_at_work(direction, input_size, given, chunk, reads)};
    };
    // As many files side by side as fit, each with an even part of the
    // threads and of the bytes, in pieces as small as that takes: a few
    // files on every core finish together, where the first ones on many
    // threads and a last one on one would leave that one to end alone.
    for (std::size_t side_by_side = sharing; side_by_side >= 1; --side_by_side) {
        const std::size_t place = std::max<std::size_t>(1, threads / side_by_side);
        const std::uint64_t part = std::min(room, most_bytes_at_work / side_by_side);
        for (std::size_t chunk = encrypting ? chunk_read_size : cipher_chunk_size; chunk >= least_chunk_bytes;
             chunk /= 2) {
            for (std::size_t reads = cipher_line_reader::reads_ahead; reads >= 1; --reads) {
                if (const granted_share share = granted(place, chunk, reads); share.bytes <= part) {
                    return share;
                }
                if (encrypting) {
                    break;
                }
            }
        }
    }
    // Alone, a file goes with its whole place whatever it takes, as it
    // would on its own.
    if (alone) {
        return granted(std::max<std::size_t>(1, threads / sharing), encrypting ? chunk_read_size : cipher_chunk_size);
    }
    return std::nullopt;
}

}  // namespace varnelle
