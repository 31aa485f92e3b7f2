#!/usr/bin/env python3
"""Writes the video tests' production into a folder: "demo.lumo" and its
music "demo.mp3", so that a video's picture and sound can be lined up.

  - 120 BPM (two beats a second), a movie of 8 beats (4 seconds);
  - a grey background whose level rises with the time, from 0 to half
    brightness, so that every frame differs from its neighbours;
  - a white flash from beat 4 (2 seconds) for a tenth of a beat;
  - music of 5 seconds, silent but for a click (64 samples at 2/3 of full
    scale) at exactly 2 seconds: on the flash.

Usage: make_flash_production.py FOLDER
"""
import os
import struct
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "lumodoc"))
sys.path.insert(0, os.path.join(ROOT, "tests", "app", "production"))
from lumodoc import key  # noqa: E402
from make_production import Production, write_folder  # noqa: E402

BPM = 120.0
LENGTH = 8.0  # beats
FLASH = 4.0  # beats: 2 seconds
FLASH_LENGTH = 0.1
RATE = 44100
MUSIC_SECONDS = 5.0
CLICK_SECOND = FLASH * 60.0 / BPM
CLICK_SAMPLES = 64


def build():
    p = Production()
    d = p.doc
    level = p.keep(d.spline("rising grey", base=[key(0.0, 0.0, linear=True), key(LENGTH, 0.5, linear=True)]))
    grey = p.keep(d.node("Floats To Vec4", "grey", X=level, Y=level, Z=level, W=1.0))
    background = p.scene("background", [p.flat("background", (-1, -1, 1, 1), grey)])
    flash = p.scene("flash", [p.flat("flash", (-1, -1, 1, 1), (1.0, 1.0, 1.0, 1.0))])
    p.clip("background", background, 0.0, LENGTH, 0, Clear_color_buffer=1, Clear_depth_buffer=1)
    # A thousandth of a beat early, so that the frame at beat 4 shows it
    # whatever the rounding of its time.
    p.clip("flash", flash, FLASH - 0.001, FLASH_LENGTH, 1)
    return p.finish(bpm=BPM)


def write_music(path):
    frames = int(MUSIC_SECONDS * RATE)
    click = int(round(CLICK_SECOND * RATE))
    samples = bytearray()
    for i in range(frames):
        v = 22000 if click <= i < click + CLICK_SAMPLES else 0
        samples += struct.pack("<hh", v, v)
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "music.wav")
        with wave.open(wav, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(bytes(samples))
        subprocess.run(["lame", "--quiet", "-b", "128", wav, path], check=True)


def main():
    return write_folder({"demo.lumo": lambda path: build().write(path), "demo.mp3": write_music},
                        __doc__.split("\n\n")[-1])


if __name__ == "__main__":
    sys.exit(main())
