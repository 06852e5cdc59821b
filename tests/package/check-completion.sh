#!/usr/bin/env bash
# The bash completion of trellant-cli, driven as bash drives it
# (COMP_WORDS, COMP_CWORD, then COMPREPLY), against the words the program's
# own usage lists: check-completion.sh TRELLANT_CLI COMPLETION_FILE.
set -uo pipefail
cli=$(readlink -f "${1:?usage: check-completion.sh TRELLANT_CLI COMPLETION_FILE}")
completion=$(readlink -f "${2:?usage: check-completion.sh TRELLANT_CLI COMPLETION_FILE}")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/cli-words.sh"
# shellcheck disable=SC1090
. "$completion"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/sources" "$tmp/second folder"
touch "$tmp/cards.db" "$tmp/sources/PROG1.cbl"
cd "$tmp"

failures=0

# Completes the words given, the last one being the word under the cursor.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _trellant_cli trellant-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort -u
}

expect() {
  local what=$1 expected=$2
  shift 2
  local actual
  actual=$(complete_words "$@")
  if [ "$actual" = "$expected" ]; then
    echo "ok   $what"
  else
    echo "FAIL $what: trellant-cli ${*:2}<TAB>"
    diff <(echo "$expected") <(echo "$actual") | sed 's/^/     /'
    failures=$((failures + 1))
  fi
}

sorted() { printf '%s\n' "$@" | sort -u; }

commands=$(cli_commands "$cli" | sort -u)
views=$(cli_views "$cli" | sort -u)
[ "$(echo "$commands" | wc -l)" -ge 3 ] || { echo "FAIL cannot read the commands from trellant-cli --help"; exit 1; }
[ "$(echo "$views" | wc -l)" -ge 10 ] || { echo "FAIL cannot read the views from trellant-cli report --help"; exit 1; }

expect "the commands" "$commands" trellant-cli ""
expect "a command begun" "report" trellant-cli rep
expect "the program's options" "$(sorted --help --version)" trellant-cli --
expect "the views" "$views" trellant-cli report ""
expect "views begun" "$(sorted callers-closure callers-of)" trellant-cli report callers
expect "the views after an option and its value" "$views" trellant-cli report --db cards.db ""
expect "the views after --" "$views" trellant-cli report -- ""
expect "nothing for a view's NAME" "" trellant-cli report impact-of ""
expect "nothing after a view without NAME" "" trellant-cli report line-counts ""
for command in $commands; do
  expect "the options of $command" "$(cli_options "$cli" "$command")" trellant-cli "$command" --
  formats=$(cli_formats "$cli" "$command")
  if [ -n "$formats" ]; then
    expect "the --format values of $command" "$formats" trellant-cli "$command" --format ""
  fi
done
# bash splits "--format=csv" at the "=".
expect "the --format values after =" "$(sorted csv)" trellant-cli report --format = c
expect "the views after --format=VALUE" "$views" trellant-cli report --format = csv ""
expect "folders for START_DIR" "$(sorted "second folder" sources)" trellant-cli rebuild ""
expect "folders for START_DIR of search" "sources" trellant-cli search so
expect "nothing after START_DIR" "" trellant-cli rebuild sources ""
expect "files for --db" "cards.db" trellant-cli rebuild sources --db ca
expect "files and folders for --db" "$(sorted cards.db "second folder" sources)" trellant-cli report line-counts --db ""
expect "files for --db inside a folder" "sources/PROG1.cbl" trellant-cli report --db sources/P

# The words the completion offers are words the program takes.
"$cli" --version >/dev/null || { echo "FAIL trellant-cli --version"; failures=$((failures + 1)); }

echo "$failures failure(s)"
[ "$failures" = 0 ]
