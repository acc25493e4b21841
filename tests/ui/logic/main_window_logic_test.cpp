// The main window's behaviour with fake dialogs, a fake event loop and a
// clock that moves only when told: the commands on real files, one at a
// time, Quit and closing mid-command, dropped files, the progress delay.
#include "tests/support/fake_dialogs.h"
#include "tests/support/fake_window_services.h"
#include "tests/support/fake_window_views.h"
#include "tests/support/manual_clock.h"
#include "tests/support/temp_folder.h"
#include "ui/logic/main_window_logic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace varnelle {
namespace {

using namespace std::chrono_literals;
using testing::fake_dialogs;
using testing::fake_main_view;
using testing::fake_window_services;
using testing::manual_clock;
using testing::read_bytes;
using testing::temp_folder;
using testing::write_bytes;

const std::string password_prompt = "Enter 8 character Password";

std::string long_text()
{
    std::string text;
    for (int line = 0; line < 20000; ++line) {
        text += "line " + std::to_string(line) + " of a long file, long enough for many yields\r\n";
    }
    return text;
}

// A main window with its fakes in a folder of its own: the fixture's, or a
// fresh one for each case of a table.
struct window_parts {
    explicit window_parts(manual_clock& clock) : services{clock}
    {
        services.set_poll_interval(std::chrono::steady_clock::duration::zero());
    }

    std::string path(const std::string& name) const { return folder / name; }

    // A file long enough for many yields chosen, the password given.
    void choose_a_long_file()
    {
        logic.password.text = "abcdefgh";
        write_bytes(path("long.txt"), long_text());
        boxes.chosen_files = {path("long.txt")};
    }

    temp_folder folder;
    fake_window_services services;
    fake_dialogs boxes;
    fake_main_view view;
    main_window_logic logic{view, boxes, services};
};

struct clock_holder {
    manual_clock clock;
};

// The clock first: the window's services read it.
struct main_window : ::testing::Test, clock_holder, window_parts {
    main_window() : window_parts(clock) {}
};

TEST_F(main_window, encrypts_then_decrypts_asking_the_password_once)
{
    write_bytes(path("notes.txt"), "Dear diary\r\n");
    boxes.chosen_files = {path("notes.txt"), path("notes.enc")};
    boxes.answers = {"abcdefgh"};
    view.focus = "enc_btn";
    std::vector<bool> enabled_at_message;
    boxes.on_message = [&](const std::string&) { enabled_at_message.push_back(view.commands_enabled); };

    logic.enc_click();
    EXPECT_EQ(view.focus, "enc_btn");
    view.focus = "dec_btn";
    logic.dec_click();

    EXPECT_EQ(boxes.prompts, std::vector<std::string>{password_prompt});
    EXPECT_EQ(logic.password.text, "abcdefgh");
    EXPECT_EQ(boxes.messages.size(), 2u);
    EXPECT_EQ(enabled_at_message, (std::vector<bool>{false, false}));
    EXPECT_TRUE(view.commands_enabled);
    EXPECT_EQ(view.focus, "dec_btn");
    EXPECT_EQ(read_bytes(path("notes.dec")), "Dear diary\r\n");
    EXPECT_EQ(services.program_ends, 0);
}

TEST_F(main_window, the_handed_over_password_is_used_without_a_question)
{
    write_bytes(path("notes.txt"), "hello\r\n");
    secret_text handed("abcdefgh");
    logic.take_password(handed);
    EXPECT_EQ(handed.text, "");
    boxes.chosen_files = {path("notes.txt")};
    logic.enc_click();
    EXPECT_TRUE(boxes.prompts.empty());
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"notes.enc", "notes.txt"}));
}

TEST_F(main_window, a_click_during_a_command_starts_nothing)
{
    logic.password.text = "abcdefgh";
    write_bytes(path("long.txt"), long_text());
    boxes.chosen_files = {path("long.txt"), path("other.txt")};
    services.on_pump = [&] {
        logic.dec_click();
        logic.enc_click();
        EXPECT_FALSE(logic.files_dropped({path("long.txt")}));
    };
    logic.enc_click();
    EXPECT_GT(services.pumps, 0);
    EXPECT_EQ(boxes.extensions_at_choice.size(), 1u);
    EXPECT_EQ(boxes.messages.size(), 1u);
    EXPECT_TRUE(view.soon.empty());
}

TEST_F(main_window, quit_or_closing_mid_command_stops_it_leaves_nothing_and_ends_the_program)
{
    for (const bool by_quit : {true, false}) {
        SCOPED_TRACE(by_quit ? "Quit" : "closing the window");
        window_parts own(clock);
        own.choose_a_long_file();
        int ends_during_command = -1;
        own.services.on_pump = [&] {
            if (own.services.pumps == 3) {
                by_quit ? own.logic.quit_click() : own.logic.closed();
                ends_during_command = own.services.program_ends;
            }
        };
        own.logic.enc_click();
        // The program ends once the command has unwound, not inside it.
        EXPECT_EQ(ends_during_command, 0);
        EXPECT_EQ(own.services.program_ends, 1);
        EXPECT_EQ(own.services.pumps, 3);
        EXPECT_TRUE(own.boxes.messages.empty());
        EXPECT_EQ(own.folder.names(), std::vector<std::string>{"long.txt"});
        EXPECT_FALSE(own.logic.command_running());
    }
}

struct close_case {
    const char* state;
    const char* box;    // the box up when the window closes
    bool dropped;       // two files dropped, else "Encrypt a File"
    bool stored;        // notes.enc replaced (it was complete before the box)
    std::size_t shown;  // boxes shown in all, the dialog aside
};

// However the window closes, whatever is up, it ends the program as Quit
// does: the box is closed, nothing chosen or answered there is acted on,
// no further box is shown. An empty file needs no yield, where a stop would
// otherwise be seen.
TEST_F(main_window, closing_in_any_state_ends_the_program_and_acts_on_nothing_after)
{
    const std::vector<close_case> cases{
        {"the open-file dialog up", "choose_file", false, false, 0},
        {"the password question up", "ask_text", false, false, 1},
        {"the closing message up", "show_message", false, true, 2},  // after the question
        {"between the messages of a drop", "show_message", true, true, 1},
    };
    for (const close_case& each : cases) {
        SCOPED_TRACE(each.state);
        temp_folder files;
        write_bytes(files / "notes.txt", "");
        write_bytes(files / "notes.enc", "old output\r\n");
        write_bytes(files / "other.txt", "");
        fake_dialogs case_boxes;
        fake_main_view case_view;
        fake_window_services case_services{clock};
        main_window_logic window{case_view, case_boxes, case_services};
        case_boxes.chosen_files = {files / "notes.txt"};
        case_boxes.answers = {"abcdefgh"};
        case_boxes.on_box = [&](const std::string& box) {
            if (box == each.box) {
                window.closed();
            }
        };
        if (each.dropped) {
            window.password.text = "abcdefgh";
            window.files_dropped({files / "notes.txt", files / "other.txt"});
            case_view.run_event_loop();
        } else {
            window.enc_click();
        }
        EXPECT_EQ(case_services.program_ends, 1);
        EXPECT_EQ(case_view.box_closes, 1);
        EXPECT_EQ(case_boxes.boxes_shown(), each.shown);  // nothing after the one up
        EXPECT_EQ(read_bytes(files / "notes.enc") == "old output\r\n", !each.stored);
        EXPECT_FALSE(window.command_running());
    }
}

TEST_F(main_window, quit_between_commands_ends_the_program_at_once)
{
    logic.quit_click();
    EXPECT_EQ(services.program_ends, 1);
    boxes.chosen_files = {path("notes.txt")};
    logic.enc_click();
    EXPECT_TRUE(boxes.extensions_at_choice.empty());
}

TEST_F(main_window, dropped_files_run_one_after_another_once_the_drop_is_answered)
{
    logic.password.text = "abcdefgh";
    write_bytes(path("a.txt"), "first\r\n");
    write_bytes(path("b.txt"), "second\r\n");
    ASSERT_TRUE(logic.files_dropped({path("a.txt"), path("b.txt")}));
    EXPECT_TRUE(folder.names().size() == 2);  // nothing runs inside the drop
    view.run_event_loop();
    EXPECT_TRUE(boxes.extensions_at_choice.empty());  // no dialog shown
    EXPECT_EQ(boxes.messages.size(), 2u);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a.enc", "a.txt", "b.enc", "b.txt"}));

    // A name ending ".enc" (any letter case) is decrypted.
    std::filesystem::rename(path("b.enc"), path("b.ENC"));
    ASSERT_TRUE(logic.files_dropped({path("a.enc"), path("b.ENC")}));
    view.run_event_loop();
    EXPECT_EQ(read_bytes(path("a.dec")), "first\r\n");
    EXPECT_EQ(read_bytes(path("b.dec")), "second\r\n");
}

TEST_F(main_window, files_dropped_together_never_replace_each_others_output)
{
    logic.password.text = "abcdefgh";
    write_bytes(path("report.2023.txt"), "figures of 2023\r\n");
    write_bytes(path("report.2024.txt"), "figures of 2024\r\n");
    ASSERT_TRUE(logic.files_dropped({path("report.2023.txt"), path("report.2024.txt")}));
    view.run_event_loop();
    EXPECT_EQ(boxes.messages.size(), 1u);
    ASSERT_EQ(boxes.failures.size(), 1u);
    EXPECT_NE(boxes.failures[0].find("report.2024.txt"), std::string::npos);
    logic.password.text.clear();
    boxes.answers = {"abcdefgh"};
    // A later drop is a new run: it may replace what the last one stored.
    ASSERT_TRUE(logic.files_dropped({path("report.2024.txt")}));
    view.run_event_loop();
    EXPECT_EQ(boxes.messages.size(), 2u);
}

TEST_F(main_window, a_cancelled_password_question_drops_the_rest_of_the_files)
{
    write_bytes(path("a.txt"), "first\r\n");
    write_bytes(path("b.txt"), "second\r\n");
    ASSERT_TRUE(logic.files_dropped({path("a.txt"), path("b.txt")}));
    view.run_event_loop();
    EXPECT_EQ(boxes.prompts.size(), 1u);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(main_window, the_progress_shows_only_after_half_a_second_of_work_and_goes_with_the_command)
{
    struct progress_case {
        std::chrono::milliseconds per_poll;
        bool shown;
    };
    for (const progress_case each : {progress_case{0ms, false}, progress_case{1ms, true}}) {
        SCOPED_TRACE(each.per_poll.count());
        window_parts own(clock);
        own.choose_a_long_file();
        const auto start = clock.time;
        std::chrono::steady_clock::duration first_shown{};
        own.services.on_pump = [&] {
            clock.advance(each.per_poll);
            if (own.view.progress_parts.empty()) {
                first_shown = clock.time - start;
            }
        };
        bool visible_at_message = false;
        own.boxes.on_message = [&](const std::string&) { visible_at_message = own.view.progress_visible; };
        own.logic.enc_click();
        ASSERT_EQ(own.boxes.messages.size(), 1u);
        EXPECT_EQ(!own.view.progress_parts.empty(), each.shown);
        EXPECT_EQ(visible_at_message, each.shown);
        EXPECT_FALSE(own.view.progress_visible);
        if (each.shown) {
            EXPECT_GE(first_shown, 500ms);
            EXPECT_LT(first_shown, 510ms);
            EXPECT_TRUE(std::is_sorted(own.view.progress_parts.begin(), own.view.progress_parts.end()));
            EXPECT_LE(own.view.progress_parts.back(), 1.0);
            EXPECT_GT(own.view.progress_parts.back(), 0.5);
        }
    }
}

}  // namespace
}  // namespace varnelle
