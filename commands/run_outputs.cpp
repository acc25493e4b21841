/*
 * Remembers what a run has stored under two keys, the output's name and the volume and index of
 * the file found there, each leading to the input it came from. A clash is looked for by name
 * first, then by file. Outputs are entered with add as they are stored, and a second add for the
 * same name overwrites the input kept under it.
 */
#include "commands/run_outputs.h"

namespace varnelle {

namespace {

std::string refusal(const std::string& input, const std::string& output, const std::string& earlier)
{
    return "The File " + input + " cannot be stored as " + output + ": " + earlier +
           " was stored there earlier in this run. Nothing was changed.";
}

}  // namespace

std::optional<std::string> run_outputs::clash(const std::string& input, const std::string& output) const
{
    if (const auto named = by_name_.find(output); named != by_name_.end()) {
        return refusal(input, output, named->second);
    }
    // With no file identity recorded only the name could match, so the file system is left alone.
    return by_file_.empty() ? std::nullopt : clash(input, output, platform::state_at(output));
}

std::optional<std::string> run_outputs::clash(const std::string& input, const std::string& output,
                                              const std::optional<platform::file_state>& there) const
{
    if (const auto named = by_name_.find(output); named != by_name_.end()) {
        return refusal(input, output, named->second);
    }
    // One file under two names (a link, another letter case) is one output.
    if (there) {
        if (const auto same = by_file_.find({there->volume, there->index}); same != by_file_.end()) {
            return refusal(input, output, same->second);
        }
    }
    return std::nullopt;
}

void run_outputs::add(const std::string& input, const std::string& output)
{
    by_name_.insert_or_assign(output, input);
    if (const auto there = platform::state_at(output)) {
        by_file_.insert_or_assign(identity{there->volume, there->index}, input);
    }
}

void run_outputs::add(const std::string& input, const std::string& output,
                      const std::optional<platform::file_state>& there)
{
    if (there) {
        // Dereferencing picks the overload for a known file_state; passing the optional on would
        // call this function again without end.
        add(input, output, *there);
    } else {
        by_name_.insert_or_assign(output, input);
    }
}

void run_outputs::add(const std::string& input, const std::string& output, const platform::file_state& there)
{
    by_name_.insert_or_assign(output, input);
    by_file_.insert_or_assign(identity{there.volume, there.index}, input);
}

}  // namespace varnelle
