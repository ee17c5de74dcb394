#!/usr/bin/env bash
# Installs what both halves need: Debian packages that are missing, then the page's npm packages.
# Quiet and quick when nothing is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

debs=(
  build-essential cmake pkg-config ninja-build
  libgtk-3-dev libwebkit2gtk-4.1-dev libpoppler-glib-dev
  nlohmann-json3-dev libsodium-dev libcurl4-openssl-dev libbrotli-dev brotli
  libasio-dev libutf8proc-dev libicu-dev libfmt-dev libgtest-dev libgmock-dev
  libcpp-httplib-dev openssl minisign
  xvfb xauth dbus-x11 xdg-user-dirs libx11-dev libxtst-dev
  chromium fonts-courier-prime
  poppler-utils qpdf libreoffice-writer-nogui fonts-freefont-ttf fonts-droid-fallback
)

# One query for the lot: a query per package made every build wait most of a second.
declare -A installed=()
while read -r name status; do
  [[ $status == "install ok installed" ]] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${debs[@]}" 2>/dev/null || true)
missing=()
for p in "${debs[@]}"; do
  [[ -n ${installed[$p]:-} ]] || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  sudo=""; [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# npm: reinstall only when the lock file changed since the last install.
stamp=page/node_modules/.deps-stamp
if [[ ! -f $stamp || page/package-lock.json -nt $stamp ]]; then
  echo "deps: installing npm packages"
  (cd page && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  touch "$stamp"
fi
