"""A small reader of Standard MIDI Files: the notes of every track.

Only what abc2midi writes is needed: format 0 or 1, a division in ticks per
quarter note, note-on/note-off events (a note-on with velocity 0 is an
off), running status, meta and system-exclusive events skipped.
"""
from fractions import Fraction


class MidiError(Exception):
    pass


class MidiNote:
    __slots__ = ("pitch", "start", "ticks", "channel")

    def __init__(self, pitch, start, ticks, channel):
        self.pitch = pitch
        self.start = start  # in ticks from the track's start
        self.ticks = ticks  # length in ticks
        self.channel = channel

    def __repr__(self):
        return f"MidiNote({self.pitch}, {self.start}, {self.ticks}, ch{self.channel})"


def _varlen(data, pos):
    value = 0
    for _ in range(4):
        if pos >= len(data):
            raise MidiError("variable-length number runs past the end")
        b = data[pos]
        pos += 1
        value = (value << 7) | (b & 0x7F)
        if not b & 0x80:
            return value, pos
    raise MidiError("variable-length number longer than 4 bytes")


def _track_notes(data):
    """The notes of one track chunk's bytes, in order of their start."""
    notes = []
    sounding = {}  # (channel, pitch) -> list of start ticks (stack)
    pos = 0
    tick = 0
    status = None
    while pos < len(data):
        delta, pos = _varlen(data, pos)
        tick += delta
        if pos >= len(data):
            raise MidiError("event runs past the end of its track")
        b = data[pos]
        if b == 0xFF:  # meta event
            if pos + 1 >= len(data):
                raise MidiError("meta event runs past the end of its track")
            kind = data[pos + 1]
            length, pos = _varlen(data, pos + 2)
            pos += length
            if kind == 0x2F:
                break
            continue
        if b in (0xF0, 0xF7):
            length, pos = _varlen(data, pos + 1)
            pos += length
            continue
        if b & 0x80:
            status = b
            pos += 1
        elif status is None:
            raise MidiError("running status without a status byte")
        kind = status & 0xF0
        channel = status & 0x0F
        size = 1 if kind in (0xC0, 0xD0) else 2
        args = data[pos:pos + size]
        pos += size
        if len(args) < size:
            raise MidiError("channel event runs past the end of its track")
        if kind == 0x90 and args[1] > 0:
            sounding.setdefault((channel, args[0]), []).append(tick)
        elif kind == 0x80 or (kind == 0x90 and args[1] == 0):
            starts = sounding.get((channel, args[0]))
            if starts:
                start = starts.pop(0)
                notes.append(MidiNote(args[0], start, tick - start, channel))
    for (channel, pitch), starts in sounding.items():  # never switched off
        for start in starts:
            notes.append(MidiNote(pitch, start, tick - start, channel))
    notes.sort(key=lambda n: (n.start, n.pitch))
    return notes


def read_midi(path):
    """(division, [notes of track 0, notes of track 1, ...]) of a file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"MThd" or len(data) < 14:
        raise MidiError(f"{path}: not a MIDI file")
    header_len = int.from_bytes(data[4:8], "big")
    ntracks = int.from_bytes(data[10:12], "big")
    division = int.from_bytes(data[12:14], "big")
    if division & 0x8000:
        raise MidiError(f"{path}: SMPTE time division is not read")
    pos = 8 + header_len
    tracks = []
    while pos + 8 <= len(data) and len(tracks) < ntracks:
        length = int.from_bytes(data[pos + 4:pos + 8], "big")
        if data[pos:pos + 4] == b"MTrk":
            tracks.append(_track_notes(data[pos + 8:pos + 8 + length]))
        pos += 8 + length
    return division, tracks


def whole_notes(ticks, division):
    """A length in ticks as a fraction of a whole note."""
    return Fraction(ticks, 4 * division)
