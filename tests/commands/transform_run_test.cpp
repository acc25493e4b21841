// A run of several files with one flush for many: nothing is told done
// before the group is committed, and the folder changing between a file's
// work and the commit costs only that file, never another's output. The
// files are at work side by side, yet settle in the order handed over, and
// a stop keeps what is complete and leaves nothing partial.
#include "commands/run_budget.h"
#include "commands/transform_run.h"
#include "tests/support/fake_work_control.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using namespace varnelle;
using namespace varnelle::testing;
namespace fs = std::filesystem;
using outcome = transform_result::outcome;

const std::string text = "a note of the run\r\nits second line\r\n";
const std::string old_output = "an older output, which must survive";

// Files at work side by side, on any machine.
constexpr std::size_t run_threads = 4;

struct a_run_of_files : ::testing::Test {
    std::unique_ptr<block_cipher> cipher = make_block_cipher("fixture1");
    fake_work_control control;
    temp_folder folder;
    std::vector<settled_file> settled;
    // Runs as each file is told of, before it is kept in `settled`.
    std::function<void(const settled_file&)> when_settled;

    transform_run::settled_handler keep_settled()
    {
        return [this](settled_file& file) {
            if (when_settled) {
                when_settled(file);
            }
            settled.push_back(std::move(file));
        };
    }

    std::string encrypted(const std::string& plain)
    {
        write_bytes(folder / "alone.txt", plain);
        transform_run alone(transform_direction::encrypt, *cipher, control, [](settled_file&) {});
        alone.run(folder / "alone.txt", folder / "alone.enc");
        alone.commit();
        std::string bytes = read_bytes(folder / "alone.enc");
        fs::remove(folder / "alone.txt");
        fs::remove(folder / "alone.enc");
        return bytes;
    }

    void expect_no_temporary_file()
    {
        for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
            EXPECT_EQ(entry.path().filename().string().find(".varnelle-"), std::string::npos)
                << "a temporary file is left: " << entry.path();
        }
    }
};

TEST_F(a_run_of_files, files_are_told_done_only_once_their_group_is_committed)
{
    const std::string cipher_text = encrypted(text);
    write_bytes(folder / "a.txt", text);
    write_bytes(folder / "b.txt", text);
    write_bytes(folder / "b.enc", old_output);
    transform_run run(transform_direction::encrypt, *cipher, control, keep_settled(), run_threads);
    // A later file of the run may not take an output it holds: told of
    // while the two are complete but unnamed, when nothing of them shows
    // (on Windows each is a hidden file, deleted should the process end).
    std::vector<std::string> shown_at_refusal;
    when_settled = [&](const settled_file&) {
        if (settled.empty()) {
            shown_at_refusal = folder.names();
        }
    };
    run.run(folder / "a.txt", folder / "a.enc");
    run.run(folder / "b.txt", folder / "b.enc");
    run.run(folder / "a.txt", folder / "b.enc");
    EXPECT_TRUE(settled.empty());
    run.commit();

#ifdef _WIN32
    std::erase_if(shown_at_refusal,
                  [](const std::string& name) { return name.find(".varnelle-") != std::string::npos; });
#endif
    EXPECT_EQ(shown_at_refusal, (std::vector<std::string>{"a.txt", "b.enc", "b.txt"}));
    ASSERT_EQ(settled.size(), 3u);
    EXPECT_EQ(settled[0].result.status, outcome::failed);
    EXPECT_NE(settled[0].result.failure.find(folder / "b.txt" + " was stored there earlier in this run"),
              std::string::npos)
        << settled[0].result.failure;
    EXPECT_EQ(settled[1].output_path, folder / "a.enc");
    EXPECT_EQ(settled[2].output_path, folder / "b.enc");
    for (const std::size_t i : {1u, 2u}) {
        EXPECT_EQ(settled[i].result.status, outcome::completed);
        EXPECT_EQ(read_bytes(settled[i].output_path), cipher_text);
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a.enc", "a.txt", "b.enc", "b.txt"}));
}

// Another program at work in the folder while the run is: what it did to
// one output's name before the commit decides that file alone.
TEST_F(a_run_of_files, an_output_changed_or_removed_before_the_commit_costs_only_its_own_file)
{
    const std::string cipher_text = encrypted(text);
    struct change {
        const char* name;
        bool old_output_before;
        std::function<void(const fs::path& output)> meanwhile;
        bool done;  // else it fails, naming the output and the system's reason
    };
    const std::vector<change> changes{
        {"an output made meanwhile is replaced", false, [](const fs::path& out) { write_bytes(out, "theirs"); },
         true},
        {"the old output removed meanwhile", true, [](const fs::path& out) { fs::remove(out); }, true},
        {"the old output changed meanwhile", true, [](const fs::path& out) { write_bytes(out, "newer"); }, true},
        {"a folder put at the output's name", true,
         [](const fs::path& out) {
             fs::remove(out);
             fs::create_directory(out);
         },
         false},
#ifndef _WIN32
        // Windows keeps a folder that holds an open file.
        {"the output's folder removed", true, [](const fs::path& out) { fs::remove_all(out.parent_path()); },
         false},
#endif
    };
    for (const change& c : changes) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.path());
        fs::create_directories(folder / "changing");
        write_bytes(folder / "first.txt", text);
        write_bytes(folder / "changing/notes.txt", text);
        write_bytes(folder / "last.txt", text);
        write_bytes(folder / "first.enc", old_output);
        if (c.old_output_before) {
            write_bytes(folder / "changing/notes.enc", old_output);
        }
        settled.clear();
        // The missing file is told of after the three are done, before
        // their commit: the change comes then.
        when_settled = [&](const settled_file& file) {
            if (file.result.status == outcome::failed && settled.empty()) {
                c.meanwhile(folder / "changing/notes.enc");
            }
        };
        transform_run changing_run(transform_direction::encrypt, *cipher, control, keep_settled(), run_threads);
        for (const char* name : {"first", "changing/notes", "last", "missing"}) {
            changing_run.run(folder / (std::string(name) + ".txt"), folder / (std::string(name) + ".enc"));
        }
        changing_run.commit();

        ASSERT_EQ(settled.size(), 4u);
        EXPECT_EQ(settled[0].input_path, folder / "missing.txt");
        EXPECT_EQ(settled[1].result.status, outcome::completed);
        EXPECT_EQ(settled[3].result.status, outcome::completed);
        EXPECT_EQ(read_bytes(folder / "first.enc"), cipher_text);
        EXPECT_EQ(read_bytes(folder / "last.enc"), cipher_text);
        if (c.done) {
            EXPECT_EQ(settled[2].result.status, outcome::completed);
            EXPECT_EQ(read_bytes(folder / "changing/notes.enc"), cipher_text);
        } else {
            EXPECT_EQ(settled[2].result.status, outcome::failed);
            EXPECT_EQ(settled[2].result.failure.rfind("The File " + (folder / "changing/notes.enc") +
                                                          " cannot be written: ",
                                                      0),
                      0u)
                << settled[2].result.failure;
        }
        expect_no_temporary_file();
    }
}

// A long file first and short ones after it finish out of order; they are
// told of and named as one after the other would be: a failure amid them
// as soon as those before it are settled, a clash with an output stored
// earlier in the run refused, the rest once their group is in place.
TEST_F(a_run_of_files, files_finishing_out_of_order_are_told_of_in_the_order_handed_over)
{
    std::string long_text;
    for (int i = 0; long_text.size() < (8u << 20); ++i) {
        long_text += "line " + std::to_string(i) + " of a file that takes longer than the others\r\n";
    }
    const std::string long_cipher = encrypted(long_text);
    const std::string short_cipher = encrypted(text);
    write_bytes(folder / "long.txt", long_text);
    for (const char* name : {"s1.txt", "s2.txt", "s3.txt"}) {
        write_bytes(folder / name, text);
    }
    transform_run run(transform_direction::encrypt, *cipher, control, keep_settled(), run_threads);
    run.run(folder / "long.txt", folder / "long.enc");
    run.run(folder / "missing.txt", folder / "missing.enc");
    run.run(folder / "s1.txt", folder / "s1.enc");
    run.run(folder / "s2.txt", folder / "s2.enc");
    run.run(folder / "s3.txt", folder / "s1.enc");
    run.commit();

    std::vector<std::size_t> order;
    for (const settled_file& file : settled) {
        order.push_back(file.number);
    }
    EXPECT_EQ(order, (std::vector<std::size_t>{1, 4, 0, 2, 3}));
    ASSERT_EQ(settled.size(), 5u);
    EXPECT_EQ(settled[0].result.failure.rfind("The File " + (folder / "missing.txt"), 0), 0u)
        << settled[0].result.failure;
    EXPECT_EQ(settled[1].result.failure, "The File " + (folder / "s3.txt") + " cannot be stored as " +
                                             (folder / "s1.enc") + ": " + (folder / "s1.txt") +
                                             " was stored there earlier in this run. Nothing was changed.");
    EXPECT_EQ(read_bytes(folder / "long.enc"), long_cipher);
    EXPECT_EQ(read_bytes(folder / "s1.enc"), short_cipher);
    EXPECT_EQ(read_bytes(folder / "s2.enc"), short_cipher);
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"long.enc", "long.txt", "s1.enc", "s1.txt", "s2.enc", "s2.txt", "s3.txt"}));
}

// More files than a group: each group is named while the files after it
// are at work, yet every file is told of only once its output is in place,
// and a failure in a later group only after the group before it.
TEST_F(a_run_of_files, groups_named_while_the_next_is_at_work_are_told_of_in_order)
{
    const std::string cipher_text = encrypted(text);
    constexpr std::size_t files = transform_run::most_files_in_a_group * 2 + 3;
    constexpr std::size_t missing = transform_run::most_files_in_a_group + 10;
    const auto name = [](std::size_t i) { return std::string("n").append(std::to_string(1000 + i)); };
    for (std::size_t i = 0; i < files; ++i) {
        if (i != missing) {
            write_bytes(folder / (name(i) + ".txt"), text);
        }
    }
    std::vector<std::string> not_in_place;
    when_settled = [&](const settled_file& file) {
        if (file.result.status == outcome::completed && !fs::exists(file.output_path)) {
            not_in_place.push_back(file.output_path);
        }
    };
    transform_run run(transform_direction::encrypt, *cipher, control, keep_settled(), run_threads);
    for (std::size_t i = 0; i < files; ++i) {
        run.run(folder / (name(i) + ".txt"), folder / (name(i) + ".enc"));
    }
    run.commit();

    EXPECT_EQ(not_in_place, std::vector<std::string>{});
    ASSERT_EQ(settled.size(), files);
    std::vector<std::size_t> order;
    for (const settled_file& file : settled) {
        order.push_back(file.number);
    }
    // The first group, the failure, then the rest in order.
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < transform_run::most_files_in_a_group; ++i) {
        expected.push_back(i);
    }
    expected.push_back(missing);
    for (std::size_t i = transform_run::most_files_in_a_group; i < files; ++i) {
        if (i != missing) {
            expected.push_back(i);
        }
    }
    EXPECT_EQ(order, expected);
    EXPECT_EQ(settled[transform_run::most_files_in_a_group].result.status, outcome::failed);
    for (std::size_t i = 0; i < files; ++i) {
        if (i != missing) {
            EXPECT_EQ(read_bytes(folder / (name(i) + ".enc")), cipher_text) << name(i);
        }
    }
    expect_no_temporary_file();
}

// Text that never ends: a file at work until it is stopped.
class endless_text final : public byte_source {
public:
    std::size_t read(unsigned char* into, std::size_t capacity) override
    {
        for (std::size_t i = 0; i < capacity; ++i, ++at_) {
            into[i] = static_cast<unsigned char>(text[at_ % text.size()]);
        }
        return capacity;
    }

private:
    std::uint64_t at_ = 0;
};

// Stopped while several files are at work: the file complete before the
// stop is in place and told of; the one at work leaves its old output as
// it was; those after it are each either complete, in place and told of,
// or left as it was (many never went to work); no temporary file anywhere.
TEST_F(a_run_of_files, a_stop_with_files_at_work_keeps_what_is_complete_and_leaves_nothing_partial)
{
    const std::string cipher_text = encrypted(text);
    write_bytes(folder / "a.txt", text);
    write_bytes(folder / "b.enc", old_output);
    std::vector<std::pair<std::string, std::string>> later;  // input, output
    for (int i = 0; i < 40; ++i) {
        const std::string name = std::string("c").append(std::to_string(i));
        later.emplace_back(folder / (name + ".txt"), folder / (name + ".enc"));
        write_bytes(later.back().first, text);
    }
    endless_text endless;
    transform_options from_endless;
    from_endless.input = &endless;
    transform_run run(transform_direction::encrypt, *cipher, control, keep_settled(), run_threads);
    run.run(folder / "a.txt", folder / "a.enc");
    run.run("endless", folder / "b.enc", from_endless);
    for (const auto& [input, output] : later) {
        run.run(input, output);
    }
    // Once the run waits for the endless file (its progress has no total),
    // the first is complete.
    control.on_yield = [&](std::uint64_t) {
        if (control.last_total == 0 && control.last_done > 0) {
            throw command_interrupted{};
        }
    };

    EXPECT_THROW(run.commit(), command_interrupted);

    const auto told = [&](const std::string& input, outcome status) {
        return std::count_if(settled.begin(), settled.end(), [&](const settled_file& file) {
            return file.input_path == input && file.result.status == status;
        });
    };
    EXPECT_EQ(told(folder / "a.txt", outcome::completed), 1);
    EXPECT_EQ(read_bytes(folder / "a.enc"), cipher_text);
    EXPECT_EQ(told("endless", outcome::completed), 0);
    EXPECT_EQ(read_bytes(folder / "b.enc"), old_output);
    std::size_t later_done = 0;
    for (const auto& [input, output] : later) {
        const bool done = told(input, outcome::completed) == 1;
        EXPECT_EQ(fs::exists(output), done) << output;
        if (done) {
            EXPECT_EQ(read_bytes(output), cipher_text);
            ++later_done;
        }
    }
    EXPECT_LT(later_done, later.size()) << "the files after the endless one wait for it to settle";
    expect_no_temporary_file();
}

// The files at work together stay within their memory whatever their
// sizes and the cores; a file alone goes whole, with every thread.
TEST(run_budget, files_at_work_share_the_memory_and_a_file_alone_takes_every_thread)
{
    constexpr std::uint64_t large = std::uint64_t{256} << 20;
    for (const transform_direction direction : {transform_direction::encrypt, transform_direction::decrypt}) {
        for (const std::size_t threads : {std::size_t{2}, std::size_t{15}, std::size_t{64}}) {
            for (const std::uint64_t size : {std::uint64_t{3000}, std::uint64_t{16} << 20, large}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(size) + " bytes");
                std::uint64_t held = 0;
                std::size_t at_work = 0;
                for (; at_work < most_files_at_work; ++at_work) {
                    const std::uint64_t room = most_bytes_at_work - held;
                    const auto share =
                        share_of(direction, size, threads, std::min(threads, most_files_at_work), room, held == 0);
                    if (!share) {
                        break;
                    }
                    EXPECT_GE(share->share.threads, 1u);
                    held += share->bytes;
                }
                EXPECT_LE(held, most_bytes_at_work);
                EXPECT_GE(at_work, 1u);
                if (size <= 3000) {
                    EXPECT_EQ(at_work, most_files_at_work) << "small files go side by side";
                }
                const auto alone = share_of(direction, size, threads, 1, most_bytes_at_work, true);
                ASSERT_TRUE(alone);
                EXPECT_EQ(alone->share.threads, threads);
            }
        }
    }
}

// Four large files on fifteen threads: as many go side by side as fit,
// each with an even part of the threads (one after the other on a quarter
// of the cores each, a run of four took four times one file's time).
TEST(run_budget, large_files_go_side_by_side_on_even_parts_of_the_threads)
{
    constexpr std::uint64_t large = std::uint64_t{256} << 20;
    constexpr std::size_t threads = 15;
    for (const transform_direction direction : {transform_direction::encrypt, transform_direction::decrypt}) {
        SCOPED_TRACE(direction == transform_direction::encrypt ? "encrypt" : "decrypt");
        std::uint64_t held = 0;
        std::vector<file_share> shares;
        while (shares.size() < 4) {
            const auto share = share_of(direction, large, threads, 4, most_bytes_at_work - held, held == 0);
            if (!share) {
                break;
            }
            held += share->bytes;
            shares.push_back(share->share);
        }
        EXPECT_LE(held, most_bytes_at_work);
        ASSERT_GE(shares.size(), 2u);
        for (const file_share& share : shares) {
            EXPECT_EQ(share.threads, threads / shares.size());
        }
    }
}

}  // namespace
