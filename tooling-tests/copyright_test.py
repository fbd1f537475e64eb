"""debian/copyright is DEP-5, parsed strictly, and says what LICENSE says: every
file, debian/ included, is LICENSE's holder's under the Expat licence, whose one
stand-alone paragraph holds LICENSE's text.  Usage: copyright_test.py COPYRIGHT LICENSE"""
import sys
from debian.copyright import Copyright

with open(sys.argv[1], encoding="utf-8") as f:
    copyright = Copyright(f, strict=True)
with open(sys.argv[2], encoding="utf-8") as f:
    title, blank, holder, blank2, *text = f.read().splitlines()
assert copyright.header.upstream_name == "mancala-board", copyright.header.upstream_name
for path in ("main.cpp", "debian/rules"):
    files = copyright.find_files_paragraph(path)
    assert files is not None, "no Files paragraph covers " + path
    assert files.copyright == holder.removeprefix("Copyright (c) "), files.copyright
    assert files.license.synopsis == "Expat", files.license.synopsis
licences = [p.license for p in copyright.all_license_paragraphs() if p.license.synopsis == "Expat"]
assert len(licences) == 1, "expected one stand-alone Expat licence paragraph"
assert licences[0].text.splitlines() == text, "the licence text differs from LICENSE's:\n" + licences[0].text
