// A run whose messages could not be written has not told its user what it
// did (standard output full, a closed pipe): it does not end as a success.
#pragma once

namespace varnelle {

// Flushes standard output and error; `status`, or 1 where it was 0 and
// either could not be written (said on standard error if that still works).
int status_after_flushing(int status);

}  // namespace varnelle
