// A helper thread that forces an output's finished stretches to the disk
// while the next ones are enciphered and written, so that the flush that
// ends the file finds little left to wait for.
#pragma once

#include "file_io/platform_files.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace varnelle {

class background_sync {
public:
    // `file` (named `path` in a failure) must outlive this.
    background_sync(platform::native_file& file, std::string path);
    // Stops the helper, ignoring failures: it waits for the stretch being
    // forced, if any, not for what is left.
    ~background_sync();
    background_sync(const background_sync&) = delete;
    background_sync& operator=(const background_sync&) = delete;

    // The bytes before `end` are all written: the helper forces them next.
    void written_up_to(std::uint64_t end);

    // Stops the helper (after the stretch it is forcing, if any) and throws
    // the failure it met: that failure, once reported to the helper, would
    // not come again from the final flush.
    void stop();

private:
    void run(std::stop_token stop);

    platform::native_file& file_;
    std::string path_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::uint64_t written_ = 0;  // guarded by mutex_
    std::uint64_t synced_ = 0;   // the helper's own
    std::exception_ptr failure_;  // guarded by mutex_
    std::jthread thread_;  // last: started when all the rest is ready
};

}  // namespace varnelle
