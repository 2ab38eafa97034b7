#!/usr/bin/env bash
# Installs what is needed, builds, plays the installer (creates the per-user data folder
# and its settings file) and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
build=${QX_BUILD_DIR:-build}
if [[ -x "$build/bin/QXPDFCompressor" ]]; then
  exec "$build/bin/QXPDFCompressor" "$@"
fi
echo "Built. The program itself is not part of the build yet." >&2
