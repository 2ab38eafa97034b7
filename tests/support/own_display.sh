#!/bin/bash
# Runs a test program on an X display of its own, so that window tests (label "gui") run side by
# side: each gets a new Xvfb with the screen every window test expects, its own pointer and
# keyboard. The server ends with the program however the program ends (its exit, a crash, or
# CTest's kill at a time-out): it gets SIGTERM when its parent, this process once it has become
# the test, is gone.
set -euo pipefail

# Listing the tests opens no window.
if [[ ${2-} == --gtest_list_tests ]]; then exec "$@"; fi

# -displayfd: the server picks a free display number itself and writes it on the pipe once it
# takes connections, so servers started at the same time never race for a number. What it says
# while it starts (each number found taken) is shown only when it does not start.
log=$(mktemp)
exec {number}< <(exec /usr/bin/setpriv --pdeathsig TERM \
  /usr/bin/Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>&1 >/dev/null 2>"$log")
if ! read -r -u "$number" display; then
  cat "$log" >&2
  rm -f "$log"
  echo "own_display.sh: Xvfb did not start" >&2
  exit 1
fi
rm -f "$log"
exec {number}<&-
export DISPLAY=":$display"
unset WAYLAND_DISPLAY
exec "$@"
