// The input and output of a run of files with no Varnelle code, the way
// varnelle-cli moves their bytes: each INPUT on a thread of its own, read
// in reads of the reader's size one ahead on a helper thread, OUTPUT_BYTES
// written from the reads into an unnamed file in its folder (O_TMPFILE) in
// writes of the output's buffer size, the disk asked to start writing every
// 2 MiB and each 32 MiB stretch forced on a helper thread as it is done,
// then forced, named (linkat of the open file, else through /proc) and its
// folder forced. Run once with four inputs and four times with one each,
// it shows what the system alone makes of the run's I/O in one process and
// in four (bench/four_files.sh --bound).
//   four_outputs FROM TO OUTPUT_BYTES INPUT...
// Each INPUT ends in .FROM; its output is the same name ending in .TO.
// Linux only.
#include "bound_output.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace bound_output;

// Reads of one file, one ahead of the thread taking them.
class reads_ahead {
public:
    explicit reads_ahead(int file) : file_(file), helper_([this] { work(); }) {}
    ~reads_ahead() { helper_.join(); }

    // The next read's bytes (0 at the end), valid until the next call.
    std::size_t next(const unsigned char*& bytes)
    {
        std::unique_lock lock(mutex_);
        if (taken_ > 0) {
            --full_;  // the one handed out before is free again
            changed_.notify_all();
        }
        changed_.wait(lock, [this] { return full_ > 0; });
        slot& s = slots_[taken_++ % slots_.size()];
        bytes = s.bytes.get();
        return s.size;
    }

private:
    struct slot {
        std::unique_ptr<unsigned char[]> bytes{new unsigned char[read_size]};
        std::size_t size = 0;
    };

    void work()
    {
        for (std::size_t sequence = 0;; ++sequence) {
            slot& s = slots_[sequence % slots_.size()];
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return full_ < slots_.size(); });
            }
            const ssize_t got = ::read(file_, s.bytes.get(), read_size);
            if (got < 0) {
                fail("read");
            }
            s.size = static_cast<std::size_t>(got);
            {
                const std::lock_guard lock(mutex_);
                ++full_;
            }
            changed_.notify_all();
            if (got == 0) {
                return;
            }
        }
    }

    int file_;
    // One being taken from, one read ahead.
    std::vector<slot> slots_ = std::vector<slot>(2);
    std::size_t full_ = 0;
    std::size_t taken_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread helper_;  // last: started once the rest is made
};

// Forces each finished stretch of an output while the next is written.
class sync_behind {
public:
    explicit sync_behind(int file) : file_(file), helper_([this] { work(); }) {}
    ~sync_behind()
    {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        helper_.join();
    }
    void written_up_to(std::size_t end)
    {
        {
            const std::lock_guard lock(mutex_);
            written_ = end;
        }
        changed_.notify_all();
    }

private:
    void work()
    {
        std::size_t synced = 0;
        for (;;) {
            std::size_t end = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return done_ || written_ > synced; });
                if (written_ == synced) {
                    return;
                }
                end = written_;
            }
            ::sync_file_range(file_, static_cast<off_t>(synced), static_cast<off_t>(end - synced),
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
            synced = end;
        }
    }

    int file_;
    std::size_t written_ = 0;
    bool done_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread helper_;  // last
};

void store(const std::string& input_path, const std::string& output_path, std::size_t output_bytes)
{
    const int input = open_input(input_path);
    const int output = open_unnamed(output_path);
    // The output's own buffer, filled from the reads as the decrypted
    // chunks fill it, and written whole.
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[write_size]);
    std::size_t written = 0;
    std::size_t writing_out = 0;
    std::size_t handed_behind = 0;
    {
        reads_ahead reads(input);
        sync_behind behind(output);
        std::size_t used = 0;
        const unsigned char* bytes = nullptr;
        std::size_t size = reads.next(bytes);
        std::size_t taken = 0;
        while (written + used < output_bytes) {
            if (taken == size && size > 0) {
                size = reads.next(bytes);
                taken = 0;
            }
            // Past the input's end (an encryption's longer output), the
            // last read's bytes again.
            const std::size_t part = std::min({write_size - used, output_bytes - written - used,
                                               size > 0 ? size - taken : write_size - used});
            if (size > 0) {
                std::copy_n(bytes + taken, part, buffer.get() + used);
                taken += part;
            }
            used += part;
            if (used == write_size || written + used == output_bytes) {
                write_all(output, buffer.get(), used, output_path);
                written += used;
                used = 0;
                if (write_out_behind(output, writing_out, written) != writing_out) {
                    writing_out = written;
                    if (written - handed_behind >= sync_behind_step) {
                        behind.written_up_to(written);
                        handed_behind = written;
                    }
                }
            }
        }
        while (size > 0) {
            size = reads.next(bytes);  // the rest read, as the program reads its input to the end
        }
    }
    ::close(input);
    name_and_force(output, output_path);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: four_outputs FROM TO OUTPUT_BYTES INPUT...\n");
        return 2;
    }
    const std::string from = std::string(".") + argv[1];
    const std::string to = std::string(".") + argv[2];
    const std::size_t output_bytes = std::strtoull(argv[3], nullptr, 10);
    std::vector<std::thread> files;
    for (int i = 4; i < argc; ++i) {
        const std::string input = argv[i];
        if (input.size() <= from.size() || input.compare(input.size() - from.size(), from.size(), from) != 0) {
            std::fprintf(stderr, "four_outputs: %s does not end in %s\n", input.c_str(), from.c_str());
            return 2;
        }
        const std::string output = input.substr(0, input.size() - from.size()) + to;
        files.emplace_back([input, output, output_bytes] { store(input, output, output_bytes); });
    }
    for (std::thread& file : files) {
        file.join();
    }
    return 0;
}
