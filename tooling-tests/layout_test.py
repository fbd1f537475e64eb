"""The board's layout as README.md and the manual page tell it is the class's
own. For a board whose fourteen counts all differ (each cell holds its own
number), README.md's diagram is what the class prints, and each cell, or range
of cells, that README.md's table and the page's list describe is where they
say: its player, pit or store, row, end or direction, and the pit it is drawn
above. Each list names the cells 0 to 13 once, in order.
Usage: layout_test.py PRINTER README PAGE"""
import re
import subprocess
import sys

printer, readme, page = sys.argv[1:]
failures = 0


def fail(message):
    global failures
    failures += 1
    print("FAIL: " + message)


lines = subprocess.run([printer], input=" ".join(str(c) for c in range(14)), capture_output=True,
                       text=True, check=True).stdout.splitlines()
# cell: (row, the column its number ends in, its player, the cells of its row left to right)
where, order = {}, {}
for row, line in zip(("top", "bottom"), lines):
    counts, caption = line.split("(", 1)
    player = re.search(r"Player (\d)", caption).group(1)
    order[row] = [int(m.group()) for m in re.finditer(r"\d+", counts)]
    for m in re.finditer(r"\d+", counts):
        where[int(m.group())] = (row, m.end(), player)
other = {"top": "bottom", "bottom": "top"}
columns = {row: {where[c][1] for c in cells} for row, cells in order.items()}


def check(doc, cells_text, text):
    """The claims TEXT makes of the cells CELLS_TEXT names ("0 to 5", "6")."""
    first, _, last = cells_text.partition(" to ")
    cells = list(range(int(first), int(last or first) + 1))
    name = f"{doc}: cells {cells_text}"
    claims = 0
    for player, kind in re.findall(r"Player (\d)'s (pits|store)", text):
        claims += 1
        for c in cells:
            row, column, owner = where[c]
            store = column not in columns[other[row]]
            if owner != player or store != (kind == "store"):
                fail(f"{name}: cell {c} is not Player {player}'s {kind}")
    rows = re.findall(r"(top|bottom) row", text)
    if len(set(rows)) != 1:
        fail(f"{name}: names no one row: {text}")
        return
    row = rows[0]
    if any(where[c][0] != row for c in cells):
        fail(f"{name}: not all on the {row} row")
        return
    drawn = [c for c in order[row] if c in cells]
    for end, index in (("left", 0), ("right", -1)):
        if f"{end} end" in text:
            claims += 1
            if cells != [order[row][index]]:
                fail(f"{name}: not at the {end} end of the {row} row")
    if "left to right" in text:
        claims += 1
        if drawn != cells:
            fail(f"{name}: not drawn left to right")
    if "right to left" in text:
        claims += 1
        if drawn != cells[::-1]:
            fail(f"{name}: not drawn right to left")
    for above, below in re.findall(r"(\d+) above (\d+)", text):
        claims += 1
        if where[int(above)][1] != where[int(below)][1] or where[int(above)][0] != "top":
            fail(f"{name}: {above} is not drawn above {below}")
    for total in re.findall(r"adds up with it to (\d+)", text):
        claims += 1
        for c in cells:
            if where[c][1] != where[int(total) - c][1]:
                fail(f"{name}: cell {c} is not drawn above cell {int(total) - c}")
    if claims < 2:
        fail(f"{name}: says too little to be checked (player, and end or direction): {text}")


def check_list(doc, items):
    named = []
    for cells_text, text in items:
        check(doc, cells_text, text)
        first, _, last = cells_text.partition(" to ")
        named += range(int(first), int(last or first) + 1)
    if named != list(range(14)):
        fail(f"{doc}: names the cells {named}, not 0 to 13 once each, in order")


with open(readme, encoding="utf-8") as f:
    board = re.search(r"^## The board\n(.*?)(?=^## )", f.read(), re.M | re.S).group(1)
diagram = re.search(r"^```text\n(.*?)^```", board, re.M | re.S)
if diagram is None or diagram.group(1).splitlines() != lines:
    fail(f"{readme}: its diagram is not what the class prints for cells 0 to 13: {lines}")
check_list(readme, [(cells.strip(), what + " " + drawn) for cells, what, drawn in
                    re.findall(r"^\| *(\d+(?: to \d+)?) *\|([^|]*)\|([^|]*)\|$", board, re.M)])

with open(page, encoding="utf-8") as f:
    text = f.read().replace("\\-", "-")
description = re.search(r"^\.SH DESCRIPTION\n(.*?)(?=^\.SH )", text, re.M | re.S).group(1)
check_list(page, [(cells, " ".join(body.split())) for cells, body in
                  re.findall(r"^\.TP\n\.B (\d+(?: to \d+)?)\n(.*?)(?=^\.(?:TP|PP|SH)\b)", description, re.M | re.S)])

if failures:
    print(f"{failures} check(s) failed")
    sys.exit(1)
print("all checks passed")
