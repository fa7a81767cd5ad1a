#!/usr/bin/env bash
# Plays the README's main command once as a player would: starts ./run.sh in a virtual X
# server, waits for the game's window, presses Esc through X input, and fails unless the game
# ends with status 0.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
export CHECK_RUN_LOG="$log"
scripts/virtual-screen.sh bash -c '
  set -u
  ./run.sh </dev/null >"$CHECK_RUN_LOG" 2>&1 & game=$!
  title="^Iniciando com a PhysX\$"
  window=""
  # Building may come first; give up early when ./run.sh has already ended.
  for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$game" 2>/dev/null || break
    sleep 0.5
  done
  if [ -z "$window" ]; then
    echo "check-run: no window titled \"Iniciando com a PhysX\" appeared"
    kill "$game" 2>/dev/null; wait "$game" 2>/dev/null
    exit 1
  fi
  # Focus follows the pointer without a window manager.
  xdotool mousemove --window "$window" 600 500
  for _ in $(seq 20); do
    sleep 1
    kill -0 "$game" 2>/dev/null || break
    xdotool key Escape
  done
  if kill -0 "$game" 2>/dev/null; then
    echo "check-run: the game did not end after Esc"
    kill "$game"; wait "$game" 2>/dev/null
    exit 1
  fi
  wait "$game"; status=$?
  [ "$status" -eq 0 ] || echo "check-run: the game ended with status $status"
  exit "$status"
' || { echo "== ./run.sh output"; cat "$log"; exit 1; }
echo "check-run: ./run.sh opened the game window and Esc ended it with status 0"
