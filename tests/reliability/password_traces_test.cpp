// The password leaves no trace: not in what varnelle-cli prints, not in the
// files it writes, and not in any memory it gives back. While the tool runs
// here, on a thread of its own, this program's own operator delete looks
// into every block before it is freed; and once it is done, the stack it
// used is looked through.
#include "app/cli/run_cli.h"
#include "engine/secure_wipe.h"
#include "tests/files/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

namespace {

using namespace varnelle::testing;

// The password, kept only masked, so that looking for it does not find the
// copy that looks.
constexpr unsigned char mask = 0x5a;
constexpr unsigned char masked_password[8] = {'Q' ^ mask, 'v' ^ mask, '7' ^ mask, '#' ^ mask,
                                              'p' ^ mask, 'L' ^ mask, '2' ^ mask, 'z' ^ mask};

bool holds_password(const unsigned char* bytes, std::size_t size)
{
    for (std::size_t i = 0; i + 8 <= size; ++i) {
        std::size_t k = 0;
        while (k < 8 && (bytes[i + k] ^ mask) == masked_password[k]) {
            ++k;
        }
        if (k == 8) {
            return true;
        }
    }
    return false;
}

bool watching_frees = false;
int freed_with_password = 0;

void look_before_freeing(void* block)
{
    if (watching_frees && block != nullptr &&
        holds_password(static_cast<const unsigned char*>(block), ::malloc_usable_size(block))) {
        ++freed_with_password;
    }
}

// The unmasked password written to `path`, followed by a line end, from a
// buffer wiped straight after.
void write_password_file(const std::string& path)
{
    unsigned char line[9];
    for (std::size_t i = 0; i < 8; ++i) {
        line[i] = masked_password[i] ^ mask;
    }
    line[8] = '\n';
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, line, sizeof line), static_cast<ssize_t>(sizeof line));
    ::close(fd);
    varnelle::secure_wipe(line, sizeof line);
}

// Runs `work` on a thread whose stack is this program's buffer, and tells
// whether the password is on it once the thread has ended. The buffer is
// read through /proc/self/mem, as the sanitizers may still count it a stack.
bool leaves_password_on_its_stack(const std::function<void()>& work)
{
    std::vector<unsigned char> stack(std::size_t{8} << 20);
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstack(&attributes, stack.data(), stack.size());
    pthread_t thread;
    const auto run = [](void* job) -> void* {
        (*static_cast<const std::function<void()>*>(job))();
        return nullptr;
    };
    EXPECT_EQ(::pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
    ::pthread_join(thread, nullptr);
    ::pthread_attr_destroy(&attributes);

    std::vector<unsigned char> copy(stack.size());
    const int memory = ::open("/proc/self/mem", O_RDONLY);
    const ssize_t got = ::pread(memory, copy.data(), copy.size(),
                                static_cast<off_t>(reinterpret_cast<std::uintptr_t>(stack.data())));
    ::close(memory);
    EXPECT_EQ(got, static_cast<ssize_t>(copy.size()));
    return holds_password(copy.data(), copy.size());
}

TEST(password_traces, none_in_what_the_tool_prints_writes_or_gives_back)
{
    temp_folder folder;
    write_password_file(folder / "password");
    write_bytes(folder / "notes.txt", "notes kept under a password\r\nsecond line\r\n");
    const std::string password_file = folder / "password";
    const std::string notes = folder / "notes.txt";
    const std::string encrypted = folder / "notes.enc";

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int encrypt_status = -1;
    int decrypt_status = -1;
    const bool on_stack = leaves_password_on_its_stack([&] {
        watching_frees = true;
        encrypt_status = varnelle::run_cli({"encrypt", "--password-file", password_file, notes});
        decrypt_status = varnelle::run_cli({"decrypt", "--password-file", password_file, encrypted});
        watching_frees = false;
    });
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(encrypt_status, 0);
    EXPECT_EQ(decrypt_status, 0);
    EXPECT_EQ(read_bytes(folder / "notes.dec"), "notes kept under a password\r\nsecond line\r\n");
    EXPECT_EQ(freed_with_password, 0) << "blocks given back with the password in them";
    EXPECT_FALSE(on_stack) << "the password is left on the stack";
    for (const std::string& text :
         {out, err, read_bytes(folder / "notes.enc"), read_bytes(folder / "notes.dec")}) {
        EXPECT_FALSE(holds_password(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    }
}

}  // namespace

// Every block of this program comes from malloc and goes back through here.
void* operator new(std::size_t size)
{
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* block) noexcept
{
    look_before_freeing(block);
    std::free(block);
}
void operator delete[](void* block) noexcept { ::operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { ::operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { ::operator delete(block); }
