"""Note sequences compared: the notes MuseScore reads from a score against the
notes abc2midi plays from the same tune, with every difference given a
cause (a heuristic class).

A note is (MIDI pitch, length in whole notes).  Both sequences are in the
order of their onsets, the notes of a chord from low to high.  They are
aligned on their pitches (difflib, no junk heuristic); where the pitches
do not line up, the stretch between two agreeing stretches is paired one to
one when both sides have as many notes, else aligned again on the lengths.
Paired notes are "compared": each agrees or not in pitch and in length;
the rest are notes only in the score or only in abc2midi's output.

Lengths agree when they differ by at most TOLERANCE_TICKS ticks of the MIDI
file (abc2midi ends every note a tick early).
"""
import difflib
import re
from fractions import Fraction

import abcprep

TOLERANCE_TICKS = 3
NAMES = ["C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]


def pitch_name(p):
    return f"{NAMES[p % 12]}{p // 12 - 1}"


def parse_pitch(name):
    """MIDI pitch of a name such as C4 (60), F#5, Bb3, E##4."""
    m = re.fullmatch(r"([A-Ga-g])([#b]*)(-?\d+)", name.strip())
    if not m:
        raise ValueError(f"not a pitch name: {name!r}")
    base = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}[m.group(1).upper()]
    alter = m.group(2).count("#") - m.group(2).count("b")
    return (int(m.group(3)) + 1) * 12 + base + alter


def snap(length):
    """A length read from MIDI ticks as the simplest fraction near it: the
    first of the denominators 2^a * (1, 3, 5, 7) within 2.5 ticks of 1920 per
    whole note."""
    for odd in (1, 3, 5, 7):
        for a in range(0, 10):
            d = odd * 2 ** a
            f = Fraction(round(length * d), d)
            if abs(f - length) * 1920 <= 2.5:
                return f
    return length.limit_denominator(1920)


def fmt_length(f):
    return str(f.numerator) if f.denominator == 1 else f"{f.numerator}/{f.denominator}"


class SNote:
    """A note of either side: pitch, length (whole notes), onset, bar (in
    the tune, from 1; None where not known), step letter, chord flag."""
    __slots__ = ("pitch", "length", "onset", "bar", "step", "in_chord", "ticks")

    def __init__(self, pitch, length, onset, bar=None, step=None, in_chord=False, ticks=None):
        self.pitch = pitch
        self.length = length
        self.onset = onset
        self.bar = bar
        self.step = step
        self.in_chord = in_chord
        self.ticks = ticks

    def __str__(self):
        return f"{pitch_name(self.pitch)} {fmt_length(self.length)}"


def midi_notes(tracks, division):
    """abc2midi's notes of the given tracks as SNotes, merged and sorted."""
    out = []
    for track in tracks:
        for n in track:
            out.append(SNote(n.pitch, snap(Fraction(n.ticks + 1, 4 * division)),
                             Fraction(n.start, 4 * division), ticks=(n.ticks, division)))
    out.sort(key=lambda s: (s.onset, s.pitch))
    _mark_chords(out, window=Fraction(TOLERANCE_TICKS, 4 * division))
    return out


def _mark_chords(notes, window=Fraction(0)):
    for a, b in zip(notes, notes[1:]):
        if b.onset - a.onset <= window:
            a.in_chord = b.in_chord = True


def lengths_agree(a, b):
    if b.ticks is not None:
        ticks, division = b.ticks
        return abs(a.length * 4 * division - (ticks + 1)) <= TOLERANCE_TICKS
    return a.length == b.length


class Tally:
    def __init__(self):
        self.compared = 0
        self.pitch_ok = 0
        self.length_ok = 0
        self.only_score = 0
        self.only_abc = 0

    def add(self, other):
        for k in vars(self):
            setattr(self, k, getattr(self, k) + getattr(other, k))

    def pitch_pct(self):
        return 100.0 * self.pitch_ok / self.compared if self.compared else 100.0

    def length_pct(self):
        return 100.0 * self.length_ok / self.compared if self.compared else 100.0


def align(score, abc):
    """[(score note or None, abc note or None)] in order."""
    pairs = []
    sm = difflib.SequenceMatcher(None, [n.pitch for n in score], [n.pitch for n in abc], autojunk=False)
    for op, i1, i2, j1, j2 in sm.get_opcodes():
        if op == "equal" or (op == "replace" and i2 - i1 == j2 - j1):
            pairs.extend(zip(score[i1:i2], abc[j1:j2]))
        elif op == "delete":
            pairs.extend((n, None) for n in score[i1:i2])
        elif op == "insert":
            pairs.extend((None, n) for n in abc[j1:j2])
        else:
            pairs.extend(_align_lengths(score[i1:i2], abc[j1:j2]))
    return pairs


def _align_lengths(score, abc):
    pairs = []
    sm = difflib.SequenceMatcher(None, [n.length for n in score], [n.length for n in abc], autojunk=False)
    for op, i1, i2, j1, j2 in sm.get_opcodes():
        if op == "equal":
            pairs.extend(zip(score[i1:i2], abc[j1:j2]))
            continue
        k = min(i2 - i1, j2 - j1)
        pairs.extend(zip(score[i1:i1 + k], abc[j1:j1 + k]))
        pairs.extend((n, None) for n in score[i1 + k:i2])
        pairs.extend((None, n) for n in abc[j1 + k:j2])
    return pairs


# -- causes -------------------------------------------------------------------

class TuneContext:
    """What the causes look at in a tune's ABC text."""

    def __init__(self, tune, previous_key):
        self.tune = tune
        keys = tune.keys if tune is not None else []
        self.first_key = keys[0] if keys else ""
        self.fifths = abcprep.key_fifths(self.first_key) if keys else None
        self.previous_key = previous_key  # fifths the score carries in, or None
        self.key_changes = len(keys) > 1
        self.sources = _letter_sources(tune) if tune is not None else []

    def bar_text(self, bar):
        if self.tune is None or bar is None or bar < 1 or bar >= len(self.tune.bars):
            return ""
        return self.tune.bars[bar][1]

    def snippet(self, bar):
        if self.tune is None or bar is None or bar < 1 or bar >= len(self.tune.bars):
            return ""
        line, text = self.tune.bars[bar]
        return f"line {self.tune.line_no + line}: {text}"


def _letters(text):
    return "".join(re.findall(r"[A-Ga-g]", text)).upper()


def _letter_sources(tune):
    """(cause, letters) of the texts in a tune that a reader could wrongly
    take for notes."""
    fields, decorations, chords, blocks, after = [], [], [], [], []
    in_block = False
    in_body = False
    ended = False
    for ln in tune.lines[1:]:
        if ln.startswith("%%begintext"):
            in_block = True
        if in_block:
            blocks.append(ln)
            if ln.startswith("%%endtext"):
                in_block = False
            continue
        if ln.startswith("K:"):
            in_body = True
            continue
        if not in_body:
            continue
        if not ln.strip():
            ended = True
            continue
        if ended:
            after.append(ln)
            continue
        if re.match(r"^[h-y+]:", ln):
            fields.append(ln[2:])
            continue
        if ln.startswith("%"):
            continue
        decorations += re.findall(r"![^\s!|]+!", ln)
        for m in re.finditer(r"\+([^+\s]+)\+", ln):
            (decorations if m.group(1) in abcprep.DECORATIONS else chords).append(m.group(1))
    out = []
    if blocks:
        out.append(("text block (%%begintext) read as music", [_letters(" ".join(blocks))]))
    if fields:
        out.append(("lyric or other field line (w:, s:, +: ...) read as music", [_letters(" ".join(fields))]))
    if decorations:
        out.append(("decoration name read as notes", [_letters(d) for d in decorations]))
    if chords:
        out.append(("old-style chord +CEG+ (abc2midi reads it as a decoration)", [_letters(c) for c in chords]))
    if after:
        out.append(("text after the tune's end read as music", [_letters(" ".join(after))]))
    return out


def extra_cause(run, ctx):
    letters = "".join((n.step or "?") for n in run)
    for cause, texts in ctx.sources:
        for t in texts:
            if letters == t or (len(letters) >= 2 and letters in t):
                return cause
    return "extra note in the score"


def missing_cause(note):
    return "chord note missing in the score" if note.in_chord else "note missing in the score"


def pitch_cause(s, a, ctx, bar_text):
    d = s.pitch - a.pitch
    if d % 12 == 0:
        return f"octave ({d // 12:+d})"
    if abs(d) > 2:
        return "other pitch"
    first = ctx.first_key.lower()
    if ctx.tune is not None and first.startswith(abcprep.CLEF_WORDS + ("hp",)):
        return "K: holding a clef or Hp (read as a key)"
    if ctx.fifths == 0 and ctx.previous_key not in (0, None):
        return "C-major/A-minor tune after a tune with a signature"
    if ctx.key_changes:
        return "key change inside the tune"
    if re.search(r"[=^_][A-Ga-g]", bar_text):
        return "written accidental in the bar, off by a semitone"
    return "off by a semitone, no written accidental in the bar"


def length_cause(s, a, bar_text):
    r = s.length / a.length if a.length else Fraction(0)
    def odd(f):
        d = f.denominator
        while d % 2 == 0:
            d //= 2
        return d != 1
    if odd(s.length) or odd(a.length):
        return "tuplet"
    if r == 2 and "//" in bar_text:
        return "bare slashes (A//) read as /2"
    if re.search(r"\][\d/]", bar_text) and r != 1:
        return "length after a chord's bracket"
    if re.search(r"[<>]", bar_text):
        return "broken rhythm (> <)"
    names = {Fraction(2): "factor 2 (longer)", Fraction(1, 2): "factor 2 (shorter)",
             Fraction(4): "factor 4 (longer)", Fraction(1, 4): "factor 4 (shorter)",
             Fraction(3, 2): "a dot (longer)", Fraction(2, 3): "a dot (shorter)"}
    return names.get(r, "other length")


def compare(score, abc, ctx, where):
    """(Tally, [difference dicts]) of two note sequences of one tune.
    `where` holds the book, tune and stream fields of every difference."""
    tally = Tally()
    diffs = []
    pairs = align(score, abc)
    last_bar = score[0].bar if score else None
    run = []

    def flush():
        if run:
            cause = extra_cause(run, ctx)
            for n in run:
                diffs.append(dict(where, bar=n.bar, kind="only in score", cause=cause,
                                  score=str(n), abc="", snippet=ctx.snippet(n.bar)))
            run.clear()

    for s, a in pairs:
        if s is not None and a is None:
            run.append(s)
            tally.only_score += 1
            last_bar = s.bar
            continue
        flush()
        if s is None:
            tally.only_abc += 1
            diffs.append(dict(where, bar=last_bar, kind="only in abc2midi", cause=missing_cause(a),
                              score="", abc=str(a), snippet=ctx.snippet(last_bar)))
            continue
        last_bar = s.bar
        tally.compared += 1
        text = ctx.bar_text(s.bar)
        p_ok = s.pitch == a.pitch
        l_ok = lengths_agree(s, a)
        tally.pitch_ok += p_ok
        tally.length_ok += l_ok
        if not p_ok:
            diffs.append(dict(where, bar=s.bar, kind="pitch", cause=pitch_cause(s, a, ctx, text),
                              score=str(s), abc=str(a), snippet=ctx.snippet(s.bar)))
        if not l_ok:
            diffs.append(dict(where, bar=s.bar, kind="length", cause=length_cause(s, a, text),
                              score=str(s), abc=str(a), snippet=ctx.snippet(s.bar)))
    flush()
    return tally, diffs


def best_assignment(streams, tracks):
    """Pairs (stream index, track index) matching each score stream with the
    abc2midi track whose pitches agree with it most (greedily)."""
    scores = []
    for i, s in enumerate(streams):
        for j, t in enumerate(tracks):
            sm = difflib.SequenceMatcher(None, [n.pitch for n in s], [n.pitch for n in t], autojunk=False)
            matched = sum(b.size for b in sm.get_matching_blocks())
            scores.append((matched, -abs(i - j), i, j))
    scores.sort(reverse=True)
    used_s, used_t, out = set(), set(), []
    for matched, _, i, j in scores:
        if i not in used_s and j not in used_t:
            used_s.add(i)
            used_t.add(j)
            out.append((i, j))
    return sorted(out)
