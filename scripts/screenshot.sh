#!/usr/bin/env bash
# screenshot.sh [--keep-running] EXE OUT.png [FOLDER]
#
# Starts EXE on a virtual X display (Xvfb) in FOLDER (default: the current
# folder, where the program keeps its pelumo.vek), waits for the PELUMO
# window, and writes a screenshot of it to OUT.png. Then it closes the
# program, or with --keep-running leaves it running until interrupted
# (Ctrl+C) or until the program ends.
# Needs xvfb, xdotool and imagemagick (scripts/install-deps.sh).
set -euo pipefail

usage() { echo "usage: $0 [--keep-running] EXE OUT.png [FOLDER]" >&2; exit 2; }

keep=0
if [ "${1:-}" = "--keep-running" ]; then keep=1; shift; fi
if [ $# -lt 2 ] || [ $# -gt 3 ]; then usage; fi
exe=$1 out=$2 folder=${3:-.}
timeout_s=${PELUMO_SCREENSHOT_TIMEOUT:-20}

[ -x "$exe" ] || { echo "screenshot.sh: $exe is not an executable" >&2; exit 1; }
[ -d "$folder" ] || { echo "screenshot.sh: $folder is not a folder" >&2; exit 1; }
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool not found (run scripts/install-deps.sh)" >&2; exit 1; }
done
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")
case $out in /*) ;; *) out=$PWD/$out ;; esac
mkdir -p "$(dirname "$out")"

. "$(dirname "${BASH_SOURCE[0]}")/xvfb-lib.sh"
xvfb_session
if ! xvfb_start "$timeout_s"; then
  cat "$tmp/xvfb.log" >&2
  echo "screenshot.sh: Xvfb did not start" >&2
  exit 1
fi

(cd "$folder" && exec "$exe") &
app_pid=$!

if ! window=$(timeout "$timeout_s" xdotool search --sync --onlyvisible --name '^PELUMO$' 2>/dev/null | head -n1) \
   || [ -z "$window" ]; then
  if kill -0 "$app_pid" 2>/dev/null; then
    echo "screenshot.sh: no PELUMO window appeared within ${timeout_s}s" >&2
  else
    wait "$app_pid" && rc=0 || rc=$?
    app_pid=""
    echo "screenshot.sh: $exe ended with status $rc before showing its window" >&2
  fi
  exit 1
fi

# Let the window finish painting before taking the picture.
sleep 1
import -window "$window" "$out"
echo "screenshot.sh: wrote $out (display $DISPLAY)"

if [ "$keep" = 1 ]; then
  echo "screenshot.sh: PELUMO keeps running on $DISPLAY; press Ctrl+C to stop it."
  wait "$app_pid" || true
  app_pid=""
fi
