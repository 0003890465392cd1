#!/usr/bin/env python3
"""How much later a key's effect shows on another machine's screen than on the screen of the machine
it was typed on: sends KEYS keys in turn (a key then its opposite, so the screen goes back and forth)
to the window SPEAKER, watches both windows (DISPLAY from the environment; the two side by side, not
covering each other) until each has changed, and prints one line per key with the milliseconds each
took from the key, then the median and the worst of the difference.
Usage: key_latency.py SPEAKER_WINDOW LISTENER_WINDOW COUNT KEY OPPOSITE_KEY"""
import statistics, subprocess, sys, time

from x_picture import open_display, picture


def main():
    speaker, listener, count, key, opposite = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), \
        sys.argv[4], sys.argv[5]
    display = open_display()
    if not display:
        sys.exit("key_latency.py: no display")
    differences = []
    for i in range(count):
        before = {w: picture(display, w) for w in (speaker, listener)}
        subprocess.run(["xdotool", "key", "--window", str(speaker), key if i % 2 == 0 else opposite],
                       check=True)
        sent = time.monotonic()
        seen = {}
        while len(seen) < 2 and time.monotonic() - sent < 2:
            for w in (speaker, listener):
                if w not in seen and picture(display, w) != before[w]:
                    seen[w] = time.monotonic()
        if len(seen) < 2:
            sys.exit(f"key_latency.py: key {i + 1} changed {len(seen)} of the two screens in 2 s")
        a, b = (seen[speaker] - sent) * 1000, (seen[listener] - sent) * 1000
        differences.append(b - a)
        print(f"key {i + 1}: its own screen {a:.1f} ms, the other's {b:.1f} ms, {b - a:+.1f} ms")
        time.sleep(0.3)  # the game is still again
    # How long one look at both windows takes: the measure's own resolution.
    start = time.monotonic()
    for _ in range(20):
        picture(display, speaker)
        picture(display, listener)
    look = (time.monotonic() - start) / 20 * 1000
    differences.sort()
    print(f"the other's screen later by: median {statistics.median(differences):.1f} ms, "
          f"worst {differences[-1]:.1f} ms ({count} keys; a look at both screens takes {look:.1f} ms)")


main()
