"""ABC text for the comparison: tune books split into tunes, and the copy of
each tune that abc2midi plays.

abc2midi plays what a tune sounds like; the score holds what is written.  So
abc2midi gets a copy in which what it would play differently from the
written notes is taken out:

- repeat signs and ending numbers: `|:`, `:|`, `::`, `[1`, `|2`, `:|2` become
  plain bar lines, so abc2midi plays every written bar once, in the written
  order (first and second endings one after the other, as the score holds
  them).  This is more robust than undoing abc2midi's unfolding, which needs
  the ending structure back from the MIDI file; a header `P:` field (the order
  of the parts) goes too;
- ties (`-`): the score keeps the two written notes, so abc2midi plays them as
  two notes too (the MusicXML side keeps tied notes apart as well);
- grace notes `{...}` and the decorations that abc2midi plays as extra notes
  or with another length: `~` and `!roll!`, `T` and `!trill!`, mordents, `.`
  (abc2midi shortens a staccato note), `!fermata!`/`H` (lengthens); every
  `!...!` decoration, every `+name+` decoration of ABC 2.1 and the one-letter
  symbols `H`-`W`, `h`-`w` are taken out (none of them is a note; old-style
  chords `+CEG+` stay);
- `R:` lines: abc2midi plays the quavers of a tune with `R:hornpipe` as
  broken rhythm;
- `%%MIDI` lines (transpositions, drones, programs) and, unless voices are
  compared one by one, `V:` lines and `[V:]` fields (the converter without
  /X reads the voices' lines one after another, as one melody);
- `%%MIDI chordattack 0` is added to every tune, so that the notes of a
  chord start together;
- a tune without an `L:` line of its own gets the file header's `L:` in its
  header: abc2midi otherwise derives the unit length from the tune's `M:`,
  where ABC 2.1 (and the converter) take the file's.
"""
import re

FIELD_LINE = re.compile(r"^([A-Za-z+]):")
# Lines beginning a: to g: or z: followed by a bar line are music.
MUSIC_LIKE_FIELD = re.compile(r"^[a-gz]:[|:\]]")

DECORATIONS = set("""trill T lowermordent uppermordent mordent pralltriller roll turn turnx
invertedturn invertedturnx arpeggio > accent emphasis fermata invertedfermata tenuto 0 1 2 3 4 5
+ plus snap slide wedge upbow downbow open thumb breath pppp ppp pp p mp mf f ff fff ffff sfz
crescendo( <( crescendo) <) diminuendo( >( diminuendo) >) segno coda D.S. D.C. dacoda dacapo
fine shortphrase mediumphrase longphrase trill( trill)""".split())

DECORATION_LETTERS = set("HIJKLMNOPQRSTUVWhijklmnopqrstuvw~.")
BANG_DECORATION = re.compile(r"![^\s!|]+!")
PLUS_DECORATION = re.compile(r"\+([^+\s]+)\+")
INLINE_FIELD = re.compile(r"\[([A-Za-z]):[^\]]*\]")
TUPLET = re.compile(r"\(\d+(?::\d*){0,2}")
ENDING = re.compile(r"[0-9][0-9,\-]*")


class Tune:
    """One tune of a tune book: the lines from its X: line up to the next."""

    def __init__(self, index, line_no, lines):
        self.index = index          # 0, 1, ... in the file
        self.line_no = line_no      # of the X: line, from 1
        self.lines = lines          # without line ends
        self.x = lines[0][2:].strip()
        self.label = lines[0].strip()
        self.title = ""
        for ln in lines[1:]:
            if ln.startswith("T:"):
                self.title = ln[2:].strip()
                break
        self.keys = [ln[2:].split("%")[0].strip() for ln in lines if ln.startswith("K:")]
        self.keys += [m.group(0)[3:-1].strip() for ln in lines for m in re.finditer(r"\[K:[^\]]*\]", ln)]
        self.has_voices = any(ln.startswith("V:") or "[V:" in ln for ln in lines)
        self.bars = bar_map(lines)

    def text(self):
        return "\n".join(self.lines)


def read_book(path):
    """(header lines, [Tune]) of a tune book; lines keep every byte
    (Latin-1), without their line ends."""
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    lines = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    header = []
    tunes = []
    current = None
    start = 0
    for i, ln in enumerate(lines):
        if ln.startswith("X:"):
            if current is not None:
                tunes.append(Tune(len(tunes), start + 1, current))
            current = [ln]
            start = i
        elif current is None:
            header.append(ln)
        else:
            current.append(ln)
    if current is not None:
        tunes.append(Tune(len(tunes), start + 1, current))
    return header, tunes


def is_music_line(ln):
    if not ln.strip() or ln.startswith("%"):
        return False
    return not FIELD_LINE.match(ln) or bool(MUSIC_LIKE_FIELD.match(ln))


def strip_music(line, keep_voices):
    """A music line as abc2midi gets it (the module's description)."""
    out = []
    i = 0
    n = len(line)
    while i < n:
        c = line[i]
        if c == "%":
            out.append(line[i:])
            break
        if c == "\\" and i + 1 < n and line[i + 1] in '"%':
            out.append(line[i:i + 2])
            i += 2
            continue
        if c == '"':
            j = line.find('"', i + 1)
            j = n - 1 if j < 0 else j
            out.append(line[i:j + 1])
            i = j + 1
            continue
        if c == "!":
            m = BANG_DECORATION.match(line, i)
            if m:
                i = m.end()
                continue
            out.append(c)
            i += 1
            continue
        if c == "+":
            m = PLUS_DECORATION.match(line, i)
            if m and m.group(1) in DECORATIONS:
                i = m.end()
                continue
            out.append(c)
            i += 1
            continue
        if c == "{":
            j = line.find("}", i)
            i = n if j < 0 else j + 1
            continue
        if c == "[":
            m = INLINE_FIELD.match(line, i)
            if m:
                if m.group(1) != "P" and (keep_voices or m.group(1) != "V"):
                    out.append(m.group(0))
                i = m.end()
                continue
            if i + 1 < n and (line[i + 1].isdigit() or line[i + 1] == '"'):
                i += 1
                m = ENDING.match(line, i)
                if m:
                    i = m.end()
                continue
            if i + 1 < n and line[i + 1] == "|":
                c = "|"  # [| is a bar line
                i += 1
            else:
                out.append(c)
                i += 1
                continue
        if c == "(":
            m = TUPLET.match(line, i)
            if m:
                out.append(m.group(0))
                i = m.end()
                continue
        if c in "|:":
            j = i
            while j < n and line[j] in "|:":
                j += 1
            if j < n and line[j] == "]":
                j += 1
            bar = line[i:j].replace(":", "")
            out.append(bar if "|" in bar else "|")
            i = j
            m = ENDING.match(line, i)
            if m:
                i = m.end()
            continue
        if c == "-" or c in DECORATION_LETTERS:
            i += 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


def abc2midi_copy(header, tunes, keep_voices=False):
    """The text abc2midi gets for a whole book: the header and every tune,
    the i-th tune numbered X:i+1 (so that every tune gets a MIDI file of its
    own even where the book repeats a number)."""
    out = [ln for ln in header if not ln.startswith(("%%MIDI", "R:"))]
    unit = [ln for ln in header if ln.startswith("L:")]
    for t in tunes:
        out.append(f"X:{t.index + 1}")
        out.append("%%MIDI chordattack 0")
        head = []
        for ln in t.lines[1:]:
            if ln.startswith("K:"):
                break
            head.append(ln)
        if unit and not any(ln.startswith("L:") for ln in head):
            out.append(unit[-1])
        in_body = False
        for ln in t.lines[1:]:
            if ln.startswith(("%%MIDI", "R:")) or ln.startswith("P:") and not in_body:
                continue
            if not keep_voices and ln.startswith("V:"):
                continue
            if ln.startswith("K:"):
                in_body = True
                out.append(ln)
                continue
            if in_body and is_music_line(ln):
                out.append(strip_music(ln, keep_voices))
            else:
                out.append(ln)
        out.append("")
    return "\n".join(out) + "\n"


def bar_map(lines):
    """For every bar of a tune (from 1), the line number in the tune (from 0)
    and the bar's text, found by counting the bar lines of its music lines
    after the first K: line.  A bar line counts when a note came since the
    last one, so that a leading `|:` starts no bar."""
    bars = [None]
    in_body = False
    current = ""
    current_line = 0
    noted = False
    for li, ln in enumerate(lines):
        if ln.startswith("K:"):
            in_body = True
            continue
        if not in_body or not is_music_line(ln):
            continue
        s = re.sub(r'"[^"]*"|![^\s!|]+!|\[[A-Za-z]:[^\]]*\]|%.*', lambda m: " " * len(m.group(0)), ln)
        start = 0
        for m in re.finditer(r"[|:]*\|[|:\]]*\d*|::|\[\d", s):
            if not current:
                current_line = li
            piece = ln[start:m.start()]
            current += piece
            if re.search(r"[A-Ga-g]", s[start:m.start()]):
                noted = True
            if noted:
                bars.append((current_line, current.strip()))
                current = ""
                noted = False
            start = m.end()
        if not current:
            current_line = li
        current += ln[start:] + " "
        if re.search(r"[A-Ga-g]", s[start:]):
            noted = True
    if noted and current.strip():
        bars.append((current_line, current.strip()))
    return bars


# -- keys -------------------------------------------------------------------

_MODES = {"maj": 0, "ion": 0, "mix": -1, "dor": -2, "aeo": -3, "min": -3, "m": -3, "phr": -4, "loc": -5, "lyd": 1}
_TONIC_FIFTHS = {"C": 0, "G": 1, "D": 2, "A": 3, "E": 4, "B": 5, "F": -1}
CLEF_WORDS = ("clef", "bass", "alto", "tenor", "treble", "perc")


def key_fifths(value):
    """The number of sharps (> 0) or flats (< 0) of a K: value; None for a
    value that is not a key (a clef alone, none, Hp, an empty value)."""
    v = value.strip()
    if not v or v.lower().startswith(CLEF_WORDS) or v.lower().startswith(("none", "hp")):
        return None
    m = re.match(r"([A-G])([#b]?)\s*([A-Za-z]*)", v)
    if not m:
        return None
    fifths = _TONIC_FIFTHS[m.group(1)] + {"#": 7, "b": -7, "": 0}[m.group(2)]
    mode = m.group(3).lower()
    if mode and not mode.startswith(CLEF_WORDS):
        fifths += _MODES.get(mode[:3], _MODES.get(mode[:1], 0))
    return fifths
