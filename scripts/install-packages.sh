#!/usr/bin/env bash
# Installs the Debian packages of the named lists (scripts/packages/NAME.txt)
# that are missing, with one apt-get update for all of them.
# Usage: install-packages.sh LIST [LIST ...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"

declare -A missing_of
declare -A foreign_architectures
any_missing=0
for list in "$@"; do
  missing=()
  for package in $(sed 's/#.*//' "$here/packages/$list.txt"); do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    case "$package" in *:*) foreign_architectures[${package##*:}]=1 ;; esac
  done
  missing_of[$list]="${missing[*]:-}"
  [ ${#missing[@]} -gt 0 ] && any_missing=1
done
[ "$any_missing" -eq 0 ] && exit 0

for architecture in "${!foreign_architectures[@]}"; do
  dpkg --print-foreign-architectures | grep -qx "$architecture" ||
    $sudo_cmd dpkg --add-architecture "$architecture"
done
$sudo_cmd apt-get update -q
for list in "$@"; do
  [ -z "${missing_of[$list]}" ] && continue
  options=(-y -q)
  case "$list" in wine | ports) options+=(--no-install-recommends) ;; esac
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install "${options[@]}" ${missing_of[$list]}
done
