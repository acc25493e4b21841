// The input of a file command, owned by it for the command's length: a
// text file to encrypt, read as bytes, or an encrypted file to decrypt,
// read in cipher lines. Each type offers only the reading its command does.
// Opening a named file throws file_error (missing, not a regular file...).
#pragma once

#include "engine/block_cipher.h"
#include "file_io/byte_source.h"
#include "lines/cipher_line_reader.h"
#include "lines/line_reader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace varnelle {

// Either a named file, opened and owned, or a stream of the caller's
// (standard input), which must outlive it.
class input_bytes {
public:
    explicit input_bytes(const std::string& path);
    explicit input_bytes(byte_source& stream);

    byte_source& source() { return *source_; }
    // The file opened; nullptr for a stream.
    const platform::native_file* file() const { return own_ ? &own_->file() : nullptr; }
    // Bytes in all (0 when unknown, as for a stream).
    std::uint64_t size() const { return source_->size(); }

private:
    std::unique_ptr<file_source> own_;
    byte_source* source_;
};

// A text file to encrypt: its bytes, read once from start to end.
class text_input {
public:
    explicit text_input(const std::string& path) : bytes_(path) {}
    explicit text_input(byte_source& stream) : bytes_(stream) {}

    byte_source& bytes() { return bytes_.source(); }
    std::uint64_t size() const { return bytes_.size(); }
    const platform::native_file* file() const { return bytes_.file(); }

private:
    input_bytes bytes_;
};

// An encrypted file to decrypt, read in cipher lines under `cipher` (the
// password the file is read under), which must outlive it.
class encrypted_input {
public:
    // `before_growing`: as cipher_line_reader::limits has it (empty: none).
    encrypted_input(const std::string& path, const block_cipher& cipher,
                    std::function<void(std::size_t more)> before_growing = nullptr)
        : bytes_(path), reader_(bytes_.source(), cipher, reading(std::move(before_growing)))
    {
    }
    encrypted_input(byte_source& stream, const block_cipher& cipher,
                    std::function<void(std::size_t more)> before_growing = nullptr)
        : bytes_(stream), reader_(bytes_.source(), cipher, reading(std::move(before_growing)))
    {
    }

    cipher_line_reader& lines() { return reader_; }
    // What the reader saw of the file's line ends.
    line_end_facts line_ends() const { return reader_.facts(); }
    std::uint64_t size() const { return bytes_.size(); }
    const platform::native_file* file() const { return bytes_.file(); }

private:
    static cipher_line_reader::limits reading(std::function<void(std::size_t more)> before_growing)
    {
        cipher_line_reader::limits limits;
        limits.before_growing = std::move(before_growing);
        return limits;
    }

    input_bytes bytes_;
    cipher_line_reader reader_;
};

}  // namespace varnelle
