// The steps the file commands share: the password question, the closing
// message, the question before an unreadable decryption is stored, and
// work done off the events' thread while they go on.
#pragma once

#include "commands/dialogs.h"
#include "commands/transform_file.h"
#include "engine/secret_text.h"
#include "lines/work_control.h"

#include <functional>
#include <string>

namespace varnelle {

// Asks until the password holds 8 characters; false when the user cancels.
bool ensure_password(secret_text& password, dialogs& boxes);

// The closing message of a completed file, with its warnings if any; whether
// it warned of a wrong password.
bool tell_completed(dialogs& boxes, transform_direction direction, const std::string& input,
                    const std::string& output, const text_evidence& evidence);

// Asks whether a decryption that does not read as text is stored anyway.
bool store_anyway(dialogs& boxes, const std::string& input, const std::string& output,
                  const text_evidence& evidence);

// Work that makes outputs durable (a syncfs can take longer than a window
// may wait) on a thread of its own, the events handled meanwhile. A stop
// does not break it off halfway: the files go in place first.
void apart_from_events(const std::function<void()>& work, work_control& control);

}  // namespace varnelle
