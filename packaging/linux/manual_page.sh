#!/bin/sh
# Writes the gzipped manual page of one program from its --help text, with a section per
# subcommand holding that subcommand's --help text.
# manual_page.sh PROGRAM SUMMARY VERSION OUTPUT.1.gz
set -eu
program=$1 summary=$2 version=$3 output=$4
name=$(basename "$program")
extra=$(mktemp)
trap 'rm -f "$extra"' EXIT
for subcommand in $("$program" --help | sed -n '/^Subcommands:/,$ s/^  \([a-z][a-z-]*\) .*/\1/p'); do
  {
    printf '[%s]\n.nf\n' "$(echo "$name $subcommand" | tr '[:lower:]' '[:upper:]')"
    # roff: backslashes escaped, a line's leading dot kept as text.
    "$program" "$subcommand" --help |
      sed -e "s|$program|$name|g" -e 's/\\/\\e/g' -e 's/^\./\\\&./'
    printf '.fi\n'
  } >>"$extra"
done
# help2man refuses an empty include file: a program without subcommands has none.
set --
[ -s "$extra" ] && set -- --include="$extra"
help2man --no-info --no-discard-stderr --section=1 --version-string="$version" \
  --name="$summary" "$@" --output="${output%.gz}" "$program"
gzip -9nf "${output%.gz}"
