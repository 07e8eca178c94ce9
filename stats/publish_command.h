// The bulletin and html subcommands: the period's figures gathered from the history into one
// Publication, rendered, and written all or nothing to the file of -o (standard output without).
#pragma once

#include <optional>

#include "stats/area_list.h"
#include "stats/command.h"
#include "stats/history.h"
#include "stats/period.h"
#include "stats/publish.h"

namespace stats {

// What the bulletin and the page show for `period`: at most `limit` top areas (0: all), the
// totals, the trend by week or month, the histograms, and with `list` its descriptions and the
// unread areas. `call.today` stands for an open end of the period that has a start.
Publication gather_publication(History& history, const Period& period, std::size_t limit,
                               const AreaList* list, const Invocation& call);

int bulletin_command(Invocation& call);
int html_command(Invocation& call);

}  // namespace stats
