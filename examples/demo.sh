#!/usr/bin/env bash
# Runs talwick, talwick-stats and morvane on the sample data beside this script and shows what
# they wrote. In the source tree it builds the programs first (in build/) and runs those;
# installed (/usr/share/doc/talwick/examples) it runs the installed ones from PATH.
#
#   demo.sh [DIR]
#
# The files of the demo (the report, the history, the bulletins, the web page) are left in DIR
# to be looked at: by default build/demo in the source tree, ~/talwick-demo when installed. DIR
# is made anew at every run when the demo made it; a directory of other files is never touched.
set -euo pipefail
examples="$(cd "$(dirname "$0")" && pwd)"
top="$(dirname "$examples")"
in_tree=0
[ -f "$top/CMakeLists.txt" ] && [ -d "$top/talwick" ] && in_tree=1
if [ $# -gt 0 ]; then
  keep="$1"
elif [ "$in_tree" -eq 1 ]; then
  keep="$top/build/demo"
else
  keep="${HOME:?demo.sh: HOME is not set; give the directory for the files: demo.sh DIR}/talwick-demo"
fi
case $keep in
  /*) ;;
  *) keep="$PWD/$keep" ;;
esac
if [ -e "$keep" ] && [ ! -e "$keep/.talwick-demo" ] && [ -n "$(ls -A "$keep" 2>/dev/null || echo x)" ]; then
  echo "demo.sh: $keep holds files of its own; give another directory: demo.sh DIR" >&2
  exit 1
fi
if [ "$in_tree" -eq 1 ]; then
  echo "== Building talwick, morvane and talwick-stats in $top/build (the first build takes a minute)"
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
rm -rf "$keep"
mkdir -p "$keep"
: >"$keep/.talwick-demo"   # the demo made this directory, and may make it anew
cp "$examples/sample.log" "$keep/BINK.LOG"
cd "$keep"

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

echo
echo "== The files of this demo stay in $keep: the bulletins $keep/ECHOTOP.BBS and"
echo "   $keep/ECHOTOP.ANS, the web page $keep/echoareas.html (open it in a browser)."
