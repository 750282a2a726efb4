#!/usr/bin/env bash
# Install test: builds psSIFT, installs it into a temporary prefix, runs the
# installed programs (psSIFT, pssift-timeline, pssift-probe, pssift-check) on small streams,
# then builds the Debian package and looks inside it.
#
#   scripts/install-test.sh
#
# Environment:
#   PSSIFT_EXPECT_VERSION   version the package must carry (default 1.7)
#   KEEP_INSTALL_TMP=1      keep the temporary prefix afterwards
#
# Needs cmake, a C++20 compiler, cpack and dpkg-deb. Uses only files of this tree.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

expect_version=${PSSIFT_EXPECT_VERSION:-1.7}
build=build-install

fail() {
    echo "install test FAILED: $*" >&2
    exit 1
}

for tool in cmake cpack dpkg-deb; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed"
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/pssift-install.XXXXXX")
cleanup() {
    if [[ ${KEEP_INSTALL_TMP:-} == 1 ]]; then
        echo "install test: kept $tmp"
    else
        rm -rf "$tmp"
    fi
}
trap cleanup EXIT
prefix=$tmp/prefix

# 1. Build and install.
if [[ -z ${CMAKE_BUILD_PARALLEL_LEVEL:-} ]]; then
    CMAKE_BUILD_PARALLEL_LEVEL=$(nproc 2>/dev/null || echo 2)
    export CMAKE_BUILD_PARALLEL_LEVEL
fi
echo "== configure and build ($build)"
cmake -S . -B "$build" -DPSSIFT_TESTS=OFF
cmake --build "$build"

echo "== install into $prefix"
cmake --install "$build" --prefix "$prefix"

installed_files=(bin/psSIFT share/man/man1/psSIFT.1 share/bash-completion/completions/psSIFT
                 bin/pssift-timeline share/man/man1/pssift-timeline.1
                 share/bash-completion/completions/pssift-timeline
                 bin/pssift-probe share/man/man1/pssift-probe.1
                 share/bash-completion/completions/pssift-probe
                 bin/pssift-check share/man/man1/pssift-check.1
                 share/bash-completion/completions/pssift-check)
for f in "${installed_files[@]}"; do
    [[ -f $prefix/$f ]] || fail "$f was not installed"
done
[[ -x $prefix/bin/psSIFT ]] || fail "bin/psSIFT is not executable"
[[ -x $prefix/bin/pssift-timeline ]] || fail "bin/pssift-timeline is not executable"
[[ -x $prefix/bin/pssift-probe ]] || fail "bin/pssift-probe is not executable"
[[ -x $prefix/bin/pssift-check ]] || fail "bin/pssift-check is not executable"
echo "installed: ${installed_files[*]}"

# 2. Run the installed program.
sample=tests/data/stray_byte_before_pack.mpg
if [[ ! -f $sample ]]; then
    sample=$(find tests -type f -name stray_byte_before_pack.mpg 2>/dev/null | LC_ALL=C sort | head -n 1 || true)
fi
if [[ -z $sample || ! -f $sample ]]; then
    sample=$(find tests -type f -name '*.mpg' 2>/dev/null | LC_ALL=C sort | head -n 1 || true)
fi
if [[ -z $sample || ! -f $sample ]]; then
    # No stream in the tree yet: write a minimal MPEG-2 program stream, one
    # pack with one video packet (5 payload bytes) and the program end code.
    sample=$tmp/minimal.mpg
    printf '\x00\x00\x01\xba\x44\x00\x04\x00\x04\x01\x01\x89\xc3\xf8' >"$sample"
    printf '\x00\x00\x01\xe0\x00\x08\x80\x00\x00\x11\x22\x33\x44\x55' >>"$sample"
    printf '\x00\x00\x01\xb9' >>"$sample"
    echo "no .mpg under tests/: using a generated stream"
fi

echo "== $prefix/bin/psSIFT $sample"
out=$tmp/report.txt
set +e
"$prefix/bin/psSIFT" "$sample" >"$out" 2>&1
rc=$?
set -e
[[ $rc -eq 0 ]] || { cat "$out" >&2; fail "psSIFT $sample exited with status $rc"; }

head -n 1 "$out" | grep -q "^psSIFT - version $expect_version" ||
    fail "the banner does not begin with \"psSIFT - version $expect_version\""

# The report must end with the summary: a "Summary:" line, then only the pack
# count, the system header count and packets/bytes lines.
awk '
    /^Summary:$/ { seen = 1; packs = 0; bad = ""; next }
    !seen || /^$/ { next }
    /^MPEG Packs = [0-9]+$/ { packs++; next }
    /^System headers = [0-9]+$/ { next }
    / packets = [0-9]+, total bytes = [0-9]+$/ { next }
    { if (bad == "") bad = $0 }
    END {
        if (!seen) { print "no Summary: line"; exit 1 }
        if (packs != 1) { print "no MPEG Packs line after Summary:"; exit 1 }
        if (bad != "") { print "unexpected line after Summary: " bad; exit 1 }
    }' "$out" || { tail -n 20 "$out" >&2; fail "the report does not end with a Summary: section"; }
sed -n '/^Summary:$/,$p' "$out"

# The installed pssift-timeline (its package in share/pssift): on a saved level-1 report, and on
# the stream itself through the module pssift installed in the prefix's site folder (no
# PSSIFT_BIN_DIR, no PATH, no PYTHONPATH) when the module is installed.
if /usr/bin/python3 -c 'import matplotlib, numpy' 2>/dev/null; then
    [[ -f $prefix/share/pssift/pssift_timeline/cli.py ]] || fail "share/pssift/pssift_timeline is missing"
    echo "== $prefix/bin/pssift-timeline --report (psSIFT $sample 1)"
    "$prefix/bin/psSIFT" "$sample" 1 > "$tmp/level-1.txt" || fail "psSIFT $sample 1 failed"
    (cd "$tmp" && env -u PSSIFT_BIN_DIR PATH=/nonexistent "$prefix/bin/pssift-timeline" \
        --report level-1.txt -o report.png) || fail "pssift-timeline --report failed"
    [[ -s $tmp/report.png ]] || fail "pssift-timeline --report wrote no picture"
    installed=("$prefix"/lib/python3*/*-packages/pssift/_pssift*.so)
    if [[ -e ${installed[0]} ]]; then
        echo "== $prefix/bin/pssift-timeline $sample"
        rc=0
        (cd "$tmp" && env -u PSSIFT_BIN_DIR -u PYTHONPATH PATH=/nonexistent \
            "$prefix/bin/pssift-timeline" \
            "$OLDPWD/$sample" -o timeline.png) || rc=$?
        [[ $rc -le 1 ]] || fail "pssift-timeline on $sample failed (status $rc)"
        [[ -s $tmp/timeline.png ]] || fail "pssift-timeline wrote no picture"
    else
        echo "== the module pssift is not installed: pssift-timeline FILE is not run"
    fi
else
    echo "== python3-matplotlib or python3-numpy is not installed: the installed pssift-timeline is not run"
fi

# The installed pssift-probe: its version, and the packs table of a DVD file, one row per pack
# of psSIFT's summary, the same on standard output and with -o (which leaves nothing else in
# the output directory).
probe_sample=tests/data/samples/mpeg2_ffmpeg_dvd_multi.vob
if [[ ! -f $probe_sample ]]; then
    probe_sample=$(find tests -type f -name mpeg2_ffmpeg_dvd_multi.vob 2>/dev/null | LC_ALL=C sort | head -n 1 || true)
fi
if [[ -z $probe_sample || ! -f $probe_sample ]]; then
    probe_sample=$sample
    echo "no mpeg2_ffmpeg_dvd_multi.vob under tests/: pssift-probe reads $sample"
fi

echo "== $prefix/bin/pssift-probe --version"
probe_version=$("$prefix/bin/pssift-probe" --version) || fail "pssift-probe --version failed"
[[ $probe_version == "pssift-probe $expect_version" ]] ||
    fail "pssift-probe --version printed \"$probe_version\", not \"pssift-probe $expect_version\""

echo "== $prefix/bin/pssift-probe $probe_sample --show packs"
packs=$tmp/packs.csv
set +e
"$prefix/bin/pssift-probe" "$probe_sample" --show packs >"$packs" 2>"$tmp/probe.err"
rc=$?
set -e
[[ $rc -eq 0 ]] || { cat "$tmp/probe.err" >&2; fail "pssift-probe $probe_sample --show packs exited with status $rc"; }
[[ ! -s $tmp/probe.err ]] || { cat "$tmp/probe.err" >&2; fail "pssift-probe wrote to standard error"; }
head -n 3 "$packs"
header=$(head -n 1 "$packs")
[[ $header == pack,offset,size,scr,scr_time,mux_rate ]] ||
    fail "the packs table begins with \"$header\", not the column names"
rows=$(($(wc -l <"$packs") - 1))
summary_packs=$("$prefix/bin/psSIFT" "$probe_sample" | sed -n 's/^MPEG Packs = \([0-9]*\)$/\1/p') || true
[[ -n $summary_packs ]] || fail "psSIFT gave no pack count for $probe_sample"
[[ $rows -eq $summary_packs ]] ||
    fail "the packs table has $rows rows, psSIFT counts $summary_packs packs"
echo "packs table: $rows rows, as psSIFT counts"

mkdir "$tmp/probe-out"
"$prefix/bin/pssift-probe" "$probe_sample" --show packs -o "$tmp/probe-out/packs.csv" ||
    fail "pssift-probe $probe_sample --show packs -o FILE failed"
cmp -s "$packs" "$tmp/probe-out/packs.csv" || fail "pssift-probe -o wrote another table than standard output"
left=$(cd "$tmp/probe-out" && ls -A)
[[ $left == packs.csv ]] || fail "pssift-probe -o left in its directory: $left"

# The installed pssift-check: its version, a bundled stream that passes (status 0, last line
# PASS) and one that fails (status 1, last line "FAIL: " and the rules broken), nothing on
# standard error; and --csv, which writes the violations CSV and leaves nothing else.
echo "== $prefix/bin/pssift-check --version"
check_version=$("$prefix/bin/pssift-check" --version) || fail "pssift-check --version failed"
[[ $check_version == "pssift-check $expect_version" ]] ||
    fail "pssift-check --version printed \"$check_version\", not \"pssift-check $expect_version\""

# check_sample SAMPLE STATUS VERDICT-PATTERN: runs the installed pssift-check on SAMPLE.
check_sample() {
    local sample=$1 want=$2 pattern=$3 rc last
    [[ -f $sample ]] || fail "$sample is missing"
    echo "== $prefix/bin/pssift-check $sample"
    set +e
    "$prefix/bin/pssift-check" "$sample" >"$tmp/check.out" 2>"$tmp/check.err"
    rc=$?
    set -e
    last=$(tail -n 1 "$tmp/check.out")
    [[ $rc -eq $want ]] || { cat "$tmp/check.out" "$tmp/check.err" >&2; fail "pssift-check $sample exited with status $rc, not $want"; }
    [[ ! -s $tmp/check.err ]] || { cat "$tmp/check.err" >&2; fail "pssift-check $sample wrote to standard error"; }
    [[ $last =~ $pattern ]] || { cat "$tmp/check.out" >&2; fail "pssift-check $sample ends in \"$last\""; }
    echo "status $rc, last line: $last"
}
check_sample tests/data/samples/mpeg1_mplex_f1_vcd.mpg 0 '^PASS$'
check_sample tests/data/samples/mpeg2_ffmpeg_dvd_multi.vob 1 '^FAIL: [a-z]'

mkdir "$tmp/check-out"
set +e
"$prefix/bin/pssift-check" tests/data/samples/mpeg2_ffmpeg_dvd_multi.vob --max 0 \
    --csv "$tmp/check-out/violations.csv" >/dev/null 2>&1
rc=$?
set -e
[[ $rc -eq 1 ]] || fail "pssift-check --csv exited with status $rc, not 1"
header=$(head -n 1 "$tmp/check-out/violations.csv")
[[ $header == rule,stream,pack,offset,time,amount ]] ||
    fail "the violations CSV begins with \"$header\", not the column names"
left=$(cd "$tmp/check-out" && ls -A)
[[ $left == violations.csv ]] || fail "pssift-check --csv left in its directory: $left"

# The installed Python module (where the build had pybind11 and the Python development files):
# imported from the prefix's site folder, its packs table as long as pssift-probe's.
shopt -s nullglob
modules=("$prefix"/lib/python3*/*-packages/pssift/_pssift*.so)
shopt -u nullglob
if [[ ${#modules[@]} -gt 0 ]] && /usr/bin/python3 -c 'import numpy' 2>/dev/null; then
    site=$(dirname "$(dirname "${modules[0]}")")
    echo "== import pssift from $site"
    sample=tests/data/samples/mpeg1_mplex_f1_vcd.mpg
    sample_path=$(realpath "$sample")
    rows=$(cd "$tmp" && PYTHONPATH=$site /usr/bin/python3 -c \
        'import sys, pssift; print(len(pssift.read(sys.argv[1], "packs")["pack"]))' "$sample_path") ||
        fail "the installed module could not read $sample"
    want=$(( $("$prefix/bin/pssift-probe" "$sample" --show packs | wc -l) - 1 ))
    [[ $rows -eq $want ]] || fail "the installed module read $rows packs, pssift-probe $want"
    echo "packs: $rows"
else
    echo "== the Python module was not built (or numpy is missing): not tried"
fi

# 3. The Debian package.
echo "== cpack -G DEB"
rm -f "$build"/pssift_*.deb
(cd "$build" && cpack -G DEB)
shopt -s nullglob
debs=("$build"/pssift_*.deb)
shopt -u nullglob
[[ ${#debs[@]} -eq 1 ]] || fail "expected one pssift_*.deb in $build, found ${#debs[@]}"
deb=${debs[0]}
echo "package: $deb"

info=$(dpkg-deb -I "$deb")
printf '%s\n' "$info"
name=$(printf '%s\n' "$info" | sed -n 's/^ *Package: *//p')
version=$(printf '%s\n' "$info" | sed -n 's/^ *Version: *//p')
[[ $name == pssift ]] || fail "package name is \"$name\", not pssift"
[[ $version == "$expect_version" ]] || fail "package version is \"$version\", not $expect_version"
printf '%s\n' "$info" | grep -Eq '^ *Depends:.*python3-matplotlib' ||
    fail "the package does not depend on python3-matplotlib"

contents=$(dpkg-deb -c "$deb")
printf '%s\n' "$contents"
for f in "${installed_files[@]}"; do
    f=usr/$f
    printf '%s\n' "$contents" | grep -Eq "[[:space:]]\./$f(\.gz)?\$" ||
        fail "the package does not contain /$f"
done

echo "install test passed"
