#!/bin/sh
# Join benchmark: starts the server program with room for 128 players on a
# loopback port, lets 128 bots join at once, and prints the time until all
# were accepted (and had their lists, where the server answers them), then
# the server's resident memory with the 128 joined. Runs RUNS times.
#   tools/testclient/join_bench.sh <build dir> [runs]
set -eu
BUILD=$(cd "${1:?build dir}" && pwd)
RUNS=${2:-5}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
printf 'max_players 128\nannounce off\nupdate off\n' > server.conf
run=1
while [ "$run" -le "$RUNS" ]; do
  PORT=$(( 30000 + ($$ + run * 97) % 20000 ))
  "$BUILD/server" -noinput -port "$PORT" > server.out 2>&1 &
  SERVER=$!
  sleep 1
  IDLE=$(awk '/VmRSS/ {print $2}' /proc/$SERVER/status)
  : > bots.out
  "$BUILD/tools/testclient/testclient" --port "$PORT" --bots 128 --hold 2 --quiet < /dev/null > bots.out 2>&1 &
  BOTS=$!
  while [ ! -s bots.out ] && kill -0 "$BOTS" 2>/dev/null; do sleep 0.1; done
  JOINED=$(awk '/VmRSS/ {print $2}' /proc/$SERVER/status)
  wait "$BOTS" || true
  kill "$SERVER"
  wait "$SERVER" 2>/dev/null || true
  echo "run $run: $(cat bots.out) | server RSS idle ${IDLE} kB, 128 joined ${JOINED} kB"
  run=$((run + 1))
done
