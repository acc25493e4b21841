/*
 * Keeps open files under numbers from 1 up, number n in slot n - 1, where an empty slot is a free
 * number. Opening takes a free slot, builds the reader or writer and fills the slot last; input,
 * output, line_ends and input_bytes go through find and then check that the file is of the kind
 * asked for. Outputs end either in close_file, which commits them, or in release_output, which
 * hands them over uncommitted.
 */
#include "commands/text_files.h"

#include "lines/cipher_line_reader.h"
#include "lines/text_line_reader.h"

#include <stdexcept>

namespace varnelle {

// Members are destroyed in reverse order, so the reader goes before the source it reads from.
// source may also point at a byte source owned by the caller, which must stay alive while the file
// is open.
struct text_files::open_file {
    std::unique_ptr<file_source> own_source;  // a named file
    byte_source* source = nullptr;
    std::unique_ptr<line_reader> reader;
    cipher_line_reader* cipher_reader = nullptr;  // the reader, for an encrypted input
    std::unique_ptr<output_file> writer;
};

text_files::text_files() = default;
text_files::~text_files() = default;

int text_files::next_free_file_number() const
{
    // The lowest gap wins: with 1 and 3 open the answer is 2, with 1 and 2 open it is 3. Nothing
    // is reserved until a file is opened under the number.
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (!files_[i]) {
            return static_cast<int>(i) + 1;
        }
    }
    return static_cast<int>(files_.size()) + 1;
}

text_files::open_file& text_files::find(int file_no)
{
    if (file_no < 1 || static_cast<std::size_t>(file_no) > files_.size() ||
        !files_[static_cast<std::size_t>(file_no) - 1]) {
        throw std::logic_error("file number " + std::to_string(file_no) + " is not open");
    }
    return *files_[static_cast<std::size_t>(file_no) - 1];
}

namespace {

// The slot for `file_no`, which must be free.
template <class Slots>
auto& free_slot(Slots& files, int file_no)
{
    if (file_no < 1) {
        throw std::logic_error("file number " + std::to_string(file_no) + " is not valid");
    }
    const auto index = static_cast<std::size_t>(file_no) - 1;
    if (files.size() <= index) {
        // Opening 4 first leaves slots 0 to 2 empty, which are free numbers like those of closed
        // files.
        files.resize(index + 1);
    }
    if (files[index]) {
        throw std::logic_error("file number " + std::to_string(file_no) + " is in use");
    }
    return files[index];
}

}  // namespace

void text_files::open_for_input(int file_no, const std::string& path)
{
    auto source = std::make_unique<file_source>(path);
    open_for_input(file_no, *source);
    // The source is on the heap, so moving the pointer leaves the address the reader already holds
    // unchanged. Until this line the local owns it, and frees it if the number is taken.
    find(file_no).own_source = std::move(source);
}

void text_files::open_for_input(int file_no, const std::string& path, const block_cipher& cipher)
{
    auto source = std::make_unique<file_source>(path);
    open_for_input(file_no, *source, cipher);
    find(file_no).own_source = std::move(source);
}

void text_files::open_for_input(int file_no, byte_source& source)
{
    auto& slot = free_slot(files_, file_no);
    auto file = std::make_unique<open_file>();
    file->source = &source;
    file->reader = std::make_unique<text_line_reader>(source);
    // Filled last: if building the reader throws, the number is still free.
    slot = std::move(file);
}

void text_files::open_for_input(int file_no, byte_source& source, const block_cipher& cipher)
{
    auto& slot = free_slot(files_, file_no);
    auto file = std::make_unique<open_file>();
    file->source = &source;
    auto reader = std::make_unique<cipher_line_reader>(source, cipher);
    // Taken before the move below empties reader, and kept so that line_ends can reach facts().
    file->cipher_reader = reader.get();
    file->reader = std::move(reader);
    slot = std::move(file);
}

void text_files::open_for_output(int file_no, const std::string& path,
                                 const std::string& permissions_like)
{
    auto& slot = free_slot(files_, file_no);
    auto file = std::make_unique<open_file>();
    file->writer = std::make_unique<output_file>(path, permissions_like);
    slot = std::move(file);
}

void text_files::open_for_output(int file_no, std::unique_ptr<output_file> output)
{
    auto& slot = free_slot(files_, file_no);
    auto file = std::make_unique<open_file>();
    file->writer = std::move(output);
    slot = std::move(file);
}

bool text_files::at_end_of_file(int file_no) { return input(file_no).at_end(); }

void text_files::close_file(int file_no)
{
    find(file_no);
    // The number is free again whether or not the output could be put in place.
    const std::unique_ptr<open_file> closing =
        std::move(files_[static_cast<std::size_t>(file_no) - 1]);
    if (closing->writer) {
        closing->writer->commit();
    }
}

std::unique_ptr<output_file> text_files::release_output(int file_no)
{
    // Called for its checks alone: a number that is closed or an input throws before its slot is
    // emptied.
    output(file_no);
    const std::unique_ptr<open_file> closing = std::move(files_[static_cast<std::size_t>(file_no) - 1]);
    return std::move(closing->writer);
}

line_end_facts text_files::line_ends(int file_no)
{
    open_file& file = find(file_no);
    if (!file.cipher_reader) {
        throw std::logic_error("file number " + std::to_string(file_no) + " is not an encrypted input");
    }
    return file.cipher_reader->facts();
}

line_reader& text_files::input(int file_no)
{
    open_file& file = find(file_no);
    if (!file.reader) {
        throw std::logic_error("file number " + std::to_string(file_no) + " is not an input");
    }
    return *file.reader;
}

output_file& text_files::output(int file_no)
{
    open_file& file = find(file_no);
    if (!file.writer) {
        throw std::logic_error("file number " + std::to_string(file_no) + " is not an output");
    }
    return *file.writer;
}

byte_source& text_files::input_bytes(int file_no)
{
    open_file& file = find(file_no);
    if (!file.source || file.cipher_reader) {
        throw std::logic_error("file number " + std::to_string(file_no) + " is not a text input");
    }
    return *file.source;
}

std::uint64_t text_files::input_size(int file_no)
{
    open_file& file = find(file_no);
    // An output has no source and counts as 0 bytes.
    return file.source ? file.source->size() : 0;
}

}  // namespace varnelle
