// Dialog services that answer from a script and record what the user saw.
#pragma once

#include "commands/dialog_services.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace varnelle::testing {

class scripted_services : public dialog_services {
public:
    // What the dialogs answer, in order; choose_file gives "" (cancel) and
    // ask_text nullopt (Cancel) when their script has run out.
    std::deque<std::string> chosen_files;
    std::deque<std::optional<std::string>> answers;
    // Throws command_interrupted from this yield on (1 = the first).
    std::optional<std::uint64_t> interrupt_at_yield;
    // Forcing the output to disk in steps, as a window asks (zero: at the end).
    std::chrono::milliseconds longest_sync_wait_time{};

    std::string extension = "*.*";
    std::vector<std::string> extensions_at_choice;  // the default extension each dialog showed
    std::vector<std::string> prompts;
    std::vector<std::string> messages;
    std::vector<std::string> warnings;  // closing messages shown with a warning
    std::vector<std::string> warning_texts;  // and the warnings themselves
    std::vector<std::string> failures;
    std::uint64_t yields = 0;
    std::uint64_t progress_reports = 0;
    std::uint64_t last_done = 0;
    std::uint64_t last_total = 0;

    std::string choose_file() override
    {
        extensions_at_choice.push_back(extension);
        if (chosen_files.empty()) {
            return {};
        }
        std::string path = chosen_files.front();
        chosen_files.pop_front();
        return path;
    }
    void set_default_extension(const std::string& value) override { extension = value; }
    std::string default_extension() const override { return extension; }
    std::optional<std::string> ask_text(const std::string& prompt) override
    {
        prompts.push_back(prompt);
        if (answers.empty()) {
            return std::nullopt;
        }
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void show_message(const std::string& text) override { messages.push_back(text); }
    void show_warning(const std::string& message, const std::string& warning) override
    {
        warnings.push_back(message);
        warning_texts.push_back(warning);
    }
    void show_failure(const std::string& text) override { failures.push_back(text); }
    void yield_due() override
    {
        ++yields;
        if (interrupt_at_yield && yields >= *interrupt_at_yield) {
            throw command_interrupted{};
        }
    }
    std::chrono::milliseconds longest_sync_wait() const override { return longest_sync_wait_time; }
    void report_progress(std::uint64_t done, std::uint64_t total) override
    {
        ++progress_reports;
        last_done = done;
        last_total = total;
    }

    // Everything the user was shown, in one count.
    std::size_t boxes_shown() const
    {
        return prompts.size() + messages.size() + warnings.size() + failures.size();
    }
};

}  // namespace varnelle::testing
