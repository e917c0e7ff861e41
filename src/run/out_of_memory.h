#pragma once

namespace vmsel {

// Memory that cannot be had ends the run at once, as a signal would, with
// the stderr line for it (written without allocating) and status 1: the
// listing is as it was, no scratch file is left.
void install_out_of_memory_exit();

}  // namespace vmsel
