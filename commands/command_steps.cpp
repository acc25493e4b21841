#include "commands/command_steps.h"

#include "engine/secure_wipe.h"

#include <chrono>
#include <future>

namespace varnelle {

namespace {

// The question before a decryption that does not read as text is stored.
constexpr const char* store_anyway_question = "Store it anyway?";

// How often the event loop runs while a group of outputs is made durable
// on a thread of its own.
constexpr std::chrono::milliseconds commit_poll{2};
// Yields handed over at each poll: enough for any work control's stride
// to reach its yield_due.
constexpr std::size_t yields_per_commit_poll = 4096;

}  // namespace

bool ensure_password(secret_text& password, dialogs& boxes)
{
    while (password.text.size() != 8) {
        std::optional<std::string> answer = boxes.ask_text("Enter 8 character Password");
        if (!answer) {
            return false;
        }
        if (answer->size() == 8) {
            secure_wipe(password.text);
            password.text.assign(*answer);
        }
        secure_wipe(*answer);
    }
    return true;
}

bool tell_completed(dialogs& boxes, transform_direction direction, const std::string& input,
                    const std::string& output, const text_evidence& evidence)
{
    const std::string message = closing_message(direction, input, output);
    if (const std::vector<std::string> warnings = closing_warning(direction, evidence); !warnings.empty()) {
        boxes.show_warning(message, warnings);
    } else {
        boxes.show_message(message);
    }
    return direction == transform_direction::decrypt && looks_like_wrong_password(evidence);
}

bool store_anyway(dialogs& boxes, const std::string& input, const std::string& output,
                  const text_evidence& evidence)
{
    return boxes.confirm(not_stored_message(input, output),
                         closing_warning(transform_direction::decrypt, evidence), store_anyway_question);
}

void apart_from_events(const std::function<void()>& work, work_control& control)
{
    std::future<void> done = std::async(std::launch::async, work);
    try {
        while (done.wait_for(commit_poll) != std::future_status::ready) {
            control.yield_to_events(yields_per_commit_poll);
        }
    } catch (const command_interrupted&) {
        done.get();
        throw;
    }
    done.get();
}

}  // namespace varnelle
