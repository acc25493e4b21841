#include "file_io/output_file.h"

#include "file_io/file_error.h"
#include "file_io/standard_files.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <cerrno>
#include <cstring>

namespace varnelle {

namespace {

// Large enough that the disk gets long writes, small enough to keep it busy
// and that the stretch left for the end is short: the system allocates its
// blocks and sends it out while the caller waits (8 MiB took a millisecond).
constexpr std::uint64_t write_out_step = std::uint64_t{2} << 20;

// How much the helper thread forces at a time: large enough that the calls
// are few, small enough that the final flush has little left.
constexpr std::uint64_t sync_behind_step = std::uint64_t{32} << 20;

#ifdef _WIN32
// A flush on a handle would hold up the writes on it: no helper there.
constexpr bool syncs_behind = false;
#else
constexpr bool syncs_behind = true;
#endif

// The order outputs are opened in, whichever thread opens them.
std::atomic<std::uint64_t> outputs_opened{0};

// The buffer of the output each thread finished last, for its next: the
// files of a run write through pages already given to the process, where
// a fresh buffer each cost the system's page faults, and one freed and
// taken again from the heap left holes that the files waiting for their
// group's flush kept (2000 notes one after the other held 86 MiB).
thread_local aligned_buffer spare_buffer{0};

}  // namespace

output_file::output_file(std::string path, std::string permissions_like,
                         const platform::native_file* permissions_from, const platform::output_place* examined)
    : path_(std::move(path)), permissions_like_(std::move(permissions_like)), permissions_from_(permissions_from)
{
    const platform::output_place place = examined != nullptr ? *examined : platform::examine_output(path_);
    if (place.folder) {
        throw file_error(path_, "cannot be written", std::strerror(EISDIR));
    }
    // A link stays a link: its target is what gets replaced.
    target_ = place.target;
    // The user protected it; the system would not let it be opened for writing.
    if (place.read_only) {
        throw file_error(path_, "is read-only. Nothing was changed.");
    }
    temporary_ = platform::create_temporary_beside(target_);
    opened_ = ++outputs_opened;
    open_ = true;
}

output_file::output_file(platform::native_file stream, std::string name)
    : path_(std::move(name)), stream_(std::move(stream))
{
    open_ = true;
}

std::unique_ptr<output_file> output_file::to_stream(platform::native_file stream, std::string name)
{
    return std::unique_ptr<output_file>(new output_file(std::move(stream), std::move(name)));
}

output_file::~output_file()
{
    abandon();
    leave_buffer(buffer_);
}

aligned_buffer output_file::taken_buffer()
{
    if (spare_buffer.size() == buffer_size) {
        return std::exchange(spare_buffer, aligned_buffer(0));
    }
    return aligned_buffer(buffer_size);
}

void output_file::leave_buffer(aligned_buffer& buffer) noexcept
{
    if (buffer.size() == buffer_size && spare_buffer.size() == 0) {
        spare_buffer = std::move(buffer);
    }
    buffer = aligned_buffer(0);
}

void output_file::write_through(const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        if (used_ == buffer_.size()) {
            flush();
        }
        const std::size_t part = std::min(size, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, data, part);
        used_ += part;
        data += part;
        size -= part;
    }
}

void output_file::write_in_place(const unsigned char* data, std::size_t count)
{
    const std::size_t head = std::min(
        count, static_cast<std::size_t>((in_place_boundary - size() % in_place_boundary) % in_place_boundary));
    const std::size_t middle = (count - head) / in_place_boundary * in_place_boundary;
    write(data, head);
    if (middle == 0) {
        write(data + head, count - head);
        return;
    }
    if (used_ > 0) {
        flush();  // up to a boundary
    }
    hand_over(data + head, middle);
    write(data + head + middle, count - head - middle);
}

void output_file::flush()
{
    const std::size_t size = used_;
    used_ = 0;
    hand_over(buffer_.data(), size);
}

void output_file::hand_over(const unsigned char* data, std::size_t size)
{
    if (stream_.is_open()) {
        if (!platform::write_to_stream(stream_, data, size, path_)) {
            abandon();
            throw output_reader_gone{};
        }
        return;
    }
    try {
        platform::write_all(temporary_.file, data, size, path_);
        written_ += size;
        if (sync_wait_.count() > 0 && written_ - synced_ >= sync_step_) {
            sync_step_by_step();
        } else if (written_ - writing_out_ >= write_out_step) {
            platform::start_writing_out(temporary_.file, writing_out_, written_ - writing_out_);
            writing_out_ = written_;
            if (syncs_behind && sync_wait_.count() == 0 && written_ - handed_behind_ >= sync_behind_step) {
                if (!behind_) {
                    behind_ = std::make_unique<background_sync>(temporary_.file, path_);
                }
                behind_->written_up_to(written_);
                handed_behind_ = written_;
            }
        }
    } catch (...) {
        abandon();
        throw;
    }
}

void output_file::sync_step_by_step()
{
    const auto start = std::chrono::steady_clock::now();
    platform::sync_data(temporary_.file, path_);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The next step as large as this pace forces in half the longest wait.
    const double pace = static_cast<double>(written_ - synced_) / std::max(took, 1e-4);
    const double step = pace * std::chrono::duration<double>(sync_wait_).count() / 2;
    sync_step_ = static_cast<std::uint64_t>(std::clamp(step, 1048576.0, 67108864.0));
    synced_ = writing_out_ = written_;
}

void output_file::commit()
{
    if (stream_.is_open()) {
        flush();
        open_ = false;
        return;
    }
    if (!finished_) {
        finish();
    }
    make_durable();
    put_in_place();
    // The new name itself must survive a crash too.
    platform::sync_folder_of(target_);
}

void output_file::write_out_now()
{
    flush();  // a failure abandons the output
    if (!stream_.is_open() && written_ > writing_out_ && sync_wait_.count() == 0) {
        platform::start_writing_out(temporary_.file, writing_out_, written_ - writing_out_);
        writing_out_ = written_;
    }
}

void output_file::finish()
{
    try {
        // The disk starts on the rest now, from the thread that wrote it:
        // a group's one flush then waits for its files instead of writing
        // them one after the other.
        write_out_now();
        if (permissions_from_ != nullptr) {
            platform::share_no_wider_than(temporary_.file, *permissions_from_, permissions_like_, path_);
            permissions_from_ = nullptr;
        } else if (!permissions_like_.empty()) {
            platform::share_no_wider_than(temporary_.file, permissions_like_, path_);
        }
        if (behind_) {
            behind_->stop();
            behind_.reset();
        }
        leave_buffer(buffer_);
        // Told once here, on the thread that wrote it, not again by a
        // group's commit one file after the other.
        identity_ = platform::state_of(temporary_.file, path_);
        finished_ = true;
    } catch (...) {
        abandon();
        throw;
    }
}

bool output_file::sync_file_system() { return platform::sync_file_system(temporary_.file, path_); }

void output_file::make_durable()
{
    try {
        platform::sync_all(temporary_.file, path_);
    } catch (...) {
        abandon();
        throw;
    }
}

void output_file::put_in_place()
{
    try {
        platform::name_file(temporary_, target_);
        open_ = false;
    } catch (...) {
        abandon();
        throw;
    }
}

void output_file::abandon() noexcept
{
    if (!open_) {
        return;
    }
    open_ = false;
    used_ = 0;
    behind_.reset();
    if (!stream_.is_open()) {
        platform::discard(temporary_);
    }
}

}  // namespace varnelle
