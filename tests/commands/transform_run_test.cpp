// A run of several files with one flush for many: nothing is told done
// before the group is committed, and the folder changing between a file's
// work and the commit costs only that file, never another's output.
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

struct a_run_of_files : ::testing::Test {
    std::unique_ptr<block_cipher> cipher = make_block_cipher("fixture1");
    fake_work_control control;
    temp_folder folder;
    std::vector<settled_file> settled;
    transform_run run{transform_direction::encrypt, *cipher, control,
                      [this](settled_file& file) { settled.push_back(std::move(file)); }};

    std::string encrypted()
    {
        write_bytes(folder / "alone.txt", text);
        transform_run alone(transform_direction::encrypt, *cipher, control, [](settled_file&) {});
        alone.run(folder / "alone.txt", folder / "alone.enc");
        alone.commit();
        std::string bytes = read_bytes(folder / "alone.enc");
        fs::remove(folder / "alone.txt");
        fs::remove(folder / "alone.enc");
        return bytes;
    }
};

TEST_F(a_run_of_files, files_are_told_done_only_once_their_group_is_committed)
{
    const std::string cipher_text = encrypted();
    write_bytes(folder / "a.txt", text);
    write_bytes(folder / "b.txt", text);
    write_bytes(folder / "b.enc", old_output);
    EXPECT_EQ(run.run(folder / "a.txt", folder / "a.enc"), outcome::completed);
    EXPECT_EQ(run.run(folder / "b.txt", folder / "b.enc"), outcome::completed);
    // Complete but unnamed: nothing of them shows yet (on Windows each is
    // a hidden file, deleted should the process end).
    EXPECT_TRUE(settled.empty());
    std::vector<std::string> shown = folder.names();
#ifdef _WIN32
    std::erase_if(shown, [](const std::string& name) { return name.find(".varnelle-") != std::string::npos; });
#endif
    EXPECT_EQ(shown, (std::vector<std::string>{"a.txt", "b.enc", "b.txt"}));
    EXPECT_EQ(read_bytes(folder / "b.enc"), old_output);
    // A later file of the run may not take an output it holds.
    EXPECT_EQ(run.run(folder / "a.txt", folder / "b.enc"), outcome::failed);
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_NE(settled[0].result.failure.find("was stored there earlier in this run"), std::string::npos);

    run.commit();
    ASSERT_EQ(settled.size(), 3u);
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
    const std::string cipher_text = encrypted();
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
        transform_run changing_run(transform_direction::encrypt, *cipher, control,
                                   [this](settled_file& file) { settled.push_back(std::move(file)); });
        for (const char* name : {"first", "changing/notes", "last"}) {
            EXPECT_EQ(changing_run.run(folder / (std::string(name) + ".txt"), folder / (std::string(name) + ".enc")),
                      outcome::completed);
        }
        c.meanwhile(folder / "changing/notes.enc");
        changing_run.commit();

        ASSERT_EQ(settled.size(), 3u);
        EXPECT_EQ(settled[0].result.status, outcome::completed);
        EXPECT_EQ(settled[2].result.status, outcome::completed);
        EXPECT_EQ(read_bytes(folder / "first.enc"), cipher_text);
        EXPECT_EQ(read_bytes(folder / "last.enc"), cipher_text);
        if (c.done) {
            EXPECT_EQ(settled[1].result.status, outcome::completed);
            EXPECT_EQ(read_bytes(folder / "changing/notes.enc"), cipher_text);
        } else {
            EXPECT_EQ(settled[1].result.status, outcome::failed);
            EXPECT_EQ(settled[1].result.failure.rfind("The File " + (folder / "changing/notes.enc") +
                                                          " cannot be written: ",
                                                      0),
                      0u)
                << settled[1].result.failure;
        }
        for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
            EXPECT_EQ(entry.path().filename().string().find(".varnelle-"), std::string::npos)
                << "a temporary file is left: " << entry.path();
        }
    }
}

}  // namespace
