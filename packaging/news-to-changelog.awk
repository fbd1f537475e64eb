# Makes the Debian changelog from NEWS: an entry for each release, newest
# first, with each paragraph of its notes as an item, dated noon UTC of the
# release's day. Section headings ("** ...") only group paragraphs in NEWS.
# Usage: awk -v maintainer="Name <address>" -f news-to-changelog.awk NEWS

# RFC 5322 date of noon UTC on YYYY-MM-DD; Zeller's congruence gives the day.
function rfc_date(iso,    p, y, m, d, k, names, month) {
    split(iso, p, "-")
    y = p[1] + 0; m = p[2] + 0; d = p[3] + 0
    split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", names, " ")
    month = names[m]
    if (m < 3) { m += 12; y-- }
    k = (d + int(13 * (m + 1) / 5) + y + int(y / 4) - int(y / 100) + int(y / 400)) % 7
    split("Sat Sun Mon Tue Wed Thu Fri", names, " ")
    return sprintf("%s, %02d %s %04d 12:00:00 +0000", names[k + 1], p[3], month, p[1])
}

function finish_entry() {
    if (version != "") printf "\n -- %s  %s\n", maintainer, date
}

/^\* Noteworthy changes in release / {
    finish_entry()
    version = $6
    day = $7
    gsub(/[()]/, "", day)
    if (version !~ /^[0-9]+(\.[0-9]+)*$/ || day !~ /^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/) {
        printf "NEWS line %d: expected \"* Noteworthy changes in release X.Y.Z (YYYY-MM-DD)\"\n", NR > "/dev/stderr"
        failed = 1
        exit 1
    }
    printf "%smancala (%s) unstable; urgency=medium\n", (entries++ ? "\n" : ""), version
    date = rfc_date(day)
    items = 0
    in_paragraph = 0
    next
}

version == "" { next }             # the title, before the first release
/^\*\* / || /^[ \t]*$/ { in_paragraph = 0; next }
{
    line = $0
    sub(/^[ \t]+/, "", line)
    if (!items++) printf "\n"
    printf "%s%s\n", (in_paragraph ? "    " : "  * "), line
    in_paragraph = 1
}

END {
    if (failed) exit 1
    if (version == "") { print "NEWS names no release" > "/dev/stderr"; exit 1 }
    finish_entry()
}
