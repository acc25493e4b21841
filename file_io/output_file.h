// The one writer every output goes through.
//
// Bytes go to a temporary file beside the output, created exclusively and
// private before anything is written. Only commit() makes them the output:
// flushed, given permissions no wider than the input's, forced to disk and
// renamed over the output name in one step. An output that is a symbolic
// link is written through: its final target is replaced and the link stays.
// A read-only output is refused. An output_file destroyed before
// commit() (a failure, an interruption) removes its temporary file, so an
// existing output stays as it was and no partial file is left.
//
// A stream (standard output, the command-line tool's "-o -") goes through
// it too, with the same buffering: its bytes go out as they are written,
// with no file to hold them back, no disk to force them to, and nothing to
// take back when the command fails.
#pragma once

#include "file_io/aligned_buffer.h"
#include "file_io/background_sync.h"
#include "file_io/platform_files.h"

#include <chrono>
#include <memory>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace varnelle {

// Thrown when the reader of a stream output has gone (a closed pipe):
// there is no one left to tell, and nothing more to write.
struct output_reader_gone {};

class output_file {
public:
    static constexpr std::size_t buffer_size = std::size_t{1} << 20;

    // `permissions_like`: a file the output must not be more open than
    // (the input); empty keeps the output private to its owner.
    // `permissions_from`: that file, open already (it must stay open until
    // finish()), so its name is not looked up again.
    // `examined`: what examine_output(path) gave just before, not asked again.
    explicit output_file(std::string path, std::string permissions_like = {},
                         const platform::native_file* permissions_from = nullptr,
                         const platform::output_place* examined = nullptr);
    // `stream` written as it comes; `name` names it in messages.
    static std::unique_ptr<output_file> to_stream(platform::native_file stream, std::string name);

    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    const std::string& path() const { return path_; }
    // Bytes written so far.
    std::uint64_t size() const { return written_ + used_; }

    // Room for `size` bytes (at most buffer_size) to be filled in place,
    // then handed over with advance().
    unsigned char* space(std::size_t size)
    {
        if (buffer_.size() - used_ < size) {
            flush();
        }
        return buffer_.data() + used_;
    }
    void advance(std::size_t size) { used_ += size; }

    void write(const unsigned char* data, std::size_t size)
    {
        if (buffer_.size() - used_ >= size) {
            std::memcpy(buffer_.data() + used_, data, size);
            used_ += size;
            return;
        }
        write_through(data, size);
    }
    void write(std::string_view text)
    {
        write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }
    // As write(), but the bytes that fall between two of the file's
    // `in_place_boundary`s go to the system from where they are, after what
    // the buffer holds; only those before the first and after the last go
    // through the buffer. A fresh page of the buffer costs the system a
    // fault (a 1 MiB output, 256 of them), and the system fills its cache's
    // large pages fastest in pieces that begin and end on their boundaries.
    static constexpr std::size_t in_place_boundary = std::size_t{64} << 10;
    void write_in_place(const unsigned char* data, std::size_t count);

    // Hands every byte written so far to the system and starts the disk on
    // them, as finish() does: what is left to do before the commit (a
    // cipher's buffers and threads let go, the verdict) then goes on while
    // the disk writes.
    void write_out_now();

    // Forces the bytes to the disk as they are written, in steps that each
    // take about `longest` at most, the step sized by how fast the last one
    // went (zero, the default: all at once in commit()).
    void sync_within(std::chrono::milliseconds longest) { sync_wait_ = longest; }

    // Makes the written bytes the output: finish(), make_durable(),
    // put_in_place() and the folder's entry forced to disk. Throws
    // file_error; the temporary file is gone then too.
    void commit();

    // The steps of commit(), for many outputs made durable together
    // (commit_together). Each throws file_error, after which the temporary
    // file is gone, except sync_file_system.
    //
    // Every byte handed to the system and the permissions set; the file is
    // complete but has no name yet. Frees the buffer: a finished output
    // holds an open file and little memory.
    void finish();
    // Forces the whole file system the output is on to the disk (see
    // platform::sync_file_system); false where there is no such call.
    bool sync_file_system();
    // Forces this output to the disk.
    void make_durable();
    // Gives the durable output its name, without forcing the folder's entry
    // to disk (platform::sync_folder_of(target()) does).
    void put_in_place();
    // The file the output replaces (through any links), and its file system.
    const std::string& target() const { return target_; }
    std::uint64_t volume() const { return finished_ ? identity_.volume : platform::volume_of(temporary_.file); }
    // When its file was opened, among all outputs of the process: a file
    // system's flush through an output reports the failures since then.
    std::uint64_t opened() const { return opened_; }
    // The file being written, which keeps its identity when it takes its
    // name: once finished, as it was then (also after it is in place).
    platform::file_state identity() const
    {
        return finished_ ? identity_ : platform::state_of(temporary_.file, path_);
    }

    // Drops everything written; the output name is left untouched.
    void abandon() noexcept;

private:
    output_file(platform::native_file stream, std::string name);
    void flush();
    // Hands `size` bytes to the system: the stream's reader, or the file.
    void hand_over(const unsigned char* data, std::size_t size);
    void sync_step_by_step();
    void write_through(const unsigned char* data, std::size_t size);

    std::string path_;
    std::string target_;  // what path_ leads to, through any links
    std::string permissions_like_;
    const platform::native_file* permissions_from_ = nullptr;
    platform::temporary_file temporary_;
    platform::native_file stream_;  // open: a stream, with no temporary file
    // The buffer the thread's last output left (taken_buffer), else a new
    // one. Uninitialised: a small output touches only the pages it fills,
    // where zeroing the whole buffer was most of a 4 KiB file's cost.
    static aligned_buffer taken_buffer();
    static void leave_buffer(aligned_buffer& buffer) noexcept;
    aligned_buffer buffer_ = taken_buffer();
    std::size_t used_ = 0;
    bool open_ = false;
    std::uint64_t opened_ = 0;
    // Bytes handed to the system, and how many of them it was asked to
    // start writing to the disk: the disk works while the cipher does, and
    // commit() waits only for the last stretch.
    std::uint64_t written_ = 0;
    std::uint64_t writing_out_ = 0;
    std::chrono::milliseconds sync_wait_{};
    std::uint64_t sync_step_ = std::uint64_t{1} << 20;
    std::uint64_t synced_ = 0;
    // With no longest wait: the helper forcing finished stretches as the
    // work goes on, started once the output is large enough to need it.
    std::unique_ptr<background_sync> behind_;
    std::uint64_t handed_behind_ = 0;
    bool finished_ = false;
    platform::file_state identity_;  // once finished
};

}  // namespace varnelle
