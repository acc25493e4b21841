// The layout tables' keyboard rules and the open-file dialog's filters.
#include "ui/logic/command_line.h"
#include "ui/logic/open_file_dialog.h"
#include "ui/logic/window_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnelle {
namespace {

// Checks the user interface's tables and plain functions without opening a window: tab order,
// first focus and parents in the layouts, the filters of the open-file dialog, and the reading of
// the command line. The latter two walk a list of cases, each holding an input and its expected
// results.
std::vector<std::string> tab_names(const window_layout& window)
{
    std::vector<std::string> names;
    for (const control_layout* each : window.tab_order()) {
        names.emplace_back(each->name);
    }
    return names;
}

TEST(window_layouts, tab_order_and_first_focus_are_those_drawn)
{
    EXPECT_EQ(tab_names(password_window_layout()),
              (std::vector<std::string>{"Text1", "Command1", "Text2", "Command2"}));
    EXPECT_EQ(password_window_layout().first_focus, "Text1");
    EXPECT_EQ(tab_names(main_window_layout()), (std::vector<std::string>{"quit_btn", "enc_btn", "dec_btn"}));
    EXPECT_EQ(main_window_layout().first_focus, "quit_btn");
    // A name belonging to the other window must throw, not yield some default control.
    EXPECT_THROW(main_window_layout().control("Command1"), std::out_of_range);
}

TEST(window_layouts, every_control_in_the_tab_order_is_shown_and_every_parent_is_a_frame)
{
    for (const window_layout* window : {&password_window_layout(), &main_window_layout()}) {
        for (const control_layout* each : window->tab_order()) {
            // A hidden or disabled control cannot take the focus, so it has no place in the tab
            // order.
            EXPECT_TRUE(each->visible && each->enabled) << each->name;
        }
        for (const control_layout& each : window->controls) {
            if (!each.parent.empty()) {
                // The lookup throws for an unknown name, so this also shows that the parent is in
                // the same window.
                EXPECT_EQ(window->control(each.parent).kind, control_kind::frame) << each.name;
            }
        }
    }
}

struct filter_case {
    std::string extension;
    std::vector<std::string> shown;  // "description (pattern)", in order
    std::string suffix;
};

TEST(open_file_dialog, all_files_come_first_and_the_default_extension_second)
{
    // "*.*" and the empty text both mean no particular extension: one filter and no suffix.
    // "*.txt" adds a second filter and the suffix "txt".
    const std::vector<filter_case> cases{
        {"*.*", {"All files (*)"}, ""},
        {"", {"All files (*)"}, ""},
        {"*.enc", {"All files (*)", "Encrypted files (*.enc)"}, "enc"},
        {"*.txt", {"All files (*)", "Files (*.txt)"}, "txt"},
    };
    for (const filter_case& each : cases) {
        // Names the extension in any failure inside the loop.
        SCOPED_TRACE(each.extension);
        std::vector<std::string> shown;
        for (const name_filter& filter : open_file_filters(each.extension)) {
            shown.push_back(filter.description + " (" + filter.pattern + ")");
        }
        EXPECT_EQ(shown, each.shown);
        EXPECT_TRUE(open_file_filters(each.extension).front().every_file);
        EXPECT_EQ(default_suffix(each.extension), each.suffix);
    }
}

}  // namespace
}  // namespace varnelle

namespace varnelle {
namespace {

struct command_line_case {
    std::vector<std::string> arguments;
    std::vector<std::string> files;
    const char* refused;  // the argument named in the refusal, or nullptr
};

TEST(command_line, takes_file_names_only_and_refuses_any_option_with_the_usage)
{
    // One refused argument drops the whole list: "notes.txt" before "-o" is not kept. "--" is
    // itself refused and does not make "-notes.txt" a file name.
    const std::vector<command_line_case> cases{
        {{}, {}, nullptr},
        {{"/home/ann/notes.enc", "/home/ann/a b.txt"}, {"/home/ann/notes.enc", "/home/ann/a b.txt"}, nullptr},
        {{"C:\\Users\\Ann\\notes.txt"}, {"C:\\Users\\Ann\\notes.txt"}, nullptr},
        {{"--help"}, {}, "--help"},
        {{"notes.txt", "-o", "x.enc"}, {}, "-o"},
        {{"--", "-notes.txt"}, {}, "--"},
    };
    for (const command_line_case& each : cases) {
        const start_files start = read_command_line(each.arguments);
        EXPECT_EQ(start.files, each.files);
        if (each.refused) {
            // ASSERT leaves the test here, before an empty refusal is dereferenced.
            ASSERT_TRUE(start.refusal);
            // The quotes are part of the search, so a bare mention of the option does not count.
            EXPECT_NE(start.refusal->find(std::string("\"") + each.refused + "\""), std::string::npos);
            EXPECT_NE(start.refusal->find("Usage: varnelle [FILE]..."), std::string::npos);
        } else {
            EXPECT_FALSE(start.refusal);
        }
    }
}

}  // namespace
}  // namespace varnelle
