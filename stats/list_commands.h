// The sysop's lists: drop (the areas of the board's list used too little in the period, as a
// table or as the body of a message to the uplink's area manager) and callers (who read how
// much). Neither writes the history.
#pragma once

#include "stats/command.h"

namespace stats {

int drop_command(Invocation& call);
int callers_command(Invocation& call);

}  // namespace stats
