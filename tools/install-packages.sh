#!/bin/sh
# The Makefile's set-up: installs with apt-get those of the Debian packages named that are not
# installed yet, saying first which they are, for which make command, and how many packages
# and how much disk space they take with what they need.
#
#     tools/install-packages.sh GOAL PACKAGE...
#
# Runs apt-get through sudo when not root. Installs nothing when every package is there.
set -eu
goal=$1
shift

missing=
for p in "$@"; do
    # A package of several architectures has a line for each.
    dpkg-query -W -f='${db:Status-Status}\n' "$p" 2>/dev/null | grep -qx installed ||
        missing="$missing $p"
done
[ -n "$missing" ] || exit 0

sudo=
[ "$(id -u)" = 0 ] || sudo=sudo
echo "make $goal installs these Debian packages with apt-get${sudo:+ through sudo}:"
echo "$missing" | fold -s -w 92 | sed 's/^ *//; s/^/    /'
$sudo apt-get update -qq

# What apt-get would install, dependencies included, and their installed size in KiB.
# shellcheck disable=SC2086
all=$(apt-get -s install --no-install-recommends $missing 2>/dev/null |
      awk '/^Inst /{print $2}')
if [ -n "$all" ]; then
    # shellcheck disable=SC2086
    size=$(apt-cache show --no-all-versions $all 2>/dev/null | awk '
        /^Installed-Size:/ { kib += $2 }
        END { if (kib >= 1048576) printf "%.1f GB", kib / 1048576;
              else if (kib >= 1024) printf "%d MB", kib / 1024 + 0.5;
              else printf "under 1 MB" }')
    echo "With what they need: $(echo "$all" | wc -l) packages, $size once installed."
fi
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 \
    --no-install-recommends $missing
