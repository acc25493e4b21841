// File names a user may really have, given to varnelle-cli: blanks, a
// leading dash, quotes, a line end, bytes that are not UTF-8, brackets,
// names and paths near the system's limits, and symbolic links to the
// input, to a folder or elsewhere. Each is done as named, or refused with a
// message that says why, and nothing is left that was not asked for.
#include "tests/cli/tool_process.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>

namespace {

using namespace varnelle::testing;
namespace fs = std::filesystem;

const std::string text = "notes under an odd name\r\n";

struct name_case {
    std::string label;
    std::string chosen;                   // as typed, relative to the working folder
    std::vector<std::string> before;      // arguments before it ("--")
    int status = 0;
    std::string output;                   // the output the run leaves; "" for none
    std::string message;                  // part of standard error; "" for none
    std::function<void(const fs::path&)> setup = {};  // else `chosen` is a text file
};

void PrintTo(const name_case& c, std::ostream* os)
{
    *os << c.label;
}

// Every entry under `folder`, as relative paths, sorted.
std::vector<std::string> everything_in(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        found.push_back(entry.path().lexically_relative(folder).string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The working folder for a while.
class in_folder {
public:
    explicit in_folder(const fs::path& folder) : saved_(fs::current_path()) { fs::current_path(folder); }
    ~in_folder() { fs::current_path(saved_); }
    in_folder(const in_folder&) = delete;
    in_folder& operator=(const in_folder&) = delete;

private:
    fs::path saved_;
};

class hostile_names : public ::testing::TestWithParam<name_case> {};

TEST_P(hostile_names, are_done_as_named_or_refused_with_the_reason)
{
    const name_case& c = GetParam();
    temp_folder folder;
    const fs::path work = folder.path() / "work";
    fs::create_directory(work);
    write_bytes(folder.path() / "password", "fixture1\n");
    // Inside the working folder, as the tool is: a path near the limit
    // would not fit after the temporary folder's own.
    const in_folder inside(work);
    if (c.setup) {
        c.setup(".");
    } else {
        if (const fs::path parent = fs::path(c.chosen).parent_path(); !parent.empty()) {
            fs::create_directories(parent);
        }
        write_bytes(c.chosen, text);
    }
    const std::vector<std::string> before = everything_in(".");

    std::vector<std::string> args{"encrypt", "-q", "--password-file", folder / "password"};
    args.insert(args.end(), c.before.begin(), c.before.end());
    args.push_back(c.chosen);
    const tool_result run = run_tool(args, {}, work.string());

    EXPECT_EQ(run.exit_status, c.status) << run.err;
    if (c.message.empty()) {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    std::vector<std::string> expected = before;
    if (!c.output.empty() && std::find(before.begin(), before.end(), c.output) == before.end()) {
        expected.push_back(c.output);
        std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(everything_in("."), expected) << "files left that were not asked for";
    if (!c.output.empty()) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.output)));
        EXPECT_EQ(read_bytes(c.output).size(), 26u) << "three groups and the line end";
    }
    fs::remove_all(*fs::path(c.chosen).begin());  // a deep path, while it is short from here
}

// A relative path of `length` bytes ending in `name`, through folders.
std::string deep_path(std::size_t length, const std::string& name)
{
    std::string path;
    while (path.size() + name.size() + 101 <= length) {
        path += std::string(100, 'd') + "/";
    }
    path += std::string(length - path.size() - name.size() - 1, 'e') + "/";
    return path + name;
}

const std::string long_stem(NAME_MAX - 4, 'n');

INSTANTIATE_TEST_SUITE_P(
    cases, hostile_names,
    ::testing::Values(
        name_case{"blanks", "my notes 2024.txt", {}, 0, "my notes 2024.enc", ""},
        name_case{"leading_dash_after_double_dash", "-notes.txt", {"--"}, 0, "-notes.enc", ""},
        name_case{"leading_dash_alone", "-notes.txt", {}, 2, "", "goes after '--'"},
        name_case{"quotes", "it's \"quoted\".txt", {}, 0, "it's \"quoted\".enc", ""},
        name_case{"line_end", "two\nlines.txt", {}, 0, "two\nlines.enc", ""},
        name_case{"not_utf8", "caf\xe9 \xff\xfe.txt", {}, 0, "caf\xe9 \xff\xfe.enc", ""},
        name_case{"shell_characters", "$(rm -rf x) `y` *?;|&.txt", {}, 0, "$(rm -rf x) `y` *?;|&.enc", ""},
        name_case{"bracketed", "[draft]", {}, 0, "[draft].enc", ""},
        name_case{"bracketed_list", "[a,b]", {}, 0, "[a,b].enc", ""},
        name_case{"longest_name", long_stem + ".txt", {}, 0, long_stem + ".enc", ""},
        name_case{"longest_name_without_a_dot", std::string(NAME_MAX, 'n'), {}, 1, "",
                  "cannot be written: File name too long"},
        name_case{"path_near_the_limit", deep_path(PATH_MAX - 40, "notes.txt"), {}, 0,
                  deep_path(PATH_MAX - 40, "notes.enc"), ""},
        // Its output takes its name at once, with no longer temporary name.
        name_case{"path_at_the_limit", deep_path(PATH_MAX - 1, "notes.txt"), {}, 0,
                  deep_path(PATH_MAX - 1, "notes.enc"), ""},
        name_case{"output_a_link_to_the_input", "notes.txt", {}, 1, "", "that is the file itself",
                  [](const fs::path& work) {
                      write_bytes(work / "notes.txt", text);
                      fs::create_symlink("notes.txt", work / "notes.enc");
                  }},
        name_case{"input_a_link_to_a_folder", "folder.txt", {}, 1, "", "cannot be opened: it is not a regular file",
                  [](const fs::path& work) {
                      fs::create_directory(work / "folder");
                      fs::create_directory_symlink("folder", work / "folder.txt");
                  }},
        name_case{"input_a_link_to_a_file_elsewhere", "link.txt", {}, 0, "link.enc", "",
                  [](const fs::path& work) {
                      fs::create_directory(work / "elsewhere");
                      write_bytes(work / "elsewhere" / "notes.txt", text);
                      fs::create_symlink("elsewhere/notes.txt", work / "link.txt");
                  }},
        // An output that is a link to a file is written through it: see
        // protected_outputs_test.cpp.
        name_case{"output_a_link_to_a_folder", "notes.txt", {}, 1, "", "cannot be written: Is a directory",
                  [](const fs::path& work) {
                      write_bytes(work / "notes.txt", text);
                      fs::create_directory(work / "folder");
                      fs::create_directory_symlink("folder", work / "notes.enc");
                  }}),
    [](const ::testing::TestParamInfo<name_case>& param_info) { return param_info.param.label; });

}  // namespace
