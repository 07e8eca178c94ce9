// The views: top, unread, trend, hours and weekdays, each the period's rows of one question
// of the history written as text, CSV or JSON to standard output. None of them writes.
#pragma once

#include "stats/command.h"

namespace stats {

int top_command(Invocation& call);
int unread_command(Invocation& call);
int trend_command(Invocation& call);
int hours_command(Invocation& call);
int weekdays_command(Invocation& call);

}  // namespace stats
