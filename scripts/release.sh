#!/bin/sh
# Builds the finished pack a group hands out: a folder with the pack's files and programs as the
# demo pack lays them out, the host programs that run them, a README for the people who open it
# and, where the browser build is installed, the web site of the same pack; packed as one .zip and
# one .tar.gz, with a checksum file.
#
#   scripts/release.sh [CONTENT] [--name=NAME] [--out=DIR] [--no-web] [--no-setup]
#
# CONTENT is a content folder as -DARTPACK_CONTENT takes it (docs/content.md); without one the
# demo pack is released. NAME (default: the content folder's name, or "demo") names the folder
# and the archives; DIR (default: build-release) receives NAME/, NAME.zip, NAME.tar.gz and
# NAME.sha256. --no-web leaves the web site out; --no-setup skips installing the packages.
# The pack is built in build-packs/NAME (ARTPACK_PACK_BUILDS=DIR: in DIR/NAME), never in DIR.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

content=""
name=""
out="$root/build-release"
web=auto
setup=yes
for arg in "$@"; do
  case "$arg" in
    --name=*) name=${arg#--name=} ;;
    --out=*) out=${arg#--out=} ;;
    --no-web) web=no ;;
    --no-setup) setup=no ;;
    -*) echo "release.sh: unknown option $arg" >&2; exit 2 ;;
    *)
      if [ ! -d "$arg" ]; then
        echo "release.sh: $arg is not a content folder" >&2
        exit 2
      fi
      content=$(cd "$arg" && pwd) ;;
  esac
done
[ -n "$name" ] || name=$(basename "${content:-demo}")
case "$name" in
  *[!A-Za-z0-9._-]* | .* | "")
    echo "release.sh: the name '$name' may hold only letters, digits, '.', '_' and '-'" >&2
    exit 2 ;;
esac
mkdir -p "$out"
out=$(cd "$out" && pwd)

[ "$setup" = no ] || ./scripts/setup.sh

# A build of its own for each pack, so that the content of one never leaks into another, and
# outside the output folder, which receives the pack and its archives and nothing else.
build="${ARTPACK_PACK_BUILDS:-$root/build-packs}/$name"
echo "release.sh: building the $name pack in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release "-DARTPACK_CONTENT=$content" >/dev/null
programs=$(sed -n 's/^ARTPACK_PROGRAM(\([a-z]*\),.*/\1/p' frontends/program_list.h)
# shellcheck disable=SC2086  # one target per program
cmake --build "$build" -j 8 --target $programs demo

folder="$out/$name"
rm -rf "$folder" "$out/$name.zip" "$out/$name.tar.gz" "$out/$name.sha256"
mkdir -p "$folder/pack" "$folder/bin"
# The pack's own files as its layout lists them (never what else the build's pack folder holds),
# every link replaced by the file it stands for.
while read -r file; do
  cp -L "$file" "$folder/pack/"
done <"$build/demo-build/pack-files.txt"
for program in $programs; do
  cp "$build/bin/$program" "$folder/bin/"
done
# The front ends that load at run time (the window) sit beside the programs.
for module in "$build"/bin/artpack-*.so; do
  [ -e "$module" ] && cp "$module" "$folder/bin/"
done
strip --strip-unneeded "$folder"/bin/* 2>/dev/null || true

cat >"$folder/start" <<'EOF'
#!/bin/sh
# Starts the pack menu in this pack: in a window where there is a display, else in this
# terminal. Options go to the program (for example --video=terminal).
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/bin/packmenu" --dir="$here/pack" "$@"
EOF
chmod +x "$folder/start"

site=""
if [ "$web" = auto ] && command -v emcc >/dev/null 2>&1; then
  echo "release.sh: building the web site of the $name pack"
  # The site is laid out from this release's own build, so it carries exactly this pack.
  if ! ./scripts/web.sh ${content:+"$content"} --native="$build"; then
    echo "release.sh: the web site could not be built (see above); --no-web releases the pack without it" >&2
    exit 1
  fi
  cp -R build-web/site "$folder/web"
  site=yes
fi

# The group's name, as the generator's forms carry it.
settings="$root/appgen/content/settings.txt"
[ -n "$content" ] && [ -f "$content/appgen/settings.txt" ] && settings="$content/appgen/settings.txt"
group=$(sed -n 's/^group_name = //p' "$settings" | head -n 1)

# The Debian packages of the libraries the programs and modules load directly, for the README.
packages=""
if command -v dpkg >/dev/null 2>&1 && command -v objdump >/dev/null 2>&1; then
  packages=$(for f in "$folder"/bin/*; do
      objdump -p "$f" 2>/dev/null | sed -n 's/^ *NEEDED *//p' | while read -r soname; do
        path=$(ldd "$f" 2>/dev/null | sed -n "s|^[[:space:]]*$soname => \(/[^ ]*\) .*|\1|p")
        [ -n "$path" ] && { dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null; }
      done
    done | sed 's/:.*//' | sort -u | grep -v '^libc6$\|^libgcc-s1$\|^libstdc++6$' | tr '\n' ' ')
fi

{
  cat <<EOF
$group art pack
$(echo "$group art pack" | sed 's/./=/g')

This folder is the pack: the art in pack/, with the intro (LOADER.EXE), the pack menu
(PACKMENU.EXE) and the application generator (APPGEN.EXE), run by the programs in bin/ on a
virtual PC of the 1990s (DOS, VGA, speaker), on Linux.

Starting it
-----------

  ./start                          the pack menu: in a window where there is a display,
                                   else in this terminal
  ./start --video=window           in a window
  ./start --video=terminal         in this terminal (80x25 or larger; works over ssh)
  bin/loader --dir=pack            the intro alone (any key ends it)
  bin/appgen --dir=pack            the application generator alone
  bin/command --dir=pack /c type FILE.ANS
                                   one ANSI screen

Forms filled in with the generator are saved as .APP files in pack/.

Keys
----

Pack menu: up and down choose an entry, space takes it; Esc or q leaves. In a list: up, down,
page up and page down move, Enter or space shows the ANSI screen or runs the program, a key
after "Hit a key..." brings the list back, Esc or q goes back to the menu.

Intro: any key ends it.

Application generator: up and down choose, space takes it; type the answers and press Enter
after each. "Exit" plays the music until a key is pressed.

In a window: Alt+Enter full screen, F12 or PrintScreen saves a screenshot, Ctrl+F9 or closing
the window ends the program. In a terminal: every key goes to the program; Ctrl+\\ ends it.
A screen shown with bin/command stays until a key is pressed (--no-hold closes at once).

EOF
  if [ -n "$site" ]; then
    cat <<EOF
In a browser
------------

web/ is the same pack as a web page. Serve the folder with any web server and open it, for
example:

  cd web && python3 -m http.server 8000      then open http://localhost:8000/

Opened straight from the disk (file:///...) the page cannot load the pack and says so.

EOF
  fi
  cat <<EOF
What it needs
-------------

Linux on x86-64 with these Debian packages (or your system's equivalents) installed:

  ${packages:-the libraries that ldd bin/packmenu lists}

EOF
} >"$folder/README.txt"

# Archives with a fixed order and time stamp, so the same pack gives the same archives.
seconds=$(git log -1 --format=%ct 2>/dev/null || echo 946684800)
(
  cd "$out"
  list="$out/$name.files"
  find "$name" -type f | LC_ALL=C sort >"$list"
  # Every file gets the commit's time; zip -X leaves out the owner and the other times.
  while read -r file; do touch -d "@$seconds" "$file"; done <"$list"
  TZ=UTC zip -X -q -D "$name.zip" -@ <"$list"
  tar --mtime="@$seconds" --owner=0 --group=0 --numeric-owner --no-recursion -T "$list" -cf - |
    gzip -n -9 >"$name.tar.gz"
  rm -f "$list"
  sha256sum "$name.zip" "$name.tar.gz" >"$name.sha256"
)
echo "release.sh: $out/$name.zip, $out/$name.tar.gz and $out/$name.sha256"
