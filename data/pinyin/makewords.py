#!/usr/bin/env python3
"""Makes words.tsv, the word readings behind the pinyin search codes, from two Debian packages:
rime-data-pinyin-simp (Apache-2.0), simplified words with weights, read whole; and
rime-data-luna-pinyin (LGPL-3), a larger vocabulary in traditional characters, turned to simplified
ones by OpenCC, of which only the words that read otherwise than the first source would read them
are kept. Run by hand when a source changes; the build only reads the result. Needs
  apt-get install rime-data-pinyin-simp rime-data-luna-pinyin opencc icu-devtools
(uconv, of icu-devtools, gives ICU's reading of single characters).

    python3 data/pinyin/makewords.py > data/pinyin/words.tsv
"""
import collections
import subprocess
import sys

SOURCE = "/usr/share/rime-data/pinyin_simp.dict.yaml"
PACKAGE = "rime-data-pinyin-simp"
MORE_SOURCE = "/usr/share/rime-data/build/luna_pinyin.table.txt"
MORE_PACKAGE = "rime-data-luna-pinyin"
# Words of the larger vocabulary below this weight are too rare to be worth their line.
MORE_MIN_WEIGHT = 1

# A single character takes the dictionary's reading instead of ICU's only when that reading is
# clearly the common one: this much weight at least, and this many times ICU's reading's weight.
MIN_WEIGHT = 200
MIN_RATIO = 1.5
# Characters whose dictionary weight points at a reading clerks do not type alone: a Cantonese
# word (咁), a loan-word reading (咖 of 咖喱, 伽 of 伽马) and the rare reading of 腌 (腌臜).
KEEP_ICU = set("咁咖伽腌")


def package_version(package):
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True)
    return out.stdout.strip() or "unknown"


def read_source(body):
    """word -> {initials: summed weight}"""
    readings = collections.defaultdict(lambda: collections.defaultdict(float))
    for line in body.splitlines():
        if not line or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) < 2:
            continue
        word, syllables = fields[0], fields[1].split()
        if len(syllables) != len(word):
            continue
        weight = float(fields[2]) if len(fields) > 2 and fields[2] else 0.0
        readings[word]["".join(s[0].upper() for s in syllables)] += weight
    return readings


def is_han(word):
    return all(0x3400 <= ord(c) <= 0x9FFF or 0x20000 <= ord(c) <= 0x3FFFF or 0xF900 <= ord(c) <= 0xFAFF
               for c in word)


def read_more_source(path):
    with open(path, encoding="utf-8") as f:
        body = "\n".join(line for line in f.read().splitlines() if line and not line.startswith("#"))
    simplified = subprocess.run(["opencc", "-c", "t2s.json"], input=body, capture_output=True, text=True,
                                check=True).stdout
    return read_source(simplified)


def read_words(rows, longest, icu, word):
    """The initials the table read so far gives a word, longest match first, ICU for the rest."""
    out, i = "", 0
    while i < len(word):
        for n in range(min(longest, len(word) - i), 0, -1):
            if word[i:i + n] in rows:
                out += rows[word[i:i + n]]
                i += n
                break
        else:
            out += icu.get(word[i], "?")
            i += 1
    return out


def simplified_reads(readings, word, initials):
    """Whether every character has that reading in the simplified source too: a traditional character
    turned into a simplified one may bring a reading the simplified one never has (沈 of 沈溺 is 沉)."""
    for c, letter in zip(word, initials):
        known = readings.get(c)
        if known and letter not in known:
            return False
    return True


def icu_initials(chars):
    text = "\n".join(chars)
    out = subprocess.run(["uconv", "-x", "Han-Latin; Latin-ASCII"], input=text, capture_output=True,
                         text=True, check=True).stdout.split("\n")
    return {c: (o.strip()[:1].upper()) for c, o in zip(chars, out)}


def best(weights, fallback):
    # Highest weight; a tie goes to the reading the characters give alone, then to the first letters.
    return max(weights, key=lambda k: (weights[k], k == fallback, [-ord(ch) for ch in k]))


def main():
    with open(SOURCE, encoding="utf-8") as f:
        readings = read_source(f.read().split("\n...\n", 1)[1])
    more = read_more_source(MORE_SOURCE)
    singles = sorted(set(w for w in readings if len(w) == 1) | set(c for w in more for c in w))
    icu = icu_initials(singles)
    own = {}
    for c in sorted(w for w in readings if len(w) == 1):
        weights = readings[c]
        top = best(weights, icu[c])
        if c in KEEP_ICU or top == icu[c] or not icu[c]:
            continue
        if weights[top] >= MIN_WEIGHT and weights[top] >= MIN_RATIO * weights.get(icu[c], 0):
            own[c] = top
    rows = dict(own)
    for word, weights in readings.items():
        if len(word) < 2:
            continue
        alone = "".join(own.get(c) or icu.get(c) or "" for c in word)
        rows[word] = best(weights, alone)
    added = 0
    longest = max(len(w) for w in rows)
    for word in sorted(more, key=lambda w: (len(w), w)):
        weights = more[word]
        if len(word) < 2 or word in rows or not is_han(word) or max(weights.values()) < MORE_MIN_WEIGHT:
            continue
        today = read_words(rows, longest, icu, word)
        reading = best(weights, today)
        if reading != today and simplified_reads(readings, word, reading):
            rows[word] = reading
            longest = max(longest, len(word))
            added += 1
    print(f"{len(rows) - added} rows from {PACKAGE}, {added} from {MORE_PACKAGE}", file=sys.stderr)
    print("# Pinyin initials of words, as clerks type them: one word and its initials a line.")
    print(f"# Made by makewords.py from Debian packages. {PACKAGE} {package_version(PACKAGE)}:")
    print("#   pinyin_simp.dict.yaml, by GONG Chen, derived from Android Pinyin IME; Apache License 2.0.")
    print(f"# {MORE_PACKAGE} {package_version(MORE_PACKAGE)}: luna_pinyin.table.txt, by Gong Chen,")
    print("#   Kunki Chiu and others (from Chewing, OpenCC, Android Pinyin IME); LGPL-3.0.")
    print("#   Turned to simplified characters by OpenCC; only words it reads otherwise are kept.")
    print("# Single characters appear only where their common reading differs from ICU's.")
    for word in sorted(rows, key=lambda w: (len(w), w)):
        print(f"{word}\t{rows[word]}")


if __name__ == "__main__":
    main()
