#!/usr/bin/env bash
# The manual page keeps step with the help: every command and option that
# `tuvo --help` and `tuvo help COMMAND` show appears in tuvo.1, and the page
# formats without a warning.   man_page_test.sh TUVO TUVO.1
set -uo pipefail
tuvo="$1" page="$2"
failures=0
# The page's text as written: escaped hyphens as hyphens, no font changes.
text="$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\&//g' "$page")"
helps="$("$tuvo" --help)"
commands="$(sed -n 's/^ *\(usage:\)\{0,1\} *tuvo \([a-z]\+\( show\| export\)\{0,1\}\).*/\2/p' <<<"$helps" | sort -u)"
for command in $(sed -n 's/^ *\(usage:\)\{0,1\} *tuvo \([a-z]\+\).*/\2/p' <<<"$helps" | sort -u | grep -vx help); do
  helps+=$'\n'"$("$tuvo" help "$command")"
done
echo "commands: $(tr '\n' ',' <<<"$commands")"
while read -r command; do
  grep -qF -- "tuvo $command" <<<"$text" || { echo "FAIL: tuvo.1 lacks the command 'tuvo $command'"; failures=$((failures + 1)); }
done <<<"$commands"
for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$helps" | sort -u); do
  grep -qE -- "$option([^a-z-]|$)" <<<"$text" || { echo "FAIL: tuvo.1 lacks $option"; failures=$((failures + 1)); }
done
warnings="$(groff -ww -z -man "$page" 2>&1)"
[ -z "$warnings" ] || { echo "FAIL: groff warns: $warnings"; failures=$((failures + 1)); }
warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
[ -z "$warnings" ] || { echo "FAIL: man warns: $warnings"; failures=$((failures + 1)); }
[ "$failures" = 0 ] && echo "tuvo.1 holds every command and option of the help"
[ "$failures" = 0 ]
