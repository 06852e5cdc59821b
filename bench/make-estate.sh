#!/usr/bin/env bash
# Builds a large source estate from the shared corpus: COPIES copies of the
# corpus, each under its own renamed folder, with member names made unique
# per copy (D001COACTUPC.cbl, D002COACTUPC.cbl, ...) and the copybook names
# in the sources renamed to match, so that references, catalogue and line
# counts look like a real estate's.
# An estate already built with the same number of copies is kept.
# Usage: make-estate.sh CORPUS_DIR TARGET_DIR COPIES
set -euo pipefail
corpus=$1 target=$2 copies=$3
marker=$target/.copies-$copies
[ -f "$marker" ] && exit 0
echo "building the estate ($copies copies of $corpus)..." >&2
rm -rf "$target"
mkdir -p "$target"
cd "$corpus"
find . -type f \( -iname '*.cbl' -o -iname '*.cob' -o -iname '*.pco' -o -iname '*.cpy' \) -print0 |
  perl -0 -e '
    my ($target, $copies) = @ARGV;
    my @files = map { chomp; s{^\./}{}; $_ } <STDIN>;
    my %data;
    for my $f (@files) {
      open(my $in, "<:raw", $f) or die "$f: $!";
      local $/; $data{$f} = <$in>; close $in;
    }
    my %books;
    for my $f (@files) {
      next unless $f =~ m{([^/]+)\.cpy$}i;
      $books{uc $1} = 1;
    }
    my $names = join("|", map { quotemeta } sort { length($b) <=> length($a) } keys %books);
    for my $i (1 .. $copies) {
      my $div = sprintf("%s/division%03d", $target, $i);
      my $prefix = sprintf("D%03d", $i);
      for my $f (@files) {
        my ($dir, $base) = $f =~ m{^(?:(.*)/)?([^/]+)$};
        my $d = defined $dir ? "$div/$dir" : $div;
        my $path = $d =~ m{^/} ? "" : ".";
        for my $part (grep { $_ ne "" } split m{/}, $d) { $path .= "/$part"; mkdir $path; }
        open(my $out, ">:raw", sprintf("%s/D%03d%s", $d, $i, $base)) or die "$d/$base: $!";
        (my $text = $data{$f}) =~ s/(?<![\w-])($names)(?![\w-])/$prefix$1/gi;
        print $out $text; close $out;
      }
    }
  ' "$target" "$copies"
touch "$marker"
