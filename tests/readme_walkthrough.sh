#!/usr/bin/env bash
# Runs the commands of the README's maximum-likelihood section with the built programs, in a
# scratch directory laid out like the source tree (its examples/ beside the directory the
# commands make), and checks the figures the section quotes against the files they write:
#   - a command's comment "FILE: LINE" must be a whole line of FILE;
#   - every other figure of the section (a number with a decimal point) must be the value of a
#     "Likelihood Value: ", "Prior Value: " or "Posterior Value: " line of a final file written.
#
#   bash tests/readme_walkthrough.sh SOURCE_DIR BIN_DIR
set -euo pipefail

fail() {
  echo "readme_walkthrough: $*" >&2
  exit 1
}

[ $# -eq 2 ] || fail "usage: bash $0 SOURCE_DIR BIN_DIR"
source_dir=$(cd "$1" && pwd)
bin=$(cd "$2" && pwd)
readme=$source_dir/README.md

section=$(awk '/^### Maximum likelihood$/ { on = 1; next } on && /^#/ { exit } on' "$readme")
[ -n "$section" ] || fail "$readme has no section '### Maximum likelihood'"
commands=$(awk '/^```/ { inside = !inside; next } inside' <<< "$section")
prose=$(awk '/^```/ { inside = !inside; next } !inside' <<< "$section")
[ -n "$commands" ] || fail "the section has no fenced commands"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$source_dir/examples" "$work/examples"
end_file=$work/end_directory
# The commands end in the directory whose files they quote.
if ! (cd "$work" && PATH=$bin:$PATH bash -euo pipefail -c "$commands"$'\n''pwd > "$0"' "$end_file"); then
  fail "the commands failed:"$'\n'"$commands"
fi
end=$(cat "$end_file")

values() { grep -hE '^(Likelihood|Prior|Posterior) Value: ' "$end"/est_final_*.dat || true; }

annotations=0
while IFS= read -r line; do
  case $line in
    *' # '*) ;;
    *) continue ;;
  esac
  note=${line#* # }
  file=${note%%: *}
  expected=${note#*: }
  [ "$file" != "$note" ] || fail "comment '$note' is not 'FILE: LINE'"
  [ -f "$end/$file" ] || fail "the commands wrote no $file"
  grep -qxF -- "$expected" "$end/$file" || fail "$file has no line '$expected'; its values:"$'\n'"$(
    grep -E '^(Likelihood|Prior|Posterior) Value: ' "$end/$file")"
  annotations=$((annotations + 1))
done <<< "$commands"
[ "$annotations" -gt 0 ] || fail "no command quotes a line of the files it writes"

figures=$(grep -oE -- '-?[0-9]+\.[0-9]+' <<< "$prose" || true)
for figure in $figures; do
  values | awk -v f="$figure" '$3 == f { found = 1 } END { exit !found }' ||
    fail "the figure $figure of the text is no value of the files written; they hold:"$'\n'"$(values)"
done
echo "readme_walkthrough: $annotations quoted lines and $(wc -w <<< "$figures") figures of the text checked"
