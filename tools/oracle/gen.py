"""Writes COUNT generated ABC files into DIR: random bytes, corpus files with
mutations, and tunes assembled from fields and music tokens.

gen.py SEED DIR COUNT [CORPUS]
"""
import random, sys, os, glob
rnd = random.Random(int(sys.argv[1]))
out = sys.argv[2]; count = int(sys.argv[3])
os.makedirs(out, exist_ok=True)
alpha = b'XTMLKQPVBCNORZHW:|[]()"{}!%+\\/.,\'^_=-<>~uvzabcdefgABCDEFG0123456789 \t\r\n#bmM\x1a'
tokens = [b'a', b'B', b'c2', b'd/', b'e3/2', b'f//', b'^g', b'_A', b'=B', b'^^c', b'__d', b'z', b'z2', b'[CEG]', b'[C2E2]', b'[]',
          b'|', b'||', b'|]', b'[|', b'|:', b':|', b'::', b'|1', b'|2', b':|2', b'[1', b'[2', b'(3', b'(2', b'(5', b'(3:2:3', b'(', b')',
          b'{g}', b'{ga}', b'{', b'}', b'"Am"', b'"D7"', b'""', b'"', b'-', b'>', b'<', b'>>', b'.', b'u', b'v', b'~', b' ', b'\\',
          b'%c', b'!trill!', b'+', b'T', b'H', b'[K:D]', b'[K:Am]', b'[K:none]', b'[K:]', b'[M:3/4]', b'[M:6/8]', b'[M:C|]', b'[L:1/16]',
          b'[Q:1/4=90]', b'[V:1]', b'x', b'y', b'9', b"c'", b'C,', b'\t', b'12', b'(12', b'[K:', b'[L:1/0]', b'c1023', b'A512',
          b'!fermata!', b'!p!', b'!x y!', b'+accent+', b'+CEG+', b'+++', b'A//', b'B///', b'c//2', b'[CE]2', b'[CE]/',
          b'[CE]3/2', b'|3', b'=f', b'^f', b'_b', b'[K:bass]', b'[K:Hp]', b'[K:G]', b'[K:C]', b'%%begintext', b'%%endtext']
heads = [b'X:1', b'T:Title', b'T:Second', b'C:Comp', b'M:4/4', b'M:6/8', b'M:3/4', b'M:C', b'M:C|', b'M:none', b'M:3', b'M:2/4',
         b'L:1/8', b'L:1/16', b'L:1/4', b'Q:120', b'Q:1/4=100', b'Q:C=90', b'Q:3/8=40', b'K:G', b'K:Dm', b'K:Bb', b'K:C', b'K:none',
         b'K:F#', b'K:Cb', b'K:HP', b'K:', b'P:A', b'V:1', b'H:history', b'N:note', b'R:reel', b'O:Ireland', b'Z:me', b'B:book',
         b'%comment', b'W:words', b'S:src', b'I:abc', b'w:lyrics',
         b'K:bass', b'K:clef=alto', b'K:Hp', b'K:hp', b'K:D', b's:!f! * !p!', b'm:~n2=(3o', b'+:more', b'g:|', b'z:|',
         b'%%begintext', b'%%endtext', b'y:x']
corpus = sys.argv[4] if len(sys.argv) > 4 else os.path.join(os.path.dirname(__file__), '../../../shared/corpus')
files = glob.glob(os.path.join(corpus, '**/*.abc'), recursive=True)
for i in range(count):
    kind = rnd.randrange(4)
    if kind == 1 and not files:
        kind = 2
    if kind == 0:
        data = bytes(rnd.choice(alpha) for _ in range(rnd.randint(0, 400)))
    elif kind == 1:
        d = bytearray(open(rnd.choice(files), 'rb').read()[:4000])
        for _ in range(rnd.randint(1, 30)):
            if d:
                p = rnd.randrange(len(d))
                if rnd.random() < 0.5:
                    d[p] = rnd.choice(alpha)
                else:
                    d[p:p] = rnd.choice(tokens)
        data = bytes(d)
    else:
        parts = []
        for _ in range(rnd.randint(0, 3)):
            parts.append(rnd.choice(heads[4:]))
        for t in range(rnd.randint(1, 4)):
            parts.append(b'X:%d' % rnd.randint(0, 99))
            for _ in range(rnd.randint(0, 6)):
                parts.append(rnd.choice(heads))
            for _ in range(rnd.randint(1, 6)):
                if rnd.random() < 0.2:
                    parts.append(rnd.choice(heads))
                parts.append(b''.join(rnd.choice(tokens) for _ in range(rnd.randint(0, 40))))
            if rnd.random() < 0.8:
                parts.append(rnd.choice([b'', b'  ', b'\t', b'\r']))
        sep = rnd.choice([b'\n', b'\r\n'])
        data = sep.join(parts)
        if rnd.random() < 0.5:
            data += sep
    open(os.path.join(out, 'g%05d.abc' % i), 'wb').write(data)
