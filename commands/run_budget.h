// How much of the machine one file of a run may take while others are at
// work beside it: its threads out of the run's, and memory counted as
// allocated (Windows charges a buffer to the commit limit whole, touched
// or not), so that the files at work together stay well under 64 MiB.
#pragma once

#include "commands/transform_file.h"
#include "lines/cipher_line_reader.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace varnelle {

// More files at once than this gain nothing: the run's thread settles them
// in order, and each holds an open input and output.
inline constexpr std::size_t most_files_at_work = 16;
// The buffers of all the files at work together. One file alone may take
// what it takes on its own (an encryption on every core: about 48 MiB).
inline constexpr std::uint64_t most_bytes_at_work = std::uint64_t{48} << 20;

struct granted_share {
    file_share share;
    std::uint64_t bytes = 0;  // what the file may allocate with it
};

// The bytes a file of `input_size` allocates at work with `threads` threads
// and text read (encrypting) or cipher bytes chunked (decrypting)
// `chunk_bytes` at a time, and (decrypting) read `reads_ahead` reads ahead.
std::uint64_t bytes_at_work(transform_direction direction, std::uint64_t input_size, std::size_t threads,
                            std::size_t chunk_bytes, std::size_t reads_ahead = cipher_line_reader::reads_ahead);

// The share of a file of `input_size`, one of `sharing` files at work at
// once on `threads` threads, within `room` bytes: an even part of the
// threads and of most_bytes_at_work among as many of those files as fit
// side by side, in pieces as small as that takes. nullopt: it does not
// fit, and waits for room. `alone`: no other file is at work, so it goes
// with its whole place whatever it takes.
std::optional<granted_share> share_of(transform_direction direction, std::uint64_t input_size,
                                      std::size_t threads, std::size_t sharing, std::uint64_t room,
                                      bool alone);

}  // namespace varnelle
