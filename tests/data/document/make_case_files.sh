#!/bin/sh
# Rebuilds the case files written by independent writers: gsf (libgsf-bin) and
# Perl's OLE::Storage_Lite (libole-storage-lite-perl), each around a "Contents" stream
# that case_contents.py writes by hand.
set -e
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 "$here/case_contents.py" 163 "$tmp/Contents"
(cd "$tmp" && gsf createole "$here/case-gsf.vqs" Contents)
/usr/bin/python3 "$here/case_contents.py" 130 "$tmp/Contents130"
perl -MOLE::Storage_Lite -e '
    open(my $f, "<:raw", $ARGV[0]) or die; local $/; my $data = <$f>; close $f;
    my $contents = OLE::Storage_Lite::PPS::File->new(OLE::Storage_Lite::Asc2Ucs("Contents"), $data);
    my $dir = OLE::Storage_Lite::PPS::File->new(OLE::Storage_Lite::Asc2Ucs(".Directory"), "");
    my $att = OLE::Storage_Lite::PPS::Dir->new(OLE::Storage_Lite::Asc2Ucs("Attachments"), undef, undef, [$dir]);
    my $root = OLE::Storage_Lite::PPS::Root->new(undef, undef, [$contents, $att]);
    $root->save($ARGV[1]) or die "cannot write $ARGV[1]";
' "$tmp/Contents130" "$here/case-perl.vqs"
