#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing, and the
# packages named as arguments (scripts/fuzz.sh adds its compiler that way).
# Runs apt-get directly as root, through sudo otherwise; does nothing when all are there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  # the linker the build prefers: it links the many test binaries in a
  # fraction of GNU ld's time (cmake/TarqLinker.cmake)
  mold
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libucl-dev libpcre2-dev libjpeg62-turbo-dev libxml2-dev
  libsqlite3-dev libcurl4-openssl-dev libzip-dev libssl-dev nlohmann-json3-dev
  libchm-dev qt6-base-dev fonts-liberation2 fp-utils xdg-utils qt6-webengine-dev
  # Qt's own dialogs and buttons in Russian
  qt6-translations-l10n
  # pages are printed from the PDF their renderer lays out
  qt6-pdf-dev
  libsecret-1-dev
  # mail addresses whose domain is written beyond ASCII
  libidn2-dev
  # the e-mail object encrypts and decrypts files with GnuPG
  gnupg
  # tests only: a real HTTP server in process on loopback
  libcpp-httplib-dev
  dbus-daemon python3-dbus python3-gi
  # tests only: the texts of printed PDF files
  poppler-utils
  # tests only: Python's email package reads the message files back
  python3
  # tests only: the submission package's archives, signatures and encrypted
  # files read back by independent tools
  openssl unzip
  # tests only: an independent reader of the .xls workbooks we write
  python3-xlrd
  # tests only: the report grid's thread checked under ThreadSanitizer
  libtsan2
  # tests only: what depends on how a window system hands input and focus
  # over is tried on a virtual X display too
  xvfb xauth
  # tests only: a window manager on that display, which tells a window's
  # frame only after the window is mapped
  openbox
  # tests only: input queued as the window system queues it
  qt6-base-private-dev
  # tests only: pointer and keys made as devices make them, on a virtual X
  # display (XTEST)
  libxtst-dev
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=()
elif command -v sudo >/dev/null 2>&1; then
  sudo_cmd=(sudo)
else
  echo "error: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
