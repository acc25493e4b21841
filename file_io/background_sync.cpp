/*
 * Syncs a file's written stretches on a helper thread. written_up_to posts a new end and wakes
 * run, which syncs from synced_ up to it; ends posted meanwhile merge into the next stretch. A
 * failure ends the helper and is kept for stop to rethrow.
 */
#include "file_io/background_sync.h"

namespace varnelle {

background_sync::background_sync(platform::native_file& file, std::string path)
    : file_(file), path_(std::move(path)), thread_([this](std::stop_token stop) { run(stop); })
{
}

// thread_, declared last, is destroyed first and joins while the mutex and wake_ still exist.
background_sync::~background_sync()
{
    thread_.request_stop();
    wake_.notify_all();
}

void background_sync::written_up_to(std::uint64_t end)
{
    {
        const std::lock_guard lock(mutex_);
        written_ = end;
    }
    wake_.notify_one();
}

void background_sync::stop()
{
    thread_.request_stop();
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    const std::lock_guard lock(mutex_);
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

void background_sync::run(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, stop, [&] { return written_ > synced_; })) {
        const std::uint64_t end = written_;
        // Unlocked during the sync, so written_up_to need not wait for the disk.
        lock.unlock();
        try {
            platform::sync_range(file_, synced_, end - synced_, path_);
        } catch (...) {
            lock.lock();
            failure_ = std::current_exception();
            return;
        }
        synced_ = end;
        lock.lock();
    }
}

}  // namespace varnelle
