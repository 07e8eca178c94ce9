#!/usr/bin/env bash
# Builds the programs and runs them on the bundled sample data in a scratch directory, so the
# checkout stays clean; shows what they wrote.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$top" -B "$top/build" >/dev/null
cmake --build "$top/build" -j "$(nproc)" >/dev/null
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp "$top/examples/sample.log" "$scratch/BINK.LOG"
cd "$scratch"

echo "== talwick BINK.LOG (first run: no data file yet)"
"$top/build/talwick/talwick" BINK.LOG
echo
echo "== TALWICK.RPT"
cat TALWICK.RPT
echo
echo "== talwick BINK.LOG -Q (second run: counts carried, TALWICK.BAK kept)"
"$top/build/talwick/talwick" BINK.LOG -Q
echo
cat TALWICK.RPT
ls -l TALWICK.*

echo
echo "== talwick-stats import BINK.LOG (the same log into the usage history TALWICK.DB)"
"$top/build/stats/talwick-stats" import BINK.LOG
echo "== talwick-stats import BINK.LOG (again: every entry is known already)"
"$top/build/stats/talwick-stats" import BINK.LOG
echo
echo "== talwick-stats top --limit 10"
"$top/build/stats/talwick-stats" top --limit 10
echo
echo "== talwick-stats bulletin -o ECHOTOP.BBS (code page 437, shown here in UTF-8)"
"$top/build/stats/talwick-stats" bulletin -o ECHOTOP.BBS
iconv -f CP437 -t UTF-8 ECHOTOP.BBS | tr -d '\r'
echo "== talwick-stats bulletin --ansi -o ECHOTOP.ANS, html -o echoareas.html"
"$top/build/stats/talwick-stats" bulletin --ansi -o ECHOTOP.ANS
"$top/build/stats/talwick-stats" html -o echoareas.html

echo
echo "== morvane -LBINK.LOG -A05 -F03 (sample user file from examples/make_users.sh)"
"$top/examples/make_users.sh" USER.BBS
lines_before=$(wc -l <BINK.LOG)
"$top/build/morvane/morvane" -LBINK.LOG -A05 -F03 | cat
echo
echo "== the lines morvane appended to BINK.LOG"
tail -n +"$((lines_before + 1))" BINK.LOG
echo
echo "== morvane -D -Q -LBINK.LOG (only the callers of today and yesterday)"
"$top/build/morvane/morvane" -D -Q -LBINK.LOG | cat
tail -n 2 BINK.LOG
ls -l USER.*

# The scratch directory stays, for the bulletins and the page to be looked at.
trap - EXIT
echo
echo "== The files of this demo stay in $scratch: the bulletins $scratch/ECHOTOP.BBS and"
echo "   $scratch/ECHOTOP.ANS, the web page $scratch/echoareas.html (open it in a browser)."
