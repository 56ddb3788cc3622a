#!/usr/bin/env python3
"""Writes the game screen template assets/scenes/GameScene.json and the board cell
template assets/scenes/Cell.json.

The board is 8 columns of cells 72 design px (0.72 units) apart, centred horizontally;
the 64 cells, their starting stones and the four cells that take the first tap are long
lists, so they are generated rather than typed. Run it after changing the layout:

    python3 tools/gen_game_scene.py [DIR]   # or into DIR instead of assets/scenes
"""
import json
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
SCENES = os.path.join(ROOT, 'assets', 'scenes')

CELL = 0.72          # units between cell centres
BOARD_Y = -0.10      # centre of the board
# The whole screen sits in front of the stage select beneath it (smaller z = nearer);
# inside it, larger z is farther: background, stage picture, cells, frame, notices, menu.
ROOT_Z = -2.0

WHITE, BLACK = 1, 2
START = {27: WHITE, 36: WHITE, 28: BLACK, 35: BLACK}
FIRST_MOVES = (20, 29, 34, 43)
STONES = ['art/board/cell_empty', 'art/board/stone_white', 'art/board/stone_black']

# Cell tints, RGBA 0-255: opened square, hint, hint on an opened square.
COLORS = [[150, 215, 235, 255], [255, 214, 110, 255], [255, 160, 150, 255]]


def sprite(name, **extra):
    c = {'type': 'SpriteRenderer', 'sprite': name}
    c.update(extra)
    return c


def cell_template():
    return {
        'name': 'Cell',
        'components': [
            sprite(STONES[0]),
            # Size 0 x 0 takes the picture's size; only the legal cells are switched on.
            {'type': 'BoxCollider2D', 'enabled': False},
            {'type': 'BoxMng', 'StnSprite': STONES},
        ],
    }


def cell(n):
    row, col = divmod(n, 8)
    stone = START.get(n, 0)
    node = {
        'template': 'scenes/Cell',
        'name': f'Box{n}',
        'position': [round((col - 3.5) * CELL, 4), round((3.5 - row) * CELL, 4), 0],
        'override': {'BoxMng': {'manage': '@', 'OpenSound': '@Board'}},
    }
    if stone:
        node['override']['BoxMng']['Stone'] = stone
        node['override']['SpriteRenderer'] = {'sprite': STONES[stone]}
    if n in FIRST_MOVES:
        node['override']['BoxCollider2D'] = {'enabled': True}
    return node


def score_plate(name, art, x, key, dig_prefix):
    # The digits sit in the plate's dark box, centre offset (+81, -5) design px. The
    # group holds the ones place at its origin and the tens place 0.36 to the left; the
    # manager moves the group 0.18 right when there are two digits.
    return {
        'name': name, 'position': [x, 4.40, 0],
        'components': [sprite(art)],
        'children': [{
            'name': key, 'position': [0.81, 0.05, -0.1],
            'children': [
                {'name': f'{dig_prefix}0', 'position': [0, 0, 0], 'components': [sprite('art/digits/big_2')]},
                {'name': f'{dig_prefix}1', 'position': [-0.36, 0, 0], 'components': [sprite(None)]},
            ],
        }],
    }


def game_scene():
    boxes = [cell(n) for n in range(64)]
    board = {
        'name': 'Board', 'position': [0, BOARD_Y, 0],
        # One flip sound for the board, so a move that turns many stones pops once.
        'components': [{'type': 'AudioSource', 'clip': 'sound/flip', 'volume': 0.8}],
        'children': [
            {'name': 'BackImage', 'position': [0, 0, 0.5], 'components': [sprite('resources/0')]},
            {'name': 'Frame', 'position': [0, 0, -0.2], 'components': [sprite('art/board/board')]},
        ] + boxes,
    }
    menu_panel = {
        'name': 'InstGmObj', 'active': False, 'position': [0, 0, -1.2],
        'children': [
            # Dims the screen and takes every tap that misses the two answers, so the
            # board can't be played while the question shows.
            {'name': 'MenuBlocker', 'position': [0, 0, 0], 'scale': [20, 44],
             'components': [sprite('art/service/dim', color=[1, 1, 1, 0.6]), {'type': 'BoxCollider2D'}]},
            {'name': 'MenuPanel', 'position': [0, 0.2, -0.1], 'components': [sprite('art/game/menu_panel')]},
            # The panel's picture has the character in its lower left corner (x < -1.1,
            # y down to -0.65), so the answers sit to its right, under the second line of
            # text, a little smaller than their pictures.
            {'name': 'Yes', 'position': [-0.27, -0.79, -0.2], 'scale': [0.85, 0.85],
             'components': [sprite('art/game/yes_btn'), {'type': 'BoxCollider2D'},
                            {'type': 'GmMenu', 'InstGmObj': '@'}]},
            {'name': 'No', 'position': [1.47, -0.79, -0.2], 'scale': [0.85, 0.85],
             'components': [sprite('art/game/no_btn'), {'type': 'BoxCollider2D'},
                            {'type': 'GmMenu', 'InstGmObj': '@InstGmObj'}]},
        ],
    }
    children = [
        # The background also blocks taps from reaching the stage select beneath.
        {'name': 'Background', 'position': [0, 0, 1.9],
         'components': [sprite('art/game/background'), {'type': 'BoxCollider2D'}]},
        board,
        score_plate('ScorePlayer', 'art/game/score_player', -1.60, 'ScrObj0', 'ScrDigsP'),
        score_plate('ScoreCpu', 'art/game/score_cpu', 1.60, 'ScrObj1', 'ScrDigsE'),
        {'name': 'TurnObj', 'position': [0, 3.45, 0], 'components': [sprite('art/game/turn_player')]},
        {'name': 'TambleObj', 'position': [-1.85, -4.15, 0], 'components': [sprite('art/game/tamble_0')]},
        {'name': 'MenuBtn', 'position': [2.05, -4.15, 0],
         'components': [sprite('art/game/menu_btn'), {'type': 'BoxCollider2D'},
                        {'type': 'GmMenu', 'InstGmObj': '@InstGmObj'}]},
        {'name': 'InfoBoard', 'active': False, 'position': [0, BOARD_Y, -0.8],
         'components': [sprite('art/game/info_board')],
         'children': [{'name': 'InfoText', 'position': [0, 0, -0.05],
                       'components': [sprite('art/game/info_pass')]}]},
        menu_panel,
    ]
    manager = {
        'type': 'GmMng',
        'ResultScene': 'scenes/ResultScene',
        'TambleObj': '@TambleObj',
        'Tambles': [f'art/game/tamble_{i}' for i in range(4)],
        'InfoBoard': '@InfoBoard',
        'InfoText': '@InfoBoard/InfoText',
        'InfoSprite': ['art/game/info_pass', 'art/game/info_gameover', 'art/game/info_final'],
        'TurnObj': '@TurnObj',
        'TurnSprite': ['art/game/turn_player', 'art/game/turn_cpu'],
        'BackImage': '@Board/BackImage',
        'Boxes': [f'@Board/Box{n}' for n in range(64)],
        'ScrObj': ['@ScorePlayer/ScrObj0', '@ScoreCpu/ScrObj1'],
        'ScrDigsP': ['@ScorePlayer/ScrObj0/ScrDigsP0', '@ScorePlayer/ScrObj0/ScrDigsP1'],
        'ScrDigsE': ['@ScoreCpu/ScrObj1/ScrDigsE0', '@ScoreCpu/ScrObj1/ScrDigsE1'],
        'colors': COLORS,
    }
    # On a view shorter than the score plates' top (4.4 + 0.5) to the character's feet
    # (-4.15 - 0.85), with a little air, the screen's parts shrink together; the
    # background and the give-up panel (which fits any view) stay as they are.
    fit = {'type': 'FitView', 'FitHeight': 10.1, 'FitCentre': -0.05, 'Keep': ['@Background', '@InstGmObj']}
    return {'name': 'GameScene', 'position': [0, 0, ROOT_Z], 'components': [fit, manager], 'children': children}


def write(name, data):
    path = os.path.join(OUT, name)
    with open(path, 'w', encoding='utf-8') as f:
        json.dump(data, f, ensure_ascii=False, indent=1)
        f.write('\n')
    print('wrote', os.path.relpath(path, ROOT))


if __name__ == '__main__':
    OUT = sys.argv[1] if len(sys.argv) > 1 else SCENES
    write('Cell.json', cell_template())
    write('GameScene.json', game_scene())
