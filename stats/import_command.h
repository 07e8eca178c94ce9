// The import subcommand: the logs named on the command line opened first (one that cannot be
// read stops it before the history is touched), imported in one transaction with a progress
// bar on a terminal, and a summary line unless -q.
#pragma once

#include "stats/command.h"

namespace stats {

int import_command(Invocation& call);

}  // namespace stats
