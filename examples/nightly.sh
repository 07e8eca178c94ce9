#!/bin/sh
# The board's nightly job: morvane -D resets the last message area of the callers of today and
# yesterday, then talwick counts the day's log and the report goes where the board shows its
# bulletins, and talwick-stats adds the log's entries to the usage history (TALWICK.DB).
#
# Run it as the board's user from cron (see the crontab file beside it), at a time when the
# board takes no calls: the board writes the user file and the log during a call.
#
#   nightly.sh          both steps, reset first
#   nightly.sh reset    morvane -D only
#   nightly.sh count    talwick only (and the import into the history)
#   nightly.sh import   talwick-stats only: the day's log into the history once more
#   nightly.sh publish  talwick-stats only: the bulletin and the web page made anew
#
# After the import the bulletin of the most read areas and the web page are made anew from the
# history (by default over the last 30 days), each written whole or not at all.
#
# It prints nothing when all went well (but for the monthly drop list when set without
# MAIL_TO). When a step fails it keeps copies of that step's files
# (the run replaced nothing, they are as before it), and mails the sysop what the program said;
# without MAIL_TO (or without a mail command) it prints it instead, and cron mails that.
# Exit status: 0 all went well, 1 a step failed, 2 wrong use.

# ---- Paths and names of the board: set them here, the one place for them. ----------------
# The crontab sets none of them, and the environment does not change them.
BBS_DIR=/var/lib/bbs                              # the board's directory
USER_FILE=$BBS_DIR/user.bbs                       # the Maximus user file
BOARD_LOG=$BBS_DIR/max.log                        # the board's log; morvane adds its lines here
LOG_ARCHIVE=$BBS_DIR/logs                         # each day's log is moved here to be counted
DAY_LOG=                                          # set it if the board already ends a log a day:
                                                  # that file is counted and nothing is moved
STATS_DIR=$BBS_DIR/stats                          # TALWICK.DAT, TALWICK.BAK, TALWICK.RPT, TALWICK.DB
BULLETIN=$BBS_DIR/bulletins/echouse.txt           # where the board shows the report
SYSOP_NAME=Jane_Doe                               # first_last: the sysop's calls are not counted
RESET_AREA=1                                      # message area callers are reset to (0-99)
KEEP_DIR=$BBS_DIR/kept                            # copies of the files after a failed step
MAIL_TO=                                          # who hears of a failure (empty: cron's MAILTO)
MORVANE=morvane                                   # the programs, from PATH by default
TALWICK=talwick
TALWICK_STATS=talwick-stats
STATS_BULLETIN=$BBS_DIR/bulletins/echotop.bbs     # the callers' bulletin of the most read areas,
                                                  # code page 437; empty: none
STATS_BULLETIN_ANSI=$BBS_DIR/bulletins/echotop.ans  # the same in ANSI colour; empty: none
STATS_PAGE=$STATS_DIR/echoareas.html             # the web page (or where the web server
                                                  # serves it from); empty: none
STATS_PERIOD="--days 30"                          # the period both show (talwick-stats(1))
STATS_AREAS=                                      # the board's area list: descriptions, and the
                                                  # unread areas on the page; empty: none
# -------------------------------------------------------------------------------------------
# ---- The monthly drop list (off by default) ----------------------------------------------
DROP_LIST_MONTHLY=no                              # yes: the first night of each month the job
                                                  # runs, the echos of STATS_AREAS nobody read go
                                                  # to MAIL_TO (without it: printed, for cron)
DROP_PERIOD="--days 90"                           # the period without entries it looks at
# -------------------------------------------------------------------------------------------

set -u
PATH=$PATH:/usr/local/bin

step=${1:-all}
case $step in
  all | reset | count | import | publish) ;;
  *)
    echo "usage: $0 [reset|count|import|publish]" >&2
    exit 2
    ;;
esac

stamp=$(date +%Y%m%d-%H%M%S)
day=$(date -d yesterday +%Y%m%d)   # the calls of the log that is counted tonight
report=$(mktemp) || exit 1         # what goes to the sysop
screen=$(mktemp) || exit 1         # what the program showed
trap 'rm -f "$report" "$screen"' EXIT
failed=0

say() { printf '%s\n' "$*" >>"$report"; }

# The program's screen, for the sysop.
show_screen() {
  say "---- $1 said:"
  cat "$screen" >>"$report"
  say "----"
}

# The file of that name as it is spelled on disk: the programs match names ignoring case, and
# create new files in capitals.
on_disk() {
  find "$(dirname "$1")" -maxdepth 1 -iname "$(basename "$1")" -print 2>/dev/null | head -n 1
}

# The data file as "device:inode", following a link; empty when there is none.
data_file_id() {
  f=$(on_disk "$STATS_DIR/TALWICK.DAT")
  [ -n "$f" ] && stat -L -c %d:%i "$f" 2>/dev/null
}

# The commit record talwick leaves beside the data file (where a link points) when it is
# stopped in the middle of putting its files in place; the next run completes them.
commit_record() {
  f=$(on_disk "$STATS_DIR/TALWICK.DAT")
  [ -n "$f" ] || f="$STATS_DIR/TALWICK.DAT"
  real=$(readlink -f "$f" 2>/dev/null) || real=$f
  record="$(dirname "$real")/.$(basename "$real")-commit"
  [ -e "$record" ] && printf '%s\n' "$record"
}

# True when a talwick run that failed had committed all the same: the data file was replaced
# (it is another file than before the run), or the commit record says it will be.
committed() {
  [ -n "$(commit_record)" ] && return 0
  now=$(data_file_id)
  [ -n "$now" ] && [ "$now" != "$1" ]
}

# After a failed step: copies of its files under KEEP_DIR, and a word on what to do.
keep() {
  dir="$KEEP_DIR/$stamp-$1"
  shift
  mkdir -p "$dir" || return
  for f in "$@"; do
    f=$(on_disk "$f")
    [ -n "$f" ] && cp -p "$f" "$dir/"
  done
  say "Nothing was replaced: the files are as they were before the run; remove nothing."
  say "Copies of them are in $dir."
}

# ---- morvane -D: reset the callers of today and yesterday ---------------------------------
reset_callers() {
  "$MORVANE" -D -U"$USER_FILE" -L"$BOARD_LOG" -A"$RESET_AREA" -Q >"$screen" 2>&1
  code=$?
  case $code in
    0) return 0 ;;
    1) say "morvane showed its help screen (exit 1): a switch of this script is wrong" \
           "(RESET_AREA must be 0 to 99) or the log $BOARD_LOG could not be created." ;;
    6) say "morvane could not remove the old backup or create the new user file (exit 6):" \
           "check the permissions and the free space in $(dirname "$USER_FILE")." ;;
    2) say "morvane found no user file $USER_FILE (exit 2)." ;;
    3) say "morvane found no directory for $USER_FILE or $BOARD_LOG (exit 3)." ;;
    5) say "morvane was denied access to a file (exit 5): check owner and permissions." ;;
    100) say "The user file $USER_FILE is damaged: its length is not a multiple of 180 (exit 100)." ;;
    101) say "morvane could not write the new user file: disk full? (exit 101)" ;;
    *) say "morvane stopped with exit status $code." ;;
  esac
  show_screen morvane
  # The backup: the user file's name up to its first ".", then BAK (user.bbs: USER.BAK).
  user_name=$(basename "$USER_FILE")
  case $user_name in
    *.*) user_backup="${user_name%%.*}.BAK" ;;
    *) user_backup=BAK ;;
  esac
  keep morvane "$USER_FILE" "$(dirname "$USER_FILE")/$user_backup"
  failed=1
  return 1
}

# ---- talwick over the day's log, the report to the bulletins ------------------------------
count_log() {
  mkdir -p "$STATS_DIR" || { say "Cannot make $STATS_DIR."; failed=1; return 1; }
  log=$DAY_LOG
  if [ -z "$log" ]; then
    mkdir -p "$LOG_ARCHIVE" || { say "Cannot make $LOG_ARCHIVE."; failed=1; return 1; }
    name=$(basename "$BOARD_LOG")
    log="$LOG_ARCHIVE/${name%.*}-$day.log"
    counted="$LOG_ARCHIVE/.counted-$day"
    if [ -e "$counted" ]; then
      say "The log of $day was counted already ($log); remove $counted to count it again."
      failed=1
      return 1
    fi
    # A log moved aside by an earlier try tonight is counted as it is.
    current=$(on_disk "$BOARD_LOG")
    if [ ! -e "$log" ] && [ -n "$current" ]; then
      mv "$current" "$log" || { say "Cannot move $current to $log."; failed=1; return 1; }
      # A new empty log under the board's own spelling, for the board and for morvane -L.
      : >>"$BOARD_LOG"
    fi
  fi
  case $log in
    /*) ;;
    *) log="$PWD/$log" ;;   # talwick runs in STATS_DIR
  esac
  # Which file the data file is before the run: a run that committed replaced it, even when it
  # was stopped afterwards, and its log must not be counted again.
  data_before=$(data_file_id)
  (cd "$STATS_DIR" && "$TALWICK" "$log" -S"$SYSOP_NAME" -Q) >"$screen" 2>&1
  code=$?
  if [ "$code" -ne 0 ] && committed "$data_before"; then
    [ -n "$DAY_LOG" ] || : >"$counted"
    say "talwick ended with exit status $code after its new files were committed: the log" \
        "$log is counted; do not count it again."
    [ -n "$(commit_record)" ] &&
      say "Its last steps are completed by the next talwick run, which says so."
    show_screen talwick
    failed=1
    import_log "$log"   # the history keeps step with the counts; it takes no log twice
    return 1
  fi
  data_file=$(on_disk "$STATS_DIR/TALWICK.DAT")
  data_file=${data_file:-$STATS_DIR/TALWICK.DAT}
  case $code in
    0)
      [ -n "$DAY_LOG" ] || : >"$counted"
      # talwick writes the report under the spelling it finds (talwick.rpt stays talwick.rpt).
      report_file=$(on_disk "$STATS_DIR/TALWICK.RPT")
      if [ -z "$report_file" ]; then
        say "talwick left no report TALWICK.RPT (in any case) in $STATS_DIR."
        failed=1
        return 1
      fi
      if ! cp "$report_file" "$BULLETIN"; then
        say "The report could not be copied to $BULLETIN; it is in $report_file."
        failed=1
        return 1
      fi
      import_log "$log"
      return
      ;;
    6) say "talwick found no log $log (exit 6)." ;;
    8) say "The data file $data_file holds more than 255 areas (exit 8)." ;;
    2 | 3) say "talwick could not find a file or directory (exit $code)." ;;
    5) say "talwick was denied access to a file in $STATS_DIR (exit 5): check permissions." ;;
    100) say "The data file $data_file is damaged (exit 100)." ;;
    101) say "talwick could not write its files: disk full? (exit 101)" ;;
    *) say "talwick stopped with exit status $code." ;;
  esac
  say "The log stays in $log; once the cause is mended, count it with: $0 count"
  show_screen talwick
  keep talwick "$STATS_DIR/TALWICK.DAT" "$STATS_DIR/TALWICK.BAK" "$STATS_DIR/TALWICK.RPT"
  failed=1
  return 1
}

# ---- talwick-stats: the counted log into the usage history --------------------------------
# Run only after talwick counted the log, with the same sysop name. An entry already in the
# history is not added again, so a log may be imported twice; one import waits for another.
import_log() {
  "$TALWICK_STATS" --db "$STATS_DIR/TALWICK.DB" import -q --sysop "$SYSOP_NAME" "$1" >"$screen" 2>&1
  code=$?
  case $code in
    0) return 0 ;;
    3) say "$STATS_DIR/TALWICK.DB is not a talwick-stats history (exit 3); it was left alone." ;;
    4) say "$STATS_DIR/TALWICK.DB is of a newer talwick-stats (exit 4); it was left alone." ;;
    5) say "Another import held $STATS_DIR/TALWICK.DB too long (exit 5)." ;;
    6) say "talwick-stats could not read the log $1 (exit 6)." ;;
    *) say "talwick-stats stopped with exit status $code." ;;
  esac
  say "The history is as it was before; once the cause is mended, import the log with: $0 import"
  show_screen talwick-stats
  failed=1
  return 1
}

# The day's log again, as count_log names it, for the import alone.
import_day_log() {
  log=$DAY_LOG
  [ -n "$log" ] || { name=$(basename "$BOARD_LOG"); log="$LOG_ARCHIVE/${name%.*}-$day.log"; }
  import_log "$log"
}

# ---- talwick-stats: the bulletin and the web page from the history ------------------------
# Each output is written under a temporary name beside it and put in place only when whole: a
# failure leaves the one of the night before.
publish_one() {
  what=$1 file=$2
  shift 2
  [ -n "$file" ] || return 0
  # shellcheck disable=SC2086 # STATS_PERIOD holds options
  "$TALWICK_STATS" --db "$STATS_DIR/TALWICK.DB" "$@" $STATS_PERIOD \
    ${STATS_AREAS:+--areas "$STATS_AREAS"} -o "$file" >"$screen" 2>&1
  code=$?
  [ "$code" -eq 0 ] && return 0
  case $code in
    1) say "The $what could not be written to $file (exit 1): is its directory there, may" \
           "the board's user write it, is the disk full? The one of the night before is kept." ;;
    6) say "talwick-stats could not read the history or the area list for the $what (exit 6)." ;;
    *) say "talwick-stats stopped with exit status $code making the $what." ;;
  esac
  show_screen talwick-stats
  failed=1
  return 1
}

publish_stats() {
  publish_one bulletin "$STATS_BULLETIN" bulletin
  publish_one "ANSI bulletin" "$STATS_BULLETIN_ANSI" bulletin --ansi
  publish_one "web page" "$STATS_PAGE" html
}

case $step in
  all)
    reset_callers
    count_log && publish_stats
    ;;
  reset) reset_callers ;;
  count) count_log && publish_stats ;;
  import) import_day_log && publish_stats ;;
  publish) publish_stats ;;
esac

# ---- Once a month: the drop list to the sysop ---------------------------------------------
# The table of talwick-stats drop, then the body to send the uplink's area manager; a stamp in
# STATS_DIR keeps it to once a month, and a list that could not be made is tried the next night.
mail_drop_list() {
  month=$(date +%Y-%m)
  sent="$STATS_DIR/.drop-list-$month"
  [ -e "$sent" ] && return 0
  if [ -z "$STATS_AREAS" ]; then
    say "DROP_LIST_MONTHLY is yes but STATS_AREAS names no area list: no drop list."
    failed=1
    return 1
  fi
  drop=$(mktemp) || return 1
  # shellcheck disable=SC2086 # DROP_PERIOD holds options
  if ! { "$TALWICK_STATS" --db "$STATS_DIR/TALWICK.DB" drop $DROP_PERIOD --areas "$STATS_AREAS" &&
         printf '\nTo drop them, send this to the uplink'"'"'s area manager:\n\n' &&
         "$TALWICK_STATS" --db "$STATS_DIR/TALWICK.DB" drop $DROP_PERIOD --areas "$STATS_AREAS" \
           --format areafix; } >"$drop" 2>"$screen"; then
    say "talwick-stats could not make the drop list."
    show_screen talwick-stats
    rm -f "$drop"
    failed=1
    return 1
  fi
  subject="Drop list of $(uname -n), $month"
  if [ -n "$MAIL_TO" ] && command -v mail >/dev/null 2>&1; then
    mail -s "$subject" "$MAIL_TO" <"$drop"
  else
    echo "$subject"
    cat "$drop"
  fi && : >"$sent"
  rm -f "$drop"
}
[ "$DROP_LIST_MONTHLY" = yes ] && [ "$step" != reset ] && mail_drop_list
# -------------------------------------------------------------------------------------------

[ "$failed" -eq 0 ] && exit 0

subject="Nightly job of $(uname -n) failed"
if [ -n "$MAIL_TO" ] && command -v mail >/dev/null 2>&1; then
  mail -s "$subject" "$MAIL_TO" <"$report"
else
  echo "$subject"
  cat "$report"
fi
exit 1
