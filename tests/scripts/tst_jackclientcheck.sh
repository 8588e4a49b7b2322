#!/usr/bin/env bash
# scripts/jack-client-check against a stand-in jack_lsp: a server whose clients
# open, one whose clients hang while they open (a held metadata lock), a server
# that has exited, and one that exited because JACK's registry was full. No
# real JACK program runs.
set -u
check="$1"
work="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/bin"
failures=0
started="jackd: dummy driver started"
registry=/dev/shm/jack-shm-registry
jack_db="/dev/shm/jack_db-$(id -u)"

# case | what the stand-in jack_lsp does | server alive | its log | status | longest s | message contains |
# message lacks
cases=(
  "opens|exit 0|yes|$started|0|2||"
  "hangs|exec sleep 30|yes|$started|1|8|$jack_db|$registry"
  "server gone|exit 1|no|$started|1|2|did not start|$registry"
  "too many servers|exit 1|no|Too many servers already active|1|2|$registry|$jack_db"
  "shared memory full|exit 1|no|shm registry full|1|2|$registry|$jack_db"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name body alive said want_status longest want_text unwanted_text <<<"$row"
  echo "$said" >"$work/jackd.log"
  printf '#!/usr/bin/env bash\n%s\n' "$body" >"$work/bin/jack_lsp"
  chmod +x "$work/bin/jack_lsp"
  if [ "$alive" = yes ]; then
    sleep 60 &
  else
    true &
  fi
  server_pid=$!
  [ "$alive" = yes ] || wait "$server_pid"
  start=$(date +%s.%N)
  PATH="$work/bin:$PATH" "$check" velka-check-test "$server_pid" "$work/jackd.log" 2>"$work/stderr"
  status=$?
  elapsed=$(echo "$(date +%s.%N) - $start" | bc)
  kill "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
  server_pid=""
  result="ok"
  if [ "$status" -ne "$want_status" ]; then
    result="status $status, expected $want_status"
  elif [ "$(echo "$elapsed > $longest" | bc)" -eq 1 ]; then
    result="took ${elapsed} s, more than ${longest} s"
  elif [ -n "$want_text" ] && ! grep -qF "$want_text" "$work/stderr"; then
    result="message without \"$want_text\": $(cat "$work/stderr")"
  elif [ -n "$unwanted_text" ] && grep -qF "$unwanted_text" "$work/stderr"; then
    result="message with \"$unwanted_text\": $(cat "$work/stderr")"
  elif [ "$want_status" -ne 0 ] && [ "$(grep -c . "$work/stderr")" -lt 1 ]; then
    result="no message"
  fi
  echo "$name: $result"
  [ "$result" = ok ] || failures=$((failures + 1))
done
exit "$failures"
