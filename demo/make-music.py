#!/usr/bin/env python3
"""Synthesises the sample production's music, "demo/demo.mp3".

A deterministic piece in A minor at 135 beats per minute, 40 bars of 4/4
(160 beats, about 71 seconds), so that the production's cuts land on beats:

  bars  0-7   intro: pad and off-beat hats
  bars  8-15  build: kick on every beat, bass enters
  bars 16-31  main: kick, snare on 2 and 4, bass, sixteenth-note arpeggio
  bars 32-35  break: pad and a rising arpeggio
  bars 36-39  outro: main groove, fading out

Everything is computed here with the standard library (no randomness beyond
a fixed-seed generator), written as a WAV file and encoded with lame.
Usage: make-music.py [OUTPUT.mp3]
"""
import array
import math
import os
import shutil
import subprocess
import sys
import tempfile
import wave

RATE = 44100
BPM = 135
BEAT = 60.0 / BPM
BARS = 40
BEATS = BARS * 4
LENGTH = int(BEATS * BEAT * RATE) + RATE  # one second of tail

# Chords per two bars (A minor: Am F C G), as MIDI notes.
PROGRESSION = [(57, 60, 64), (53, 57, 60), (48, 52, 55), (55, 59, 62)]


def freq(note):
    return 440.0 * 2 ** ((note - 69) / 12.0)


class Noise:
    """A small linear congruential generator: the same noise on every run."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return self.state / 0x3FFFFFFF - 1.0


def chord_at(beat):
    return PROGRESSION[(int(beat) // 8) % len(PROGRESSION)]


def section(bar):
    if bar < 8:
        return "intro"
    if bar < 16:
        return "build"
    if bar < 32:
        return "main"
    if bar < 36:
        return "break"
    return "outro"


def one_shot(length, fn):
    n = int(length * RATE)
    return array.array("f", (fn(i / RATE) for i in range(n)))


def make_kick():
    phase = [0.0]

    def sample(t):
        f = 45.0 + 110.0 * math.exp(-t * 30.0)
        phase[0] += 2 * math.pi * f / RATE
        return math.sin(phase[0]) * math.exp(-t * 9.0) * 0.9

    return one_shot(0.45, sample)


def make_snare():
    noise = Noise(7)

    def sample(t):
        body = math.sin(2 * math.pi * 185 * t) * math.exp(-t * 25.0) * 0.35
        return body + noise.next() * math.exp(-t * 14.0) * 0.35

    return one_shot(0.3, sample)


def make_hat():
    noise = Noise(11)
    last = [0.0]

    def sample(t):
        n = noise.next()
        high = n - last[0]  # a first difference keeps the hiss bright
        last[0] = n
        return high * math.exp(-t * 55.0) * 0.12

    return one_shot(0.12, sample)


def tone(note, length, shape, decay, level):
    f = freq(note)
    n = int(length * RATE)
    out = array.array("f", bytes(4 * n))
    step = 2 * math.pi * f / RATE
    attack = int(0.004 * RATE)
    for i in range(n):
        p = step * i
        if shape == "bass":
            v = math.sin(p) + 0.45 * math.sin(2 * p) + 0.2 * math.sin(3 * p)
        elif shape == "pluck":
            v = math.sin(p) + 0.3 * math.sin(3 * p) + 0.12 * math.sin(5 * p)
        else:  # pad: three slightly detuned partials
            v = math.sin(p) + 0.6 * math.sin(p * 1.004) + 0.4 * math.sin(p * 2.002)
        env = math.exp(-i / RATE * decay)
        if i < attack:
            env *= i / attack
        out[i] = v * env * level
    return out


def pad_note(note, length, level):
    # A slow swell: half a second in, half a second out.
    out = tone(note, length, "pad", 0.0, level)
    n = len(out)
    ramp = int(0.5 * RATE)
    for i in range(min(ramp, n)):
        out[i] *= i / ramp
        out[n - 1 - i] *= i / ramp
    return out


def mix(buffer, sound, start, gain=1.0):
    start = int(start)
    end = min(len(buffer), start + len(sound))
    for i in range(start, end):
        buffer[i] += sound[i - start] * gain


def render():
    left = array.array("f", bytes(4 * LENGTH))
    right = array.array("f", bytes(4 * LENGTH))
    kick, snare, hat = make_kick(), make_snare(), make_hat()
    cache = {}

    def cached(key, make):
        if key not in cache:
            cache[key] = make()
        return cache[key]

    for bar in range(BARS):
        part = section(bar)
        fade = 1.0 if part != "outro" else 1.0 - (bar - 36) / 4.0
        for b in range(4):
            beat = bar * 4 + b
            at = beat * BEAT * RATE
            chord = chord_at(beat)
            if part in ("build", "main", "outro"):
                mix(left, kick, at, fade)
                mix(right, kick, at, fade)
            if part in ("main", "outro") and b in (1, 3):
                mix(left, snare, at, 0.8 * fade)
                mix(right, snare, at, fade)
            if part != "break":
                # Off-beat hats, panned a little right.
                mix(left, hat, at + BEAT * RATE / 2, 0.7 * fade)
                mix(right, hat, at + BEAT * RATE / 2, fade)
            if part in ("build", "main", "outro"):
                root = chord[0] - 24
                for half in range(2):
                    note = cached(("bass", root), lambda: tone(root, BEAT / 2, "bass", 6.0, 0.22))
                    mix(left, note, at + half * BEAT * RATE / 2, fade)
                    mix(right, note, at + half * BEAT * RATE / 2, fade)
            if part in ("main", "break", "outro"):
                pattern = [0, 1, 2, 1] if part != "break" else [0, 1, 2, 3]
                for s in range(4):
                    index = pattern[s]
                    note_number = chord[index % 3] + 12 * (1 + index // 3)
                    if part == "break":
                        note_number += 12 * (bar - 32) // 2
                    note = cached(("pluck", note_number), lambda: tone(note_number, BEAT / 4, "pluck", 14.0, 0.09))
                    pan = 0.6 + 0.4 * (s % 2)
                    mix(left, note, at + s * BEAT * RATE / 4, pan * fade)
                    mix(right, note, at + s * BEAT * RATE / 4, (1.6 - pan) * fade)
        if bar % 2 == 0 and part != "outro":
            chord = chord_at(bar * 4)
            for k, n in enumerate(chord):
                note = cached(("pad", n), lambda: pad_note(n, 8 * BEAT, 0.05))
                mix(left, note, bar * 4 * BEAT * RATE, 1.0 if k != 2 else 0.6)
                mix(right, note, bar * 4 * BEAT * RATE, 1.0 if k != 0 else 0.6)
    return left, right


def write_wav(path, left, right):
    peak = max(max(abs(v) for v in left), max(abs(v) for v in right), 1e-6)
    scale = 0.89 / peak * 32767
    frames = array.array("h", bytes(4 * len(left)))
    for i in range(len(left)):
        frames[2 * i] = int(left[i] * scale)
        frames[2 * i + 1] = int(right[i] * scale)
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames.tobytes())


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo.mp3")
    if not shutil.which("lame"):
        sys.exit("make-music.py: lame is not installed (Debian package lame)")
    left, right = render()
    with tempfile.TemporaryDirectory() as folder:
        wav = os.path.join(folder, "demo.wav")
        write_wav(wav, left, right)
        subprocess.run(["lame", "--quiet", "-b", "192", "--noreplaygain", wav, output], check=True)
    print("wrote %s: %d beats at %d BPM, %.1f s" % (output, BEATS, BPM, BEATS * BEAT))


if __name__ == "__main__":
    main()
