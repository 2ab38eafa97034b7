#!/usr/bin/env bash
# scripts/run.sh builds only the target qx_program: it must make every file of the program
# folder (what a full build puts into bin/), and no test or benchmark.
# Usage: program_target_test.sh BUILD_DIR NINJA
set -euo pipefail
cd "$1"
ninja_program=$2
ninja() { "$ninja_program" "$@"; }

# The targets qx_program stands for, through the phony ones (custom targets) in between.
wanted=()
pending=(qx_program)
while ((${#pending[@]})); do
  target=${pending[0]}
  pending=("${pending[@]:1}")
  query=$(ninja -t query "$target")
  # The direct inputs: the lines between "input:" and "outputs:", without order-only markers.
  inputs=$(sed -n '/^  input:/,/^  outputs:/{/^    /p}' <<<"$query" | sed 's/^ *\(|| \|| \)\{0,1\}//')
  for input in $inputs; do
    wanted+=("$input")
    if ninja -t query "$input" | grep -q '^  input: phony$'; then pending+=("$input"); fi
  done
done

status=0
for made in "${wanted[@]}"; do
  case $made in
    tests/*|bench/*) echo "qx_program builds $made, a test or benchmark" >&2; status=1 ;;
  esac
done
while IFS= read -r file; do
  if ! printf '%s\n' "${wanted[@]}" | grep -qxF "$file"; then
    echo "qx_program does not build $file of the program folder" >&2
    status=1
  fi
done < <(find bin -mindepth 1 \( -type f -o -type l \) | sort)
exit $status
