"""Imports the writer's small scores into MuseScore 3 and checks what it makes
of each: parts and their names, brackets, clefs, MIDI pitches, ties, lyrics,
hairpins, trill lines, dynamics, fermatas and the page's texts.

    python3 tools/writer_check/check.py [BUILD] [--keep DIR]

BUILD is the build folder (build by default; `make` first).  The scores are
those of WriteCapella/ExtendedScores_test.cpp: the test program writes them
when BREVANE_WRITER_CHECK_DIR names a folder.  Each is imported with
`mscore3 -o NAME.mscx NAME.cap` (headless), summed up by mscx_summary.py and
compared with what it must show (below).  Needs mscore3 (Debian's package
musescore3); --keep DIR leaves the scores, the .mscx files and a picture of
each score's first page (NAME-1.png) in DIR.  Exits 1 when any score shows
something else.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mscx_summary import summary  # noqa: E402

# What MuseScore 3.2.3 shows for each score.  Without staff layouts of its
# own a score has the three plain ones: MuseScore makes three staves, the two
# unused ones full of measure rests.
PLAIN_PARTS = """part 'Stave 1' long '' short '' staves 1
part 'Stave 2' long '' short '' staves 1
part 'Stave 3' long '' short '' staves 1
"""


def plain(staff_1, bars):
    rests = " | ".join(["R"] * bars)
    return PLAIN_PARTS + "staff 1 voice 1: %s\nstaff 2 voice 1: %s\nstaff 3 voice 1: %s" % (staff_1, rests, rests)


EXPECTED = {
    # Tie bytes 2 3 1 (a chord that ends one tie and starts the next: 3), a
    # tie over the bar line, 2 2 1 (2 on the middle chord works as well),
    # chords of two heads, a tie over the end of the system.
    "ties": plain("clef=G 4/4 72q~ ~72q~ ~72q 74q~ | ~74q 76q~ ~76q~ ~76q | 72+76h~ ~72+76h~ | ~72+76h 79h~ "
                  "| clef=G 4/4 ~79w", 5),
    # A hairpin ends where the note `span` notes on begins; rests and grace
    # notes count.  Neither a hairpin nor a trill line reaches into the next
    # system: the last two are dropped.
    "lines": plain("clef=G 4/4 <( 72q 74q hp) 76q 77q | >( 72q 74q 76q hp) 77q | <( 72q rq hp) grace:81e 76q 77q "
                   "| tr( 72h tr) 74h | 72h 74h | clef=G 4/4 76w", 6),
    # Three verses, a hyphen after "Hel"; the empty slot keeps "skip" in
    # verse 3; the extender after "world" is not imported.
    "verses": plain("clef=G 4/4 72q[0:Hel-][1:Good] 74q[0:lo][1:bye][2:three] 76q[0:world][2:skip] 77q", 1),
    # Two voices on one staff: ties, a hairpin and lyrics in the second.
    "voices": """part 'Stave 1' long 'Choir' short 'Ch.' staves 1
staff 1 voice 1: clef=G 4/4 79h~ ~79h
staff 1 voice 2: <( 67q~[0:A-] ~67q hp) 69q[0:men] 71q""",
    # Three named positions; a system with the middle one alone (the others
    # get measure rests); one with the first two in the other order.  Alto
    # clef (0x51) and bass clef (0x4A).
    "layouts": """part 'Stave 1' long 'Violin' short 'Vl.' staves 1
part 'Stave 2' long 'Viola' short 'Va.' staves 1
part 'Stave 3' long 'Cello' short 'Vc.' staves 1
staff 1 voice 1: clef=G 4/4 79w | R | clef=G 4/4 76w
staff 2 voice 1: clef=C3 4/4 60w | clef=C3 4/4 62w | clef=C3 4/4 64w
staff 3 voice 1: clef=F 4/4 48w | R | R""",
    # A bracket keeps two parts ...
    "bracket": """part 'Stave 1' long 'Soprano' short 'S.' staves 1
bracket staff 1 bracket span 2
part 'Stave 2' long 'Alto' short 'A.' staves 1
staff 1 voice 1: clef=G 4/4 72w
staff 2 voice 1: clef=G 4/4 67w""",
    # ... a brace makes one part of two staves, named after its last layout.
    "brace": """part 'Stave 2' long 'Piano' short 'Pno.' staves 2
bracket staff 1 brace span 2
staff 1 voice 1: clef=G 4/4 72w
staff 2 voice 1: clef=F 4/4 48w""",
    # Pitch numbers 0 and 7 under each clef code: 0x58 treble, 0x4A bass,
    # 0x51 alto, 0x49 tenor, 0x61 soprano, 0x59 mezzo-soprano, 0x41
    # baritone C, 0x98 treble 8vb, 0x18 treble 8va, 0x8A bass 8vb, 0x52
    # baritone F, 0x42 sub-bass; 0x5A (F on the second line) is not imported,
    # the clef before it stays.
    "clefs": plain("clef=G 4/4 72h 84h | clef=F 48h 60h | clef=C3 60h 72h | clef=C4 60h 72h | clef=C1 60h 72h "
                   "| clef=C2 60h 72h | clef=C5 60h 72h | clef=G8vb 60h 72h | clef=G8va 84h 96h | clef=F8vb 36h 48h "
                   "| clef=F3 48h 60h | clef=F5 48h 60h | 48h 60h", 13),
    "page": """part 'Stave 1' long 'Voice' short 'V.' staves 1
page Title 'The Title'
page Composer 'A Composer'
page Lyricist 'Some Poet'
staff 1 voice 1: clef=G 4/4 72w""",
    # The twelve dynamics; the fermata below (k) comes in as one above; the
    # trill, mordent, prall and turn glyphs are dropped.
    "symbols": plain("clef=G 4/4 dyn:p 72q dyn:pp 72q dyn:ppp 72q dyn:sf 72q | dyn:f 72q dyn:ff 72q dyn:fff 72q "
                     "dyn:mp 72q | dyn:mf 72q dyn:sfz 72q dyn:fz 72q dyn:fp 72q "
                     "| 72q{fermataAbove} 72q{fermataAbove} 72q 72q | 72q 72q", 5),
}


def mscore(home, *args):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home)
    return subprocess.run(["mscore3", *args], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          timeout=120, check=False)


def main(argv):
    keep = None
    if "--keep" in argv:
        i = argv.index("--keep")
        keep = argv[i + 1]
        del argv[i:i + 2]
    build = argv[0] if argv else "build"
    if shutil.which("mscore3") is None:
        sys.exit("writer_check: mscore3 is missing (apt-get install -y musescore3)")
    tests = os.path.join(build, "brevane_tests")
    work = keep or tempfile.mkdtemp(prefix="writer_check.")
    os.makedirs(work, exist_ok=True)
    home = os.path.join(work, "home")
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, BREVANE_WRITER_CHECK_DIR=work)
    if subprocess.run([tests, "--gtest_filter=ExtendedScores.*"], env=env, stdout=subprocess.DEVNULL).returncode:
        print("writer_check: the scores' bytes are not the pinned ones (the test fails); importing them anyway")
    failed = 0
    for name, expected in EXPECTED.items():
        cap = os.path.join(work, name + ".cap")
        mscx = os.path.join(work, name + ".mscx")
        r = mscore(home, "-o", mscx, cap)
        if r.returncode != 0 or not os.path.exists(mscx):
            print("%s: MuseScore failed (%d): %s" % (name, r.returncode, r.stderr.decode(errors="replace")[-300:]))
            failed += 1
            continue
        if keep:
            mscore(home, "-o", os.path.join(work, name + ".png"), cap)
        got = summary(mscx)
        if got == expected.strip():
            print("%s: ok" % name)
        else:
            failed += 1
            print("%s: MuseScore shows\n%s\ninstead of\n%s\n" % (name, got, expected.strip()))
    if not keep:
        shutil.rmtree(work, ignore_errors=True)
    print("%d of %d scores as meant" % (len(EXPECTED) - failed, len(EXPECTED)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
