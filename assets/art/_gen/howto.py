"""The four how-to pages (560x760 design px): rules, flipping, opening the picture, settings."""
from common import *

W, H = 560, 760
# what the board tints look like on a covered cell (the tile colour times the tint)
HINT = '#D8C766'
OPENED = '#83C4B2'


def card(uid):
    defs = lin(f'{uid}c', '#FFFDF6', '#FBF0D6')
    out = (f'<rect x="4" y="10" width="{W-8}" height="{H-14}" rx="28" fill="#000000" opacity="0.15"/>'
           f'<rect x="4" y="4" width="{W-8}" height="{H-14}" rx="28" fill="url(#{uid}c)" stroke="{C["wood"]}" stroke-width="5"/>')
    return out, defs


def para(x, y, lines, size=24, gap=1.55, color=C['ink']):
    out = ''
    for i, ln in enumerate(lines):
        if not ln:
            continue
        col = color
        if ln.startswith('!'):
            ln, col = ln[1:], C['berry_d']
        out += text(x, y + i * size * gap, ln, size, col, anchor='start', weight=0.5)
    return out


def cell(x, y, s, kind, tint=None):
    """A small board cell: covered, white, black, or open (a piece of picture)."""
    out = f'<rect x="{x}" y="{y}" width="{s}" height="{s}" rx="{s*0.1}" fill="{tint or "#C6E3A8"}" stroke="#86B86A" stroke-width="1.5"/>'
    if kind == 'w':
        out += (f'<circle cx="{x+s/2}" cy="{y+s/2}" r="{s*0.38}" fill="{C["stone_w"]}" stroke="#B9A889" stroke-width="1.5"/>'
                f'<ellipse cx="{x+s*0.4}" cy="{y+s*0.36}" rx="{s*0.12}" ry="{s*0.08}" fill="#FFFFFF"/>')
    elif kind == 'b':
        out += (f'<circle cx="{x+s/2}" cy="{y+s/2}" r="{s*0.38}" fill="{C["stone_b"]}" stroke="#150E0C" stroke-width="1.5"/>'
                f'<ellipse cx="{x+s*0.4}" cy="{y+s*0.36}" rx="{s*0.12}" ry="{s*0.08}" fill="#FFFFFF" opacity="0.3"/>')
    elif kind == 'new':
        out += (f'<circle cx="{x+s/2}" cy="{y+s/2}" r="{s*0.38}" fill="{C["stone_w"]}" stroke="{C["berry"]}" stroke-width="3"/>')
    return out


def arrow_right(x, y, l=40):
    return (f'<path d="M{x},{y} L{x+l},{y}" stroke="{C["orange"]}" stroke-width="9" stroke-linecap="round"/>'
            f'<path d="M{x+l-12},{y-12} L{x+l+2},{y} L{x+l-12},{y+12}" fill="none" stroke="{C["orange"]}" '
            f'stroke-width="9" stroke-linecap="round" stroke-linejoin="round"/>')


def page0():
    out, defs = card('p0')
    # the opening position with white to move
    s, bx, by = 52, 176, 40
    grid = {(1, 1): 'w', (2, 2): 'w', (1, 2): 'b', (2, 1): 'b'}
    for r in range(4):
        for c in range(4):
            k = grid.get((r, c), '')
            out += cell(bx + c * s, by + r * s, s, k)
    out += tamble('wave', 0.9, 92, 150)
    out += text(92, 232, 'あなた', 22, C['ink2'], weight=0.4)
    out += (cell(420, 120, 60, "b") + text(450, 210, 'あいて', 22, C['ink2'], weight=0.4))
    out += para(40, 300, [
        'あなたは しろ、あいては くろ。',
        'しろの あなたが さきに おきます。',
        '',
        'じゅんばんに いしを おいて、',
        'ばんめんが うまるか どちらも',
        'おけなく なったら おしまい。',
        '',
        '!いしが おおいほうの かち！',
        '',
        'おけるマスが ないときは「パス」。',
        'あいての ばんに なります。',
    ])
    return out, defs


def page1():
    out, defs = card('p1')
    s = 56
    y1 = 60
    row1 = ['w', 'b', 'b', 'new']
    for i, k in enumerate(row1):
        out += cell(40 + i * s, y1, s, k)
    out += arrow_right(40 + 4 * s + 14, y1 + s / 2, 34)
    row2 = ['w', 'w', 'w', 'w']
    for i, k in enumerate(row2):
        out += cell(330 + i * 48, y1 + 4, 48, k)
    out += (f'<path d="M{40+3*s+s/2},{y1+s+6} L{40+3*s+s/2},{y1+s+24}" stroke="{C["berry"]}" stroke-width="3"/>'
            + text(40 + 3 * s + s / 2, y1 + s + 48, 'ここに おく', 20, C['berry_d'], weight=0.4))
    # diagonal example
    s2, bx, by = 44, 60, 200
    diag = {(0, 0): 'w', (1, 1): 'b', (2, 2): 'new', (0, 2): 'w', (1, 2): 'b'}
    for r in range(3):
        for c in range(3):
            out += cell(bx + c * s2, by + r * s2, s2, diag.get((r, c), ''))
    out += arrow_right(bx + 3 * s2 + 14, by + 1.5 * s2, 34)
    diag2 = {(0, 0): 'w', (1, 1): 'w', (2, 2): 'w', (0, 2): 'w', (1, 2): 'w'}
    for r in range(3):
        for c in range(3):
            out += cell(bx + 3 * s2 + 70 + c * s2, by + r * s2, s2, diag2.get((r, c), ''))
    out += tamble('cheer', 0.7, 480, 270)
    out += para(40, 380, [
        'くろい いしを、あなたの しろで',
        'はさむように おきましょう。',
        'はさまれた くろは ぜんぶ',
        'しろに ひっくりかえります。',
        '',
        'たて・よこ・ななめ、どの むきでも',
        'いっぺんに はさめます。',
        '',
        '!くろを はさめる マスにしか',
        '!おけません。',
    ])
    return out, defs


def page2():
    out, defs = card('p2')
    # a small board where white cells have opened onto a picture
    s, bx, by = 46, 40, 40
    defs += lin('p2sky', '#BFE9FA', '#FFF3C8')
    out += f'<rect x="{bx}" y="{by}" width="{4*s}" height="{4*s}" fill="url(#p2sky)"/>'
    out += f'<circle cx="{bx+140}" cy="{by+50}" r="22" fill="{C["sun"]}"/>'
    out += f'<path d="M{bx},{by+130} Q{bx+90},{by+90} {bx+4*s},{by+120} L{bx+4*s},{by+4*s} L{bx},{by+4*s} Z" fill="#8CC46C"/>'
    out += tamble('idle', 0.5, bx + 70, by + 140)
    opened = {(0, 2), (0, 3), (1, 2), (1, 3), (2, 0), (2, 1), (3, 1), (3, 0), (2, 2), (3, 2)}
    for r in range(4):
        for c in range(4):
            if (r, c) in opened:
                continue
            out += cell(bx + c * s, by + r * s, s, 'b' if (r + c) % 3 == 0 else '')
    out += f'<rect x="{bx}" y="{by}" width="{4*s}" height="{4*s}" fill="none" stroke="{C["wood_d"]}" stroke-width="4"/>'
    # the stage tile with its count
    tx, ty = 300, 52
    out += (f'<rect x="{tx}" y="{ty}" width="210" height="150" rx="16" fill="{C["cream2"]}" stroke="{C["wood"]}" stroke-width="4"/>'
            f'<rect x="{tx+14}" y="{ty+14}" width="120" height="120" fill="url(#p2sky)" stroke="{C["wood_d"]}" stroke-width="3"/>'
            f'<circle cx="{tx+100}" cy="{ty+44}" r="14" fill="{C["sun"]}"/>'
            f'<path d="M{tx+14},{ty+100} Q{tx+70},{ty+80} {tx+134},{ty+96} L{tx+134},{ty+134} L{tx+14},{ty+134} Z" fill="#8CC46C"/>')
    out += text(tx + 172, ty + 72, '64', 34, C['ink'])
    out += text(tx + 172, ty + 100, '/64', 18, C['ink2'], weight=0.4)
    out += (f'<rect x="{tx+142}" y="{ty+108}" width="60" height="32" rx="14" fill="{C["orange"]}" stroke="#B8621E" stroke-width="2"/>'
            + text(tx + 172, ty + 131, 'みる', 20, '#FFFFFF'))
    out += sparkle(tx + 200, ty + 8, 12, C['sun'])
    out += para(40, 270, [
        'しろに なった マスは ちぢんで',
        'したに かくれた えが みえます。',
        '',
        'ゲームが おわったとき しろだった',
        'マスは、その ステージで ずっと',
        '「ひらいた マス」に なります。',
        '（ふつうは かったときだけ）',
        '',
        '!64マス ぜんぶ ひらくと えが かんせい！',
        'ステージの「みる」で えを ぜんぶ',
        'ながめたり、シェアしたり できます。',
    ], size=23)
    return out, defs


def page3():
    out, defs = card('p3')
    rows = [
        ('あいてのつよさ', ['よわい', 'ふつう', 'つよい'],
         ['あいての つよさを えらびます。', 'つぎの ゲームから かわります。']),
        ('負けてもマスを開ける', ['オン', 'オフ'],
         ['オンなら まけても ひきわけでも', 'しろの マスが ひらきます。']),
        ('置ける場所を表示', ['オン', 'オフ'],
         ['オンなら いしを おける マスに', 'いろが つきます。']),
        ('開いたマスを表示', ['オン', 'オフ'],
         ['オンなら もう ひらいた マスに', 'ばんめんで いろが つきます。']),
    ]
    y = 44
    for label, chips, lines in rows:
        out += (f'<rect x="30" y="{y}" width="500" height="44" rx="18" fill="{C["wood"]}"/>'
                + g(leaf_shape(24, 8, C['leaf'], C['leaf_d'], 1.6), 52, y + 34, rot=-60)
                + text(74, y + 31, label, 24, '#FFFFFF', anchor='start', weight=0.6))
        cx = 40
        for i, chip in enumerate(chips):
            sel = i == 1
            w = 92
            out += (f'<rect x="{cx}" y="{y+54}" width="{w}" height="36" rx="16" '
                    f'fill="{C["orange"] if sel else C["cream"]}" stroke="{"#B8621E" if sel else C["wood"]}" stroke-width="2.5"/>'
                    + text(cx + w / 2, y + 80, chip, 20, '#FFFFFF' if sel else C['ink'], weight=0.5))
            cx += w + 8
        out += para(cx + 10 if len(chips) == 2 else 40, y + 72 if len(chips) == 2 else y + 118,
                    lines, size=17 if len(chips) == 2 else 19, gap=1.4)
        y += 174 if len(chips) == 3 else 150
    # the hint colours, as they look on the board
    out += (cell(40, y + 6, 44, '', HINT) + text(92, y + 36, 'おける マス', 18, C['ink'], anchor='start', weight=0.4)
            + cell(250, y + 6, 44, '', OPENED) + text(302, y + 36, 'ひらいた マス', 18, C['ink'], anchor='start', weight=0.4))
    return out, defs


def pages():
    return [('ゲームのながれ', page0()), ('いしを ひっくりかえそう', page1()),
            ('えを ひらこう', page2()), ('せってい', page3())]
