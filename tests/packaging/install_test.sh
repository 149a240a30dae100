#!/usr/bin/env bash
# Installs the build into a fresh folder, as a user would, and checks that the
# folder is a working program folder: the program, its help files, the icon,
# its manual page and metainfo, and a launcher whose command starts the
# installed program from its folder;
# and that install_manifest.txt names every installed file, so that an
# uninstall by the manifest leaves only the user's task table behind.
# Usage: install_test.sh <build directory> <desktop-file-validate>
set -euo pipefail
build=$1
validate=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Blanks and a dollar sign in the folder name test the launcher's quoting.
folder="$scratch/My Programs/Errandor \$1"

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$folder" >/dev/null
manifest="$build/install_manifest.txt"

# The manifest's lines, one file each ("<folder>/./errandor" for some).
manifest_files() {
    while IFS= read -r f || [ -n "$f" ]; do realpath -ms -- "$f"; done <"$manifest"
}
listed=$(manifest_files | sort)
installed=$(find "$folder" -type f | sort)
[ "$listed" = "$installed" ] ||
    fail "install_manifest.txt lists"$'\n'"$listed"$'\n'"but the folder holds"$'\n'"$installed"

for f in errandor ERRAN.HLP QUILLON.HLP errandor.desktop errandor.svg errandor.1 \
    org.errandor.Errandor.metainfo.xml; do
    [ -f "$folder/$f" ] || fail "$f is not in the installed folder"
done
[ -x "$folder/errandor" ] || fail "the program is not executable"
# The installed program answers on the command line, with no display.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$folder/errandor" --version) ||
    fail "errandor --version failed"
[ "$version" = "Errandor 1.9h" ] || fail "errandor --version says $version"
[ ! -e "$folder/ERRAN.DBF" ] || fail "errandor --version created ERRAN.DBF"
cmp -s "$folder/ERRAN.HLP" "$source_dir/src/help/files/ERRAN.HLP" || fail "ERRAN.HLP differs"
cmp -s "$folder/QUILLON.HLP" "$source_dir/src/help/files/QUILLON.HLP" || fail "QUILLON.HLP differs"
# The build also keeps them beside the program it runs from.
[ -f "$build/src/app/ERRAN.HLP" ] || fail "the build has no ERRAN.HLP beside the program"

report=$("$validate" "$folder/errandor.desktop" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"

# The launcher's keys, read back as a desktop environment reads them.
python3 - "$folder" <<'PY'
import sys

folder = sys.argv[1]
entry = {}
for line in open(folder + "/errandor.desktop", encoding="utf-8"):
    line = line.rstrip("\n")
    if "=" in line and not line.startswith("["):
        key, value = line.split("=", 1)
        entry[key] = value

def unescape_string(value):
    out, i = [], 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value):
            out.append({"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], value[i + 1]))
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)

def exec_arguments(value):
    args, current, quoted, i = [], None, False, 0
    while i < len(value):
        c = value[i]
        if quoted:
            if c == "\\" and i + 1 < len(value) and value[i + 1] in '"`$\\':
                current += value[i + 1]
                i += 1
            elif c == '"':
                quoted = False
            else:
                current += c
        elif c == '"':
            quoted, current = True, current or ""
        elif c == " ":
            if current is not None:
                args.append(current)
            current = None
        else:
            current = (current or "") + c
        i += 1
    if current is not None:
        args.append(current)
    return [a.replace("%%", "%") for a in args]

expected = {"Type": "Application", "Name": "Errandor", "Terminal": "false",
            "Path": folder, "Icon": folder + "/errandor.svg"}
for key, value in expected.items():
    got = unescape_string(entry.get(key, ""))
    if got != value:
        sys.exit(f"FAIL: {key} is {got!r}, expected {value!r}")
args = exec_arguments(unescape_string(entry.get("Exec", "")))
if args != [folder + "/errandor"]:
    sys.exit(f"FAIL: Exec runs {args!r}")
with open(sys.argv[1] + "/../launch-command", "w", encoding="utf-8") as out:
    out.write(args[0])
PY

# Start the program as the launcher does, from another working directory: it
# keeps its task table in its own folder.
program=$(cat "$folder/../launch-command")
cd "$scratch"
QT_QPA_PLATFORM=offscreen "$program" &
pid=$!
for _ in $(seq 1 100); do
    [ -f "$folder/ERRAN.CDX" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
[ -f "$folder/ERRAN.DBF" ] || fail "the installed program kept no ERRAN.DBF in its folder"
[ -f "$folder/ERRAN.CDX" ] || fail "the installed program built no ERRAN.CDX in its folder"
[ ! -e "$scratch/ERRAN.DBF" ] || fail "the program wrote its table into the working directory"

# Uninstalling removes the files the manifest lists; the task table the
# program made is the user's and stays.
manifest_files | while IFS= read -r f; do rm -f -- "$f"; done
left=$(cd "$folder" && find . -type f | sort)
[ "$left" = $'./ERRAN.CDX\n./ERRAN.DBF\n./ERRAN.FPT' ] ||
    fail "an uninstall by install_manifest.txt leaves"$'\n'"$left"
echo "installed folder checked: $folder"
