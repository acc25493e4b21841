// The password window's behaviour with a fake timer and fake boxes: the
// design's tick counts, the first and second Ok, the hand-over.
#include "tests/support/fake_dialogs.h"
#include "tests/support/fake_window_services.h"
#include "tests/support/fake_window_views.h"
#include "tests/support/manual_clock.h"
#include "ui/logic/password_window_logic.h"
#include "ui/logic/window_layout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace varnelle {
namespace {

using namespace std::chrono_literals;
using testing::fake_dialogs;
using testing::fake_password_view;
using testing::fake_window_services;
using testing::manual_clock;

// Checks password_window_logic by pressing its two Oks and stepping a fake timer by hand. The
// fixture joins the pieces: the view's timer calls timer_tick(), the logic moves the view, and a
// password that passes lands in handed_over through the callback. The first Ok wants eight
// characters in text1 and starts the growth; the second compares text1 with text2, then either
// hands over and closes or shows a message. Tests move time on with ticks() or timer.advance() and
// read the outcome from the fakes.
const std::string length_message = "Password Should be of 8 Characters length";
const std::string verify_message = "Please verify the password again! ! !";

// The order of the members matters: services is built from clock, and logic from the view, the
// boxes and services, so logic stays last.
struct password_window : ::testing::Test {
    manual_clock clock;
    fake_window_services services{clock};
    fake_dialogs boxes;
    fake_password_view view;
    std::vector<std::string> handed_over;
    password_window_logic logic{view, boxes, services, [this](secret_text& password) {
                                    // The text is copied out here, so a test can still compare it
                                    // after the window has emptied its boxes.
                                    handed_over.push_back(password.text);
                                }};

    password_window() { view.timer.on_tick = [this] { logic.timer_tick(); }; }

    void ticks(int count)
    {
        for (int i = 0; i < count; ++i) {
            view.timer.tick();
        }
    }
    // Whether a control's top edge lies inside what its container shows.
    bool in_view(const char* name) const
    {
        const control_layout& control = password_window_layout().control(name);
        // A control without a parent is measured against the window's height, one with a parent
        // against the frame's, which is 30 less. A top edge exactly at that height counts as out
        // of view.
        const float shown = control.parent.empty() ? view.window : view.frame;
        return static_cast<float>(control.rect.top) < shown;
    }
};

// What must hold after a total of ticks counted from the first Ok, not from the row before.
struct growth_case {
    int ticks;
    float window;
    float frame;
    bool timer_running;
    bool label1, text2, command2;  // in view
};

// The limit is tested before a step, so the window ends past it: 14 ticks give 1845 + 1400 = 3245,
// still under 3270, tick 15 makes it 3345, and tick 16 moves nothing and stops the timer.
TEST_F(password_window, grows_in_steps_of_100_twips_and_stops_at_3270)
{
    const std::vector<growth_case> cases{
        {0, 1845, 1815, true, false, false, false},
        {1, 1945, 1915, true, false, false, false},
        {2, 2045, 2015, true, true, false, false},
        {4, 2245, 2215, true, true, false, false},
        {5, 2345, 2315, true, true, true, false},
        {10, 2845, 2815, true, true, true, false},
        {11, 2945, 2915, true, true, true, true},
        {15, 3345, 3315, true, true, true, true},
        {16, 3345, 3315, false, true, true, true},
        {30, 3345, 3315, false, true, true, true},
    };
    view.text1 = "abcdefgh";
    logic.first_ok();
    int done = 0;
    for (const growth_case& each : cases) {
        // Rows hold running totals, so only the difference is ticked: from row 5 to row 10 that is
        // 5 more.
        ticks(each.ticks - done);
        done = each.ticks;
        SCOPED_TRACE("after " + std::to_string(each.ticks) + " ticks");
        EXPECT_EQ(view.window, each.window);
        EXPECT_EQ(view.frame, each.frame);
        EXPECT_EQ(view.timer.running(), each.timer_running);
        EXPECT_EQ(in_view("Label1"), each.label1);
        EXPECT_EQ(in_view("Text2"), each.text2);
        EXPECT_EQ(in_view("Command2"), each.command2);
    }
    // The last row asks for 14 ticks beyond the sixteenth; a stopped timer does not count them.
    EXPECT_EQ(view.timer.ticks, 16);
    EXPECT_TRUE(boxes.messages.empty());
}

TEST_F(password_window, first_ok_with_a_wrong_length_says_so_and_empties_text1)
{
    for (const std::string typed : {"abcdefg", "abcdefghi", ""}) {
        SCOPED_TRACE("typed \"" + typed + "\"");
        // The boxes are shared by the three tries, so the last try's message must go first.
        boxes.messages.clear();
        view.text1 = typed;
        view.text2 = "kept";
        view.focus = std::nullopt;  // on the Ok just pressed
        logic.first_ok();
        EXPECT_EQ(boxes.messages, std::vector<std::string>{length_message});
        EXPECT_EQ(view.text1, "");
        EXPECT_EQ(view.focus, password_box::Text1);  // where the next try is typed
        EXPECT_EQ(view.text2, "kept");
        EXPECT_FALSE(view.timer.running());
        EXPECT_EQ(view.window, 1845);
    }
}

// Fifteen ticks in 1.5 s make the interval 100 ms, twice the gap between presses. Were a press to
// restart the running timer, no interval would ever complete and the window would stay at 1845.
TEST_F(password_window, first_ok_pressed_again_while_growing_does_not_hold_the_growth_back)
{
    view.text1 = "abcdefgh";
    logic.first_ok();
    // Thirty presses 50 ms apart: the 1.5 s hold the fifteen ticks of the
    // whole growth, as if no press had come.
    for (int press = 0; press < 30; ++press) {
        view.timer.advance(50ms);
        logic.first_ok();
    }
    EXPECT_EQ(view.window, 3345);
    EXPECT_EQ(view.frame, 3315);
    // One more interval brings tick 16, the one that stops the timer.
    view.timer.advance(100ms);
    EXPECT_EQ(view.timer.ticks, 16);
    EXPECT_FALSE(view.timer.running());
}

TEST_F(password_window, first_ok_with_a_wrong_length_while_growing_lets_the_growth_finish)
{
    view.text1 = "abcdefgh";
    logic.first_ok();
    ticks(3);
    view.text1 = "short";
    logic.first_ok();
    EXPECT_EQ(boxes.messages, std::vector<std::string>{length_message});
    EXPECT_EQ(view.text1, "");
    // With the 3 before the refused press this makes 16, so the refusal neither stopped nor
    // restarted the growth.
    ticks(13);
    EXPECT_EQ(view.window, 3345);
    EXPECT_FALSE(view.timer.running());
}

// The press starts the timer again, but the height is already past the limit, so the next tick
// just stops it.
TEST_F(password_window, first_ok_after_the_growth_runs_one_tick_and_nothing_moves)
{
    view.text1 = "abcdefgh";
    logic.first_ok();
    ticks(16);
    logic.first_ok();
    EXPECT_TRUE(view.timer.running());
    ticks(1);
    EXPECT_FALSE(view.timer.running());
    EXPECT_EQ(view.window, 3345);
    EXPECT_EQ(view.frame, 3315);
}

struct second_ok_case {
    const char* name;
    std::string text1;
    std::string text2;
    bool hands_over;
};

// Each case gets its own boxes, view and logic, so no text or message carries over. Only services
// is shared, which lets one check after the loop cover the program's end for all of them.
TEST_F(password_window, second_ok_hands_over_only_an_exact_pair_of_8_characters)
{
    const std::vector<second_ok_case> cases{
        {"equal", "abcdefgh", "abcdefgh", true},
        {"mismatch", "abcdefgh", "abcdefgX", false},
        {"letter case", "abcdefgh", "ABCDEFGH", false},
        {"equal but 7 characters", "abcdefg", "abcdefg", false},
        {"equal but 9 characters", "abcdefghi", "abcdefghi", false},
        {"both empty", "", "", false},
    };
    for (const second_ok_case& each : cases) {
        SCOPED_TRACE(each.name);
        fake_dialogs case_boxes;
        fake_password_view case_view;
        std::vector<std::string> got;
        password_window_logic window(case_view, case_boxes, services,
                                     [&](secret_text& password) { got.push_back(password.text); });
        case_view.text1 = each.text1;
        case_view.text2 = each.text2;
        case_view.focus = std::nullopt;  // on the Ok just pressed
        window.second_ok();
        if (each.hands_over) {
            EXPECT_EQ(got, std::vector<std::string>{each.text1});
            EXPECT_TRUE(case_boxes.messages.empty());
            EXPECT_EQ(case_view.closes, 1);
            // What was typed goes with the window.
            EXPECT_EQ(case_view.text1, "");
            EXPECT_EQ(case_view.text2, "");
        } else {
            EXPECT_TRUE(got.empty());
            // Equal pairs of 7 or 9 characters get this message too; the one about length belongs
            // to the first Ok.
            EXPECT_EQ(case_boxes.messages, std::vector<std::string>{verify_message});
            EXPECT_EQ(case_view.text1, each.text1);
            // Only the repeat is emptied and given the focus; text1 stays for the next comparison.
            EXPECT_EQ(case_view.text2, "");
            EXPECT_EQ(case_view.focus, password_box::Text2);
            EXPECT_EQ(case_view.closes, 0);
        }
    }
    EXPECT_EQ(services.program_ends, 0);
}

// After 2 ticks Text2 is not yet in view, but second_ok() goes by the texts and not by how far the
// window has grown.
TEST_F(password_window, second_ok_before_the_growth_hands_over_and_stops_the_timer)
{
    view.text1 = "abcdefgh";
    logic.first_ok();
    ticks(2);
    view.text2 = "abcdefgh";
    logic.second_ok();
    EXPECT_EQ(handed_over, std::vector<std::string>{"abcdefgh"});
    EXPECT_FALSE(view.timer.running());
    EXPECT_EQ(view.closes, 1);
    EXPECT_EQ(services.program_ends, 0);
}

TEST_F(password_window, text1_changed_after_the_reveal_is_what_is_checked_and_handed_over)
{
    view.text1 = "abcdefgh";
    logic.first_ok();
    ticks(16);
    view.text1 = "zyxwvuts";
    view.text2 = "abcdefgh";
    logic.second_ok();
    EXPECT_EQ(boxes.messages, std::vector<std::string>{verify_message});
    // The refusal emptied text2, so it has to be typed again.
    view.text2 = "zyxwvuts";
    logic.second_ok();
    EXPECT_EQ(handed_over, std::vector<std::string>{"zyxwvuts"});
}

TEST_F(password_window, closing_without_a_hand_over_ends_the_program_and_empties_the_boxes)
{
    view.text1 = "abcdefgh";
    logic.first_ok();
    ticks(3);
    view.text2 = "abc";
    logic.closed();
    // After a hand-over the program goes on; without one, closing this window ends it.
    EXPECT_EQ(services.program_ends, 1);
    EXPECT_FALSE(view.timer.running());
    EXPECT_EQ(view.text1, "");
    EXPECT_EQ(view.text2, "");
    EXPECT_TRUE(handed_over.empty());
}

}  // namespace
}  // namespace varnelle
