#!/usr/bin/env bash
# Installs what is needed, builds, plays the installer (creates the per-user data folder
# and its settings file) and starts the program. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# The program and what it runs; the tests and benchmarks are built by scripts/test.sh.
QX_BUILD_TARGET=qx_program ./scripts/build.sh
build=${QX_BUILD_DIR:-build}

# The installer's part: the data folder (owner only) and an empty settings file, as the
# program expects them. What exists already is kept.
data_root=${QXPDF_DATA_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}}
data="$data_root/QXPDFCompressor"
mkdir -p "$data_root"
[[ -d "$data" ]] || mkdir -m 700 "$data"
if [[ ! -e "$data/config.ini" ]]; then
  # An empty UTF-16LE file: just its byte-order mark.
  (umask 077 && printf '\xff\xfe' > "$data/config.ini")
fi

exec "$build/bin/QXPDFCompressor" "$@"
