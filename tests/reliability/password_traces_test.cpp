// The password leaves no trace: not in what varnelle-cli prints, not in the
// files it writes, and not in any memory it gives back; nor do its bits or
// its sub-keys, as the key schedule spells them in texts of "0" and "1". While the tool runs
// here, on a thread of its own, this program's own operator delete looks
// into every block before it is freed; and once it is done, the stack it
// used is looked through.
#include "app/cli/run_cli.h"
#include "engine/cipher_workspace.h"
#include "engine/secure_wipe.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace varnelle::testing;

// The password, kept only masked, so that looking for it does not find the
// copy that looks.
constexpr unsigned char mask = 0x5a;
constexpr unsigned char masked_password[8] = {'Q' ^ mask, 'v' ^ mask, '7' ^ mask, '#' ^ mask,
                                              'p' ^ mask, 'L' ^ mask, '2' ^ mask, 'z' ^ mask};

bool holds_masked(const unsigned char* bytes, std::size_t size, const std::string& masked)
{
    const std::size_t length = masked.size();
    for (std::size_t i = 0; i + length <= size; ++i) {
        std::size_t k = 0;
        while (k < length && static_cast<unsigned char>(bytes[i + k] ^ mask) ==
                                 static_cast<unsigned char>(masked[k])) {
            ++k;
        }
        if (k == length) {
            return true;
        }
    }
    return false;
}

bool holds_password(const unsigned char* bytes, std::size_t size)
{
    return holds_masked(bytes, size, std::string(reinterpret_cast<const char*>(masked_password), 8));
}

// The key material as the reference engine spells it, masked: the bit text
// of every four password characters in a row (a partly grown bit text shows
// so), the 56 bits after PC-1, and each sub-key's text.
std::vector<std::string> masked_key_texts()
{
    varnelle::cipher_workspace ws;
    ws.load_tables();
    for (std::size_t i = 0; i < 8; ++i) {
        ws.password += static_cast<char>(masked_password[i] ^ mask);
    }
    std::vector<std::string> texts;
    for (std::size_t first = 0; first + 4 <= 8; ++first) {
        ws.source_text = ws.password.substr(first, 4);
        ws.bit_text.clear();
        ws.convert_text_to_bits();
        texts.push_back(ws.bit_text);
    }
    ws.source_text = ws.password;
    ws.bit_text.clear();
    ws.convert_text_to_bits();
    ws.key_bits = ws.bit_text;
    ws.permuted_choice_1();
    texts.push_back(ws.key_bits);
    ws.generate_sub_keys();
    texts.insert(texts.end(), ws.sub_keys.begin(), ws.sub_keys.end());
    ws.wipe();
    for (std::string& text : texts) {
        for (char& c : text) {
            c = static_cast<char>(c ^ mask);
        }
    }
    return texts;
}

const std::vector<std::string>& key_texts()
{
    static const std::vector<std::string> texts = masked_key_texts();
    return texts;
}

// Which kinds of key material `bytes` hold: the raw password, its bits (in
// any four-character stretch, or after PC-1), sub-key n.
std::vector<std::string> key_material_in(const unsigned char* bytes, std::size_t size)
{
    std::vector<std::string> found;
    if (holds_password(bytes, size)) {
        found.push_back("the password");
    }
    for (std::size_t i = 0; i < key_texts().size(); ++i) {
        if (holds_masked(bytes, size, key_texts()[i])) {
            found.push_back(i < 5 ? "the password's bits" : i == 5 ? "the bits after PC-1"
                                                                    : "sub-key " + std::to_string(i - 5));
        }
    }
    return found;
}

bool watching_frees = false;
int freed_with_password = 0;
std::vector<std::string>* freed_with_key_material = nullptr;

void look_before_freeing(void* block)
{
    if (!watching_frees || block == nullptr) {
        return;
    }
    watching_frees = false;  // what is noted here is freed too
    const auto* bytes = static_cast<const unsigned char*>(block);
    const std::size_t size = ::malloc_usable_size(block);
    if (holds_password(bytes, size)) {
        ++freed_with_password;
    }
    for (const std::string& kind : key_material_in(bytes, size)) {
        freed_with_key_material->push_back(kind);
    }
    watching_frees = true;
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
// which key material is on it once the thread has ended. The buffer is
// read through /proc/self/mem, as the sanitizers may still count it a stack.
std::vector<std::string> key_material_left_on_its_stack(const std::function<void()>& work)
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
    return key_material_in(copy.data(), copy.size());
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
    key_texts();  // made before anything is watched
    std::vector<std::string> freed_with;
    freed_with.reserve(1000);
    freed_with_key_material = &freed_with;
    const std::vector<std::string> on_stack = key_material_left_on_its_stack([&] {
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
    EXPECT_EQ(freed_with, std::vector<std::string>{}) << "blocks given back with key material in them";
    EXPECT_EQ(on_stack, std::vector<std::string>{}) << "key material left on the stack";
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
