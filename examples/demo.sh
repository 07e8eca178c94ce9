#!/usr/bin/env bash
# Runs talwick, talwick-stats and morvane on the sample data beside this script in a scratch
# directory and shows what they wrote. In the source tree it builds the programs first (in
# build/) and runs those; installed (/usr/share/doc/talwick/examples) it runs the installed ones
# from PATH.
set -euo pipefail
examples="$(cd "$(dirname "$0")" && pwd)"
top="$(dirname "$examples")"
if [ -f "$top/CMakeLists.txt" ] && [ -d "$top/talwick" ]; then
  cmake -S "$top" -B "$top/build" >/dev/null
  cmake --build "$top/build" -j "$(nproc)" >/dev/null
  talwick="$top/build/talwick/talwick"
  morvane="$top/build/morvane/morvane"
  stats="$top/build/stats/talwick-stats"
else
  talwick="$(command -v talwick)" || { echo "demo.sh: talwick is not installed" >&2; exit 1; }
  morvane="$(command -v morvane)" || { echo "demo.sh: morvane is not installed" >&2; exit 1; }
  stats="$(command -v talwick-stats)" || { echo "demo.sh: talwick-stats is not installed" >&2; exit 1; }
fi
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp "$examples/sample.log" "$scratch/BINK.LOG"
cd "$scratch"

echo "== talwick BINK.LOG (first run: no data file yet)"
"$talwick" BINK.LOG
echo
echo "== TALWICK.RPT"
cat TALWICK.RPT
echo
echo "== talwick BINK.LOG -Q (second run: counts carried, TALWICK.BAK kept)"
"$talwick" BINK.LOG -Q
echo
cat TALWICK.RPT
ls -l TALWICK.*

echo
echo "== talwick-stats import BINK.LOG (the same log into the usage history TALWICK.DB)"
"$stats" import BINK.LOG
echo "== talwick-stats import BINK.LOG (again: every entry is known already)"
"$stats" import BINK.LOG
echo
echo "== talwick-stats top --limit 10"
"$stats" top --limit 10
echo
echo "== talwick-stats bulletin -o ECHOTOP.BBS (code page 437, shown here in UTF-8)"
"$stats" bulletin -o ECHOTOP.BBS
iconv -f CP437 -t UTF-8 ECHOTOP.BBS | tr -d '\r'
echo "== talwick-stats bulletin --ansi -o ECHOTOP.ANS, html -o echoareas.html"
"$stats" bulletin --ansi -o ECHOTOP.ANS
"$stats" html -o echoareas.html

echo
echo "== morvane -LBINK.LOG -A05 -F03 (sample user file from examples/make_users.sh)"
"$examples/make_users.sh" USER.BBS
lines_before=$(wc -l <BINK.LOG)
"$morvane" -LBINK.LOG -A05 -F03 | cat
echo
echo "== the lines morvane appended to BINK.LOG"
tail -n +"$((lines_before + 1))" BINK.LOG
echo
echo "== morvane -D -Q -LBINK.LOG (only the callers of today and yesterday)"
"$morvane" -D -Q -LBINK.LOG | cat
tail -n 2 BINK.LOG
ls -l USER.*

# The scratch directory stays, for the bulletins and the page to be looked at.
trap - EXIT
echo
echo "== The files of this demo stay in $scratch: the bulletins $scratch/ECHOTOP.BBS and"
echo "   $scratch/ECHOTOP.ANS, the web page $scratch/echoareas.html (open it in a browser)."
