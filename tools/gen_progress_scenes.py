#!/usr/bin/env python3
"""Writes the result, stage select (with its nested tile) and completed picture templates.

    python3 tools/gen_progress_scenes.py [DIR]  # rewrites assets/scenes/{Result,Select,Comp}Scene.json
                                                # and SelectTile.json, or writes them into DIR

Positions are world units (100 design px), y up, relative to the parent. Sorting order
stays 0 and each screen's parts share its root's z, so later children sit over earlier
ones. The roots' z puts each screen in front of what lies under it: the stage select
over the start menu (z 0, later in the scene), the viewer over the stage select, and
the result in front of the whole game screen, whose parts reach z -3.4.
"""
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCENES = os.path.join(ROOT, "assets", "scenes")

# Full-screen backgrounds are 640x1440 design px; their collider keeps taps off the
# screen below.
BLOCKER = {"type": "BoxCollider2D", "size": [6.4, 14.4]}


def fit_view(top, bottom, keep=()):
    # Shrinks the screen's parts together on a view shorter than top..bottom (world
    # units from the root, with a little air) - the 2:3 frame and tablets.
    return {"type": "FitView", "FitHeight": round(top - bottom + 0.2, 4),
            "FitCentre": round((top + bottom) / 2, 4), "Keep": ["@" + k for k in keep]}

RESULT_Z = -5.0
COMP_Z = -1.0


def sprite(name, **extra):
    c = {"type": "SpriteRenderer", "sprite": name}
    c.update(extra)
    return c


def node(name, pos=None, components=None, children=None, **extra):
    n = {"name": name}
    if pos is not None:
        n["position"] = [round(v, 4) for v in pos]
    n.update(extra)
    if components:
        n["components"] = components
    if children:
        n["children"] = children
    return n


def button(name, art, pos, handler, **fields):
    h = {"type": handler}
    h.update(fields)
    return node(name, pos, [sprite(art), {"type": "BoxCollider2D"}, h])


# --- result -------------------------------------------------------------------------

def result_scene():
    # The panel's count boxes sit at (-140, +65) and (+140, +65) design px from its
    # centre, y down. A one-place count shows its ones digit in the box centre; the
    # tens digit sits 0.42 to the left, and the 0.21 shift for two places centres the pair.
    def count_group(name, x):
        return node(name, [x, -0.65, 0], children=[
            node("Dig0", [0, 0, 0], [sprite(None)]),
            node("Dig1", [-0.42, 0, 0], [sprite(None)]),
        ])

    return node("ResultScene", [0, 0, RESULT_Z], [
        sprite("art/result/background"),
        BLOCKER,
        # From the caption's top (3.55 + 0.75) to the lower buttons' bottom (-3.3 - 0.42).
        fit_view(4.30, -3.72),
        {"type": "AudioSource", "clip": "sound/result"},
        {"type": "ResultMng",
         "ScrObj": ["@Panel/ScoreP", "@Panel/ScoreE"],
         "ScrDigsP": ["@Panel/ScoreP/Dig0", "@Panel/ScoreP/Dig1"],
         "ScrDigsE": ["@Panel/ScoreE/Dig0", "@Panel/ScoreE/Dig1"],
         "Index": "@Index",
         "IndexText": ["art/result/win", "art/result/lose", "art/result/draw"]},
    ], [
        node("Index", [0, 3.55, 0], [sprite(None)]),
        node("Panel", [0, 0.95, 0], [sprite("art/result/panel")], [
            count_group("ScoreP", -1.40),
            count_group("ScoreE", 1.40),
        ]),
        button("ShareBtn", "art/result/share_btn", [-1.4, -2.2, 0], "ResultMenu", InstGmObj="@"),
        button("HalvernBtn", "art/result/applist_btn", [1.4, -2.2, 0], "ResultMenu", InstGmObj="@"),
        button("MenuBtn", "art/result/menu_btn", [-1.4, -3.3, 0], "ResultMenu", InstGmObj="@"),
        button("TopBtn", "art/result/top_btn", [1.4, -3.3, 0], "ResultMenu", InstGmObj="@"),
    ])


# --- stage select ---------------------------------------------------------------------

TILE_SCALE = 0.92
COLUMNS = [-1.45, 1.45]
ROWS = [3.12, 1.04, -1.04, -3.12]


def tile_template():
    # tile_frame is 296x222 design px: the thumbnail window (192x192) sits 40 px left of
    # the frame's centre and 1 px above it; the right strip holds the badge, the count box
    # over the printed "/64", and the completion button, all centred 102 px right.
    # What differs by stage (number, thumbnail, badge, completion button) is set where the
    # stage select nests the tile.
    tx, ty = -0.40, 0.01
    # Squares that only touch leave hairline gaps once the tile is scaled to the screen,
    # and the picture shows through them; a 25 px square on the 24 px grid overlaps its
    # neighbours by a pixel instead (the outer half pixel lies on the window's border).
    cover_scale = round(25 / 24, 4)
    covers = []
    for i in range(64):
        r, c = divmod(i, 8)
        covers.append(node("Cover%d" % i, [tx - 0.96 + 0.12 + 0.24 * c, ty + 0.96 - 0.12 - 0.24 * r, 0],
                           [sprite("art/select/cover")], scale=[cover_scale, cover_scale, 1]))
    return node("SelectTile", None, [
        sprite("art/select/tile_frame"),
        {"type": "BoxCollider2D"},
        {"type": "SlctStgMng",
         "GameScene": "scenes/GameScene",
         "boxes": ["@Covers/Cover%d" % i for i in range(64)],
         "DigsObj": "@Digs",
         "Digs": ["@Digs/Dig0", "@Digs/Dig1"]},
    ], [
        node("Thumb", [tx, ty, 0], [sprite(None)]),
        node("Covers", [0, 0, 0], children=covers),
        node("Label", [1.02, 0.66, 0], [sprite(None)]),
        # The count box is centred at x 1.02; one place sits 0.03 right of it, and two
        # places after their 0.04 shift 0.03 left of it.
        node("Digs", [1.05, 0.07, 0], children=[
            node("Dig0", [0, 0, 0], [sprite(None)]),
            node("Dig1", [-0.20, 0, 0], [sprite(None)]),
        ]),
        # The lock covers the "show" mark until the stage is complete.
        node("CompMark", [1.02, -0.70, 0], [sprite("art/select/comp_btn")]),
    ])


def tile(stage, path, pos):
    # The completion button carries the stage in its name, so it is the tile's last
    # child here rather than in the tile template.
    comp = "CompBtn%d" % stage
    return {
        "template": "scenes/SelectTile",
        "name": "Stage%d" % stage,
        "position": pos,
        "scale": [TILE_SCALE, TILE_SCALE, 1],
        "override": {
            "SlctStgMng": {"No": stage, "CompBtn": "@%s/%s" % (path, comp)},
            "Thumb/SpriteRenderer": {"sprite": "art/thumb/%d" % stage},
            "Label/SpriteRenderer": {"sprite": "art/select/label_%d" % stage},
        },
        "children": [
            node(comp, [1.02, -0.70, 0], [
                sprite("art/select/comp_btn_off"),
                {"type": "BoxCollider2D", "enabled": False},
                {"type": "SlctMenu", "manage": "@", "InstGmObj": "scenes/CompScene"},
            ]),
        ],
    }


def page(n):
    tiles = []
    for k in range(8):
        stage = n * 8 + k
        row, col = divmod(k, 2)
        tiles.append(tile(stage, "Page%d/Stage%d" % (n, stage), [COLUMNS[col], ROWS[row], 0]))
    return node("Page%d" % n, [0, 0, 0], children=tiles, active=(n == 0))


def select_scene():
    return node("SelectScene", [0, 0, 0], [
        sprite("art/select/background_0"),
        BLOCKER,
        # From the header's top (4.72 + 0.45) to the page buttons' bottom (-4.95 - 0.48).
        fit_view(5.17, -5.43),
        {"type": "SlctMng",
         "BackSprite": ["art/select/background_0", "art/select/background_1"],
         "SlctObj": ["@Page0", "@Page1"],
         "PageBtn": ["@PrevBtn", "@NextBtn"]},
        # Keys start on the page's first stage, as a player reads the grid.
        {"type": "FocusStart", "targets": ["@Page0/Stage0", "@Page1/Stage8"]},
    ], [
        node("Header", [0, 4.72, 0], [sprite("art/select/header")]),
        page(0),
        page(1),
        button("BackBtn", "art/select/back_btn", [-2.25, -4.95, 0], "SlctMenu", manage="@", InstGmObj="@"),
        dict(button("PrevBtn", "art/select/prev_btn", [0.85, -4.95, 0], "SlctMenu", manage="@"), active=False),
        button("NextBtn", "art/select/next_btn", [2.35, -4.95, 0], "SlctMenu", manage="@"),
    ])


# --- completed picture viewer -----------------------------------------------------------

def comp_scene():
    # Everything starts transparent; the viewer fades it in.
    clear = [1, 1, 1, 0]
    return node("CompScene", [0, 0, COMP_Z], [
        sprite("art/comp/background", color=clear),
        BLOCKER,
        # From the caption's top (4.15 + 0.55) to the share button's bottom (-3.95 - 0.42).
        fit_view(4.70, -4.37),
        {"type": "CompMng", "Image": "@Picture"},
    ], [
        node("Caption", [0, 4.15, 0], [sprite("art/comp/caption", color=clear)]),
        node("Picture", [0, 0.55, 0], [sprite(None, color=clear)]),
        node("Frame", [0, 0.55, 0], [sprite("art/comp/frame", color=clear)]),
        node("CloseHint", [0, -2.9, 0], [sprite("art/comp/close_hint", color=clear)]),
        node("ShareBtn", [0, -3.95, 0], [
            sprite("art/comp/share_btn", color=clear),
            {"type": "BoxCollider2D"},
            {"type": "CompMenu"},
        ]),
    ])


def compact(v):
    return json.dumps(v, ensure_ascii=False, separators=(", ", ": "))


def dump(n, ind=""):
    # One object per block, its components (and a nested template's overrides) one to a
    # line, so diffs stay readable.
    inner = ind + "  "
    parts = []
    for k, v in n.items():
        if k == "override":
            parts.append(inner + '"override": {\n' +
                         ",\n".join(inner + "  " + compact(c) + ": " + compact(o) for c, o in v.items()) +
                         "\n" + inner + "}")
        elif k == "components":
            parts.append(inner + '"components": [\n' +
                         ",\n".join(inner + "  " + compact(c) for c in v) + "\n" + inner + "]")
        elif k == "children":
            parts.append(inner + '"children": [\n' +
                         ",\n".join(dump(c, inner + "  ") for c in v) + "\n" + inner + "]")
        else:
            parts.append(inner + compact(k) + ": " + compact(v))
    return ind + "{\n" + ",\n".join(parts) + "\n" + ind + "}"


def write(name, tree):
    path = os.path.join(OUT, name + ".json")
    with open(path, "w", encoding="utf-8") as f:
        f.write(dump(tree) + "\n")
    print("wrote", os.path.relpath(path, ROOT))


if __name__ == "__main__":
    OUT = sys.argv[1] if len(sys.argv) > 1 else SCENES
    write("ResultScene", result_scene())
    write("SelectTile", tile_template())
    write("SelectScene", select_scene())
    write("CompScene", comp_scene())
