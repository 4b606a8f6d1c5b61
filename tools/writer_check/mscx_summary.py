"""What MuseScore made of a score: a short text per part and per voice.

    python3 mscx_summary.py score.mscx

reads a .mscx file (MuseScore 3's uncompressed score) and prints

    part 'Stave 1' long 'Violin' short 'Vl.' staves 1
    bracket staff 1 brace span 2
    page Title 'The Title'
    staff 1 voice 1: clef=G 4/4 72q~ ~72q | ...

one token per element of a voice, measure by measure (| between them):
a chord is its MIDI pitches joined by + and its duration (w h q e s t,
a dot per dot), ~ after it where a tie starts from it and before it where
one ends on it, then its lyrics as [verse:text] with a - for a syllable that
a hyphen follows; r is a rest, R a measure rest; dyn:p a dynamic,
fermata:fermataAbove a fermata, <( and >( the start of a hairpin (opening,
closing) and hp) its end, tr( and tr) a trill line, ( and ) a slur,
clef=F a clef, key=2 a key signature, text:... a staff text.
"""
import sys
import xml.etree.ElementTree as ET

DURATIONS = {"whole": "w", "half": "h", "quarter": "q", "eighth": "e", "16th": "s", "32nd": "t",
             "64th": "x", "breve": "b", "measure": "M"}


def text_of(el, tag, default=""):
    child = el.find(tag)
    return child.text or "" if child is not None else default


def duration(el):
    d = DURATIONS.get(text_of(el, "durationType"), "?")
    return d + "." * int(text_of(el, "dots", "0") or 0)


def spanner(el):
    kind = el.get("type")
    starts = el.find(kind) is not None
    if kind == "HairPin":
        if not starts:
            return "hp)"
        return ">(" if text_of(el.find(kind), "subtype", "0") == "1" else "<("
    names = {"Trill": "tr", "Slur": "", "Volta": "volta", "Ottava": "8va", "Pedal": "ped", "TextLine": "line"}
    name = names.get(kind, kind)
    return name + ("(" if starts else ")")


def chord(el):
    pitches, ties_in, ties_out, extra = [], False, False, []
    for note in el.findall("Note"):
        pitches.append(text_of(note, "pitch"))
        for sp in note.findall("Spanner"):
            if sp.get("type") == "Tie":
                if sp.find("Tie") is not None:
                    ties_out = True
                if sp.find("prev") is not None:
                    ties_in = True
    token = ("~" if ties_in else "") + "+".join(pitches) + duration(el) + ("~" if ties_out else "")
    for art in el.findall("Articulation"):
        extra.append("{" + text_of(art, "subtype") + "}")
    for ly in el.findall("Lyrics"):
        verse = int(text_of(ly, "no", "0") or 0)
        hyphen = "-" if text_of(ly, "syllabic") in ("begin", "middle") else ""
        extra.append("[%d:%s%s]" % (verse, text_of(ly, "text"), hyphen))
    if el.find("Chord") is not None or text_of(el, "acciaccatura") or any(
            el.find(t) is not None for t in ("acciaccatura", "appoggiatura", "grace4", "grace8", "grace16", "grace32")):
        token = "grace:" + token
    return token + "".join(extra)


def voice_tokens(voice):
    out = []
    for el in voice:
        tag = el.tag
        if tag == "Chord":
            out.append(chord(el))
        elif tag == "Rest":
            d = duration(el)
            out.append("R" if d == "M" else "r" + d)
        elif tag == "Clef":
            out.append("clef=" + text_of(el, "concertClefType"))
        elif tag == "KeySig":
            out.append("key=" + text_of(el, "accidental", "0"))
        elif tag == "TimeSig":
            out.append(text_of(el, "sigN") + "/" + text_of(el, "sigD"))
        elif tag == "Dynamic":
            out.append("dyn:" + text_of(el, "subtype"))
        elif tag == "Fermata":
            out.append("fermata:" + text_of(el, "subtype"))
        elif tag == "Spanner":
            out.append(spanner(el))
        elif tag in ("StaffText", "Text"):
            out.append("text:" + "".join(el.find("text").itertext()) if el.find("text") is not None else "text:")
        elif tag == "Tuplet":
            out.append("tuplet")
        elif tag == "BarLine":
            out.append("bar:" + text_of(el, "subtype"))
    return out


def summary(path):
    score = ET.parse(path).getroot().find("Score")
    lines = []
    for part in score.findall("Part"):
        inst = part.find("Instrument")
        staves = part.findall("Staff")
        lines.append("part %r long %r short %r staves %d" % (
            text_of(part, "trackName"), text_of(inst, "longName"), text_of(inst, "shortName"), len(staves)))
        for st in staves:
            for br in st.findall("bracket"):
                kind = {"0": "bracket", "1": "brace"}.get(br.get("type"), br.get("type"))
                lines.append("bracket staff %s %s span %s" % (st.get("id"), kind, br.get("span")))
    for staff in score.findall("Staff"):
        sid = staff.get("id")
        for box in staff.findall("VBox"):
            for t in box.findall("Text"):
                lines.append("page %s %r" % (text_of(t, "style"), "".join(t.find("text").itertext())))
        voices = {}
        measures = staff.findall("Measure")
        for m_index, m in enumerate(measures):
            for v_index, v in enumerate(m.findall("voice")):
                voices.setdefault(v_index, [[] for _ in measures])[m_index] = voice_tokens(v)
        for v_index in sorted(voices):
            bars = [" ".join(t) for t in voices[v_index]]
            lines.append("staff %s voice %d: %s" % (sid, v_index + 1, " | ".join(bars)))
    return "\n".join(lines)


if __name__ == "__main__":
    for p in sys.argv[1:]:
        print(summary(p))
