#!/usr/bin/env python3
"""Write the game's data files into data/: the three help texts and the pictures data.1 to data.3.

Help texts: written here in UTF-8, stored in code page 437 with CR LF line ends. The help window holds
31 lines of 57 characters; the script refuses a text that would not fit.

Pictures: 320 x 200 in 256 colours, run-length coded PCX: a 128-byte header, each row coded on its
own (runs of 1 to 63 as a count byte 193..255 and a value, a lone value up to 192 as itself), the
palette marker 12 and 768 palette bytes (red, green, blue, 0..255). The art is drawn here.

Usage: tools/make_data.py [data directory]   (default: data/ beside this script's folder)
"""

import math
import os
import random
import struct
import sys

WIDTH, HEIGHT = 320, 200
HELP_LINES, HELP_COLUMNS = 31, 57

HELP_TURN = """\
VOTRE TOUR : viser, choisir l'arme, tirer
La ligne d'état en haut montre le joueur, sa santé,
l'angle du canon, la puissance et l'arme choisie.

Flèche gauche   canon 2 degrés vers la gauche
Flèche droite   canon 2 degrés vers la droite
Flèche haut     puissance + 1
Flèche bas      puissance - 1
Page haut       arme suivante en stock
Page bas        arme précédente en stock
Entrée          tirer
;               tank 5 pixels à gauche
:               tank 5 pixels à droite
                (un tank déplacé ne tire pas ce tour)
S               son oui / non
F1              cette aide
Echap           options : boutique, noms, statistiques,
                finir le tour, quitter la partie

Airstrike, Homing missile, Pigeon voyageur saoûl :
cliquez sur le point visé, le clic tire.
Bombe humaine : flèches pour marcher, ; et : pour
sauter, Entrée pour la faire sauter.

Pointez un tank avec la souris pour lire son état.
Le terrain se prolonge d'un bord à l'autre.

Une touche pour revenir au jeu.
"""

HELP_MAIN_MENU = """\
MENU PRINCIPAL

Flèche haut / bas   choisir une ligne
Entrée              valider la ligne choisie
Souris              pointer une ligne, cliquer
Echap               quitter le jeu (avec confirmation)
F1                  cette aide

- Nouvelle partie : lance les manches.
- Nombre de joueurs : de 2 à 8 tanks.
- Noms des joueurs : renommer un joueur, et choisir
  s'il est joué par une personne ou par l'ordinateur.
- Generer les joueurs : nouvelles places des tanks.
- Generer le terrain : un nouveau champ de bataille.
- Informations sur les missiles : la table des armes.
- Options de jeu : crédits, départ, terrain et
  réglages des joueurs de l'ordinateur.
- Nombre de tours : de 1 à 10 manches par partie.
- Cumuler les parties : garder les résultats d'une
  partie à la suivante, ou repartir de zéro.
- Quitter : fermer le jeu.

Une manche finit quand il reste au plus un tank.
Chaque tank détruit rapporte 200 crédits ; les
crédits achètent des armes à la boutique (Echap
pendant un tour).

Une touche pour revenir au menu.
"""

HELP_START_OPTIONS = """\
OPTIONS DE DEPART

Flèche haut / bas, Entrée ou la souris : ouvrir une
ligne et choisir sa valeur dans la liste. Ok ou Echap
ramènent au menu principal, tout changement gardé.

- Crédits de départ : de 0 à 5000 crédits par joueur
  pour la boutique.
- Position de départ : Aléatoire place les tanks au
  hasard ; Déterminée vous fait placer chaque tank
  à la souris.
- Terrain : très, assez ou peu accidenté.

Intelligence artificielle (joueurs de l'ordinateur) :
- Sélection des joueurs : sur qui ils tirent, les
  ordinateurs, les joueurs humains ou n'importe qui.
- Intelligence : la justesse de leurs tirs, de
  Intelligent à Vraiment con.
- Sacrifice pour la patrie : quand ils se lancent en
  Kamikaze, de Pour un rien à Ca va pas, non !?

F1              cette aide

Une touche pour revenir aux options.
"""

HELP_TEXTS = {
    "Aide.txt": HELP_TURN,
    "AideMenu.txt": HELP_MAIN_MENU,
    "AideOptJ.txt": HELP_START_OPTIONS,
}


def help_bytes(name, text):
    lines = text.rstrip("\n").split("\n")
    if len(lines) > HELP_LINES:
        sys.exit(f"{name}: {len(lines)} lines, the window holds {HELP_LINES}")
    for line in lines:
        if len(line) > HELP_COLUMNS:
            sys.exit(f"{name}: line longer than {HELP_COLUMNS} characters: {line!r}")
    return "".join(line + "\r\n" for line in lines).encode("cp437")


# --- Pictures ------------------------------------------------------------------------------------

def pcx_header():
    header = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, WIDTH - 1, HEIGHT - 1, 72, 72)
    header += bytes(48)  # the 16-colour palette, unused at 256 colours
    header += struct.pack("<BBHH", 0, 1, WIDTH, 1)
    return header.ljust(128, b"\0")


def encode_row(row):
    out = bytearray()
    i = 0
    while i < len(row):
        value = row[i]
        run = 1
        while i + run < len(row) and row[i + run] == value and run < 63:
            run += 1
        if run == 1 and value <= 192:
            out.append(value)
        else:
            out += bytes((192 + run, value))
        i += run
    return out


def pcx_bytes(pixels, palette):
    assert len(pixels) == WIDTH * HEIGHT and len(palette) == 256
    body = bytearray(pcx_header())
    for y in range(HEIGHT):
        body += encode_row(pixels[y * WIDTH:(y + 1) * WIDTH])
    body.append(12)
    for r, g, b in palette:
        body += bytes((r, g, b))
    return bytes(body)


def blend(a, b, t):
    return tuple(round(a[k] + (b[k] - a[k]) * t) for k in range(3))


def ramp(palette, first, count, start, end):
    for i in range(count):
        palette[first + i] = blend(start, end, i / max(1, count - 1))


def night_sky():
    """A night sky over dark hills, with stars and a full moon."""
    palette = [(0, 0, 0)] * 256
    ramp(palette, 0, 100, (2, 4, 20), (30, 40, 110))    # sky, top to horizon
    ramp(palette, 100, 60, (10, 30, 12), (40, 90, 40))  # hills, far to near
    ramp(palette, 160, 32, (150, 150, 130), (255, 255, 235))  # moon
    palette[200] = (255, 255, 255)
    palette[201] = (180, 190, 255)
    rnd = random.Random(1)
    pixels = bytearray(WIDTH * HEIGHT)
    for y in range(HEIGHT):
        for x in range(WIDTH):
            pixels[y * WIDTH + x] = min(99, y * 100 // 150)
    for _ in range(160):
        x, y = rnd.randrange(WIDTH), rnd.randrange(120)
        pixels[y * WIDTH + x] = rnd.choice((200, 201))
    mx, my, mr = 240, 45, 22
    for y in range(my - mr, my + mr + 1):
        for x in range(mx - mr, mx + mr + 1):
            d = math.hypot(x - mx, y - my)
            if d <= mr:
                shade = 31 - int(d / mr * 20)
                if math.hypot(x - mx - 6, y - my + 4) < 5 or math.hypot(x - mx + 8, y - my - 7) < 4:
                    shade -= 8
                pixels[y * WIDTH + x] = 160 + shade
    for layer, (base, amp, freq, phase, colour) in enumerate(
            ((130, 14, 0.021, 0.5, 100), (150, 12, 0.033, 2.0, 125), (172, 9, 0.05, 4.0, 150))):
        for x in range(WIDTH):
            top = int(base + amp * math.sin(x * freq + phase) + amp / 2 * math.sin(x * freq * 2.7))
            for y in range(max(0, top), HEIGHT):
                pixels[y * WIDTH + x] = colour + min(9, (y - top) // 6)
    return pixels, palette


def tank_on_ridge():
    """A tank's silhouette on a ridge against a dusk sky, its barrel raised."""
    palette = [(0, 0, 0)] * 256
    ramp(palette, 0, 120, (40, 20, 70), (250, 150, 80))  # dusk, top to horizon
    palette[250] = (12, 8, 16)                            # silhouettes
    pixels = bytearray(WIDTH * HEIGHT)
    for y in range(HEIGHT):
        for x in range(WIDTH):
            pixels[y * WIDTH + x] = min(119, y * 120 // 200)

    def fill(x1, y1, x2, y2):
        for y in range(max(0, y1), min(HEIGHT, y2 + 1)):
            for x in range(max(0, x1), min(WIDTH, x2 + 1)):
                pixels[y * WIDTH + x] = 250

    for x in range(WIDTH):
        ridge = int(160 - 25 * math.exp(-((x - 160) / 70.0) ** 2) + 3 * math.sin(x * 0.08))
        fill(x, ridge, x, HEIGHT - 1)
    fill(120, 120, 200, 136)   # hull
    fill(110, 128, 210, 138)   # tracks
    fill(140, 108, 180, 120)   # turret
    for i in range(70):        # barrel at about 30 degrees
        x = 180 + int(i * math.cos(math.radians(30)))
        y = 112 - int(i * math.sin(math.radians(30)))
        fill(x, y - 2, x, y + 2)
    for cx in range(118, 205, 14):  # road wheels, cut out of the tracks
        for y in range(131, 137):
            for x in range(cx - 3, cx + 4):
                if math.hypot(x - cx, y - 134) < 3:
                    pixels[y * WIDTH + x] = 119
    return pixels, palette


def sunset_sea():
    """A sun going down into a calm sea, the sky in bands of colour."""
    palette = [(0, 0, 0)] * 256
    ramp(palette, 0, 64, (30, 10, 60), (255, 120, 40))     # sky
    ramp(palette, 64, 64, (255, 200, 60), (255, 255, 200))  # sun
    ramp(palette, 128, 64, (120, 50, 40), (10, 10, 40))    # sea
    pixels = bytearray(WIDTH * HEIGHT)
    horizon = 130
    sx, sy, sr = 160, 118, 34
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if y < horizon:
                d = math.hypot(x - sx, y - sy)
                value = 64 + min(63, int((1 - d / sr) * 80)) if d < sr else min(63, y * 64 // horizon)
            else:
                value = 128 + min(63, (y - horizon) * 64 // (HEIGHT - horizon))
                glitter = abs(x - sx) < sr * (1 - (y - horizon) / 140.0) and (y + x // 9) % 5 == 0
                if glitter:
                    value = 100
            pixels[y * WIDTH + x] = value
    return pixels, palette


PICTURES = {"data.1": night_sky, "data.2": tank_on_ridge, "data.3": sunset_sea}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data")
    os.makedirs(out, exist_ok=True)
    for name, text in HELP_TEXTS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(help_bytes(name, text))
    for name, draw in PICTURES.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(pcx_bytes(*draw()))


if __name__ == "__main__":
    main()
