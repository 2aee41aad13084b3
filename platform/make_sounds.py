#!/usr/bin/env python3
"""Makes the program's own two sounds (run from this folder):

  sounds/hello.wav   a short rising two-note greeting, for a success
  sounds/chimes.wav  three soft descending bell notes, for a problem

Both are 22050 Hz, 16-bit, mono PCM, built from plain sine tones.
"""
import math
import struct
import wave

RATE = 22050


def tone(freq, seconds, volume, decay, partials=((1.0, 1.0),)):
    samples = []
    count = int(RATE * seconds)
    attack = int(RATE * 0.008)
    for i in range(count):
        t = i / RATE
        envelope = math.exp(-decay * t)
        if i < attack:
            envelope *= i / attack
        release = count - i
        if release < attack:
            envelope *= release / attack
        value = sum(a * math.sin(2 * math.pi * freq * m * t) for m, a in partials)
        samples.append(volume * envelope * value)
    return samples


def mix(parts):
    """parts: (start seconds, samples)"""
    length = max(int(start * RATE) + len(s) for start, s in parts)
    out = [0.0] * length
    for start, s in parts:
        offset = int(start * RATE)
        for i, v in enumerate(s):
            out[offset + i] += v
    return out


def write(name, samples):
    peak = max(abs(v) for v in samples) or 1.0
    scale = 0.6 * 32767 / peak
    with wave.open(name, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(v * scale)) for v in samples))


# C5 then G5, a little overlap.
hello = mix([
    (0.00, tone(523.25, 0.16, 1.0, 6.0, ((1, 1.0), (2, 0.25)))),
    (0.12, tone(783.99, 0.26, 1.0, 7.0, ((1, 1.0), (2, 0.25)))),
])

# E6, C6, A5 with bell-like inharmonic partials, each ringing into the next.
bell = ((1, 1.0), (2.76, 0.3), (5.4, 0.12))
chimes = mix([
    (0.00, tone(1318.5, 0.45, 1.0, 7.0, bell)),
    (0.16, tone(1046.5, 0.45, 1.0, 7.0, bell)),
    (0.32, tone(880.0, 0.55, 1.0, 6.0, bell)),
])

write("sounds/hello.wav", hello)
write("sounds/chimes.wav", chimes)
