// The program that runs on the port once it has started: creates its windows and runs the message loop until
// it ends, returning the exit status. This is the seam where the application plugs in.
#pragma once

#include "app/options.h"

namespace app {

int runApplication(const Options& options);

} // namespace app
