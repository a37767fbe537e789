"""The voices and the background music.

Usage: sounds.py OUTDIR

boy/ and girl/ hold one Mandarin phrase per voice number: the claims 10 chi, 20 kong, 30 hu,
40 peng, and the tile names 11-19, 21-29, 31-39 (suits 1, 2, 3: characters, dots, bamboo) and
41-47 (east, south, west, north, red dragon, green dragon, white dragon). background.mp3 is a
pentatonic loop whose length is a whole number of bars and whose ends are silent, so it can
repeat without a click. announcer/ holds the announcer's words (seat words, "摸到", "手牌").
"""
import os
import subprocess
import sys
import tempfile

NUMERALS = "一二三四五六七八九"
SUITS = {1: "万", 2: "筒", 3: "条"}
HONOURS = ["东风", "南风", "西风", "北风", "红中", "发财", "白板"]
CLAIMS = {10: "吃", 20: "杠", 30: "胡了", 40: "碰"}
VOICES = {"boy": "cmn-latn-pinyin+m3", "girl": "cmn-latn-pinyin+f3"}
# The announcer's words, in the female voice: who claimed, a draw and the hand read aloud.
ANNOUNCER = {"shangjia": "上家", "xiajia": "下家", "duijia": "对家", "mopai": "摸到",
             "shoupai": "手牌"}


def phrases():
    out = dict(CLAIMS)
    for suit, name in SUITS.items():
        for rank in range(1, 10):
            out[suit * 10 + rank] = NUMERALS[rank - 1] + name
    for rank, name in enumerate(HONOURS, start=1):
        out[40 + rank] = name
    return out


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def encode(wav, mp3, kbps):
    run("lame", "--quiet", "--noreplaygain", "-m", "m", "-b", str(kbps), wav, mp3)


def voice(text, espeak_voice, mp3, tmp):
    raw, clean = os.path.join(tmp, "raw.wav"), os.path.join(tmp, "clean.wav")
    run("espeak-ng", "-v", espeak_voice, "-s", "150", "-a", "160", "-w", raw, text)
    # Trim the silence around the phrase, then leave 40 ms at each end.
    run("sox", "-D", raw, "-r", "22050", "-c", "1", clean, "silence", "1", "0.02", "0.5%", "reverse",
        "silence", "1", "0.02", "0.5%", "reverse", "norm", "-1", "pad", "0.04", "0.04")
    encode(clean, mp3, 32)


# A slow tune in C major pentatonic, one (note, beats) pair at a time; 4 bars of 8 beats.
MELODY = [("E4", 2), ("G4", 1), ("A4", 1), ("C5", 2), ("A4", 2),
          ("G4", 2), ("E4", 1), ("D4", 1), ("E4", 4),
          ("C5", 2), ("D5", 1), ("C5", 1), ("A4", 2), ("G4", 2),
          ("A4", 2), ("G4", 1), ("E4", 1), ("D4", 2), ("C4", 2),
          ("E4", 2), ("G4", 1), ("A4", 1), ("C5", 2), ("D5", 2),
          ("E5", 2), ("D5", 1), ("C5", 1), ("A4", 4),
          ("G4", 2), ("A4", 1), ("G4", 1), ("E4", 2), ("D4", 2),
          ("E4", 2), ("D4", 1), ("C4", 1), ("C4", 4)]
BASS = ["C3", "A2", "F2", "G2", "C3", "A2", "F2", "C3"]  # one per bar of 8 beats
BEAT = 0.3


def music(mp3, tmp):
    rate = "22050"
    notes = []
    for i, (note, beats) in enumerate(MELODY):
        f = os.path.join(tmp, "m%02d.wav" % i)
        d = beats * BEAT
        run("sox", "-D", "-n", "-r", rate, "-c", "1", f, "synth", "%.3f" % d, "pluck", note,
            "fade", "q", "0.005", "%.3f" % d, "%.3f" % min(0.12, d / 3), "vol", "0.55")
        notes.append(f)
    melody = os.path.join(tmp, "melody.wav")
    run("sox", "-D", *notes, melody)
    bars = []
    for i, note in enumerate(BASS):
        f = os.path.join(tmp, "b%02d.wav" % i)
        d = 8 * BEAT
        octave_up = note[:-1] + str(int(note[-1]) + 1)
        run("sox", "-D", "-n", "-r", rate, "-c", "1", f, "synth", "%.3f" % d, "sine", note, "sine",
            octave_up, "fade", "q", "0.3", "%.3f" % d, "0.6",
            "vol", "0.22")
        bars.append(f)
    bass = os.path.join(tmp, "bass.wav")
    run("sox", "-D", *bars, bass)
    mixed = os.path.join(tmp, "mix.wav")
    length = "%.3f" % (len(BASS) * 8 * BEAT)
    run("sox", "-D", "-m", melody, bass, mixed, "reverb", "30", "50", "60", "norm", "-3",
        "trim", "0", length, "fade", "q", "0.02", length, "0.05")
    encode(mixed, mp3, 40)


def main():
    out = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        for folder, v in VOICES.items():
            os.makedirs(os.path.join(out, folder), exist_ok=True)
            for number, text in sorted(phrases().items()):
                voice(text, v, os.path.join(out, folder, "%d.mp3" % number), tmp)
        os.makedirs(os.path.join(out, "announcer"), exist_ok=True)
        for name, text in sorted(ANNOUNCER.items()):
            voice(text, VOICES["girl"], os.path.join(out, "announcer", name + ".mp3"), tmp)
        music(os.path.join(out, "background.mp3"), tmp)


if __name__ == "__main__":
    main()
