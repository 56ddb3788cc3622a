"""Writes every UI sprite SVG under assets/art/ (run: python3 assets/art/_gen/sprites.py)."""
import math
from common import *

SPRITES = []  # (name, w, h, screen)


# Full-screen backgrounds are drawn on a 640x1400 canvas and stretched to this height, a
# little taller than the tallest phones' 9:20 (640x1422), so no edge ever shows.
BG_DRAWN_H, BG_H = 1400, 1440


def put(name, w, h, body, defs='', screen=''):
    if h == BG_DRAWN_H and w == 640:
        content = svg(w, h, body, defs).replace(
            f'width="{w}" height="{h}" viewBox="0 0 {w} {h}"',
            f'width="{w}" height="{BG_H}" viewBox="0 0 {w} {h}" preserveAspectRatio="none"', 1)
        write(f'assets/{name}.svg', content)
        SPRITES.append((name, w, BG_H, screen))
        return
    write(f'assets/{name}.svg', svg(w, h, body, defs))
    SPRITES.append((name, w, h, screen))


def text_width(s, size):
    return sum(size * (1.0 if ord(ch) > 0x2000 else 0.56) for ch in s)


def fit(s, w, size):
    tw = text_width(s, size)
    return size if tw <= w else size * w / tw


KINDS = {
    #        top       bottom    edge      shadow    label     label outline
    'green': ('#A9DB7C', '#66AD4A', '#3F7A32', '#3A6E2C', '#FFFFFF', '#3A6E2C'),
    'cream': ('#FFFBEF', '#F3DFB4', '#B88B55', '#A87B47', C['ink'], None),
    'orange': ('#FFD07A', '#F29A3A', '#B8621E', '#A4561A', '#FFFFFF', '#9A4E16'),
    'wood': ('#D29A63', '#9C6336', '#6B4020', '#5E381B', '#FFF6E2', '#5E381B'),
    'pink': ('#FFC7D3', '#EE8DA6', '#B85A74', '#A04D64', '#FFFFFF', '#A04D64'),
    'sky': ('#C4EBFA', '#77C0E4', '#3F86AE', '#357596', '#FFFFFF', '#357596'),
    'grey': ('#EFEAE0', '#D5CCBB', '#A99F8C', '#948A78', '#8F8574', None),
}


def button_body(w, h, label='', kind='green', size=None, icon='', pressed=False, uid='b',
                label_dx=0, sub=None):
    top, bot, edge, shadow, fg, outl = KINDS[kind]
    r = min(h / 2 - 3, 26)
    depth = 0 if pressed else 6
    bh = h - 8
    y0 = 2 + (6 - depth)
    defs = lin(f'{uid}g', top, bot)
    out = ''
    if depth:
        out += f'<rect x="2" y="{2+depth}" width="{w-4}" height="{bh}" rx="{r}" fill="{shadow}"/>'
    out += (f'<rect x="2" y="{y0}" width="{w-4}" height="{bh}" rx="{r}" fill="url(#{uid}g)" '
            f'stroke="{edge}" stroke-width="3"/>')
    out += (f'<rect x="{8}" y="{y0+4}" width="{w-16}" height="{bh*0.42:.1f}" rx="{max(r-5,4)}" '
            f'fill="#FFFFFF" opacity="0.28"/>')
    cy = y0 + bh / 2
    if label:
        avail = w - 28 - (abs(label_dx) * 2)
        sz = fit(label, avail, size or bh * 0.46)
        ty = cy + sz * 0.36 - (sz * 0.28 if sub else 0)
        out += text(w / 2 + label_dx, ty, label, sz, fg, outl, ow=max(3, sz * 0.2))
        if sub:
            ssz = fit(sub, avail, sz * 0.5)
            out += text(w / 2 + label_dx, ty + ssz * 1.35, sub, ssz, fg, outl, ow=3, weight=0.6)
    out += icon
    return out, defs, cy


def button(name, w, h, label, kind='green', screen='', **kw):
    body, defs, _ = button_body(w, h, label, kind, uid=name.replace('/', '_'), **kw)
    put(name, w, h, body, defs, screen)


def icon_button(name, w, h, kind, icon_fn, screen='', label=None):
    body, defs, cy = button_body(w, h, '', kind, uid=name.replace('/', '_'))
    body += icon_fn(w / 2, cy - (10 if label else 0))
    if label:
        sz = fit(label, w - 20, 20)
        body += text(w / 2, h - 22, label, sz, KINDS[kind][4], KINDS[kind][5], ow=4)
    put(name, w, h, body, defs, screen)


def arrow(cx, cy, d, color='#FFFFFF', edge='#3A6E2C', s=1.0):
    # a fat rounded arrow pointing left (d=-1) or right (d=1)
    pts = [(-14, -16), (10, 0), (-14, 16)]
    p = ' '.join(f'{cx + d*x*s:.1f},{cy + y*s:.1f}' for x, y in pts)
    return (f'<polyline points="{p}" fill="none" stroke="{edge}" stroke-width="{18*s}" stroke-linecap="round" stroke-linejoin="round"/>'
            f'<polyline points="{p}" fill="none" stroke="{color}" stroke-width="{10*s}" stroke-linecap="round" stroke-linejoin="round"/>')


def panel(w, h, uid, fill1=C['cream'], fill2=C['cream2'], edge=C['wood'], inner=True, leaves=True, r=30):
    defs = lin(f'{uid}p', fill1, fill2)
    out = (f'<rect x="4" y="10" width="{w-8}" height="{h-14}" rx="{r}" fill="#000000" opacity="0.18"/>'
           f'<rect x="4" y="4" width="{w-8}" height="{h-14}" rx="{r}" fill="url(#{uid}p)" stroke="{edge}" stroke-width="6"/>')
    if inner:
        out += (f'<rect x="16" y="16" width="{w-32}" height="{h-38}" rx="{r-10}" fill="none" '
                f'stroke="{edge}" stroke-width="2" stroke-dasharray="8 7" opacity="0.55"/>')
    if leaves:
        out += g(leaf_shape(40, 12), 26, 24, rot=-50) + g(leaf_shape(30, 10, C['moss']), 26, 24, rot=-100)
        out += g(leaf_shape(40, 12), w - 26, h - 30, rot=130) + g(leaf_shape(30, 10, C['moss']), w - 26, h - 30, rot=80)
    return out, defs


def stone_icon(cx, cy, r, white=True):
    if white:
        return (f'<circle cx="{cx}" cy="{cy+2}" r="{r}" fill="#000000" opacity="0.2"/>'
                f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{C["stone_w"]}" stroke="#B9A889" stroke-width="2"/>'
                f'<ellipse cx="{cx-r*0.3}" cy="{cy-r*0.35}" rx="{r*0.4}" ry="{r*0.25}" fill="#FFFFFF"/>')
    return (f'<circle cx="{cx}" cy="{cy+2}" r="{r}" fill="#000000" opacity="0.2"/>'
            f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{C["stone_b"]}" stroke="#1E1512" stroke-width="2"/>'
            f'<ellipse cx="{cx-r*0.3}" cy="{cy-r*0.35}" rx="{r*0.4}" ry="{r*0.25}" fill="#FFFFFF" opacity="0.3"/>')


# ------------------------------------------------------------------ board and stones
def board():
    N, cell, fr = 8, 72, 16
    W = N * cell + 2 * fr
    defs = lin('wood', '#C98E58', '#8E5A30')
    out = f'<path fill-rule="evenodd" fill="url(#wood)" stroke="{C["wood_d"]}" stroke-width="3" d="M{1.5},{1.5+10} Q1.5,1.5 {11.5},1.5 L{W-11.5},1.5 Q{W-1.5},1.5 {W-1.5},{11.5} L{W-1.5},{W-11.5} Q{W-1.5},{W-1.5} {W-11.5},{W-1.5} L11.5,{W-1.5} Q1.5,{W-1.5} 1.5,{W-11.5} Z M{fr},{fr} L{fr},{W-fr} L{W-fr},{W-fr} L{W-fr},{fr} Z"/>'
    # wood grain and a light inner lip
    for i in range(6):
        y = 4 + i * 2
        out += f'<path d="M14,{y+0.5} L{W-14},{y+0.5}" stroke="#FFFFFF" stroke-width="0.8" opacity="{0.12 - i*0.015:.3f}"/>'
    out += f'<rect x="{fr-1.5}" y="{fr-1.5}" width="{N*cell+3}" height="{N*cell+3}" fill="none" stroke="{C["wood_d"]}" stroke-width="3"/>'
    # thin grid over the cells, faint so an opened picture stays clear
    for i in range(1, N):
        p = fr + i * cell
        out += f'<path d="M{p},{fr} L{p},{W-fr} M{fr},{p} L{W-fr},{p}" stroke="#3B2A1A" stroke-width="1.2" opacity="0.28"/>'
    # star points like a classic board
    for x, y in ((2, 2), (6, 2), (2, 6), (6, 6)):
        out += f'<circle cx="{fr+x*cell}" cy="{fr+y*cell}" r="3.5" fill="#3B2A1A" opacity="0.45"/>'
    # corner leaves on the frame
    for (x, y, r) in ((8, 8, -45), (W - 8, 8, 45), (8, W - 8, -135), (W - 8, W - 8, 135)):
        out += g(leaf_shape(22, 7, C['leaf'], C['leaf_d'], 1.6), x, y, rot=r + 180)
    put('art/board/board', W, W, out, defs, 'game: frame and grid over the 8x8 cells (cell 72)')


def tile_base(uid):
    defs = lin(f'{uid}t', '#D6EDBC', '#B4D996')
    out = (f'<rect x="0" y="0" width="72" height="72" fill="#86B86A"/>'
           f'<rect x="1.5" y="1.5" width="69" height="69" rx="7" fill="url(#{uid}t)"/>'
           f'<path d="M4,66 L4,9 Q4,4 9,4 L63,4" fill="none" stroke="#FFFFFF" stroke-width="2.4" opacity="0.45" stroke-linecap="round"/>'
           f'<path d="M8,68 L63,68 Q68,68 68,63 L68,8" fill="none" stroke="#4F8A3A" stroke-width="2.4" opacity="0.55" stroke-linecap="round"/>')
    return out, defs


def cells():
    out, defs = tile_base('e')
    # a faint leaf pressed into the moss
    out += g(leaf_shape(30, 10, '#C6E4A8', '#A9D18A', 1.4), 36, 52, rot=35, extra='opacity="0.9"')
    put('art/board/cell_empty', 72, 72, out, defs, 'game: covered cell (hides the picture)')
    for white in (True, False):
        o, d = tile_base('w' if white else 'k')
        gid = 'sw' if white else 'sb'
        if white:
            d += rad(gid, [(0, '#FFFFFF', 1), (0.6, '#FBF4E2', 1), (1, '#E4D6B6', 1)], 0.38, 0.35, 0.7)
            edge = '#B9A889'
        else:
            d += rad(gid, [(0, '#6A5650', 1), (0.55, '#3B2C2A', 1), (1, '#201715', 1)], 0.38, 0.35, 0.7)
            edge = '#150E0C'
        o += '<ellipse cx="37" cy="40.5" rx="27" ry="26" fill="#2C4A20" opacity="0.35"/>'
        o += f'<circle cx="36" cy="36" r="27" fill="url(#{gid})" stroke="{edge}" stroke-width="1.6"/>'
        o += f'<ellipse cx="27" cy="25" rx="10" ry="6" fill="#FFFFFF" opacity="{0.85 if white else 0.22}" transform="rotate(-30 27 25)"/>'
        put(f'art/board/stone_{"white" if white else "black"}', 72, 72, o, d,
            'game: cell holding the ' + ('player' if white else 'computer') + "'s stone")


# ------------------------------------------------------------------ digits
def digits():
    for big in (True, False):
        w, h = (40, 56) if big else (20, 28)
        for n in range(10):
            sz = h * 1.0
            body = text(w / 2, h * 0.86, str(n), sz, C['cream'] if big else C['ink'],
                        C['ink'] if big else None, ow=h * 0.16, weight=h * 0.05)
            put(f'art/digits/{"big" if big else "small"}_{n}', w, h, body, '',
                'game scores, result counts' if big else 'stage tile counts')


# ------------------------------------------------------------------ game screen
def game():
    # turn indicators
    for who, label, white in (('player', 'あなたのばん', True), ('cpu', 'あいてのばん', False)):
        w, h = 280, 64
        kind = 'cream' if white else 'wood'
        body, defs, cy = button_body(w, h, label, kind, uid=who, size=28, label_dx=18)
        body += stone_icon(34, cy, 18, white)
        put(f'art/game/turn_{who}', w, h, body, defs, 'game: turn indicator')
    # score plates: the digits sit in the right half
    for who, label, white in (('player', 'あなた', True), ('cpu', 'あいて', False)):
        w, h = 290, 100
        p, d = panel(w, h, who, leaves=False, r=24,
                     fill1='#FFFBEF' if white else '#8D6A52', fill2='#F3DFB4' if white else '#5E4434',
                     edge=C['wood'] if white else '#3E2A1E')
        p += stone_icon(46, 44, 24, white)
        p += text(122, 56, label, 26, C['ink'] if white else C['cream'])
        p += f'<rect x="180" y="16" width="92" height="58" rx="14" fill="#000000" opacity="0.12"/>'
        put(f'art/game/score_{who}', w, h, p, d, 'game: score plate (two big digits go in the dark box, centre offset +81,-5)')
    # notice board and its texts
    p, d = panel(460, 170, 'info')
    put('art/game/info_board', 460, 170, p, d, 'game: notice panel behind InfoText')
    for name, label, color, outl in (('info_pass', 'パス！', C['orange'], C['ink']),
                                     ('info_gameover', 'ゲームしゅうりょう', C['berry'], C['ink']),
                                     ('info_final', 'けっかはっぴょう！', C['leaf_d'], C['ink'])):
        w, h = 400, 96
        sz = fit(label, w - 20, 60)
        body = text(w / 2, h / 2 + sz * 0.36, label, sz, color, '#FFFFFF', ow=10, weight=1.6)
        put(f'art/game/{name}', w, h, body, '', 'game: notice text (InfoSprite)')
    # Tamble poses
    for i, pose in enumerate(('idle', 'cheer', 'think', 'wave')):
        extra = ''
        if pose == 'cheer':
            extra = sparkle(26, 40, 12, C['sun']) + sparkle(150, 34, 9, C['sun']) + sparkle(142, 70, 6, '#FFFFFF')
        if pose == 'think':
            extra = text(140, 48, '？', 34, C['ink2'], '#FFFFFF', ow=6)
        if pose == 'wave':
            extra = (f'<path d="M148,40 q6,6 0,12 M156,34 q9,10 0,22" fill="none" stroke="{C["ink2"]}" '
                     f'stroke-width="3" stroke-linecap="round" opacity="0.6"/>')
        body = '<ellipse cx="80" cy="150" rx="52" ry="8" fill="#2C4A20" opacity="0.25"/>'
        body += tamble(pose, 1.0, 80, 104) + extra
        put(f'art/game/tamble_{i}', 170, 170, body, '', 'game: Tambles (character picture)')
    button('art/game/menu_btn', 150, 64, 'メニュー', 'wood', 'game: MenuBtn')
    p, d = panel(500, 320, 'menu')
    p += tamble('surprise', 0.62, 86, 214)
    p += text(270, 120, 'ゲームをやめますか？', 34, C['ink'])
    p += text(290, 180, 'このゲームのきろくは', 22, C['ink2'], weight=0.6)
    p += text(290, 212, 'のこりません', 22, C['ink2'], weight=0.6)
    put('art/game/menu_panel', 500, 320, p, d, 'game: give-up confirmation panel')
    button('art/game/yes_btn', 180, 76, 'はい', 'orange', 'game: Yes (give up)')
    button('art/game/no_btn', 180, 76, 'いいえ', 'green', 'game: No (keep playing)')
    # background: a clearing under the trees; the middle stays calm for the board
    W, H = 640, 1400
    defs = lin('gbg', None, None, stops=[(0, '#CFE8B4'), (0.5, '#E4F2CF'), (1, '#A9D088')])
    defs += rad('glow', [(0, '#FFFBE0', 0.7), (1, '#FFFBE0', 0)])
    body = f'<rect width="{W}" height="{H}" fill="url(#gbg)"/>'
    body += f'<ellipse cx="320" cy="640" rx="460" ry="560" fill="url(#glow)"/>'
    import random
    rnd = random.Random(7)
    # canopy along the top edge
    for i in range(9):
        x = -20 + i * 85
        r = 70 + (i % 3) * 18
        body += f'<circle cx="{x}" cy="{40 + (i % 2) * 30}" r="{r}" fill="#6FAE52"/>'
    for i in range(9):
        x = 20 + i * 80
        body += f'<circle cx="{x}" cy="{10 + (i % 2) * 20}" r="{55 + (i % 3) * 10}" fill="#86C266"/>'
    for i in range(7):
        body += f'<circle cx="{40 + i * 95}" cy="{-6}" r="40" fill="#9ED27C"/>'
    # light rays through the leaves
    for x in (120, 300, 470):
        body += f'<path d="M{x},100 L{x+40},100 L{x+160},1300 L{x+20},1300 Z" fill="#FFFFFF" opacity="0.07"/>'
    # leaves drifting near the sides
    for i in range(22):
        x = rnd.choice([rnd.uniform(-10, 30), rnd.uniform(610, 650)])
        y = rnd.uniform(150, 1250)
        body += g(leaf_shape(30, 10, rnd.choice([C['leaf'], C['moss'], '#95C86F']), C['leaf_d'], 1.5),
                  x, y, rot=rnd.uniform(0, 360), extra='opacity="0.8"')
    # ground with bushes, mushrooms and flowers
    body += hills(1230, 60, '#93C672', W, 3, 1.0) + hills(1290, 40, '#7DB55C', W, 4, 2.0)
    for x, y, s in ((30, 1250, 1.4), (600, 1240, 1.6)):
        body += round_tree(x, y, s)
    for i in range(7):
        x = 40 + i * 95
        body += f'<ellipse cx="{x}" cy="{1300 + (i % 2) * 14}" rx="62" ry="36" fill="#5E9A45"/>'
        body += f'<ellipse cx="{x - 14}" cy="{1290 + (i % 2) * 14}" rx="34" ry="20" fill="#74B058"/>'
    body += f'<rect x="0" y="1320" width="{W}" height="80" fill="#6FA552"/>'
    for i in range(16):
        body += flower(20 + i * 40, 1330 + (i % 3) * 18, 1.0, [C['pink'], '#FFFFFF', C['sun'], C['lav']][i % 4], stem=False)
    body += mushroom(110, 1300, 0.8) + mushroom(540, 1310, 0.7, C['orange'])
    put('art/game/background', W, H, body, defs, 'game: background (covers 640x1440)')


# ------------------------------------------------------------------ result screen
def result():
    for name, label, color, deco in (('win', 'あなたのかち！', C['orange'], 'cheer'),
                                     ('lose', 'ざんねん…まけ', C['sky_d'], 'think'),
                                     ('draw', 'ひきわけ', C['leaf_d'], 'idle')):
        w, h = 520, 150
        defs = lin(f'{name}r', '#FFFFFF', '#FFF3D6')
        body = (f'<path d="M30,40 L490,40 L470,75 L490,110 L30,110 L50,75 Z" fill="{color}" '
                f'stroke="{C["ink2"]}" stroke-width="3" stroke-linejoin="round"/>'
                f'<path d="M70,28 L450,28 L450,122 L70,122 Z" fill="url(#{name}r)" stroke="{C["ink2"]}" stroke-width="3"/>')
        sz = fit(label, 360, 56)
        body += text(260, 75 + sz * 0.36, label, sz, color, C['ink'], ow=6, weight=1.4)
        if name == 'win':
            body += sparkle(40, 20, 14, C['sun']) + sparkle(484, 130, 12, C['sun']) + star(470, 22, 12, C['sun'])
        if name == 'lose':
            body += '<path d="M60,130 q5,-10 10,0 q-5,8 -10,0 Z" fill="#8DC9EA"/>'
        put(f'art/result/{name}', w, h, body, defs, 'result: caption')
    p, d = panel(580, 380, 'res')
    p += stone_icon(150, 96, 36, True) + stone_icon(430, 96, 36, False)
    p += text(150, 172, 'あなた', 26, C['ink']) + text(430, 172, 'あいて', 26, C['ink'])
    p += text(290, 112, 'VS', 44, C['wood'], '#FFFFFF', ow=6)
    for x in (150, 430):
        p += f'<rect x="{x-70}" y="200" width="140" height="110" rx="20" fill="{C["wood"]}" opacity="0.16"/>'
    p += text(290, 270, 'たい', 30, C['ink2'], weight=0.6)
    put('art/result/panel', 580, 380, p, d,
        'result: panel; the player count goes in the left box (centre offset -140,+65), the computer count in the right (+140,+65)')
    button('art/result/share_btn', 250, 84, 'シェアする', 'sky', 'result: ShareBtn')
    button('art/result/top_btn', 250, 84, 'トップへ', 'cream', 'result: TopBtn')
    button('art/result/menu_btn', 250, 84, 'ステージへ', 'green', 'result: MenuBtn (back to stages)')
    button('art/result/applist_btn', 250, 84, 'ほかのアプリ', 'orange', 'result: app list')
    # background: a warm late-afternoon glade
    W, H = 640, 1400
    defs = lin('rbg', '#FFE9B8', '#F8C98B', stops=[(0, '#FFF1CC'), (0.55, '#FAD9A0'), (1, '#C7D98F')])
    body = f'<rect width="{W}" height="{H}" fill="url(#rbg)"/>'
    for i in range(12):
        a = -90 + (i - 5.5) * 15
        x2 = 320 + 1600 * math.cos(math.radians(a))
        y2 = 200 + 1600 * math.sin(math.radians(a + 180)) * -1
        body += f'<path d="M320,200 L{320+1600*math.cos(math.radians(a-4)):.0f},{200-1600*math.sin(math.radians(a-4))*-1:.0f} L{x2:.0f},{y2:.0f} Z" fill="#FFFFFF" opacity="0.10"/>'
    body += hills(1180, 120, '#A8CF7E', W, 2, 0.3) + hills(1260, 80, '#8DBE66', W, 3, 1.4)
    for x, s in ((60, 1.4), (590, 1.6), (520, 1.0)):
        body += round_tree(x, 1230, s)
    for i in range(14):
        body += flower(30 + i * 45, 1320 + (i % 3) * 20, 1.1, [C['pink'], '#FFFFFF', C['sun']][i % 3])
    put('art/result/background', W, H, body, defs, 'result: background')


# ------------------------------------------------------------------ stage select
def select():
    button('art/select/back_btn', 160, 68, 'もどる', 'wood', 'stage select: BackBtn')
    icon_button('art/select/prev_btn', 120, 96, 'green', lambda x, y: arrow(x, y, -1), 'stage select: PrevBtn', 'まえ')
    icon_button('art/select/next_btn', 120, 96, 'green', lambda x, y: arrow(x, y, 1), 'stage select: NextBtn', 'つぎ')
    # tile: window 192x192 at (12,14) for the thumbnail and covers; right column for
    # the stage label, count digits and completion button
    w, h = 296, 222
    defs = lin('tf', '#FFFBEF', '#F1DBAB')
    shape = (f'M23,4 L{w-23},4 Q{w-3},4 {w-3},24 L{w-3},{h-24} Q{w-3},{h-6} {w-23},{h-6} L23,{h-6} Q3,{h-6} 3,{h-24} L3,24 Q3,4 23,4 Z '
             f'M12,14 L12,206 L204,206 L204,14 Z')
    # the shadow is frame-shaped too, so the thumbnail seen through the window is not darkened
    body = (f'<path fill-rule="evenodd" d="{shape}" fill="#000000" opacity="0.18" transform="translate(0 4)"/>'
            f'<path fill-rule="evenodd" fill="url(#tf)" stroke="{C["wood"]}" stroke-width="4" d="{shape}"/>'
            f'<rect x="10.5" y="12.5" width="195" height="195" rx="3" fill="none" stroke="{C["wood_d"]}" stroke-width="3"/>')
    body += f'<rect x="214" y="84" width="72" height="40" rx="12" fill="{C["wood"]}" opacity="0.14"/>'
    body += text(250, 144, '/64', 18, C['ink2'], weight=0.6)
    put('art/select/tile_frame', w, h, body, defs,
        'stage select: tile frame; thumbnail window 192x192 (centre offset -42,-1), label badge at (+102,-66), '
        'count digits in the box at (+102,-7), completion button at (+102,+70)')
    # one cover square = 1/8 of the thumbnail window
    o, d = tile_base('cv')
    put('art/select/cover', 24, 24, g(o, s=24 / 72), d, 'stage select: cover square over the thumbnail')
    for n in range(16):
        body = f'<circle cx="32" cy="32" r="28" fill="{C["leaf"]}" stroke="{C["leaf_d"]}" stroke-width="3"/>'
        body += g(leaf_shape(20, 7, C['moss'], C['leaf_d'], 1.5), 46, 8, rot=40)
        sz = 34 if n < 9 else 28
        body += text(32, 32 + sz * 0.36, str(n + 1), sz, '#FFFFFF', C['leaf_dd'], ow=5)
        put(f'art/select/label_{n}', 64, 64, body, '', 'stage select: stage number badge on tile')
    body, defs, cy = button_body(80, 64, 'みる', 'orange', uid='comp', size=24)
    body += sparkle(66, 12, 8, '#FFFFFF')
    put('art/select/comp_btn', 80, 64, body, defs, 'stage select: completion button (complete stage)')
    body, defs, cy = button_body(80, 64, '', 'grey', uid='compoff')
    body += (f'<rect x="28" y="{cy-6}" width="24" height="18" rx="4" fill="#A99F8C"/>'
             f'<path d="M33,{cy-6} L33,{cy-12} Q40,{cy-22} 47,{cy-12} L47,{cy-6}" fill="none" stroke="#A99F8C" stroke-width="4"/>')
    put('art/select/comp_btn_off', 80, 64, body, defs, 'stage select: CompBtn image while incomplete (lock)')
    w, h = 460, 90
    body, defs, _ = button_body(w, h, '', 'cream', uid='hdr', pressed=True)
    body += text(w / 2, 60, 'ステージをえらんでね', 36, C['ink'])
    body += g(leaf_shape(34, 11), 36, 60, rot=-60) + g(leaf_shape(34, 11), w - 36, 60, rot=60)
    put('art/select/header', w, h, body, defs, 'stage select: header')
    for page, (c1, c2, leafc) in enumerate((('#E6F4CF', '#B8DB96', (C['leaf'], C['moss'], '#95C86F')),
                                            ('#FCE9C8', '#F1C58B', ('#E9A04C', '#D9673A', '#F2C14E')))):
        W, H = 640, 1400
        defs = lin(f'sb{page}', c1, c2)
        body = f'<rect width="{W}" height="{H}" fill="url(#sb{page})"/>'
        import random
        rnd = random.Random(11 + page)
        for i in range(60):
            x, y = rnd.uniform(-20, W + 20), rnd.uniform(-20, H + 20)
            body += g(leaf_shape(30, 10, rnd.choice(leafc), '#00000022', 0, vein=False),
                      x, y, rot=rnd.uniform(0, 360), extra='opacity="0.35"')
        put(f'art/select/background_{page}', W, H, body, defs, f'stage select: page {page} background (BackSprite[{page}])')


# ------------------------------------------------------------------ completed viewer
def comp():
    W, H = 640, 1400
    defs = rad('cbg', [(0, '#3F6B3A', 1), (1, '#1C3320', 1)], 0.5, 0.45, 0.7)
    body = f'<rect width="{W}" height="{H}" fill="url(#cbg)"/>'
    import random
    rnd = random.Random(5)
    for i in range(70):
        body += sparkle(rnd.uniform(0, W), rnd.uniform(0, H), rnd.uniform(3, 9), '#FFF3B0', rnd.uniform(0.3, 0.9))
    put('art/comp/background', W, H, body, defs, 'completed viewer: background')
    # frame with a 576 window
    fr = 22
    S = 576 + 2 * fr
    defs = lin('cf', '#F7D88A', '#C58F3C')
    body = (f'<path fill-rule="evenodd" fill="url(#cf)" stroke="#7A4A26" stroke-width="3" '
            f'd="M2,14 Q2,2 14,2 L{S-14},2 Q{S-2},2 {S-2},14 L{S-2},{S-14} Q{S-2},{S-2} {S-14},{S-2} L14,{S-2} Q2,{S-2} 2,{S-14} Z '
            f'M{fr},{fr} L{fr},{S-fr} L{S-fr},{S-fr} L{S-fr},{fr} Z"/>'
            f'<rect x="{fr-2}" y="{fr-2}" width="580" height="580" fill="none" stroke="#7A4A26" stroke-width="4"/>'
            f'<rect x="8" y="8" width="{S-16}" height="{S-16}" rx="8" fill="none" stroke="#FFF6D0" stroke-width="2" opacity="0.7"/>')
    for (x, y) in ((11, 11), (S - 11, 11), (11, S - 11), (S - 11, S - 11)):
        body += star(x, y, 12, '#FFF3B0', extra=f'stroke="#7A4A26" stroke-width="1.5"')
    put('art/comp/frame', S, S, body, defs, 'completed viewer: golden frame around the 576 picture')
    w, h = 460, 110
    body = (f'<path d="M20,30 L440,30 L420,62 L440,94 L20,94 L40,62 Z" fill="{C["berry"]}" stroke="{C["ink2"]}" stroke-width="3" stroke-linejoin="round"/>'
            f'<rect x="70" y="16" width="320" height="92" rx="14" fill="#FFF6E2" stroke="{C["ink2"]}" stroke-width="3"/>')
    body += text(230, 78, 'かんせい！', 48, C['berry'], C['ink'], ow=6)
    body += sparkle(50, 14, 12, C['sun']) + sparkle(420, 100, 10, C['sun'])
    put('art/comp/caption', w, h, body, '', 'completed viewer: caption')
    body = text(180, 30, 'タップでとじる', 26, '#FFFFFF', '#1C3320', ow=6)
    put('art/comp/close_hint', 360, 44, body, '', 'completed viewer: close hint')
    button('art/comp/share_btn', 250, 84, 'シェアする', 'sky', 'completed viewer: share button')


# ------------------------------------------------------------------ title
def title():
    w, h = 580, 300
    defs = lin('tl', '#FFE59A', '#F29A3A')
    body = ''
    body += g(leaf_shape(80, 26), 70, 118, rot=-70) + g(leaf_shape(66, 22, C['moss']), 70, 118, rot=-110)
    body += g(leaf_shape(80, 26), 510, 118, rot=70) + g(leaf_shape(66, 22, C['moss']), 510, 118, rot=110)
    body += text(290, 92, 'もりの', 52, '#FFFFFF', C['leaf_dd'], ow=14, weight=1.5)
    body += text(290, 196, 'タンブル', 110, 'url(#tl)', C['ink'], ow=18, weight=2.5, spacing=4)
    # ribbon with the game's English name
    body += (f'<path d="M120,226 L460,226 L444,250 L460,274 L120,274 L136,250 Z" fill="{C["leaf_d"]}" '
             f'stroke="{C["leaf_dd"]}" stroke-width="3" stroke-linejoin="round"/>')
    body += text(290, 259, 'Tamble Reversi', 28, '#FFFFFF', weight=0.8, spacing=2)
    body += sparkle(70, 40, 14, C['sun']) + sparkle(520, 36, 10, C['sun']) + sparkle(540, 200, 8, '#FFFFFF')
    put('art/title/title', w, h, body, defs, 'title: logo')
    W, H = 640, 1400
    body, defs = forest_scene(W, H, 'ttl')
    body += '<ellipse cx="320" cy="1010" rx="120" ry="18" fill="#2C4A20" opacity="0.3"/>'
    body += tamble('wave', 2.3, 320, 900)
    put('art/title/background', W, H, body, defs, 'title: background with Tamble')
    button('art/title/start_btn', 360, 104, 'スタート', 'orange', 'title: start control', size=46)
    button('art/title/privacy_btn', 280, 60, 'プライバシーポリシー', 'cream', 'title: privacy control', size=22)
    button('art/title/contact_btn', 200, 60, 'おといあわせ', 'cream', 'title: contact control', size=22)
    # loading: a ring of leaves (looks right at any rotation) and its caption
    body = ''
    for i in range(8):
        a = i * 45
        body += g(leaf_shape(20, 8, C['leaf'] if i else C['orange'], C['leaf_d'] if i else '#B8621E', 2),
                  48 + 24 * math.cos(math.radians(a)), 48 + 24 * math.sin(math.radians(a)),
                  rot=a + 90, extra=f'opacity="{1 - i*0.1:.2f}"')
    body += acorn(48, 50, 1.1)
    put('art/title/loading', 96, 96, body, '', 'title: loading indicator')
    body = text(150, 30, 'よみこみちゅう…', 24, '#FFFFFF', C['leaf_dd'], ow=6)
    put('art/title/loading_text', 300, 44, body, '', 'title: loading caption')


def forest_scene(W, H, uid, sky=('#CDEFFB', '#FFF4D8')):
    defs = lin(f'{uid}s', sky[0], sky[1]) + rad(f'{uid}r', [(0, '#FFFBE0', 0.9), (1, '#FFFBE0', 0)])
    body = f'<rect width="{W}" height="{H}" fill="url(#{uid}s)"/>'
    body += f'<circle cx="470" cy="230" r="330" fill="url(#{uid}r)"/>'
    for i in range(7):
        a = 110 + i * 12
        body += (f'<path d="M470,230 L{470+1500*math.cos(math.radians(a-3)):.0f},{230+1500*math.sin(math.radians(a-3)):.0f} '
                 f'L{470+1500*math.cos(math.radians(a+3)):.0f},{230+1500*math.sin(math.radians(a+3)):.0f} Z" fill="#FFFFFF" opacity="0.10"/>')
    body += cloud(120, 180, 1.4) + cloud(520, 420, 1.1) + cloud(300, 90, 0.8)
    body += hills(760, 140, '#A9D48A', W, 2, 0.5) + hills(840, 90, '#8CC46C', W, 3, 2.0)
    for x, y, s in ((40, 820, 2.0), (600, 800, 2.4), (150, 880, 1.4), (500, 900, 1.6)):
        body += round_tree(x, y, s, fruit=C['berry'] if x == 500 else None)
    for x, y, s in ((-10, 900, 2.6), (650, 920, 2.8)):
        body += pine(x, y, s)
    body += hills(1000, 60, '#7DB55C', W, 3, 0.2)
    body += f'<rect x="0" y="1060" width="{W}" height="{H-1060}" fill="#6FA552"/>'
    import random
    rnd = random.Random(3)
    for i in range(40):
        body += grass_tuft(rnd.uniform(0, W), rnd.uniform(1000, H), rnd.uniform(0.8, 1.6), '#5E9545')
    for i in range(24):
        body += flower(rnd.uniform(10, W - 10), rnd.uniform(1010, H - 20), rnd.uniform(0.9, 1.4),
                       rnd.choice([C['pink'], '#FFFFFF', C['sun'], C['lav']]))
    body += mushroom(90, 1080, 1.0) + mushroom(130, 1090, 0.6, C['orange']) + mushroom(560, 1110, 0.8)
    return body, defs


# ------------------------------------------------------------------ start menu
def menu():
    W, H = 640, 1400
    body, defs = forest_scene(W, H, 'mn', sky=('#BFE6F7', '#FDF2D6'))
    body += '<rect width="640" height="1400" fill="#FFF6E2" opacity="0.35"/>'
    put('art/menu/background', W, H, body, defs, 'start menu: background')
    w, h = 440, 120
    body, d, cy = button_body(w, h, 'ゲームスタート', 'orange', uid='ms', size=44, label_dx=24)
    body += stone_icon(52, cy, 22, True)
    put('art/menu/start_btn', w, h, body, d, 'start menu: StartBtn')
    body, d, cy = button_body(340, 92, 'あそびかた', 'green', uid='mh', size=36, label_dx=20)
    body += g(f'<rect x="-16" y="-20" width="32" height="40" rx="4" fill="#FFFFFF" stroke="#3A6E2C" stroke-width="3"/>'
              f'<path d="M-8,-8 L8,-8 M-8,0 L8,0 M-8,8 L4,8" stroke="#3A6E2C" stroke-width="3"/>', 46, cy)
    put('art/menu/howto_btn', 340, 92, body, d, 'start menu: HowtoBtn')
    body, d, cy = button_body(340, 92, 'せってい', 'green', uid='mst', size=36, label_dx=20)
    body += gear(46, cy, 18, '#FFFFFF', '#3A6E2C')
    put('art/menu/setting_btn', 340, 92, body, d, 'start menu: SettingBtn')
    icon_button('art/menu/sound_btn', 120, 120, 'sky', speaker, 'start menu: SoundBtn', 'おと')
    body = (f'<circle cx="60" cy="47" r="28" fill="none" stroke="#FFFFFF" stroke-width="13"/>'
            f'<path d="M40,27 L80,67" stroke="#FFFFFF" stroke-width="13" stroke-linecap="round"/>'
            f'<circle cx="60" cy="47" r="28" fill="none" stroke="{C["berry"]}" stroke-width="7"/>'
            f'<path d="M40,27 L80,67" stroke="{C["berry"]}" stroke-width="7" stroke-linecap="round"/>')
    put('art/menu/sound_off', 120, 120, body, '', 'start menu: sound-off mark over SoundBtn')
    icon_button('art/menu/applist_btn', 120, 120, 'pink', apps_icon, 'start menu: app list', 'アプリ')
    icon_button('art/menu/chara_btn', 120, 120, 'orange', lambda x, y: tamble('idle', 0.42, x, y + 4),
                'start menu: character site', 'タンブル')
    body = text(260, 72, 'もりのタンブル', 60, '#FFFFFF', C['ink'], ow=12, weight=1.6)
    body += text(260, 112, 'Tamble Reversi', 24, C['leaf_dd'], '#FFFFFF', ow=6, weight=0.8)
    put('art/menu/logo', 520, 130, body, '', 'start menu: small logo')


def gear(cx, cy, r, fill, edge):
    pts = []
    for i in range(16):
        rr = r if i % 2 == 0 else r * 0.75
        a = math.radians(i * 22.5)
        pts.append(f'{cx + rr*math.cos(a):.1f},{cy + rr*math.sin(a):.1f}')
    return (f'<polygon points="{" ".join(pts)}" fill="{fill}" stroke="{edge}" stroke-width="3" stroke-linejoin="round"/>'
            f'<circle cx="{cx}" cy="{cy}" r="{r*0.32}" fill="{edge}"/>')


def speaker(cx, cy):
    return (f'<path d="M{cx-22},{cy-9} L{cx-12},{cy-9} L{cx+2},{cy-21} L{cx+2},{cy+21} L{cx-12},{cy+9} L{cx-22},{cy+9} Z" '
            f'fill="#FFFFFF" stroke="#357596" stroke-width="3" stroke-linejoin="round"/>'
            f'<path d="M{cx+10},{cy-10} Q{cx+18},{cy} {cx+10},{cy+10} M{cx+16},{cy-18} Q{cx+30},{cy} {cx+16},{cy+18}" '
            f'fill="none" stroke="#FFFFFF" stroke-width="4.5" stroke-linecap="round"/>')


def apps_icon(cx, cy):
    out = ''
    for i, c in enumerate((C['sun'], C['leaf'], C['sky'], C['berry'])):
        x = cx - 20 + (i % 2) * 22
        y = cy - 20 + (i // 2) * 22
        out += f'<rect x="{x}" y="{y}" width="18" height="18" rx="5" fill="{c}" stroke="#FFFFFF" stroke-width="3"/>'
    return out


# ------------------------------------------------------------------ settings
SETTINGS_GROUPS = [
    ('lv', 'あいてのつよさ', [('lv0', 'よわい'), ('lv1', 'ふつう'), ('lv2', 'つよい')]),
]
TOGGLES = [('save', '負けてもマスを開ける'), ('put', '置ける場所を表示'), ('open', '開いたマスを表示')]


def settings():
    W, H = 640, 1400
    body, defs = paper_bg(W, H, 'st')
    put('art/settings/background', W, H, body, defs, 'settings: background')
    w, h = 460, 90
    body, d, _ = button_body(w, h, '', 'cream', uid='sh', pressed=True)
    body += gear(60, 44, 20, C['leaf'], C['leaf_d'])
    body += text(w / 2 + 10, 60, 'せってい', 40, C['ink'])
    put('art/settings/header', w, h, body, d, 'settings: header')
    for key, label in [('lv', 'あいてのつよさ')] + TOGGLES:
        w, h = 560, 56
        body = (f'<rect x="2" y="6" width="{w-4}" height="{h-10}" rx="22" fill="{C["wood"]}" opacity="0.9"/>')
        body += g(leaf_shape(28, 9, C['leaf'], C['leaf_d'], 2), 30, 40, rot=-60)
        body += text(56, 40, label, 28, '#FFFFFF', weight=0.8, anchor='start')
        put(f'art/settings/label_{key}', w, h, body, '', 'settings: group label')
    for key, label, icons in (('lv0', 'よわい', 1), ('lv1', 'ふつう', 2), ('lv2', 'つよい', 3)):
        for sel in (False, True):
            w, h = 176, 84
            uid = key + ('s' if sel else '')
            body, d, cy = button_body(w, h, label, 'orange' if sel else 'cream', uid=uid, size=30,
                                      pressed=sel, label_dx=0)
            # acorns show the strength at a glance
            for i in range(icons):
                body += acorn(w / 2 - (icons - 1) * 10 + i * 20, cy + 24, 0.62)
            if sel:
                body += check(w - 22, 16)
            name = f'art/settings/{key}_{"sel" if sel else "btn"}'
            put(name, w, h, body, d, 'settings: strength ' + ('selected state (under the button)' if sel else 'button'))
    for key, label in (('on', 'オン'), ('off', 'オフ')):
        for sel in (False, True):
            w, h = 176, 76
            uid = key + ('s' if sel else '')
            kind = ('green' if key == 'on' else 'wood') if sel else 'cream'
            body, d, cy = button_body(w, h, label, kind, uid=uid, size=32, pressed=sel)
            if sel:
                body += check(w - 22, 16)
            put(f'art/settings/{key}_{"sel" if sel else "btn"}', w, h, body, d,
                'settings: on/off choice ' + ('selected state (under the button)' if sel else 'button') + ', used by all three options')
    button('art/settings/back_btn', 200, 76, 'もどる', 'wood', 'settings: BackBtn')


def check(cx, cy):
    return (f'<circle cx="{cx}" cy="{cy}" r="15" fill="#FFFFFF" stroke="{C["leaf_d"]}" stroke-width="3"/>'
            f'<path d="M{cx-7},{cy} L{cx-2},{cy+6} L{cx+8},{cy-6}" fill="none" stroke="{C["leaf_d"]}" stroke-width="4" '
            f'stroke-linecap="round" stroke-linejoin="round"/>')


def paper_bg(W, H, uid):
    defs = lin(f'{uid}b', '#FFF8E6', '#F4E2BA')
    body = f'<rect width="{W}" height="{H}" fill="url(#{uid}b)"/>'
    import random
    rnd = random.Random(21)
    for i in range(90):
        x = rnd.choice([rnd.uniform(-20, 50), rnd.uniform(590, 660)])
        y = rnd.uniform(-20, H + 20)
        body += g(leaf_shape(rnd.uniform(26, 44), 11, rnd.choice([C['leaf'], C['moss'], '#95C86F', C['leaf_d']]),
                             C['leaf_dd'], 1.4), x, y, rot=rnd.uniform(0, 360))
    for i in range(10):
        body += flower(rnd.choice([rnd.uniform(8, 40), rnd.uniform(600, 632)]), rnd.uniform(0, H), 1.2,
                       rnd.choice([C['pink'], '#FFFFFF', C['sun']]), stem=False)
    return body, defs


# ------------------------------------------------------------------ service module
def service():
    p, d = panel(560, 400, 'al', leaves=True)
    put('art/service/alert_panel', 560, 400, p, d, 'service alerts: panel behind the texts (no label)')
    for name, kind in (('button', 'green'), ('button_alt', 'cream')):
        body, d, _ = button_body(240, 76, '', kind, uid=name)
        put(f'art/service/{name}', 240, 76, body, d, 'service alerts: button image behind its text (no label)')
    body = f'<rect width="640" height="640" fill="#1C2A18" opacity="0.55"/>'
    put('art/service/dim', 64, 64, f'<rect width="64" height="64" fill="#1C2A18" opacity="0.55"/>', '',
        'service alerts: dimming behind an alert (stretch to the screen)')
    w, h = 640, 96
    defs = lin('wh', '#8CC46C', '#5E9545')
    body = (f'<rect width="{w}" height="{h}" fill="url(#wh)"/>'
            f'<rect y="{h-6}" width="{w}" height="6" fill="{C["leaf_dd"]}"/>'
            f'<rect y="0" width="{w}" height="3" fill="#FFFFFF" opacity="0.3"/>')
    for i in range(8):
        body += g(leaf_shape(24, 8, C['moss'], C['leaf_d'], 1.2), 20 + i * 26, 88, rot=-70 + i * 20,
                  extra='opacity="0.55"')
    put('art/service/web_header', w, h, body, defs, 'web panel: header bar (title text set by code)')
    body, d, cy = button_body(80, 80, '', 'cream', uid='wc')
    body += (f'<path d="M26,{cy-14} L54,{cy+14} M54,{cy-14} L26,{cy+14}" stroke="{C["ink2"]}" stroke-width="8" stroke-linecap="round"/>')
    put('art/service/web_close', 80, 80, body, d, 'web panel: close control')


# ------------------------------------------------------------------ how-to
def howto():
    W, H = 640, 1400
    body, defs = paper_bg(W, H, 'hb')
    put('art/howto/background', W, H, body, defs, 'how-to: background')
    button('art/howto/back_btn', 200, 76, 'もどる', 'wood', 'how-to: BackBtn')
    icon_button('art/howto/prev_btn', 120, 96, 'green', lambda x, y: arrow(x, y, -1), 'how-to: previous page', 'まえ')
    icon_button('art/howto/next_btn', 120, 96, 'green', lambda x, y: arrow(x, y, 1), 'how-to: next page', 'つぎ')
    import howto as hw
    for i, (label, page) in enumerate(hw.pages()):
        w, h = 540, 90
        body, d, _ = button_body(w, h, '', 'green', uid=f'hh{i}', pressed=True)
        body += f'<circle cx="50" cy="45" r="28" fill="#FFFFFF" stroke="#3A6E2C" stroke-width="3"/>'
        body += text(50, 58, str(i + 1), 36, '#3A6E2C')
        sz = fit(label, w - 120, 36)
        body += text(w / 2 + 30, 45 + sz * 0.36, label, sz, '#FFFFFF', '#3A6E2C', ow=6)
        put(f'art/howto/head_{i}', w, h, body, d, 'how-to: page heading')
        pb, pd = page
        put(f'art/howto/page_{i}', 560, 760, pb, pd, 'how-to: page picture')


README_HEAD = '''# Sprites

Every picture of the game is an SVG here (UI sprites) or in `assets/resources/` (the 16
stage pictures). The build rasterises each one with `rsvg-convert` at 2x its design size
(a W x H design px sprite becomes a 2W x 2H PNG: 200 px per world unit, pivot at the
centre), reduces it to a palette PNG with `pngquant`, and writes it to
`${CMAKE_BINARY_DIR}/assets/<same path>.png`. The asset name is the path under `assets/`
without extension. Labels are drawn with IPA Gothic (`fonts-ipafont-gothic`).

Most SVGs are written by the scripts in `_gen/` so that the palette, the buttons and the
character stay consistent: edit the script and rerun it rather than the SVG.

    python3 assets/art/_gen/sprites.py    # UI sprites, how-to pages, this README
    python3 assets/art/_gen/pictures.py   # assets/resources/0..15.svg

Offsets given below are in design px from the sprite's centre, x to the right and y
downwards (as in the SVG); a world position is offset / 100 with y flipped.

Design frame: 640 design px wide, 1136 tall on a 9:16 phone; backgrounds are 640x1440 so
that they also cover 9:20 screens. The board is 8 x 8 cells of 72 px (576 x 576).

## Tints of the board cells (`colors` of the game screen, RGBA 0-255)

The covered cell is a light moss green and the tints multiply it:

| index | use | RGBA |
|---|---|---|
| 0 | opened square (open mode) | `[150, 215, 235, 255]` (sky blue) |
| 1 | legal move hint (put mode) | `[255, 214, 110, 255]` (warm gold) |
| 2 | legal move on an opened square | `[255, 160, 150, 255]` (coral) |

## Stage pictures

| name | design size | used by |
|---|---|---|
'''


def write_readme():
    import pictures
    out = README_HEAD
    for i, t in enumerate(pictures.TITLES):
        out += f'| `{i}` | 576x576 | game (under the board), completed viewer: {t} |\n'
    out += '\n## Sprites\n\n| name | design size | used by |\n|---|---|---|\n'
    for i in range(16):
        SPRITES.append((f'art/thumb/{i}', 192, 192, 'stage select: tile thumbnail of stage picture ' + str(i) + ' (made from assets/resources)'))
    for name, w, h, screen in sorted(SPRITES):
        out += f'| `{name}` | {w}x{h} | {screen} |\n'
    out += '''
## Sounds

Made at build time by `tools/soundgen` (our own additive synthesiser), 22050 Hz mono:
`sound/flip` (flip.wav, a wooden pop), `sound/result` (result.wav, a rising fanfare) and
`sound/bgm` (bgm.ogg, a 167 s seamless loop in F major: four 8-bar phrases played twice, the
second time with the tunes handed to other voices and a new arpeggio; Ogg Vorbis made
with sox).
The stage picture PNGs and sprites are palette PNGs (pngquant) to stay well inside the 15 MB
budget of the built assets folder.

## Contact sheet

The build writes `${CMAKE_BINARY_DIR}/docs/contact-sheet.png` with every sprite and its
name (`tools/contact_sheet.sh`, ImageMagick `montage`); a copy is kept in `docs/`.
'''
    write('assets/art/README.md', out)


if __name__ == '__main__':
    board(); cells(); digits(); game(); result(); select(); comp(); title(); menu(); settings()
    service(); howto()
    import json, os
    with open(os.path.join(ROOT, 'assets/art/_gen/sprites.json'), 'w') as f:
        json.dump(SPRITES, f, ensure_ascii=False, indent=0)
    write_readme()
    print(len(SPRITES), 'sprites')
