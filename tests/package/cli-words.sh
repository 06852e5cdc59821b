# Sourced by the package checks: the words trellant-cli itself lists in its
# usage texts, so that the completion and the manual are checked against
# the program as it is, not against a copy of its lists.

# The commands, from "trellant-cli --help" (the lines under "Commands:").
cli_commands() {
  "$1" --help | sed -n '/^Commands:/,/^$/p' | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p'
}

# The views, from "trellant-cli report --help" (the lines under "Views:").
cli_views() {
  "$1" report --help | sed -n '/^Views:/,/^$/p' | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p'
}

# The long options a command's usage names, e.g. cli_options CLI report.
cli_options() {
  "$1" "$2" --help | grep -o -- '--[a-z][a-z-]*' | sort -u
}

# The --format values a command's usage names.
cli_formats() {
  "$1" "$2" --help | grep -o -- '--format [a-z|]*' | sed 's/^--format //' | tr '|' '\n' | sed '/^$/d' | sort -u
}
