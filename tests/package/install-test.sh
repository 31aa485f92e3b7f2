#!/usr/bin/env bash
# Builds the Debian package from a build folder, unpacks it into a temporary
# folder (as an install that was moved: nothing under /usr) and uses it as a
# user would: the packaged lumo renders two frames of the packaged sample
# production, finding the stub library from its own folder, and draws its
# graph; the package names its library dependencies, its manual pages and
# its bash completion (the one generated in share/bash-completion/); and its
# Python builder, lumodoc, writes a document that the packaged lumo validates.
#
#   install-test.sh BUILD_FOLDER CPACK VERSION
set -euo pipefail
build=$1
cpack=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }

(cd "$build" && "$cpack" -G DEB -B "$work/package" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb="$work/package/lumo_${version}_amd64.deb"
[ -f "$deb" ] || { ls "$work/package"; fail "no $(basename "$deb")"; }
echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"

# dpkg-shlibdeps found what the programs link, and FFmpeg's libraries, which
# they open at run time, are named.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libsdl2 libavcodec libavformat libavutil libswscale libgvc6 libturbojpeg; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library"
done

dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/lumo usr/bin/lumo-player usr/share/lumo/demo/demo.lumo usr/share/lumo/demo/demo.mp3 \
            usr/share/lumo/engine/main/uber.shader usr/share/man/man1/lumo.1 usr/share/man/man1/lumo-player.1 \
            usr/share/bash-completion/completions/lumo usr/lib/python3/dist-packages/lumodoc/__init__.py; do
  [ -e "$work/root/$file" ] || fail "the package has no $file"
done

# The completion installed is the one generated in the source tree.
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
cmp -s "$source_dir/share/bash-completion/lumo.bash" "$work/root/usr/share/bash-completion/completions/lumo" ||
  fail "the packaged completion differs from share/bash-completion/lumo.bash"

lumo="$work/root/usr/bin/lumo"
"$lumo" --version | grep -qx "lumo $version" || fail "lumo --version"

# Two frames of the sample production from a folder without a stub library:
# the packaged lumo finds its own in ../share/lumo/engine/main/.
mkdir "$work/here"
cd "$work/here"
status=0
"$lumo" render --size 320x180 --at 20,140 --out frames "$work/root/usr/share/lumo/demo/demo.lumo" \
  > render.out 2> render.err || status=$?
cat render.out
[ "$status" -eq 0 ] || { cat render.err; fail "lumo render exited $status"; }
frames=$(find frames -name '*.jpeg' | wc -l)
[ "$frames" -eq 2 ] || fail "$frames frames instead of 2"
for f in frames/*.jpeg; do
  [ "$(head -c 2 "$f" | od -An -tx1 | tr -d ' ')" = ffd8 ] || fail "$f is not a JPEG file"
done

# A short video with its music: FFmpeg's libraries open from the system.
"$lumo" render --size 64x36 --fps 5 --frames 0-2 --video clip.mp4 --music "$work/root/usr/share/lumo/demo/demo.mp3" \
  "$work/root/usr/share/lumo/demo/demo.lumo" > video.out 2>&1 || { cat video.out; fail "lumo render --video"; }
[ -s clip.mp4 ] || fail "no clip.mp4"

# Its graph as a picture, with Graphviz's plugins as the system has them.
"$lumo" graph --out graph.svg "$work/root/usr/share/lumo/demo/demo.lumo" || fail "lumo graph"
grep -q '<svg' graph.svg || fail "graph.svg is no SVG"
echo "the packaged lumo rendered 2 frames and a video, and drew the graph"

# lumodoc from the package alone: the checkout is not on Python's path.
PYTHONPATH="$work/root/usr/lib/python3/dist-packages" python3 - "$work/root" <<'SCRIPT' || fail "lumodoc from the package"
import sys
import lumodoc
assert lumodoc.__file__.startswith(sys.argv[1]), lumodoc.__file__
doc = lumodoc.LumoDocument()
ramp = doc.node("Float Spline", "ramp", base=[lumodoc.key(0, 0), lumodoc.key(4, 1)])
scene = doc.node("Scene", "scene", Camera=doc.node("Camera", "camera", Distance=ramp))
doc.production([doc.node("Clip", "clip", scene=scene, Clip_Length=4)], bpm=120)
doc.write("written.lumo")
SCRIPT
"$lumo" validate written.lumo > validate.out || { cat validate.out; fail "lumo validate of lumodoc's document"; }
grep -q " 0 errors, 0 warnings" validate.out || { cat validate.out; fail "lumodoc's document has problems"; }
echo "lumodoc from the package wrote a document that validates"
