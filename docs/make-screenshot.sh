#!/usr/bin/env bash
# Makes docs/screen.png: runs VMSEL41b on a scratch copy of the bundled
# example inside a private 80x25 tmux server, captures the pane during the
# 3-second pause after the summary panel appears, and renders the cells
# (characters and colours) into a PNG. With "review" as the second
# argument it makes docs/review.png instead: the run with --review, after a
# few keys (down to an excluded line, which Space marks by hand).
#
# Not run by CI. Needs the Debian packages tmux, python3-pil and
# fonts-dejavu-core (PYTHON= picks another interpreter that has PIL).
#   docs/make-screenshot.sh [build directory] [review]    (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
mode=${2:-pause}
case $build in /*) ;; *) build=$root/$build ;; esac

if [ ! -x "$build/VMSEL41b" ]; then
  cmake -S "$root" -B "$build" -G Ninja
fi
cmake --build "$build" --target VMSEL41b

work=$(mktemp -d /tmp/vmsel-shot.XXXXXX)
socket=vmsel-shot-$$
tmux_() { TMUX_TMPDIR="$work" tmux -u -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/run"
cp examples/BOARD1.ULS examples/BOARD1.CFG "$work/run/"
unset TMUX
export LANG=C.UTF-8
if [ "$mode" = review ]; then
  out=docs/review.png
  run="'$build/VMSEL41b' --review BOARD1.ULS BOARD1.CFG"
  ready='Space mark'
else
  out=docs/screen.png
  run="'$build/VMSEL41b' BOARD1.ULS BOARD1.CFG </dev/null"
  ready='Get:'
fi
tmux_ start-server \; set-option -g default-terminal tmux-256color \
  \; set-option -g default-shell /bin/sh \
  \; new-session -d -s shot -x 80 -y 25 \
  "cd '$work/run' && LANG=C.UTF-8 $run; exec sleep 60"

# Wait for the panel (or the review), then take a few captures over one
# second: blinking cells are blank in every other quarter second, so keep
# the capture that shows the most characters.
for _ in $(seq 100); do
  tmux_ capture-pane -p -t shot | grep -q "$ready" && break
  sleep 0.1
done
tmux_ capture-pane -p -t shot | grep -q "$ready" || { echo "the screen never appeared" >&2; exit 1; }
if [ "$mode" = review ]; then
  tmux_ send-keys -t shot Down Down Down Down Space Down Down
  sleep 0.5
fi
best=0
for i in $(seq 12); do
  tmux_ capture-pane -p -e -N -t shot > "$work/cap.$i"
  n=$(tmux_ capture-pane -p -t shot | tr -d ' \n' | wc -c)
  if [ "$n" -gt "$best" ]; then best=$n; cp "$work/cap.$i" "$work/capture"; fi
  sleep 0.08
done

"${PYTHON:-/usr/bin/python3}" - "$work/capture" "$out" <<'PY'
import re
import sys

from PIL import Image, ImageDraw, ImageFont

CW, CH, COLS, ROWS = 10, 20, 80, 25
FONT = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 16)
# The PC text-mode palette, in ANSI order (black, red, green, yellow, blue,
# magenta, cyan, white; then the bright ones).
PALETTE = [(0, 0, 0), (170, 0, 0), (0, 170, 0), (170, 85, 0), (0, 0, 170), (170, 0, 170), (0, 170, 170),
           (170, 170, 170), (85, 85, 85), (255, 85, 85), (85, 255, 85), (255, 255, 85), (85, 85, 255),
           (255, 85, 255), (85, 255, 255), (255, 255, 255)]
DEFAULT_FG, DEFAULT_BG = 7, 0


def colour(c):
    if isinstance(c, tuple):
        return c
    if c < 16:
        return PALETTE[c]
    if c < 232:  # 6x6x6 cube
        c -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return (steps[c // 36], steps[c // 6 % 6], steps[c % 6])
    v = 8 + 10 * (c - 232)
    return (v, v, v)


def parse(text):
    """Cells (char, fg, bg) of capture-pane -p -e -N output."""
    rows = []
    fg, bg, bold, reverse = DEFAULT_FG, DEFAULT_BG, False, False
    for line in text.split("\n")[:ROWS]:
        cells = []
        for tok in re.findall(r"\x1b\[[0-9;:]*m|.", line):
            if not tok.startswith("\x1b["):
                f, b = (bg, fg) if reverse else (fg, bg)
                if bold and isinstance(f, int) and f < 8:
                    f += 8
                cells.append((tok, f, b))
                continue
            codes = [int(x) if x else 0 for x in re.split("[;:]", tok[2:-1])] or [0]
            i = 0
            while i < len(codes):
                c = codes[i]
                if c == 0:
                    fg, bg, bold, reverse = DEFAULT_FG, DEFAULT_BG, False, False
                elif c == 1:
                    bold = True
                elif c == 22:
                    bold = False
                elif c == 7:
                    reverse = True
                elif c == 27:
                    reverse = False
                elif 30 <= c <= 37:
                    fg = c - 30
                elif 90 <= c <= 97:
                    fg = c - 90 + 8
                elif 40 <= c <= 47:
                    bg = c - 40
                elif 100 <= c <= 107:
                    bg = c - 100 + 8
                elif c == 39:
                    fg = DEFAULT_FG
                elif c == 49:
                    bg = DEFAULT_BG
                elif c in (38, 48) and i + 1 < len(codes):
                    if codes[i + 1] == 5 and i + 2 < len(codes):
                        v = codes[i + 2]
                        i += 2
                    elif codes[i + 1] == 2 and i + 4 < len(codes):
                        v = tuple(codes[i + 2:i + 5])
                        i += 4
                    else:
                        v = DEFAULT_FG if c == 38 else DEFAULT_BG
                    if c == 38:
                        fg = v
                    else:
                        bg = v
                i += 1
        cells += [(" ", fg, bg)] * (COLS - len(cells))
        rows.append(cells[:COLS])
    while len(rows) < ROWS:
        rows.append([(" ", DEFAULT_FG, DEFAULT_BG)] * COLS)
    return rows


def hline(d, x0, x1, y, fill, t=2):
    d.rectangle([x0, y - t // 2, x1 - 1, y - t // 2 + t - 1], fill=fill)


def vline(d, x, y0, y1, fill, t=2):
    d.rectangle([x - t // 2, y0, x - t // 2 + t - 1, y1 - 1], fill=fill)


def draw_box_or_block(d, ch, x, y, fg, bg):
    """Box-drawing and block characters drawn to the cell's edges, so lines
    join; False for anything else."""
    cx, cy, k = x + CW // 2, y + CH // 2, 2
    r, b = x + CW, y + CH
    if ch == "\u2588":  # full block
        d.rectangle([x, y, r - 1, b - 1], fill=fg)
    elif ch == "\u2580":  # upper half
        d.rectangle([x, y, r - 1, y + CH // 2 - 1], fill=fg)
    elif ch == "\u2584":  # lower half
        d.rectangle([x, y + CH // 2, r - 1, b - 1], fill=fg)
    elif ch in "\u2591\u2592\u2593":  # shades: every 4th, 2nd or all but every 4th pixel
        for py in range(y, b):
            for px in range(x, r):
                on = {"\u2591": px % 2 == 0 and py % 2 == 0,
                      "\u2592": (px + py) % 2 == 0,
                      "\u2593": not (px % 2 == 0 and py % 2 == 0)}[ch]
                if on:
                    d.point((px, py), fill=fg)
    elif ch == "\u2550":  # ═
        hline(d, x, r, cy - k, fg); hline(d, x, r, cy + k, fg)
    elif ch == "\u2551":  # ║
        vline(d, cx - k, y, b, fg); vline(d, cx + k, y, b, fg)
    elif ch == "\u2554":  # ╔
        hline(d, cx - k, r, cy - k, fg); vline(d, cx - k, cy - k, b, fg)
        hline(d, cx + k, r, cy + k, fg); vline(d, cx + k, cy + k, b, fg)
    elif ch == "\u2557":  # ╗
        hline(d, x, cx + k, cy - k, fg); vline(d, cx + k, cy - k, b, fg)
        hline(d, x, cx - k, cy + k, fg); vline(d, cx - k, cy + k, b, fg)
    elif ch == "\u255a":  # ╚
        vline(d, cx - k, y, cy + k, fg); hline(d, cx - k, r, cy + k, fg)
        vline(d, cx + k, y, cy - k, fg); hline(d, cx + k, r, cy - k, fg)
    elif ch == "\u255d":  # ╝
        vline(d, cx + k, y, cy + k, fg); hline(d, x, cx + k, cy + k, fg)
        vline(d, cx - k, y, cy - k, fg); hline(d, x, cx - k, cy - k, fg)
    elif ch == "\u2566":  # ╦
        hline(d, x, r, cy - k, fg)
        hline(d, x, cx - k, cy + k, fg); hline(d, cx + k, r, cy + k, fg)
        vline(d, cx - k, cy + k, b, fg); vline(d, cx + k, cy + k, b, fg)
    elif ch == "\u2569":  # ╩
        hline(d, x, r, cy + k, fg)
        hline(d, x, cx - k, cy - k, fg); hline(d, cx + k, r, cy - k, fg)
        vline(d, cx - k, y, cy - k, fg); vline(d, cx + k, y, cy - k, fg)
    else:
        return False
    return True


rows = parse(open(sys.argv[1], encoding="utf-8", errors="replace").read())
img = Image.new("RGB", (COLS * CW, ROWS * CH))
d = ImageDraw.Draw(img)
for ry, row in enumerate(rows):
    for rx, (ch, f, b) in enumerate(row):
        x, y = rx * CW, ry * CH
        fg, bg = colour(f), colour(b)
        d.rectangle([x, y, x + CW - 1, y + CH - 1], fill=bg)
        if ch != " " and not draw_box_or_block(d, ch, x, y, fg, bg):
            d.text((x + CW / 2, y + CH / 2), ch, font=FONT, fill=fg, anchor="mm")
img.save(sys.argv[2], optimize=True)
PY
[ "$mode" = review ] && tmux_ send-keys -t shot Escape
echo "wrote $out"
