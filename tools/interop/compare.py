"""Note sequences compared: the notes MuseScore reads from a score against the
notes abc2midi plays from the same tune, with every difference given a
cause (a heuristic class).

A note is (MIDI pitch, length in whole notes).  Both sequences are in the
order of their onsets, the notes of a chord from low to high.  Runs of
notes that agree in pitch and length pin the alignment (difflib, no junk
heuristic); the stretches between them are aligned by a least-cost edit in
which a note off by a semitone, a tone or octaves, or of another length,
pairs with its counterpart rather than being left over.  Paired notes are "compared": each agrees or not in pitch and in length;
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


_DENOMINATORS = sorted(odd * 2 ** a for odd in (1, 3, 5, 7) for a in range(10))


def snap(length):
    """A length read from MIDI ticks as the simplest fraction near it: the
    smallest of the denominators 2^a * (1, 3, 5, 7) within 1.5 ticks of 1920
    per whole note."""
    for d in _DENOMINATORS:
        f = Fraction(round(length * d), d)
        if abs(f - length) * 1920 <= 1.5:
            return f
    return length.limit_denominator(1920)


def fmt_length(f):
    return str(f.numerator) if f.denominator == 1 else f"{f.numerator}/{f.denominator}"


class SNote:
    """A note of either side: pitch, length (whole notes), onset, measure
    (of the score, counted from 0; None for abc2midi's notes), step letter,
    chord flag, and for abc2midi's notes the tune (its index in the book)
    and the length in MIDI ticks."""
    __slots__ = ("pitch", "length", "onset", "measure", "step", "in_chord", "ticks", "tune")

    def __init__(self, pitch, length, onset, measure=None, step=None, in_chord=False, ticks=None, tune=None):
        self.pitch = pitch
        self.length = length
        self.onset = onset
        self.measure = measure
        self.step = step
        self.in_chord = in_chord
        self.ticks = ticks
        self.tune = tune

    def __str__(self):
        return f"{pitch_name(self.pitch)} {fmt_length(self.length)}"


def midi_notes(tracks, division, tune=None):
    """abc2midi's notes of the given tracks of one tune as SNotes, merged and
    sorted."""
    out = []
    for track in tracks:
        for n in track:
            out.append(SNote(n.pitch, snap(Fraction(n.ticks + 1, 4 * division)),
                             Fraction(n.start, 4 * division), ticks=(n.ticks, division), tune=tune))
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


ANCHOR = 4            # notes agreeing in pitch and length that pin the alignment
WEAK = 0.6            # anchors covering less than this share of the notes are not trusted
BAND = 40             # how far off the diagonal a whole-sequence edit looks
DP_CELLS = 2_000_000  # larger edits are aligned on the pitches alone


def align(score, abc):
    """[(score note or None, abc note or None)] in order: runs of at least
    ANCHOR notes agreeing in pitch and length pin the alignment (difflib),
    where they are not short runs far off the diagonal of the run before;
    the stretches between them are aligned by the least-cost edit of gap().
    Where such runs cover less than WEAK of the notes (a tune read in the
    wrong key, where only coincidences agree), the whole sequences are
    aligned by the edit, in a band along the diagonal."""
    ks = [(n.pitch, n.length) for n in score]
    ka = [(n.pitch, n.length) for n in abc]
    sm = difflib.SequenceMatcher(None, ks, ka, autojunk=False)
    blocks = []
    offset = 0
    for b in sm.get_matching_blocks():
        # a run that moves the alignment far off the last one's diagonal
        # must be long in proportion (a short one there is a coincidence)
        if b.size == 0 or b.size >= max(ANCHOR, abs((b.b - b.a) - offset) / 4):
            blocks.append(b)
            offset = b.b - b.a
    if sum(b.size for b in blocks) < WEAK * max(len(score), len(abc)):
        return gap(score, abc, band=BAND + abs(len(score) - len(abc)))
    pairs = []
    i = j = 0
    for b in blocks:
        pairs.extend(gap(score[i:b.a], abc[j:b.b]))
        pairs.extend(zip(score[b.a:b.a + b.size], abc[b.b:b.b + b.size]))
        i, j = b.a + b.size, b.b + b.size
    return pairs


NEAR, FAR, LENGTH = 0.2, 0.4, 0.6  # costs of pairing notes that differ; leaving one unpaired costs 1


def _cost(s, a):
    d = s.pitch - a.pitch
    c = 0.0 if d == 0 else NEAR if abs(d) <= 2 or d % 12 == 0 else FAR
    return c if lengths_agree(s, a) else c + LENGTH


def gap(score, abc, band=None):
    """The pairs of two stretches by the least-cost edit: pairing two notes
    costs nothing when they agree, NEAR when their pitches differ by up to a
    tone or by octaves, FAR when they differ more, LENGTH more when their
    lengths differ; leaving a note unpaired costs 1.  So a stretch read in
    the wrong key still pairs note for note, and a note left over costs more
    than a wrong one.  With a band, only cells within `band` of the diagonal
    are looked at."""
    n, m = len(score), len(abc)
    if not n or not m:
        return [(s, None) for s in score] + [(None, a) for a in abc]
    if band is None:
        band = max(n, m)
    if n * min(m, 2 * band + 1) > DP_CELLS:
        return _align_pitches(score, abc)
    inf = float("inf")
    # row i holds columns lo[i] .. hi[i]
    lo = [max(0, (i * m) // n - band) for i in range(n + 1)]
    hi = [min(m, (i * m) // n + band) for i in range(n + 1)]
    lo[0], hi[n] = 0, m
    for i in range(1, n + 1):  # rows must overlap their neighbours
        lo[i] = min(lo[i], hi[i - 1])
    for i in range(n - 1, -1, -1):
        hi[i] = max(hi[i], lo[i + 1])
    cost = []
    move = []
    for i in range(n + 1):
        width = hi[i] - lo[i] + 1
        row = [inf] * width
        mv = [0] * width
        if i == 0:
            for j in range(width):
                row[j] = float(j)
                mv[j] = 2
        else:
            s = score[i - 1]
            prev, plo, phi = cost[i - 1], lo[i - 1], hi[i - 1]
            base = lo[i]
            for j in range(base, hi[i] + 1):
                best, how = inf, 0
                if j > 0 and plo <= j - 1 <= phi:
                    best = prev[j - 1 - plo] + _cost(s, abc[j - 1])
                if plo <= j <= phi and prev[j - plo] + 1 < best:
                    best, how = prev[j - plo] + 1, 1
                if j > base and row[j - 1 - base] + 1 < best:
                    best, how = row[j - 1 - base] + 1, 2
                row[j - base] = best
                mv[j - base] = how
        cost.append(row)
        move.append(mv)
    out = []
    i, j = n, m
    while i or j:
        how = move[i][j - lo[i]] if i else 2
        if how == 0:
            out.append((score[i - 1], abc[j - 1]))
            i, j = i - 1, j - 1
        elif how == 1:
            out.append((score[i - 1], None))
            i -= 1
        else:
            out.append((None, abc[j - 1]))
            j -= 1
    out.reverse()
    return out


def _align_pitches(score, abc):
    pairs = []
    sm = difflib.SequenceMatcher(None, [n.pitch for n in score], [n.pitch for n in abc], autojunk=False)
    for op, i1, i2, j1, j2 in sm.get_opcodes():
        if op == "equal" or (op == "replace" and i2 - i1 == j2 - j1):
            pairs.extend(zip(score[i1:i2], abc[j1:j2]))
        else:
            pairs.extend((n, None) for n in score[i1:i2])
            pairs.extend((None, n) for n in abc[j1:j2])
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
        heads = [ln for ln in (tune.lines if tune is not None else []) if ln.startswith(("K:", "V:"))]
        heads += [m for ln in (tune.lines if tune is not None else []) for m in re.findall(r"\[[KV]:[^\]]*\]", ln)]
        self.octave_clef = any(re.search(r"(treble|bass|alto|tenor)\d?[-+]8", h) for h in heads)
        self.key_accidentals = any(re.match(r"\[?K:\s*[A-G][#b]?\s*\w*\s*[=^_][A-Ga-g]", h) for h in heads)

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
    """The note letters a reader that takes the text for music would find:
    a to g in either case, outside quoted annotations."""
    return "".join(re.findall(r"[A-Ga-g]", re.sub(r'"[^"\n]*("|$)', "", text, flags=re.M))).upper()


def _letter_sources(tune):
    """(cause, [letters of each text]) of the texts in a tune that a reader
    could wrongly take for notes."""
    fields, decorations, chords, blocks, after, free = [], [], [], [], [], []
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
        if not ln.strip():
            ended = ended or in_body
            continue
        if ended:
            after.append(ln)
            continue
        if re.match(r"^[h-y+]:", ln):
            fields.append(ln[2:])
            continue
        if ln.startswith("%"):
            continue
        if not in_body:
            if not re.match(r"^[A-Za-z]:", ln):
                free.append(ln)
            continue
        decorations += re.findall(r"![^\s!|]+!", ln)
        for m in re.finditer(r"\+([^+\s]+)\+", ln):
            (decorations if m.group(1) in abcprep.DECORATIONS else chords).append(m.group(1))
    out = []
    for cause, texts in (("text block (%%begintext) read as music", blocks),
                         ("lyric or other field line (w:, s:, m:, +: ...) read as music", fields),
                         ("free text in the tune's header read as music", free),
                         ("decoration name read as notes", decorations),
                         ("old-style chord +CEG+ that abc2midi does not read", chords),
                         ("text after the tune's end read as music", after)):
        if texts:
            out.append((cause, [_letters(t) for t in texts]))
    return out


def extra_cause(run, ctx):
    """The cause of a run of notes only in the score: a text of the tune
    whose note letters are the run's (the whole text, or at least two
    letters of the texts of that kind taken together), the run's letters
    taken as they are or shifted by one to six steps."""
    steps = "".join((n.step or "?") for n in run)
    # in a tune read in the wrong key the letters are shifted by a few steps
    order = "CDEFGAB"
    shifted = ["".join(order[(order.index(c) - k) % 7] if c in order else c for c in steps) for k in range(7)]
    for cause, texts in ctx.sources:
        joined = "".join(texts)
        for letters in shifted:
            if letters in texts or (len(letters) >= 2 and letters in joined):
                return cause
    return "extra note in the score"


GRACING_BEFORE_TEXT = re.compile(r'(^|[^A-Za-z"!])[uv~.]"')


def missing_cause(note, ctx):
    if ctx.tune is not None and any(GRACING_BEFORE_TEXT.search(ln) for ln in ctx.tune.lines
                                    if abcprep.is_music_line(ln)):
        return 'in a tune with a mark before an annotation (v"4"e: the rest of that line is lost)'
    return "chord note missing in the score" if note.in_chord else "note missing in the score"


def pitch_cause(s, a, ctx, bar_text):
    d = s.pitch - a.pitch
    first = ctx.first_key.lower()
    if ctx.tune is not None and first.startswith(abcprep.CLEF_WORDS + ("hp",)):
        return "K: holding a clef or Hp (read as a key)"
    if ctx.key_accidentals:
        return "K: with accidentals of its own (K:C^f^c), not read"
    if ctx.octave_clef and d % 12 == 0:
        return "octave clef (treble-8 ...): abc2midi plays the octave, the score keeps the letters' sound"
    if ctx.fifths == 0 and ctx.previous_key not in (0, None):
        return "C-major/A-minor tune after a tune with a signature"
    if d % 12 == 0:
        return f"octave ({d // 12:+d})"
    if ctx.key_changes:
        return "key change inside the tune"
    if abs(d) > 2:
        return "other pitch"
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


def compare(score, abc, contexts, wheres, anchor=None, default=None):
    """(Tally, [difference dicts]) of two note sequences: the score's notes
    of a stretch of the score and abc2midi's notes of the tunes it holds (one
    tune, or several where the score lost a tune's "X:" text).  contexts and
    wheres give each tune's TuneContext and the fields of its differences
    (book, tune, stream), by the tune index of abc2midi's notes; key None is
    for notes of no tune.  anchor is (tune, measure) of the stretch's first
    tune text: that tune's bars count from that measure, every other tune's
    from the measure of its first note that pairs with one of abc2midi's.
    default is the tune of the score's notes when abc2midi has none."""
    tally = Tally()
    diffs = []
    pairs = align(score, abc)
    # the tune of every pair: abc2midi's note's, else that of the last note
    # of abc2midi's before it (or the first one after it, at the start)
    first = next((a.tune for _, a in pairs if a is not None), default)
    tunes = []
    current = first
    for s, a in pairs:
        if a is not None:
            current = a.tune
        tunes.append(current)
    first_measure = {}
    if anchor is not None:
        first_measure[anchor[0]] = anchor[1]
    for (s, a), t in zip(pairs, tunes):
        if s is not None and a is not None:
            first_measure.setdefault(t, s.measure)
    last_measure = {}
    run = []

    def bar_of(t, measure):
        if measure is None:
            return None
        return measure - first_measure.get(t, measure) + 1

    def flush():
        if run:
            t = run[0][1]
            cause = extra_cause([n for n, _ in run], contexts[t])
            for n, t in run:
                bar = bar_of(t, n.measure)
                diffs.append(dict(wheres[t], bar=bar, kind="only in score", cause=cause,
                                  score=str(n), abc="", snippet=contexts[t].snippet(bar)))
            run.clear()

    for (s, a), t in zip(pairs, tunes):
        if s is not None:
            last_measure[t] = s.measure
        if s is not None and a is None:
            run.append((s, t))
            tally.only_score += 1
            continue
        flush()
        ctx = contexts[t]
        if s is None:
            tally.only_abc += 1
            bar = bar_of(t, last_measure.get(t))
            diffs.append(dict(wheres[t], _tune=t, bar=bar, kind="only in abc2midi", cause=missing_cause(a, ctx),
                              score="", abc=str(a), snippet=ctx.snippet(bar)))
            continue
        tally.compared += 1
        bar = bar_of(t, s.measure)
        text = ctx.bar_text(bar)
        p_ok = s.pitch == a.pitch
        l_ok = lengths_agree(s, a)
        tally.pitch_ok += p_ok
        tally.length_ok += l_ok
        if not p_ok:
            diffs.append(dict(wheres[t], bar=bar, kind="pitch", cause=pitch_cause(s, a, ctx, text),
                              score=str(s), abc=str(a), snippet=ctx.snippet(bar)))
        if not l_ok:
            diffs.append(dict(wheres[t], bar=bar, kind="length", cause=length_cause(s, a, text),
                              score=str(s), abc=str(a), snippet=ctx.snippet(bar)))
    flush()
    for d in diffs:
        if not abc:
            d["cause"] = "notes before the first tune's text" if first is None else "abc2midi plays no notes for the tune"
    with_score = set(t for (s, _), t in zip(pairs, tunes) if s is not None)
    for d in diffs:
        if d["kind"] == "only in abc2midi" and d.get("_tune") not in with_score:
            d["cause"] = "tune not in the score"
    for d in diffs:
        d.pop("_tune", None)
    return tally, diffs


def best_assignment(streams, tracks):
    """Pairs (stream index, track index) matching each score stream with the
    abc2midi track whose pitches agree with it most: of six or fewer, the
    pairing whose agreements add up to the most; of more, greedily."""
    scores = []
    for i, s in enumerate(streams):
        for j, t in enumerate(tracks):
            sm = difflib.SequenceMatcher(None, [n.pitch for n in s], [n.pitch for n in t], autojunk=False)
            matched = sum(b.size for b in sm.get_matching_blocks())
            scores.append((matched, -abs(i - j), i, j))
    if 0 < min(len(streams), len(tracks)) and max(len(streams), len(tracks)) <= 6:
        # few enough to try every pairing: the one agreeing most in all
        import itertools
        table = {(i, j): (m, d) for m, d, i, j in scores}
        small, large = (streams, tracks) if len(streams) <= len(tracks) else (tracks, streams)
        best = None
        for perm in itertools.permutations(range(len(large)), len(small)):
            pairs = [(k, p) if small is streams else (p, k) for k, p in enumerate(perm)]
            key = tuple(map(sum, zip(*(table[ij] for ij in pairs))))
            if best is None or key > best[0]:
                best = (key, pairs)
        return sorted(best[1])
    scores.sort(reverse=True)
    used_s, used_t, out = set(), set(), []
    for matched, _, i, j in scores:
        if i not in used_s and j not in used_t:
            used_s.add(i)
            used_t.add(j)
            out.append((i, j))
    return sorted(out)
