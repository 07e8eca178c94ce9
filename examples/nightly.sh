#!/bin/sh
# The board's nightly job: morvane -D resets the last message area of the callers of today and
# yesterday, then talwick counts the day's log and the report goes where the board shows its
# bulletins, and talwick-stats adds the log's entries to the usage history (TALWICK.DB).
#
# Run it as the board's user from cron (see the crontab file beside it), at a time when the
# board takes no calls: the board writes the user file and the log during a call. It needs cron
# and, for MAIL_TO, a mail command.
#
#   nightly.sh          both steps, reset first
#   nightly.sh reset    morvane -D only
#   nightly.sh count    talwick only (and the import into the history, and the bulletins)
#   nightly.sh import   talwick-stats only: the counted logs not yet in the history
#   nightly.sh publish  talwick-stats only: the bulletin and the web page made anew
#   nightly.sh counted YYYYMMDD, nightly.sh uncounted YYYYMMDD
#                       the sysop's word on a log whose count the job could not tell (it says
#                       when), then as "count"
#
# After the import the bulletin of the most read areas and the web page are made anew from the
# history (by default over the last 30 days), each written whole or not at all.
#
# Before it starts it makes its own directories (STATS_DIR, LOG_ARCHIVE, KEEP_DIR) and checks
# that every other directory it writes is there; a missing one stops it before anything is done,
# and the message names it.
#
# It prints nothing when all went well (but for the monthly drop list when set without
# MAIL_TO). When a step fails, the steps that do not depend on it are
# still done (a counted log is always imported), it keeps copies of the failed program's files
# (the run replaced nothing, they are as before it) and mails the sysop what was done, what was
# not, what the program said, and the one command that finishes the night's work without
# counting anything twice; without MAIL_TO (or without a mail command) it prints it instead, and
# cron mails that.
# Exit status: 0 all went well, 1 a step failed, 2 wrong use.
#
# Each log is counted exactly once, in TALWICK.DAT and in the history, wherever the job or
# talwick is stopped (a kill, a power cut). The job keeps what it must remember in LOG_ARCHIVE,
# each file written under a new name, synced, renamed into place and its directory synced:
#
#  - The board's log is moved to LOG_ARCHIVE/<log>-YYYYMMDD.log (the day its calls were made);
#    every archived log without a mark is still to be counted, oldest first, so a log a failed
#    night left is counted by the next run, and a log is never moved twice.
#  - Before talwick runs, .nightly-before holds a copy of TALWICK.DAT (none when there is none),
#    then the intent .nightly-intent the day, the log and the copy's SHA-256 (or "none"). After
#    talwick, the mark .counted-YYYYMMDD is written (the log's SHA-256 and name: "counted", to be
#    imported), and only then the intent is removed.
#  - An intent found at the start (or after a talwick run that failed) is settled: if talwick's
#    commit record .TALWICK.DAT-commit is there, a talwick run over an empty log (-M: the counts
#    kept as they are) first completes or drops that interrupted update. Then the data file
#    decides: the same as before, the log was not counted (it is counted now); the same as the
#    log counted into the copy gives (talwick run over the copy in a scratch directory), it was;
#    anything else means another program changed TALWICK.DAT meanwhile, and the job stops and
#    says so rather than guess.
#  - The mark turns to "imported" after talwick-stats imported the log. The history records an
#    entry once however often its log is imported, so an import cut short is simply done again;
#    a log is imported only when its mark says it was counted and its SHA-256 is unchanged.

# ---- Paths and names of the board: set them here, the one place for them. ----------------
# The crontab sets none of them, and the environment does not change them.
BBS_DIR=/var/lib/bbs                              # the board's directory
USER_FILE=$BBS_DIR/user.bbs                       # the Maximus user file
BOARD_LOG=$BBS_DIR/max.log                        # the board's log; morvane adds its lines here
LOG_ARCHIVE=$BBS_DIR/logs                         # each day's log is moved here to be counted,
                                                  # and the job keeps its marks here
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
  all | reset | count | import | publish) [ $# -le 1 ] || step=wrong ;;
  counted | uncounted) [ $# -eq 2 ] || step=wrong ;;
  *) step=wrong ;;
esac
if [ "$step" = wrong ]; then
  echo "usage: $0 [reset|count|import|publish|counted YYYYMMDD|uncounted YYYYMMDD]" >&2
  exit 2
fi
case $0 in
  /*) self=$0 ;;
  *) self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")" ;;
esac

stamp=$(date +%Y%m%d-%H%M%S)
day=$(date -d yesterday +%Y%m%d)   # the calls of the log that is moved aside tonight
report=$(mktemp) || exit 1         # why a step failed, and what its program said
done_list=$(mktemp) || exit 1      # what was done
undone_list=$(mktemp) || exit 1    # what was not
screen=$(mktemp) || exit 1         # what the program showed
work=
trap 'rm -f "$report" "$done_list" "$undone_list" "$screen" "$screen.pending" "$report.mail"
      [ -z "$work" ] || rm -rf "$work"' EXIT
failed=0
redo_reset=0   # what the finishing command must do again
redo_count=0
redo_import=0
redo_publish=0

say() { printf '%s\n' "$*" >>"$report"; }
did() { printf '  - %s\n' "$*" >>"$done_list"; }
not_done() { printf '  - %s\n' "$*" >>"$undone_list"; }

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

# ---- What the job remembers: written whole, synced, renamed into place --------------------
# put FILE TEXT: FILE holds TEXT, on the disk, or the job stops (exit 1) before going on.
put() {
  printf '%s\n' "$2" >"$1.new" && sync "$1.new" && mv -f "$1.new" "$1" && sync "$(dirname "$1")" ||
    { rm -f "$1.new"; state_failure "cannot write $1"; }
}
unput() {
  rm -f "$1" && sync "$(dirname "$1")" || state_failure "cannot remove $1"
}
# What the job remembers cannot be written: it stops at once, and nothing is counted twice.
state_failure() {
  echo "nightly.sh: $1; it stopped there. Once $LOG_ARCHIVE can be written, run: $self count" >&2
  exit 1
}

intent=$LOG_ARCHIVE/.nightly-intent
before_copy=$LOG_ARCHIVE/.nightly-before
mark_of() { printf '%s\n' "$LOG_ARCHIVE/.counted-$1"; }
# A field of the intent or of a mark: lines "name value".
field_of() { sed -n "s/^$2 //p" "$1" 2>/dev/null | head -n 1; }
sum_of() {
  if [ -n "$1" ] && [ -f "$1" ]; then sha256sum <"$1" | cut -d ' ' -f 1; else echo none; fi
}
data_file() { f=$(on_disk "$STATS_DIR/TALWICK.DAT"); printf '%s\n' "${f:-$STATS_DIR/TALWICK.DAT}"; }

# The intent done with; the copy of the data file goes with it (an old copy without an intent is
# never read).
drop_intent() { unput "$intent"; rm -f "$before_copy"; }

# The copy of the data file before a count, on the disk; its SHA-256 printed ("none": no file).
keep_before() {
  if [ -f "$(data_file)" ]; then
    cp "$(data_file)" "$before_copy.new" && sync "$before_copy.new" &&
      mv -f "$before_copy.new" "$before_copy" && sync "$LOG_ARCHIVE" ||
      { rm -f "$before_copy.new"; state_failure "cannot write $before_copy"; }
  else
    unput "$before_copy"
  fi
  sum_of "$before_copy"
}

# The SHA-256 of the data file that counting LOG into the copy gives, in a scratch directory;
# "none" when it cannot be made.
counted_sum() {
  work=$(mktemp -d) || { work=; echo none; return; }
  [ ! -f "$before_copy" ] || cp "$before_copy" "$work/TALWICK.DAT"
  if [ -f "$1" ] && (cd "$work" && "$TALWICK" "$1" -S"$SYSOP_NAME" -Q) </dev/null >/dev/null 2>&1; then
    sum_of "$work/TALWICK.DAT"
  else
    echo none
  fi
  rm -rf "$work"
  work=
}

# The commit record talwick leaves beside the data file (where a link points) when it is
# stopped in the middle of putting its files in place.
commit_record() {
  real=$(readlink -f "$(data_file)" 2>/dev/null) || real=$(data_file)
  record="$(dirname "$real")/.$(basename "$real")-commit"
  [ -e "$record" ] && printf '%s\n' "$record"
}

# The one command that does again what failed tonight, and nothing twice.
finish_command() {
  if [ "$redo_reset" -eq 1 ] && [ $((redo_count + redo_import + redo_publish)) -gt 0 ]; then
    printf '%s\n' "$self"
  elif [ "$redo_reset" -eq 1 ]; then
    printf '%s reset\n' "$self"
  elif [ "$redo_count" -eq 1 ]; then
    printf '%s count\n' "$self"
  elif [ "$redo_import" -eq 1 ]; then
    printf '%s import\n' "$self"
  else
    printf '%s publish\n' "$self"
  fi
}

# After a failed program: copies of its files under KEEP_DIR.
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

# ---- The directories, before anything is done -------------------------------------------------
missing=0
checked=
need_dir() {   # need_dir DIR WHAT: each directory once
  case $checked in
    *"
$1
"*) return 0 ;;
  esac
  checked="$checked
$1
"
  if [ ! -d "$1" ]; then
    say "The directory $1 ($2) is missing: make it, owned by the board's user."
    missing=1
  elif [ ! -w "$1" ]; then
    say "The directory $1 ($2) may not be written by $(id -un): give it to the board's user."
    missing=1
  fi
}
make_dir() {   # make_dir DIR WHAT: the job's own directories
  [ -d "$1" ] || mkdir -p "$1" 2>/dev/null || true
  need_dir "$1" "$2"
}
check_dirs() {
  case $step in
    all | reset)
      need_dir "$(dirname "$USER_FILE")" "USER_FILE's"
      need_dir "$(dirname "$BOARD_LOG")" "BOARD_LOG's"
      # morvane takes names of up to 63 characters, as the board's own programs do.
      for name in "$USER_FILE" "$BOARD_LOG"; do
        if [ "${#name}" -gt 63 ]; then
          say "$name is ${#name} characters long; morvane takes names of up to 63: set a shorter" \
              "path (a symbolic link to the board's directory serves)."
          missing=1
        fi
      done
      ;;
  esac
  case $step in
    all | count)
      make_dir "$STATS_DIR" STATS_DIR
      make_dir "$LOG_ARCHIVE" LOG_ARCHIVE
      [ -n "$DAY_LOG" ] || need_dir "$(dirname "$BOARD_LOG")" "BOARD_LOG's"
      need_dir "$(dirname "$BULLETIN")" "BULLETIN's"
      ;;
    import)
      need_dir "$STATS_DIR" STATS_DIR
      need_dir "$LOG_ARCHIVE" LOG_ARCHIVE
      ;;
  esac
  case $step in
    all | count | import | publish)
      [ -n "$STATS_BULLETIN" ] && need_dir "$(dirname "$STATS_BULLETIN")" "STATS_BULLETIN's"
      [ -n "$STATS_BULLETIN_ANSI" ] && need_dir "$(dirname "$STATS_BULLETIN_ANSI")" "STATS_BULLETIN_ANSI's"
      [ -n "$STATS_PAGE" ] && need_dir "$(dirname "$STATS_PAGE")" "STATS_PAGE's"
      ;;
  esac
  case $step in
    all | reset | count) make_dir "$KEEP_DIR" KEEP_DIR ;;
  esac
  [ "$missing" -eq 0 ] && return 0
  failed=1
  case $step in
    all | reset) redo_reset=1 ;;
  esac
  case $step in
    all | count) redo_count=1 ;;
    import) redo_import=1 ;;
    publish) redo_publish=1 ;;
  esac
  not_done "nothing: the job stopped before its first step"
  return 1
}

# ---- morvane -D: reset the callers of today and yesterday ---------------------------------
reset_callers() {
  "$MORVANE" -D -U"$USER_FILE" -L"$BOARD_LOG" -A"$RESET_AREA" -Q </dev/null >"$screen" 2>&1
  code=$?
  if [ "$code" -eq 0 ]; then
    did "the callers of today and yesterday reset to message area $RESET_AREA (morvane -D)"
    return 0
  fi
  case $code in
    1) say "morvane showed its help screen (exit 1): a switch of this script is wrong" \
           "(RESET_AREA must be 0 to 99) or the log $BOARD_LOG could not be created." ;;
    2) say "morvane found no user file $USER_FILE (exit 2)." ;;
    3) say "morvane found no directory for $USER_FILE or $BOARD_LOG (exit 3)." ;;
    4) say "morvane could open no more files (exit 4)." ;;
    5) say "morvane was denied access to a file (exit 5): check owner and permissions." ;;
    6) say "morvane could not remove the old backup or create the new user file (exit 6):" \
           "check the permissions and the free space in $(dirname "$USER_FILE")." ;;
    8) say "$USER_FILE is not a user file of 180-byte records (exit 8): its records are of a" \
           "later board's length. Set USER_FILE to the board's 180-byte user file." ;;
    9) say "Another program changed the user file while morvane ran (exit 9): nothing changed." ;;
    100) say "The user file $USER_FILE is damaged: its length is not a multiple of 180 (exit 100)." ;;
    17) say "morvane could not rename across devices (exit 17)." ;;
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
  not_done "the reset of the callers (morvane -D): the user file is as it was"
  failed=1
  redo_reset=1
  return 1
}

# ---- talwick over the day's log -----------------------------------------------------------
# The explanation of a talwick exit status other than 0.
talwick_failure() {
  case $1 in
    2 | 3) say "talwick could not find a file or directory (exit $1)." ;;
    4) say "talwick could open no more files (exit 4)." ;;
    5) say "talwick was denied access to a file in $STATS_DIR (exit 5): check permissions." ;;
    6) say "talwick found no log $2 (exit 6)." ;;
    8) say "The data file $(data_file) holds more than 255 areas (exit 8)." ;;
    9) say "Another program changed a file of talwick's while it ran (exit 9): nothing changed." ;;
    17) say "talwick could not rename across devices (exit 17)." ;;
    100) say "The data file $(data_file) is damaged (exit 100)." ;;
    101) say "talwick could not write its files: disk full? (exit 101)" ;;
    *) say "talwick stopped with exit status $1." ;;
  esac
}

# A talwick run over an empty log keeping every count (-M): it completes or drops the update an
# interrupted run left, and changes no count.
settle_commit() {
  empty=$LOG_ARCHIVE/.nightly-empty.log
  [ -f "$empty" ] || : >"$empty" || return 1
  (cd "$STATS_DIR" && "$TALWICK" "$empty" -M -S"$SYSOP_NAME" -Q) </dev/null >"$screen" 2>&1
  code=$?
  [ "$code" -eq 0 ] && return 0
  say "talwick could not settle the update an interrupted run left (it found its commit record" \
      "$(commit_record)):"
  talwick_failure "$code" "$empty"
  show_screen talwick
  return 1
}

# Settles the intent a run left: sets outcome to "counted", "uncounted", "in-doubt" or
# "unknown", and writes the mark of a counted log.
settle_intent() {
  i_day=$(field_of "$intent" day)
  i_log=$(field_of "$intent" log)
  i_before=$(field_of "$intent" before)
  if [ -e "$(mark_of "$i_day")" ]; then
    drop_intent
    outcome=counted
    return
  fi
  if [ -n "$(commit_record)" ]; then
    put "$intent" "$(printf 'day %s\nlog %s\nbefore %s\nphase settle' "$i_day" "$i_log" "$i_before")"
    if ! settle_commit; then
      outcome=in-doubt
      return
    fi
  fi
  now=$(sum_of "$(data_file)")
  if [ "$now" = "$i_before" ]; then
    drop_intent
    outcome=uncounted
    return
  fi
  expected=none
  [ "$(sum_of "$before_copy")" = "$i_before" ] && expected=$(counted_sum "$i_log")
  if [ "$expected" = none ]; then
    say "talwick could not count $i_log again in a scratch directory, to tell whether the" \
        "data file holds its counts."
    outcome=in-doubt
  elif [ "$now" = "$expected" ]; then
    put "$(mark_of "$i_day")" "$(printf 'counted %s\nlog %s' "$(sum_of "$i_log")" "$i_log")"
    drop_intent
    outcome=counted
  else
    outcome=unknown
  fi
}

# What settle_intent found, said in the mail; 0 when counting may go on.
settled() {
  case $1 in
    counted)
      did "the log $i_log counted into TALWICK.DAT (by a run that was stopped before its end)"
      return 0
      ;;
    uncounted) return 0 ;;
    in-doubt)
      not_done "the count of $i_log: it is counted or not once the interrupted update is settled"
      ;;
    unknown)
      say "TALWICK.DAT is neither the data file of before the count of $i_log nor the one that" \
          "count makes of it: another program changed it since. The job cannot tell whether" \
          "$i_log is counted, and counts nothing until you do:"
      say "if its counts are in TALWICK.DAT, run: $self counted $i_day"
      say "if they are not, run: $self uncounted $i_day"
      not_done "the count of $i_log: TALWICK.DAT was changed by another program"
      ;;
  esac
  failed=1
  redo_count=1
  return 1
}

# Counts one log: the intent, talwick, the mark.
count_one() {   # count_one DAY LOG
  before=$(keep_before) && [ -n "$before" ] || exit 1
  put "$intent" "$(printf 'day %s\nlog %s\nbefore %s\nphase count' "$1" "$2" "$before")"
  (cd "$STATS_DIR" && "$TALWICK" "$2" -S"$SYSOP_NAME" -Q) </dev/null >"$screen" 2>&1
  code=$?
  if [ "$code" -eq 0 ]; then
    put "$(mark_of "$1")" "$(printf 'counted %s\nlog %s' "$(sum_of "$2")" "$2")"
    drop_intent
    did "the log $2 counted into TALWICK.DAT"
    return 0
  fi
  talwick_failure "$code" "$2"
  show_screen talwick
  settle_intent
  case $outcome in
    counted)
      say "Its new files were in place all the same: the log $2 is counted; it is not counted again."
      did "the log $2 counted into TALWICK.DAT"
      failed=1
      return 0
      ;;
    uncounted)
      keep talwick "$STATS_DIR/TALWICK.DAT" "$STATS_DIR/TALWICK.BAK" "$STATS_DIR/TALWICK.RPT"
      not_done "the count of $2: it stays in $LOG_ARCHIVE to be counted, TALWICK.DAT is as it was"
      failed=1
      redo_count=1
      return 1
      ;;
  esac
  settled "$outcome"
}

# The logs still to be counted, oldest first: "DAY LOG" lines.
pending_logs() {
  if [ -n "$DAY_LOG" ]; then
    [ -e "$(mark_of "$day")" ] || printf '%s %s\n' "$day" "$DAY_LOG"
    return
  fi
  name=$(basename "$BOARD_LOG")
  for f in "$LOG_ARCHIVE/${name%.*}"-[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9].log; do
    [ -f "$f" ] || continue
    d=${f%.log}
    d=${d##*-}
    [ -e "$(mark_of "$d")" ] || printf '%s %s\n' "$d" "$f"
  done
}

# The board's log moved aside as the day's log, once; a new empty one for the board.
rotate_log() {
  [ -n "$DAY_LOG" ] && return 0
  name=$(basename "$BOARD_LOG")
  log="$LOG_ARCHIVE/${name%.*}-$day.log"
  current=$(on_disk "$BOARD_LOG")
  if [ ! -e "$log" ] && [ ! -e "$(mark_of "$day")" ]; then
    if [ -z "$current" ] || [ "$board_log_missing" -eq 1 ]; then
      say "The board log $BOARD_LOG is missing: there is no log of $day to count. If the board" \
          "wrote it elsewhere, put it back as $BOARD_LOG before the finishing command."
      not_done "the log of $day: the board log $BOARD_LOG is missing"
      failed=1
      redo_count=1
      return 0
    fi
    mv "$current" "$log" && sync "$LOG_ARCHIVE" "$(dirname "$current")" ||
      { say "Cannot move $current to $log."; not_done "the log of $day: not moved aside";
        failed=1; redo_count=1; return 1; }
    current=
  fi
  # A new empty log under the board's own spelling, for the board and for morvane -L.
  [ -n "$current" ] || : >>"$BOARD_LOG"
}

# The report to where the board shows it, put in place whole.
copy_report() {
  report_file=$(on_disk "$STATS_DIR/TALWICK.RPT")
  [ -n "$report_file" ] || return 0   # nothing counted yet
  new="$(dirname "$BULLETIN")/.$(basename "$BULLETIN").new"
  if cp "$report_file" "$new" 2>"$screen" && mv -f -T "$new" "$BULLETIN" 2>>"$screen"; then
    did "the report copied to $BULLETIN"
    return 0
  fi
  rm -f "$new"
  say "The report could not be copied to $BULLETIN; it is in $report_file."
  show_screen cp
  not_done "the report in the bulletins ($BULLETIN)"
  failed=1
  redo_count=1
  return 1
}

count_logs() {
  if [ -e "$intent" ]; then
    settle_intent
    settled "$outcome" || return 1
  elif [ -n "$(commit_record)" ]; then
    # A talwick run the job did not start was interrupted: settled before the data file's
    # SHA-256 is taken.
    settle_commit || { not_done "the count: an interrupted update of TALWICK.DAT is not settled";
                       failed=1; redo_count=1; return 1; }
  fi
  rotate_log || return 1
  pending_logs >"$screen.pending"
  while read -r d f; do
    count_one "$d" "$f" || { rm -f "$screen.pending"; return 1; }
  done <"$screen.pending"
  rm -f "$screen.pending"
  return 0
}

# ---- talwick-stats: the counted logs into the usage history -------------------------------
# A log is imported after talwick counted it, with the same sysop name. An entry already in the
# history is not added again, so a log may be imported twice; one import waits for another.
import_log() {   # import_log MARK LOG
  if [ "$(sum_of "$2")" != "$(field_of "$1" counted)" ]; then
    say "The log $2 is not the one that was counted (it is missing or was changed since): it" \
        "is not imported. Put the counted log back there and run: $self import"
    not_done "the import of $2 into the history"
    failed=1
    redo_import=1
    return 1
  fi
  "$TALWICK_STATS" --db "$STATS_DIR/TALWICK.DB" import -q --sysop "$SYSOP_NAME" "$2" </dev/null >"$screen" 2>&1
  code=$?
  if [ "$code" -eq 0 ]; then
    put "$1" "$(printf 'imported %s\nlog %s' "$(field_of "$1" counted)" "$2")"
    did "the log $2 imported into the history $STATS_DIR/TALWICK.DB"
    return 0
  fi
  case $code in
    3) say "$STATS_DIR/TALWICK.DB is not a talwick-stats history (exit 3); it was left alone." ;;
    4) say "$STATS_DIR/TALWICK.DB is of a newer talwick-stats (exit 4); it was left alone." ;;
    5) say "Another import held $STATS_DIR/TALWICK.DB too long (exit 5)." ;;
    6) say "talwick-stats could not read the log $2 (exit 6)." ;;
    *) say "talwick-stats stopped with exit status $code." ;;
  esac
  show_screen talwick-stats
  not_done "the import of $2 into the history: the history is as it was"
  failed=1
  redo_import=1
  return 1
}

# Every counted log whose mark does not say it is in the history yet.
import_logs() {
  for m in "$LOG_ARCHIVE"/.counted-[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]; do
    [ -f "$m" ] || continue
    [ -n "$(field_of "$m" counted)" ] || continue   # imported, or marked by an older job
    import_log "$m" "$(field_of "$m" log)" || return 1
  done
  return 0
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
    ${STATS_AREAS:+--areas "$STATS_AREAS"} -o "$file" </dev/null >"$screen" 2>&1
  code=$?
  if [ "$code" -eq 0 ]; then
    did "the $what made anew ($file)"
    return 0
  fi
  case $code in
    1) say "The $what could not be written to $file (exit 1): is its directory there, may" \
           "the board's user write it, is the disk full? The one of the night before is kept." ;;
    6) say "talwick-stats could not read the history or the area list for the $what (exit 6)." ;;
    *) say "talwick-stats stopped with exit status $code making the $what." ;;
  esac
  show_screen talwick-stats
  not_done "the $what ($file): the one of the night before is kept"
  failed=1
  redo_publish=1
  return 1
}

publish_stats() {
  publish_one bulletin "$STATS_BULLETIN" bulletin
  publish_one "ANSI bulletin" "$STATS_BULLETIN_ANSI" bulletin --ansi
  publish_one "web page" "$STATS_PAGE" html
}

# Import, then the bulletins and the page; those wait for a history that has every counted log.
import_and_publish() {
  if import_logs; then
    publish_stats
  else
    not_done "the bulletins and the web page: they wait for the history to have every counted log"
  fi
}

# ---- The sysop's word on a log whose count the job could not tell ------------------------
decide_by_hand() {   # decide_by_hand counted|uncounted DAY
  if [ ! -e "$intent" ] || [ "$(field_of "$intent" day)" != "${2:-}" ]; then
    echo "nightly.sh: no count of the log of ${2:-?} is in doubt" >&2
    exit 2
  fi
  i_log=$(field_of "$intent" log)
  if [ "$1" = counted ]; then
    put "$(mark_of "$2")" "$(printf 'counted %s\nlog %s' "$(sum_of "$i_log")" "$i_log")"
  fi
  drop_intent
  step=count
}

case $step in
  counted | uncounted) decide_by_hand "$step" "$2" ;;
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
    not_done "the monthly drop list: set STATS_AREAS; it is tried again at the next run"
    failed=1
    redo_publish=1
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
    not_done "the monthly drop list: it is tried again at the next run"
    failed=1
    redo_publish=1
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
# -------------------------------------------------------------------------------------------

# Whether the board's log was there before morvane -L, which makes one, ran.
board_log_missing=0
[ -n "$(on_disk "$BOARD_LOG")" ] || board_log_missing=1

if check_dirs; then
  case $step in
    all)
      reset_callers
      count_logs
      copy_report
      import_and_publish
      ;;
    reset) reset_callers ;;
    count)
      count_logs
      copy_report
      import_and_publish
      ;;
    import) import_and_publish ;;
    publish) publish_stats ;;
  esac
  [ "$DROP_LIST_MONTHLY" = yes ] && [ "$step" != reset ] && mail_drop_list
fi

[ "$failed" -eq 0 ] && exit 0

subject="Nightly job of $(uname -n) failed"
{
  cat "$report"
  if [ -s "$done_list" ]; then
    echo "Done:"
    cat "$done_list"
  fi
  echo "Not done:"
  cat "$undone_list"
  echo "To finish the night's work without counting anything twice, once the cause is mended, run:"
  echo "  $(finish_command)"
} >"$report.mail"
if [ -n "$MAIL_TO" ] && command -v mail >/dev/null 2>&1; then
  mail -s "$subject" "$MAIL_TO" <"$report.mail"
else
  echo "$subject"
  cat "$report.mail"
fi
rm -f "$report.mail"
exit 1
