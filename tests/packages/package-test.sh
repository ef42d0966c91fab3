#!/usr/bin/env bash
# The Debian packages end to end, as root (CI runs it from .ci/run): builds them from a copy of
# the checkout with dpkg-buildpackage (without the test suite, which has run already), checks
# them with lintian (no error allowed), installs them with apt-get, runs the installed programs
# from /usr/bin (test_packages.py), purges them and checks that nothing they installed is left.
# Needs the packages of scripts/packages/{build,tests,packaging}.txt.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

if [[ $(id -u) -ne 0 ]]; then
  echo "$0: installs and purges packages: run it as root" >&2
  exit 2
fi

work=$(mktemp -d /tmp/kerbit-packages.XXXXXX)
packages=()
cleanup() {
  if [[ ${#packages[@]} -gt 0 ]]; then
    apt-get purge -y -qq "${packages[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The checkout's files, committed or not, without the build folders (.gitignore).
mkdir "$work/kerbit"
(cd "$top" && git ls-files -z -co --exclude-standard |
  while IFS= read -r -d '' file; do if [[ -e "$file" ]]; then printf '%s\0' "$file"; fi; done |
  xargs -0 cp --parents -t "$work/kerbit")

echo "=== dpkg-buildpackage"
start=$SECONDS
(cd "$work/kerbit" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" \
  dpkg-buildpackage -b -us -uc >"$work/build.log" 2>&1) || {
  tail -50 "$work/build.log" >&2
  echo "$0: dpkg-buildpackage failed (log above)" >&2
  exit 1
}
echo "built in $((SECONDS - start)) s: $(cd "$work" && ls -- *.deb | tr '\n' ' ')"

echo "=== lintian"
# Warnings are shown (each one left is explained in the README's packaging section).
lintian --fail-on error "$work"/*.changes

echo "=== apt-get install ./*.deb"
for deb in "$work"/*.deb; do
  packages+=("$(dpkg-deb -f "$deb" Package)")
done
export DEBIAN_FRONTEND=noninteractive
(cd "$work" && apt-get install -y -qq --no-install-recommends ./*.deb >/dev/null)
dpkg -L "${packages[@]}" | sort -u >"$work/installed-paths"

echo "=== the installed programs"
if ! KERBIT_SOURCE_DIR="$top" KERBIT_PACKAGE_FILES="$work/installed-paths" \
     KERBIT_VERSION=$(cd "$top" && dpkg-parsechangelog -S Version) \
     PYTHONPATH="$top/tests:$top/tests/packages" PYTHONDONTWRITEBYTECODE=1 \
     /usr/bin/python3 -m unittest -v test_packages 2>&1 | sed 's/^/  /'; then
  echo "$0: the installed programs failed" >&2
  exit 1
fi

echo "=== apt-get purge"
apt-get purge -y -qq "${packages[@]}" >/dev/null
packages=()
left=0
while IFS= read -r path; do
  [[ "$path" != "/." ]] || continue
  [[ -e "$path" || -L "$path" ]] || continue
  # A folder that other packages share (/usr/bin and the like) stays.
  if [[ -d "$path" && ! -L "$path" ]] && dpkg-query -S "$path" >/dev/null 2>&1; then
    continue
  fi
  echo "left after the purge: $path" >&2
  left=1
done <"$work/installed-paths"
[[ $left -eq 0 ]] || exit 1
echo "packages built, installed, working and purged without a trace"
