#!/usr/bin/env bash
# Builds and tests the client on Debian 13 (trixie) from a Debian 12 machine: a trixie root made
# with debootstrap, in which the project's own bootstrap installs what it needs, then the build, the
# unit, platform, end-to-end and short fuzzing tests, and lintian's report on the Debian packages;
# last, the packages of this machine's own Debian 12 build (when there are any) are installed in the
# root.
#
# The root is kept between runs in a cache folder outside the clone (QM_DEBIAN13_CACHE, else
# $XDG_CACHE_HOME/quillmere-debian13, else /var/cache/quillmere-debian13) together with the
# downloaded packages and a compiler cache, so a second run is quick. Everything is mounted in a
# mount namespace of its own: nothing stays mounted on the machine however the script ends.
#
# Needs root (debootstrap, chroot, mount). Extra arguments go to ctest, e.g. `-R e2e_`.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cache="${QM_DEBIAN13_CACHE:-${XDG_CACHE_HOME:-/var/cache}/quillmere-debian13}"
root="$cache/root"
suite=trixie
inner_src=/src/quillmere
inner_build=/var/tmp/quillmere-build

say() { echo "debian13: $*"; }
# Each step's time since $start, printed again together at the end.
times=()
timed() { times+=("$1 $(( $(date +%s) - start )) s"); say "${times[-1]}"; }

if [[ $(id -u) -ne 0 ]]; then
  exec sudo --preserve-env=QM_DEBIAN13_CACHE,XDG_CACHE_HOME "$0" "$@"
fi

# Runs the rest in a private mount namespace: the mounts below vanish with it, even if the script
# is killed before its own clean-up runs.
if [[ "${QM_DEBIAN13_NAMESPACE:-}" != 1 ]]; then
  mkdir -p "$cache"
  # One run at a time per cache folder.
  exec 9>"$cache/lock"
  if ! flock -n 9; then
    say "waiting for another run to finish with $cache"
    flock 9
  fi
  QM_DEBIAN13_NAMESPACE=1 exec unshare --mount --propagation private -- "$0" "$@"
fi

# The mirror of the Debian archive that the machine's own apt uses: the first "deb" source, in the
# one-line format (sources.list, sources.list.d/*.list) or the deb822 one (sources.list.d/*.sources),
# that serves the machine's own release itself (a suite named by the release's code name, or
# "stable"; not its -updates or -security suites). Without one it fails and says what to configure.
# $1 is apt's configuration folder, /etc/apt unless given.
debian_mirror() {
  local apt_dir="${1:-/etc/apt}" release files=() file uri
  release=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
  for file in "$apt_dir/sources.list" "$apt_dir"/sources.list.d/*.list "$apt_dir"/sources.list.d/*.sources; do
    [[ -f "$file" ]] && files+=("$file")
  done
  if (( ${#files[@]} )); then
    uri=$(awk -v releases="$release stable" '
      BEGIN { n = split(releases, names, " "); for (i = 1; i <= n; i++) wanted[names[i]] = 1 }
      function usable(uri) { return uri ~ /^(https?:\/\/|file:\/)/ }
      function found(uri) { print uri; done = 1; exit }
      function has(list, word,   n, words, i) {
        n = split(list, words, " ")
        for (i = 1; i <= n; i++) if (words[i] == word) return 1
        return 0
      }
      # The deb822 stanza read so far, when it is a usable source of the release.
      function end_stanza(   n, uris, i, s) {
        if (has(field["types"], "deb") && tolower(field["enabled"]) != "no") {
          for (s in wanted) if (has(field["suites"], s)) {
            n = split(field["uris"], uris, " ")
            for (i = 1; i <= n; i++) if (usable(uris[i])) found(uris[i])
          }
        }
        split("", field)
        name = ""
      }
      FNR == 1 { if (deb822) end_stanza(); deb822 = FILENAME ~ /\.sources$/ }
      deb822 && /^[ \t]*#/ { next }
      deb822 && /^[ \t]*$/ { end_stanza(); next }
      deb822 && /^[ \t]/ { if (name != "") field[name] = field[name] " " $0; next }
      deb822 {
        colon = index($0, ":")
        if (colon == 0) next
        name = tolower(substr($0, 1, colon - 1))
        field[name] = substr($0, colon + 1)
        gsub(/^[ \t]+|[ \t]+$/, "", field[name])
        next
      }
      {
        line = $0
        sub(/#.*/, "", line)
        gsub(/\[[^\]]*\]/, " ", line)  # options such as [signed-by=...]
        n = split(line, words, " ")
        if (words[1] == "deb" && (words[3] in wanted) && usable(words[2])) found(words[2])
      }
      END { if (deb822 && !done) end_stanza() }
    ' "${files[@]}")
  fi
  if [[ -z "${uri:-}" ]]; then
    say "no Debian archive mirror in this machine's apt sources ($apt_dir/sources.list," \
        "$apt_dir/sources.list.d/*.list or *.sources): add a \"deb\" source for ${release:-this release}" \
        "(a \"URIs:\" line in $apt_dir/sources.list.d/debian.sources, or a \"deb URI ${release:-SUITE} main\" line" \
        "in $apt_dir/sources.list) with the mirror to build the Debian 13 root from" >&2
    return 1
  fi
  echo "$uri"
}

# Mount points below the root, deepest first.
mounts_below_root() {
  awk -v r="$root" '$5 == r || index($5, r "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r
}

# Processes whose root is the Debian 13 root (a server or display a test left behind).
processes_in_root() {
  local dir
  for dir in /proc/[0-9]*; do
    if [[ "$(readlink "$dir/root" 2>/dev/null)" == "$root" ]]; then echo "${dir#/proc/}"; fi
  done
}

# Ends what still runs inside the root, then unmounts everything below it.
unmount_root() {
  local pids m
  pids=$(processes_in_root)
  if [[ -n "$pids" ]]; then
    kill -s TERM $pids 2>/dev/null || true
    sleep 2
    pids=$(processes_in_root)
    if [[ -n "$pids" ]]; then kill -s KILL $pids 2>/dev/null || true; fi
  fi
  for m in $(mounts_below_root); do
    umount "$m" 2>/dev/null || umount --lazy "$m" 2>/dev/null || true
  done
  if [[ -n "$(mounts_below_root)" ]]; then
    say "still mounted below $root:" $(mounts_below_root)
    return 1
  fi
}

cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  unmount_root || status=1
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# Commands inside the root see a clean environment of their own.
root_env=(HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
  CCACHE_DIR=/var/cache/ccache CCACHE_MAXSIZE=2G CCACHE_BASEDIR="$inner_src" QTWEBENGINE_DISABLE_SANDBOX=1)
in_root() { chroot "$root" /usr/bin/env -i "${root_env[@]}" "$@"; }

# The heavy steps (build, tests) may wait for a CPU gate shared with other work on the
# machine, named by QM_CPU_GATE (e.g. QM_CPU_GATE=slot).
gate=()
if [[ -n "${QM_CPU_GATE:-}" ]]; then gate=("$QM_CPU_GATE"); fi
heavy_in_root() { "${gate[@]}" chroot "$root" /usr/bin/env -i "${root_env[@]}" "$@"; }

mount_root() {
  mount --rbind "$root" "$root"  # a mount point of its own, so `unshare --mount` works inside
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --bind /dev "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmp "$root/tmp"
  # Downloaded packages and compiled objects outlive a root made afresh.
  mkdir -p "$cache/apt-archives/partial" "$cache/ccache" "$root/var/cache/apt/archives" "$root/var/cache/ccache"
  mount --bind "$cache/apt-archives" "$root/var/cache/apt/archives"
  mount --bind "$cache/ccache" "$root/var/cache/ccache"
  cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  # The certificate authorities this machine added to its own (a local proxy's, say) hold inside
  # too, so that npm reaches its registry from the root as it does from the machine.
  if compgen -G "/usr/local/share/ca-certificates/*" >/dev/null; then
    mkdir -p "$root/usr/local/share/ca-certificates"
    cp -r /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
    in_root update-ca-certificates >/dev/null 2>&1 || true
  fi
}

root_is_sound() {
  [[ -f "$root/.quillmere-root-ready" ]] &&
    chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin sh -c 'dpkg --audit >/dev/null && apt-get --version >/dev/null' 2>/dev/null
}

total_start=$(date +%s)
unmount_root  # whatever a killed earlier run left

# 1. The root: made afresh when missing or broken, else brought up to date.
start=$(date +%s)
if ! root_is_sound; then
  if [[ -e "$root" ]]; then
    say "the root in $root is missing or broken: making it afresh"
    rm -rf --one-file-system "$root"
  fi
  if ! command -v debootstrap >/dev/null; then
    say "installing debootstrap"
    apt-get update -qq || true
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
  fi
  mirror=$(debian_mirror) || exit 1
  say "debootstrap $suite from $mirror"
  mkdir -p "$cache/debootstrap-debs"
  debootstrap --variant=minbase --include=ca-certificates,ccache \
    --cache-dir="$cache/debootstrap-debs" "$suite" "$root" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -n 30 "$cache/debootstrap.log"; say "debootstrap failed (log: $cache/debootstrap.log)"; exit 1; }
  cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
EOF
  touch "$root/.quillmere-root-ready"
  made=1
fi
# Keep what apt downloads (the archive folder is the cache's, mounted over it); no AppStream
# catalogue downloads at every update.
cat >"$root/etc/apt/apt.conf.d/99quillmere" <<'APT'
APT::Keep-Downloaded-Packages "true";
Acquire::IndexTargets::deb::DEP-11::DefaultEnabled "false";
APT
mount_root
in_root apt-get update -qq
if [[ -n "${made:-}" ]]; then
  timed "debootstrap"
else
  in_root apt-get -y -qq -o Dpkg::Options::=--force-confold upgrade >/dev/null
  timed "root brought up to date"
fi

# 2. The clone's files (with the Ruffle bundle when it is already installed; no build folders).
# They are stamped with the time of the copy (-m): the build folder kept from an earlier run then
# rebuilds everything, from the compiler cache where nothing changed. With the files' own times a
# file edited before the last run's build had finished looked older than its object, and the build
# linked objects made against different headers.
start=$(date +%s)
rm -rf "$root$inner_src"
mkdir -p "$root$inner_src"
tar -C "$here" --exclude=./.git --exclude='./build*' -cf - . | tar -C "$root$inner_src" -xmf -
timed "sources copied"

# 3. The project's own bootstrap, as on a fresh Debian 13 machine (its long apt output goes to a log).
start=$(date +%s)
in_root "$inner_src/scripts/bootstrap.sh" >"$cache/bootstrap.log" 2>&1 ||
  { tail -n 40 "$cache/bootstrap.log"; say "bootstrap failed (log: $cache/bootstrap.log)"; exit 1; }
grep '^bootstrap:' "$cache/bootstrap.log" || true
timed "bootstrap"

# 4. Build.
start=$(date +%s)
in_root cmake -S "$inner_src" -B "$inner_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
heavy_in_root cmake --build "$inner_build" -j "$(nproc)"
timed "build"

# 5. Tests: unit, platform, end-to-end and the short fuzzing runs (built with this release's clang
# and its sanitizer runtimes). The Windows pieces and the benchmarks stay with the Debian 12 run.
start=$(date +%s)
status=0
heavy_in_root ctest --test-dir "$inner_build" --output-on-failure -j 2 -L '^(unit|platform|e2e|fuzz)$' "$@" || status=$?
timed "tests"

# 6. The Debian packages: those the package test built (e2e_test_installed_package leaves them in
# the build folder), or built here as the README says when that test did not run; then what lintian
# says of them, printed in full.
start=$(date +%s)
packages="$inner_build/debian-packages"
if ! compgen -G "$root$packages/quillmere_*.deb" >/dev/null; then
  say "building the Debian packages (the package test did not run)"
  in_root sh -c "rm -rf /var/tmp/quillmere-package && mkdir -p /var/tmp/quillmere-package $packages &&
                 cp -a $inner_src /var/tmp/quillmere-package/quillmere && cd /var/tmp/quillmere-package/quillmere &&
                 { PATH=/usr/lib/ccache:\$PATH dpkg-buildpackage -b -us -uc -j2 >../build.log 2>&1 ||
                   { tail -n 40 ../build.log; exit 1; }; } && mv ../*.deb $packages/" || status=1
fi
if compgen -G "$root$packages/quillmere_*.deb" >/dev/null; then
  for deb in "$root$packages"/*.deb; do
    say "$(basename "$deb"), Depends: $(in_root dpkg-deb --field "$packages/$(basename "$deb")" Depends)"
  done
  say "lintian --info --display-info --pedantic:"
  in_root sh -c "lintian --info --display-info --pedantic $packages/*.deb" | tee "$cache/lintian.txt" || true
  if grep -Eq '^[EW]: ' "$cache/lintian.txt"; then
    say "lintian reports errors or warnings"
    status=1
  fi
else
  say "no Debian package"
  status=1
fi
timed "package"

# 7. The packages of the Debian 12 build on this machine (left by scripts/test.sh's package test in
# its build folder) install here too: apt finds every library they name (Debian 13's t64 packages
# provide the old names) and the installed program finds every shared library it was linked against.
host_packages="${QM_BUILD_DIR:-$here/build}/debian-packages"
if compgen -G "$host_packages/quillmere_*.deb" >/dev/null; then
  start=$(date +%s)
  rm -rf "$root/tmp/host-package"
  mkdir -p "$root/tmp/host-package"
  cp "$host_packages"/quillmere_*.deb "$host_packages"/quillmere-data_*.deb "$root/tmp/host-package/"
  names=$(cd "$root/tmp/host-package" && echo *.deb)
  if in_root sh -c "cd /tmp/host-package && apt-get install -y -qq --no-install-recommends $(printf './%s ' $names) >/tmp/install.log 2>&1 ||
                    { tail -n 20 /tmp/install.log; exit 1; }
                    ! ldd /usr/bin/quillmere | grep 'not found'"; then
    say "$names of the Debian 12 build install on Debian 13"
  else
    say "$names of the Debian 12 build do not install on Debian 13"
    status=1
  fi
  in_root apt-get purge -y -qq quillmere quillmere-data >/dev/null 2>&1 || true
  timed "Debian 12 packages installed"
fi

start=$total_start
timed "whole run"
say "times: $(IFS=,; echo "${times[*]}" | sed 's/,/, /g')"
exit $status
