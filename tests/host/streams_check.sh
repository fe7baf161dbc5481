#!/bin/bash
# Runs a stream host (streams_host.c built as vq2_streams_host, or streams_host.py) through one
# scenario with named pipes, shell pipes, /dev/stdout, /dev/stdin, /dev/fd/N and redirections,
# and checks byte for byte what the host's console and the other ends receive, and how the
# host ends.
#
#   streams_check.sh SCENARIO KIND HOST [HOST ARGS...]
#
# KIND is the letter of the output kind (O, A or S); the read scenarios take "-". HOST and its
# arguments start the host; the scenario adds its options and action. Every process runs
# under a timeout of its own, so that one that hangs fails the scenario instead of blocking
# it. Exits 0 when every check holds.
#
# Scenarios:
#   fifo_late_reader  a named pipe whose reader starts 1 s after OPENFREE was called
#   head              host | head -c 100, on /dev/stdout, SIGPIPE default and ignored
#   broken_dline      a named pipe whose reader leaves after a few lines, written by DLINE
#   broken_log        the same, the unit being the message log, written by DMESSAGE
#   own_stdout        host > f, host >> f and host | cat on /dev/stdout, echo on and off
#   read_stdin        echo x | host, reading /dev/stdin; also a writer that pauses, and a
#                     read past the end of the input
#   read_fd           a process substitution's /dev/fd/N and a pipe on /dev/fd/5
#   read_fifo_fork    a named pipe whose writer is forked by another thread of the host
set -u
shopt -s lastpipe  # the last command of a pipeline runs in this shell: its checks count
if [ $# -lt 3 ]; then
  echo "usage: streams_check.sh SCENARIO KIND HOST [HOST ARGS...]" >&2
  exit 2
fi
scenario=$1 kind=$2
shift 2
host=("$@")
limit=15  # seconds for any one process

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vq2-streams-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() {
  echo "FAIL ($scenario, kind $kind): $*"
  failures=$((failures + 1))
}

# Compares the file with the expected bytes; a difference is shown as text.
expect_file() {  # what file expected-text
  printf '%s' "$3" >"$tmp/expected"
  if ! cmp -s "$tmp/expected" "$2"; then
    fail "$1 differs from what was expected ($(wc -c <"$2") bytes, expected ${#3}):"
    diff -u "$tmp/expected" "$2" | head -n 30
  fi
}

expect_status() {  # what got expected
  if [ "$2" != "$3" ]; then
    case $2 in
      124) fail "$1 did not end within $limit s (timed out)" ;;
      *) fail "$1 ended with status $2, expected $3" ;;
    esac
  fi
}

# Standard error of a host holds its notes around OPENFREE and nothing else: no sanitizer
# report, no failure of the host's own.
expect_clean_stderr() {  # file
  expect_file "standard error" "$1" $'opening\nopened\n'
}

# Waits until the file holds the line (limit s at most).
wait_for_line() {  # file line
  local i
  for ((i = 0; i < limit * 20; ++i)); do
    grep -q -x -F -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# The expected texts. A rule: an empty line and 80 underscores (82 bytes), as DLINE writes it
# to the console and to the unit.
printf -v underscores '%80s' ''
underscores=${underscores// /_}
rule=$'\n'"$underscores"$'\n'
repeat() {  # count text: the text count times, in $repeated
  local i
  repeated=
  for ((i = 0; i < $1; ++i)); do repeated+=$2; done
}
open_note() {  # kind-letter name: the open note, in $note
  printf -v note '\nTrying to open (%s) file %s...OK.  File Unit:  10\n' "$1" "$2"
}
close_note=$'...Closed File Unit:  10\n'

case $kind in
  O | A | S | -) ;;
  *)
    echo "unknown kind $kind" >&2
    exit 2
    ;;
esac

case $scenario in
  fifo_late_reader)
    # The open waits for the reader, as a shell's redirection does: the reader gets every
    # byte of the three rules.
    mkfifo "$tmp/fifo"
    timeout $limit "${host[@]}" dlines "$kind" "$tmp/fifo" 3 >"$tmp/console" 2>"$tmp/err" &
    host_pid=$!
    wait_for_line "$tmp/err" opening || fail "the host never reached OPENFREE"
    sleep 1
    grep -q -x opened "$tmp/err" && fail "OPENFREE returned before the pipe had a reader"
    timeout $limit cat "$tmp/fifo" >"$tmp/got"
    expect_status "the reader" $? 0
    wait $host_pid
    expect_status "the host" $? 0
    repeat 3 "$rule"
    expect_file "what the reader got" "$tmp/got" "$repeated"
    open_note "$kind" "$tmp/fifo"
    expect_file "the console" "$tmp/console" "$note$repeated$close_note"
    expect_clean_stderr "$tmp/err"
    ;;

  head)
    # A reader that leaves after 100 bytes of a long output on /dev/stdout: with SIGPIPE's
    # default disposition the host is killed by it (status 128 + 13); ignored, the failure is
    # reported on the console, which is the broken pipe itself, so only the status tells.
    open_note "$kind" /dev/stdout
    repeat 3 "$rule$rule"
    stream=$note$repeated
    for disposition in default ignore; do
      timeout $limit "${host[@]}" --sigpipe=$disposition dlines "$kind" /dev/stdout 20000 \
        2>"$tmp/err" | timeout $limit head -c 100 >"$tmp/got"
      statuses=("${PIPESTATUS[@]}")
      want=1
      [ $disposition = default ] && want=$((128 + 13))
      expect_status "the host (SIGPIPE $disposition)" "${statuses[0]}" $want
      expect_status "head (SIGPIPE $disposition)" "${statuses[1]}" 0
      expect_file "what head got (SIGPIPE $disposition)" "$tmp/got" "${stream:0:100}"
      expect_clean_stderr "$tmp/err"
    done
    ;;

  broken_dline | broken_log)
    # A named pipe whose reader reads five lines and leaves while the host still writes
    # (far more than a pipe holds): one report on the console, naming the file, no other;
    # the later output is dropped, nothing blocks, and the run ends with status 1.
    mkfifo "$tmp/fifo"
    timeout $limit head -n 5 "$tmp/fifo" >"$tmp/got" &
    reader_pid=$!
    if [ "$scenario" = broken_dline ]; then
      count=5000
      repeat $count "$rule"
      console=$repeated
      unit_text=$rule$rule$'\n'  # five lines: empty, rule, empty, rule, empty
      report="Unable to write file \"$tmp/fifo\" on unit 10: Broken pipe"
      action=dlines
    else
      count=5000
      console=
      unit_text=
      for ((i = 1; i <= count; ++i)); do
        console+="Message $i of $count to the log"$'\n'
        [ $i = 5 ] && unit_text=$console
      done
      report="Unable to write to the log file \"$tmp/fifo\": Broken pipe."
      report+="  Later messages are shown on the console only."
      action=log
    fi
    timeout $limit "${host[@]}" --sigpipe=ignore $action "$kind" "$tmp/fifo" $count \
      >"$tmp/console" 2>"$tmp/err"
    expect_status "the host" $? 1
    wait $reader_pid
    expect_status "the reader" $? 0
    expect_file "what the reader got" "$tmp/got" "$unit_text"
    reports=$(grep -c '^Unable' "$tmp/console")
    [ "$reports" = 1 ] || fail "the console holds $reports reports, expected 1"
    grep -q -x -F -- "$report" "$tmp/console" || {
      fail "the console lacks the report: $report"
      grep '^Unable' "$tmp/console" | head -n 5
    }
    grep -v -x -F -- "$report" "$tmp/console" >"$tmp/console-without-report"
    open_note "$kind" "$tmp/fifo"
    expect_file "the console without the report" "$tmp/console-without-report" \
      "$note$console$close_note"
    expect_clean_stderr "$tmp/err"
    ;;

  own_stdout)
    # /dev/stdout a regular file that the shell opened with > or >>, or a pipe: the unit
    # writes through it in order with the console's text, and nothing there is emptied or
    # overwritten. Two runs with >> after the text that was there first.
    earlier=$'Text that was there first\n'
    for echo in on off; do
      run=
      open_note "$kind" /dev/stdout
      [ $echo = on ] && run=$note
      repeat 2 "$rule$rule"
      run+=$repeated
      [ $echo = on ] && run+=$close_note
      if [ $echo = on ] && [ ${#run} != 412 ]; then
        fail "the expected text of a run has ${#run} bytes, not 412"
      fi
      printf '%s' "$earlier" >"$tmp/f"
      timeout $limit "${host[@]}" --echo=$echo dlines "$kind" /dev/stdout 2 >"$tmp/f" 2>"$tmp/err"
      expect_status "the host (>, echo $echo)" $? 0
      expect_file "the file after > (echo $echo)" "$tmp/f" "$run"
      expect_clean_stderr "$tmp/err"
      printf '%s' "$earlier" >"$tmp/f"
      for pass in 1 2; do
        timeout $limit "${host[@]}" --echo=$echo dlines "$kind" /dev/stdout 2 >>"$tmp/f" \
          2>"$tmp/err"
        expect_status "the host (>> run $pass, echo $echo)" $? 0
        expect_clean_stderr "$tmp/err"
      done
      expect_file "the file after two runs with >> (echo $echo)" "$tmp/f" "$earlier$run$run"
      timeout $limit "${host[@]}" --echo=$echo dlines "$kind" /dev/stdout 2 2>"$tmp/err" |
        timeout $limit cat >"$tmp/f"
      statuses=("${PIPESTATUS[@]}")
      expect_status "the host (a pipe, echo $echo)" "${statuses[0]}" 0
      expect_status "cat (echo $echo)" "${statuses[1]}" 0
      expect_file "what the pipe carried (echo $echo)" "$tmp/f" "$run"
      expect_clean_stderr "$tmp/err"
    done
    ;;

  read_stdin)
    # /dev/stdin fed by a pipe is read in order: a line written at once, and two lines whose
    # writer pauses between them.
    echo x | timeout $limit "${host[@]}" read /dev/stdin 1 >"$tmp/console" 2>"$tmp/err"
    expect_status "the host (echo x)" $? 0
    open_note I /dev/stdin
    expect_file "the console (echo x)" "$tmp/console" "${note}line 1: x"$'\n'"$close_note"
    expect_clean_stderr "$tmp/err"
    { echo first; sleep 1; echo second; } |
      timeout $limit "${host[@]}" read /dev/stdin 2 >"$tmp/console" 2>"$tmp/err"
    expect_status "the host (a writer that pauses)" $? 0
    expect_file "the console (a writer that pauses)" "$tmp/console" \
      "${note}line 1: first"$'\n'"line 2: second"$'\n'"$close_note"
    expect_clean_stderr "$tmp/err"
    # Reading past the end of the input ends the run (ERROR 0202) instead of waiting.
    printf 'last line without an end' |
      timeout $limit "${host[@]}" read /dev/stdin 2 >"$tmp/console" 2>"$tmp/err"
    expect_status "the host (past the end)" $? 1
    expect_file "the console (past the end)" "$tmp/console" "${note}line 1: last line without an end

NoXY: ERROR 0202 - End-of-file encountered reading text line from file unit number   10

Closing any unclosed GIS layers...


PROCESS EXITING WITHOUT PROMPT

"
    expect_clean_stderr "$tmp/err"
    ;;

  read_fd)
    # A process substitution, named /dev/fd/N for the host, and a pipe on descriptor 5 with
    # the standard input elsewhere.
    read_named() {  # what name
      timeout $limit "${host[@]}" read "$2" 2 >"$tmp/console" 2>"$tmp/err"
      expect_status "the host ($1)" $? 0
      open_note I "$2"
      expect_file "the console ($1)" "$tmp/console" \
        "${note}line 1: first"$'\n'"line 2: second"$'\n'"$close_note"
      expect_clean_stderr "$tmp/err"
    }
    read_named "process substitution" <(printf 'first\nsecond\n')
    printf 'first\nsecond\n' | read_named "a pipe on /dev/fd/5" /dev/fd/5 5<&0 </dev/null
    ;;

  read_fifo_fork)
    # The main thread opens a named pipe and waits there for its writer, which another
    # thread of the host forks meanwhile: the open returns and READLINE reads the writer's
    # line.
    mkfifo "$tmp/fifo"
    text="a line from the forked writer"
    timeout $limit "${host[@]}" read_forked "$tmp/fifo" "$text" >"$tmp/console" 2>"$tmp/err"
    expect_status "the host" $? 0
    open_note I "$tmp/fifo"
    expect_file "the console" "$tmp/console" "${note}line 1: $text"$'\n'"$close_note"
    expect_clean_stderr "$tmp/err"
    ;;

  *)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac

if [ $failures -gt 0 ]; then
  echo "$scenario, kind $kind: $failures check(s) failed"
  exit 1
fi
echo "$scenario, kind $kind: every check holds"
