#!/usr/bin/env bash
# Makes sure the Debian packages of the named lists in scripts/packages/ are installed:
#
#   bash scripts/deps.sh LIST...        LIST: build, main-job, tests, windows, packaging
#
# As root it installs what is missing; otherwise it prints the commands needed and fails.
# A package named with ":i386" (32-bit wine for the 32-bit Windows tests) needs that
# architecture enabled first.
set -euo pipefail
lists_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/packages

usage() {
  echo "usage: $0 LIST..." >&2
  echo "lists: $(cd "$lists_dir" && ls -- *.txt | sed 's/\.txt$//' | tr '\n' ' ')" >&2
  exit 2
}
[[ $# -gt 0 ]] || usage

wanted=()
for list in "$@"; do
  file=$lists_dir/$list.txt
  if [[ ! "$list" =~ ^[a-z0-9-]+$ || ! -f "$file" ]]; then
    echo "$0: no package list '$list'" >&2
    usage
  fi
  while read -r pkg _; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    wanted+=("$pkg")
  done <"$file"
done

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi
# The same package may be in two lists.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)

add_i386=false
if [[ " ${missing[*]}" == *":i386"* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  add_i386=true
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages. Install them with:" >&2
  if $add_i386; then
    echo "  sudo dpkg --add-architecture i386" >&2
  fi
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if $add_i386; then
  dpkg --add-architecture i386
fi
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
