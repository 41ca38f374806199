#!/usr/bin/env bash
# Checks that a man page's options are exactly those of its program's --help.
#   options-match.sh PROGRAM PAGE.scd
set -euo pipefail
program="$1"
page="$2"
if [[ ! -f $page ]]; then
  echo "no man page for $(basename "$program"): write $page" >&2
  exit 1
fi

# An option is a dash or two and a letter that start a word: not the dash in
# "one-word" or "Ctrl-C".
options() { grep -oE '(^|[^[:alnum:]_-])--?[[:alpha:]][[:alnum:]-]*' | grep -oE -- '--?[[:alpha:]][[:alnum:]-]*$' | sort -u; }

help_text="$("$program" --help)"
in_help="$(options <<<"$help_text")"
in_page="$(options <"$page")"
if [[ -z $in_help ]]; then
  echo "$program --help names no option" >&2
  exit 1
fi
if [[ $in_help != "$in_page" ]]; then
  echo "options differ between $program --help and $page:" >&2
  diff <(echo "$in_help") <(echo "$in_page") | sed -n 's/^</  only in --help:/p; s/^>/  only in the page:/p' >&2
  exit 1
fi
echo "$(wc -l <<<"$in_help") options agree: $(echo $in_help)"
