"""Writes the 16 stage pictures (576x576 design px) to assets/resources/N.svg."""
import math
import random
from common import *

S = 576


def fur(svgtext, color, dark):
    """A friend of Tamble: same shape, another coat."""
    return svgtext.replace(C['fur'], color).replace(C['fur_d'], dark)


def sky(uid, stops):
    return lin(uid, None, None, stops=stops), f'<rect width="{S}" height="{S}" fill="url(#{uid})"/>'


def birds(pts, color=C['ink2']):
    return ''.join(f'<path d="M{x-9},{y} Q{x-4},{y-6} {x},{y} Q{x+4},{y-6} {x+9},{y}" fill="none" '
                   f'stroke="{color}" stroke-width="2.2" stroke-linecap="round"/>' for x, y in pts)


def ground_flowers(rnd, n, y0, y1, colors, s=(0.7, 1.2)):
    return ''.join(flower(rnd.uniform(8, S - 8), rnd.uniform(y0, y1), rnd.uniform(*s), rnd.choice(colors))
                   for _ in range(n))


def vignette(uid, color='#3B2A1A', op=0.35):
    d = rad(uid, [(0.55, color, 0), (1, color, op)], 0.5, 0.5, 0.75)
    return d, f'<rect width="{S}" height="{S}" fill="url(#{uid})"/>'


# 0 sunrise meadow ---------------------------------------------------------------
def p0():
    d, b = sky('s0', [(0, '#FFC9A8'), (0.45, '#FFE7B8'), (1, '#CFEFF7')])
    b += sun(400, 250, 54, '#FFD45C', '#FFF1B8')
    b += cloud(120, 110, 1.2, '#FFF3EA') + cloud(470, 90, 0.9, '#FFF3EA') + cloud(300, 170, 0.6, '#FFFFFF', 0.8)
    b += birds([(180, 170), (205, 158), (228, 176)])
    b += hills(300, 70, '#B7D98F', S, 2, 1.2) + hills(350, 60, '#9CCB74', S, 3, 0.1)
    b += round_tree(70, 330, 0.9) + round_tree(520, 340, 0.7, fruit=C['berry'])
    b += hills(430, 50, '#86BD5E', S, 2, 2.5)
    rnd = random.Random(100)
    b += ''.join(grass_tuft(rnd.uniform(0, S), rnd.uniform(420, 576), rnd.uniform(0.8, 1.5), '#6FA64D') for _ in range(30))
    b += ground_flowers(rnd, 40, 430, 570, [C['pink'], '#FFFFFF', C['sun'], C['lav']])
    # a path winding to the hills
    b += '<path d="M250,576 Q280,500 320,460 Q350,430 330,400 L350,400 Q375,432 345,470 Q310,510 330,576 Z" fill="#E8CFA0" opacity="0.9"/>'
    b += '<ellipse cx="190" cy="520" rx="60" ry="10" fill="#2C4A20" opacity="0.25"/>'
    b += tamble('wave', 1.3, 190, 462)
    b += g('<path d="M0,0 Q10,-14 22,-6" stroke="#FFFFFF" stroke-width="3" fill="none"/>', 470, 300)
    b += sparkle(440, 190, 10, '#FFFFFF', 0.9)
    return d, b


# 1 mushroom village ---------------------------------------------------------------
def mush_house(x, y, s, cap, dots='#FFF6E2'):
    out = (f'<path d="M-38,0 Q-42,-50 -30,-70 L30,-70 Q42,-50 38,0 Z" fill="{C["cream"]}" stroke="{C["ink2"]}" stroke-width="2.5"/>'
           f'<rect x="-12" y="-36" width="24" height="36" rx="11" fill="{C["wood_d"]}" stroke="{C["ink2"]}" stroke-width="2"/>'
           f'<circle cx="7" cy="-18" r="2" fill="{C["sun"]}"/>'
           f'<circle cx="-22" cy="-50" r="8" fill="#FFE08A" stroke="{C["ink2"]}" stroke-width="2"/>'
           f'<circle cx="22" cy="-50" r="8" fill="#FFE08A" stroke="{C["ink2"]}" stroke-width="2"/>'
           f'<path d="M-80,-62 Q-78,-140 0,-146 Q78,-140 80,-62 Q0,-48 -80,-62 Z" fill="{cap}" stroke="{C["ink2"]}" stroke-width="2.5"/>'
           f'<path d="M-60,-100 Q-40,-130 -10,-136" stroke="#FFFFFF" stroke-width="6" fill="none" opacity="0.3" stroke-linecap="round"/>'
           f'<circle cx="-40" cy="-96" r="11" fill="{dots}"/><circle cx="10" cy="-118" r="9" fill="{dots}"/>'
           f'<circle cx="50" cy="-86" r="8" fill="{dots}"/><circle cx="-10" cy="-80" r="6" fill="{dots}"/>')
    return g(out, x, y, s)


def p1():
    d, b = sky('s1', [(0, '#F7A76C'), (0.5, '#FCD79A'), (1, '#FFEFC8')])
    b += sun(290, 300, 60, '#FFD36A', '#FFE9A8')
    b += cloud(90, 120, 1.0, '#FFE2C4') + cloud(470, 150, 1.2, '#FFE2C4')
    b += hills(330, 60, '#9AC27A', S, 2, 0.8)
    for x in (30, 100, 480, 550):
        b += pine(x, 340, 1.2, '#517F45', '#6B9A5A')
    b += f'<rect x="0" y="330" width="{S}" height="246" fill="#8DBA66"/>'
    b += '<path d="M200,576 Q260,470 290,400 L320,400 Q330,470 390,576 Z" fill="#E5C996"/>'
    b += mush_house(110, 420, 1.0, C['berry']) + mush_house(460, 410, 0.85, '#9B6FC4') + mush_house(300, 360, 0.55, C['orange'])
    # lanterns on a string
    b += '<path d="M0,250 Q150,300 288,260 Q430,300 576,250" fill="none" stroke="#5A3A1E" stroke-width="2"/>'
    for i, x in enumerate(range(30, 576, 60)):
        t = (x % 288) / 288
        y = 250 + 40 * math.sin(math.pi * t) - 2
        col = [C['sun'], C['berry'], C['leaf'], C['pink']][i % 4]
        b += f'<ellipse cx="{x}" cy="{y+12}" rx="9" ry="12" fill="{col}" stroke="{C["ink2"]}" stroke-width="1.5"/>'
        b += f'<circle cx="{x}" cy="{y+12}" r="16" fill="#FFF4C0" opacity="0.25"/>'
    rnd = random.Random(101)
    b += ground_flowers(rnd, 18, 450, 570, [C['pink'], '#FFFFFF', C['sun']])
    b += mushroom(40, 560, 0.8) + mushroom(540, 565, 0.7, C['orange'])
    b += '<ellipse cx="300" cy="540" rx="48" ry="9" fill="#2C4A20" opacity="0.25"/>'
    b += tamble('idle', 1.0, 300, 492)
    b += fur(tamble('wave', 0.7, 400, 520, flip=True), '#E3C7A0', '#9C7A52')
    return d, b


# 2 rainy pond -------------------------------------------------------------------
def p2():
    d, b = sky('s2', [(0, '#9FB6C8'), (0.6, '#C9D8DF'), (1, '#DDE7E2')])
    b += cloud(100, 80, 1.6, '#E6ECEF') + cloud(330, 60, 1.9, '#D8E1E6') + cloud(520, 100, 1.3, '#E6ECEF')
    b += hills(280, 60, '#8FB08A', S, 2, 0.3)
    for x in (40, 110, 470, 540):
        b += round_tree(x, 300, 1.0, '#86AE76', '#6A9660')
    b += f'<rect x="0" y="290" width="{S}" height="286" fill="#8CB97A"/>'
    d += lin('pond', None, None, stops=[(0, '#8EC5D6'), (1, '#5E9FB8')])
    b += '<ellipse cx="300" cy="440" rx="270" ry="110" fill="url(#pond)"/>'
    b += '<ellipse cx="300" cy="440" rx="270" ry="110" fill="none" stroke="#6E9C5C" stroke-width="6"/>'
    for cx, cy, r in ((200, 420, 30), (380, 470, 44), (300, 400, 20), (470, 420, 24), (150, 480, 18)):
        b += f'<ellipse cx="{cx}" cy="{cy}" rx="{r}" ry="{r*0.3}" fill="none" stroke="#D6EEF5" stroke-width="2"/>'
        b += f'<ellipse cx="{cx}" cy="{cy}" rx="{r*0.5}" ry="{r*0.15}" fill="none" stroke="#D6EEF5" stroke-width="1.5"/>'
    for cx, cy in ((130, 430), (440, 500), (250, 490)):
        b += (f'<path d="M{cx},{cy} m-26,0 a26,10 0 1,0 52,0 a26,10 0 1,0 -52,0" fill="#6DB25A" stroke="#3F7F35" stroke-width="2"/>'
              f'<path d="M{cx},{cy} L{cx+26},{cy-4}" stroke="#8CB97A" stroke-width="4"/>')
    b += flower(440, 494, 1.2, C['pink'], '#FFF6E2', stem=False)
    # a frog friend on a pad
    b += g('<ellipse cx="0" cy="0" rx="14" ry="10" fill="#7CC35E" stroke="#3F7F35" stroke-width="2"/>'
           '<circle cx="-7" cy="-9" r="5" fill="#7CC35E" stroke="#3F7F35" stroke-width="2"/><circle cx="7" cy="-9" r="5" fill="#7CC35E" stroke="#3F7F35" stroke-width="2"/>'
           '<circle cx="-7" cy="-9" r="2" fill="#222"/><circle cx="7" cy="-9" r="2" fill="#222"/>'
           '<path d="M-5,2 Q0,5 5,2" stroke="#3F7F35" stroke-width="1.5" fill="none"/>', 130, 422)
    # reeds
    for x in (30, 48, 540, 556):
        b += f'<path d="M{x},576 Q{x+4},470 {x-6},420" stroke="#5E8F45" stroke-width="4" fill="none"/>'
        b += f'<ellipse cx="{x-5}" cy="{440}" rx="5" ry="16" fill="#8A5A32"/>'
    # Tamble under a big leaf
    b += '<ellipse cx="470" cy="345" rx="40" ry="8" fill="#2C4A20" opacity="0.25"/>'
    b += tamble('look', 0.85, 470, 305)
    b += g(f'<path d="M0,0 L0,-90" stroke="{C["leaf_dd"]}" stroke-width="4"/>' +
           '<path d="M-70,-80 Q0,-140 70,-80 Q35,-92 0,-86 Q-35,-92 -70,-80 Z" fill="#5BAA46" stroke="#2F6430" stroke-width="3"/>'
           '<path d="M0,-86 Q2,-110 0,-124" stroke="#2F6430" stroke-width="2" fill="none"/>', 500, 320, rot=-8)
    rnd = random.Random(102)
    for _ in range(90):
        x, y = rnd.uniform(0, S), rnd.uniform(0, S)
        b += f'<path d="M{x:.0f},{y:.0f} l-5,14" stroke="#FFFFFF" stroke-width="2" opacity="0.55" stroke-linecap="round"/>'
    return d, b


# 3 autumn hill ------------------------------------------------------------------
def maple_leaf(x, y, s, rot, color):
    p = 'M0,-14 L4,-6 L12,-9 L9,-1 L15,3 L6,5 L7,13 L0,8 L-7,13 L-6,5 L-15,3 L-9,-1 L-12,-9 L-4,-6 Z'
    return g(f'<path d="{p}" fill="{color}"/><path d="M0,8 L0,16" stroke="{color}" stroke-width="1.5"/>', x, y, s, rot)


def p3():
    d, b = sky('s3', [(0, '#A7D3EE'), (0.6, '#E7EEDB'), (1, '#FDE7C0')])
    b += cloud(420, 100, 1.3) + cloud(140, 70, 0.9)
    b += hills(300, 90, '#E6B566', S, 2, 1.9) + hills(360, 70, '#D99A4E', S, 3, 0.4)
    for x, y, s, c1, c2 in ((70, 380, 1.4, '#E8623C', '#C0452C'), (200, 330, 1.0, '#F2A23A', '#D57E2A'),
                            (470, 360, 1.5, '#F0C24A', '#D79E32'), (380, 320, 0.8, '#E8623C', '#C0452C')):
        b += round_tree(x, y, s, c1, c2)
    b += hills(460, 60, '#C58A45', S, 2, 0.9)
    b += f'<path d="M0,470 Q288,420 576,470 L576,576 L0,576 Z" fill="#B57A3C"/>'
    rnd = random.Random(103)
    cols = ['#E8623C', '#F2A23A', '#F0C24A', '#C0452C']
    for _ in range(40):
        b += maple_leaf(rnd.uniform(0, S), rnd.uniform(470, 576), rnd.uniform(0.7, 1.2), rnd.uniform(0, 360), rnd.choice(cols))
    for _ in range(18):
        b += maple_leaf(rnd.uniform(0, S), rnd.uniform(40, 420), rnd.uniform(0.8, 1.3), rnd.uniform(0, 360), rnd.choice(cols))
    # a basket of acorns and chestnuts
    b += g(f'<path d="M-40,0 L-32,34 L32,34 L40,0 Z" fill="{C["wood_l"]}" stroke="{C["ink2"]}" stroke-width="2.5"/>'
           f'<path d="M-36,12 L36,12 M-34,22 L34,22" stroke="{C["wood_d"]}" stroke-width="2"/>'
           f'<path d="M-34,0 Q0,-44 34,0" fill="none" stroke="{C["wood_d"]}" stroke-width="4"/>', 380, 470)
    for i, (ax, ay) in enumerate(((360, 466), (378, 460), (396, 466), (370, 452), (390, 450))):
        b += acorn(ax, ay, 0.9, rot=(i - 2) * 15)
    b += '<ellipse cx="250" cy="520" rx="50" ry="9" fill="#5E3A1A" opacity="0.3"/>'
    b += tamble('cheer', 1.1, 250, 470, scarf='#E8623C')
    b += acorn(150, 530, 1.1, -20) + acorn(480, 545, 1.0, 30)
    return d, b


# 4 snowy night ------------------------------------------------------------------
def p4():
    d, b = sky('s4', [(0, '#1E2752'), (0.6, '#3B4A86'), (1, '#7C87C0')])
    rnd = random.Random(104)
    for _ in range(40):
        b += f'<circle cx="{rnd.uniform(0,S):.0f}" cy="{rnd.uniform(0,260):.0f}" r="{rnd.uniform(0.8,2):.1f}" fill="#FFFFFF" opacity="0.8"/>'
    b += '<circle cx="470" cy="90" r="34" fill="#FFF6D6"/><circle cx="485" cy="80" r="30" fill="#2A3466"/>'
    b += hills(300, 70, '#C9D6F0', S, 2, 0.7) + hills(350, 50, '#DDE6F7', S, 3, 2.2)
    for x, y, s in ((40, 360, 1.3), (120, 330, 0.9), (520, 350, 1.4), (450, 320, 0.8)):
        b += pine(x, y, s, '#2E5A4A', '#3E7060', snow='#F4F8FF')
    b += f'<path d="M0,400 Q288,360 576,400 L576,576 L0,576 Z" fill="#F1F5FD"/>'
    b += f'<path d="M0,450 Q200,430 576,460" stroke="#D5DFF2" stroke-width="8" fill="none"/>'
    # house with glowing windows
    b += g(f'<rect x="-60" y="-70" width="120" height="70" fill="#8E5A36" stroke="#4A2F1B" stroke-width="2.5"/>'
           f'<path d="M-76,-64 L0,-122 L76,-64 Z" fill="#B04A3A" stroke="#4A2F1B" stroke-width="2.5" stroke-linejoin="round"/>'
           f'<path d="M-80,-62 Q-40,-70 0,-124 Q40,-70 80,-62 Q60,-76 0,-114 Q-60,-76 -80,-62 Z" fill="#FFFFFF"/>'
           f'<rect x="28" y="-118" width="16" height="30" fill="#6B4423"/><rect x="26" y="-122" width="20" height="6" fill="#FFFFFF"/>'
           f'<circle cx="-30" cy="-40" r="34" fill="#FFD36A" opacity="0.25"/><circle cx="30" cy="-40" r="34" fill="#FFD36A" opacity="0.25"/>'
           f'<rect x="-44" y="-54" width="28" height="26" fill="#FFD36A" stroke="#4A2F1B" stroke-width="2"/>'
           f'<rect x="16" y="-54" width="28" height="26" fill="#FFD36A" stroke="#4A2F1B" stroke-width="2"/>'
           f'<path d="M-30,-54 L-30,-28 M-44,-41 L-16,-41 M30,-54 L30,-28 M16,-41 L44,-41" stroke="#4A2F1B" stroke-width="2"/>'
           f'<rect x="-10" y="-30" width="20" height="30" fill="#5A3A1E"/>', 420, 430)
    # smoke from the chimney
    b += '<path d="M456,300 Q446,280 460,262 Q474,244 462,226" stroke="#C9D3EA" stroke-width="8" fill="none" stroke-linecap="round" opacity="0.6"/>'
    # snowman
    b += g('<circle cx="0" cy="0" r="34" fill="#FFFFFF" stroke="#B8C6E2" stroke-width="2"/>'
           '<circle cx="0" cy="-48" r="24" fill="#FFFFFF" stroke="#B8C6E2" stroke-width="2"/>'
           '<circle cx="-8" cy="-52" r="3" fill="#333"/><circle cx="8" cy="-52" r="3" fill="#333"/>'
           '<path d="M0,-46 L16,-42 L0,-40 Z" fill="#F29A3A"/>'
           '<path d="M-22,-30 Q0,-20 22,-30 L22,-22 Q0,-12 -22,-22 Z" fill="#4E8F3A"/>'
           '<rect x="-16" y="-84" width="32" height="14" rx="3" fill="#B04A3A"/><rect x="-22" y="-72" width="44" height="6" rx="3" fill="#B04A3A"/>'
           '<circle cx="0" cy="-6" r="3" fill="#5A3A1E"/><circle cx="0" cy="8" r="3" fill="#5A3A1E"/>'
           '<path d="M-30,-10 L-56,-30 M30,-10 L54,-34" stroke="#6B4423" stroke-width="3"/>', 150, 470)
    b += '<ellipse cx="260" cy="535" rx="46" ry="8" fill="#8FA0C8" opacity="0.4"/>'
    b += tamble('cheer', 1.0, 260, 490, scarf='#E0604F')
    for _ in range(110):
        x, y, r = rnd.uniform(0, S), rnd.uniform(0, S), rnd.uniform(1.5, 4.5)
        b += f'<circle cx="{x:.0f}" cy="{y:.0f}" r="{r:.1f}" fill="#FFFFFF" opacity="0.85"/>'
    return d, b


# 5 starry lake ------------------------------------------------------------------
def p5():
    d, b = sky('s5', [(0, '#0F1538'), (0.55, '#2B2F6B'), (1, '#5A4D8E')])
    rnd = random.Random(105)
    # the milky way: a soft band of dots
    # the milky way: soft layered haze
    for k, ry in enumerate((90, 66, 44, 24)):
        b += f'<ellipse cx="288" cy="140" rx="{420 - k*40}" ry="{ry}" fill="#B9A8F0" opacity="0.07" transform="rotate(-18 288 140)"/>'
    for _ in range(160):
        x = rnd.uniform(0, S)
        y = 140 - (x - 288) * math.tan(math.radians(18)) + rnd.gauss(0, 30)
        b += f'<circle cx="{x:.0f}" cy="{y:.0f}" r="{rnd.uniform(0.6,1.6):.1f}" fill="#FFFFFF" opacity="{rnd.uniform(0.4,1):.2f}"/>'
    for _ in range(16):
        b += star(rnd.uniform(0, S), rnd.uniform(0, 300), rnd.uniform(3, 7), '#FFF3B0')
    b += sparkle(120, 70, 14, '#FFFFFF') + sparkle(470, 220, 10, '#FFF3B0')
    d += rad('halo5', [(0, '#FFF6D6', 0.45), (1, '#FFF6D6', 0)])
    b += '<circle cx="440" cy="90" r="80" fill="url(#halo5)"/><circle cx="440" cy="90" r="30" fill="#FFF6D6"/>'
    # far shore with a treeline
    b += f'<path d="M0,340 Q100,300 200,330 Q300,290 400,320 Q500,300 576,330 L576,360 L0,360 Z" fill="#1C2348"/>'
    for x in range(0, S, 34):
        b += pine(x + 10, 350, 0.6 + (x % 3) * 0.1, '#161C3C', '#232A52')
    d += lin('lake', None, None, stops=[(0, '#3E3F80'), (1, '#1D2152')])
    b += f'<rect x="0" y="350" width="{S}" height="226" fill="url(#lake)"/>'
    # reflections
    for i in range(7):
        w = 46 - i * 5
        b += f'<path d="M{440-w/2:.0f},{366+i*16} l{w},0" stroke="#FFF6D6" stroke-width="4" stroke-linecap="round" opacity="{0.5-i*0.05:.2f}"/>'
    for _ in range(40):
        x, y = rnd.uniform(0, S), rnd.uniform(360, 570)
        b += f'<path d="M{x:.0f},{y:.0f} l{rnd.uniform(8,24):.0f},0" stroke="#FFFFFF" stroke-width="1.5" opacity="{rnd.uniform(0.2,0.6):.2f}"/>'
    b += '<ellipse cx="260" cy="500" rx="100" ry="10" fill="#FFE08A" opacity="0.12"/>'
    b += tamble('think', 0.9, 236, 436).replace('"？"', '')
    # the boat
    b += g(f'<path d="M-90,0 Q0,40 90,0 L80,-10 L-80,-10 Z" fill="{C["wood"]}" stroke="{C["ink"]}" stroke-width="3"/>'
           f'<path d="M-84,-6 L84,-6" stroke="{C["wood_l"]}" stroke-width="3"/>'
           f'<path d="M40,-10 L40,-70" stroke="{C["ink"]}" stroke-width="3"/>'
           f'<circle cx="40" cy="-76" r="12" fill="#FFE08A" stroke="{C["ink"]}" stroke-width="2"/>'
           f'<circle cx="40" cy="-76" r="26" fill="#FFE08A" opacity="0.3"/>', 260, 470)
    b += sparkle(300, 340, 8, '#FFF3B0')
    # a shooting star
    b += '<path d="M90,190 L170,150" stroke="#FFFFFF" stroke-width="3" stroke-linecap="round" opacity="0.8"/>'
    b += star(172, 149, 7, '#FFFFFF')
    return d, b


# 6 cherry blossom picnic --------------------------------------------------------
def sakura_tree(x, y, s):
    out = (f'<path d="M-12,0 Q-8,-60 -30,-110 M-8,-40 Q10,-90 40,-120 M-10,0 L10,0 Q6,-50 0,-80" stroke="#7A4A36" '
           f'stroke-width="14" fill="none" stroke-linecap="round"/>')
    for cx, cy, r in ((-40, -130, 46), (30, -140, 52), (-4, -170, 44), (70, -110, 36), (-80, -100, 34)):
        out += f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="#F7B8C8"/>'
    for cx, cy, r in ((-30, -140, 30), (40, -150, 30), (0, -176, 24)):
        out += f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="#FCD3DD"/>'
    return g(out, x, y, s)


def petal(x, y, r, rot):
    return g('<path d="M0,-6 Q5,-2 0,6 Q-5,-2 0,-6 Z" fill="#F7A9BC"/>', x, y, r, rot)


def p6():
    d, b = sky('s6', [(0, '#BFE6F7'), (1, '#FFF1F4')])
    b += cloud(470, 80, 1.0) + cloud(250, 50, 0.7)
    b += hills(330, 60, '#B9DC96', S, 2, 0.4)
    b += sakura_tree(110, 400, 1.3) + sakura_tree(480, 360, 0.9)
    b += f'<path d="M0,380 Q288,350 576,380 L576,576 L0,576 Z" fill="#A4D07E"/>'
    # picnic blanket
    b += g('<path d="M-150,0 L150,0 L120,-70 L-120,-70 Z" fill="#F6F0E6" stroke="#C9B8A0" stroke-width="2"/>' +
           ''.join(f'<path d="M{-150+i*37.5},0 L{-120+i*30},-70" stroke="#E0604F" stroke-width="8" opacity="0.8"/>' for i in range(9)) +
           ''.join(f'<path d="M{-150+i*7.5},{-i*17.5} L{150-i*7.5},{-i*17.5}" stroke="#E0604F" stroke-width="8" opacity="0.6"/>' for i in range(1, 4)),
           300, 520)
    # lunch: rice balls and tea
    for ox in (230, 262):
        b += (f'<path d="M{ox},{478} L{ox+14},{454} L{ox+28},{478} Q{ox+14},{484} {ox},{478} Z" fill="#FFFFFF" stroke="#9C8A70" stroke-width="2"/>'
              f'<rect x="{ox+8}" y="468" width="12" height="12" fill="#2F4A2A"/>')
    b += (f'<rect x="340" y="446" width="24" height="30" rx="4" fill="#8FC7A0" stroke="#4A7A58" stroke-width="2"/>'
          f'<path d="M364,454 q10,2 0,14" stroke="#4A7A58" stroke-width="3" fill="none"/>')
    b += '<circle cx="392" cy="470" r="14" fill="#E0604F" stroke="#9C3A32" stroke-width="2"/><path d="M392,456 q4,-6 8,-6" stroke="#4E8F3A" stroke-width="2" fill="none"/>'
    b += tamble('idle', 0.95, 200, 445)
    b += fur(tamble('cheer', 0.8, 450, 470, flip=True), '#B9B2A8', '#6E655A')
    rnd = random.Random(106)
    for _ in range(60):
        b += petal(rnd.uniform(0, S), rnd.uniform(0, S), rnd.uniform(0.8, 1.5), rnd.uniform(0, 360))
    return d, b


# 7 seaside ----------------------------------------------------------------------
def p7():
    d, b = sky('s7', [(0, '#7FCBF0'), (1, '#DDF4FC')])
    b += sun(470, 90, 40, '#FFE066', '#FFF6C0') + cloud(150, 90, 1.1) + cloud(330, 150, 0.7)
    b += birds([(250, 110), (275, 96)], '#FFFFFF')
    d += lin('sea', None, None, stops=[(0, '#3FA7D6'), (1, '#7FD3E8')])
    b += f'<rect x="0" y="250" width="{S}" height="200" fill="url(#sea)"/>'
    b += g('<path d="M-30,0 L30,0 L22,10 L-22,10 Z" fill="#FFFFFF"/><path d="M0,0 L0,-46 L26,-6 Z" fill="#F7C948"/>', 120, 262)
    b += '<path d="M380,250 Q400,220 420,250 Z" fill="#5A8FB0" opacity="0.5"/>'
    for i in range(8):
        y = 280 + i * 22
        b += f'<path d="M{(i*53)%120},{y} q20,-8 40,0 t40,0" stroke="#FFFFFF" stroke-width="2.5" fill="none" opacity="0.5"/>'
        b += f'<path d="M{300+(i*37)%150},{y+8} q20,-8 40,0" stroke="#FFFFFF" stroke-width="2.5" fill="none" opacity="0.5"/>'
    b += '<path d="M0,420 Q150,400 288,430 Q430,455 576,420 L576,450 Q430,480 288,455 Q150,430 0,450 Z" fill="#FFFFFF" opacity="0.8"/>'
    b += f'<path d="M0,440 Q150,420 288,450 Q430,475 576,440 L576,576 L0,576 Z" fill="#F4DDA8"/>'
    # sandcastle
    b += g(f'<rect x="-50" y="-40" width="100" height="40" fill="#E7C27D" stroke="#B08A4A" stroke-width="2"/>'
           f'<rect x="-34" y="-78" width="68" height="38" fill="#E7C27D" stroke="#B08A4A" stroke-width="2"/>'
           f'<path d="M-34,-78 l0,-10 l10,0 l0,10 m14,0 l0,-10 l10,0 l0,10 m14,0 l0,-10 l10,0 l0,10" fill="#E7C27D" stroke="#B08A4A" stroke-width="2"/>'
           f'<path d="M0,-88 L0,-118 L22,-110 L0,-102" fill="#E0604F" stroke="#8A3A30" stroke-width="1.5"/>'
           f'<rect x="-8" y="-24" width="16" height="24" rx="8" fill="#B08A4A"/>', 420, 520)
    # bucket and shells
    b += g('<path d="M-18,-30 L18,-30 L14,0 L-14,0 Z" fill="#E0604F" stroke="#8A3A30" stroke-width="2"/>'
           '<path d="M-18,-30 Q0,-56 18,-30" fill="none" stroke="#8A3A30" stroke-width="2"/>', 510, 560)
    for x, y, c in ((80, 520, '#F7B3C2'), (300, 560, '#FFFFFF'), (540, 480, '#F7C98B')):
        b += g(f'<path d="M0,0 L-12,-10 Q0,-22 12,-10 Z" fill="{c}" stroke="#B08A4A" stroke-width="1.5"/>'
               f'<path d="M0,0 L-5,-15 M0,0 L0,-17 M0,0 L5,-15" stroke="#B08A4A" stroke-width="1"/>', x, y)
    # a crab friend
    b += g('<ellipse cx="0" cy="0" rx="16" ry="10" fill="#E86A4A"/><circle cx="-6" cy="-12" r="3" fill="#333"/><circle cx="6" cy="-12" r="3" fill="#333"/>'
           '<path d="M-16,0 L-26,-8 M16,0 L26,-8 M-12,6 L-20,12 M12,6 L20,12" stroke="#E86A4A" stroke-width="3"/>', 120, 560)
    b += '<ellipse cx="250" cy="530" rx="50" ry="9" fill="#B08A4A" opacity="0.3"/>'
    b += tamble('wave', 1.1, 250, 478)
    return d, b


# 8 sunflower field --------------------------------------------------------------
def sunflower(x, y, s, face=0):
    out = f'<path d="M0,0 L0,120" stroke="#4E8F3A" stroke-width="7"/>'
    out += g(leaf_shape(40, 14, '#6FB04F', '#3F7F35', 2), 0, 60, rot=-60) + g(leaf_shape(40, 14, '#6FB04F', '#3F7F35', 2), 0, 86, rot=60)
    for i in range(16):
        a = i * 22.5
        out += g('<ellipse cx="0" cy="-26" rx="8" ry="16" fill="#F7C948" stroke="#D9A21E" stroke-width="1.5"/>', rot=a)
    out += '<circle r="20" fill="#7A4A26"/><circle r="14" fill="#5A3418"/>'
    return g(out, x, y, s, face)


def p8():
    d, b = sky('s8', [(0, '#5DB6EC'), (0.7, '#B7E3F7'), (1, '#EAF7FB')])
    b += sun(80, 80, 40, '#FFE066', '#FFF8D0') + cloud(330, 90, 1.3) + cloud(500, 170, 0.8)
    b += hills(300, 50, '#9DCB6A', S, 2, 1.0)
    rnd = random.Random(108)
    for row, (y0, s0) in enumerate(((320, 0.45), (360, 0.6), (410, 0.8))):
        for i in range(12 - row * 3):
            x = (i + 0.5) * S / (12 - row * 3) + rnd.uniform(-12, 12)
            b += sunflower(x, y0 + rnd.uniform(-8, 8), s0, rnd.uniform(-15, 15))
    b += f'<path d="M0,480 Q288,460 576,480 L576,576 L0,576 Z" fill="#6FA64D"/>'
    b += tamble('cheer', 1.1, 288, 470)
    b += sunflower(90, 470, 1.1, -10) + sunflower(500, 460, 1.2, 12)
    b += g('<ellipse cx="0" cy="0" rx="9" ry="6" fill="#F7C948" stroke="#4A2F1B" stroke-width="1.5"/>'
           '<path d="M-2,-6 L-2,6 M3,-6 L3,6" stroke="#4A2F1B" stroke-width="2"/>'
           '<ellipse cx="-2" cy="-8" rx="6" ry="4" fill="#FFFFFF" opacity="0.8"/>', 380, 300)
    b += '<path d="M300,330 Q340,280 372,300" stroke="#4A2F1B" stroke-width="1.5" stroke-dasharray="4 4" fill="none"/>'
    return d, b


# 9 tree house -------------------------------------------------------------------
def p9():
    d, b = sky('s9', [(0, '#A6DDF2'), (1, '#E9F6EC')])
    b += cloud(90, 80, 0.9) + cloud(500, 60, 1.1)
    b += hills(400, 50, '#9CCB74', S, 3, 0.7)
    # the great tree
    b += ('<path d="M230,576 Q250,450 240,320 Q236,260 200,210 L240,220 Q270,260 280,300 Q300,240 350,200 L370,214 '
          'Q320,270 316,340 Q310,450 340,576 Z" fill="#8A5A32" stroke="#5A3A1E" stroke-width="3"/>')
    b += '<path d="M260,560 Q268,470 262,380" stroke="#6B4423" stroke-width="3" fill="none" opacity="0.6"/>'
    for cx, cy, r, c in ((170, 150, 90, '#5E9F48'), (400, 140, 95, '#5E9F48'), (290, 90, 100, '#6DB052'),
                         (130, 210, 60, '#6DB052'), (460, 210, 60, '#6DB052'), (280, 160, 80, '#7DBE5A')):
        b += f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{c}"/>'
    for cx, cy in ((210, 100), (360, 80), (430, 170), (150, 170)):
        b += f'<circle cx="{cx}" cy="{cy}" r="26" fill="#FFFFFF" opacity="0.1"/>'
    for cx, cy in ((180, 200), (400, 110), (330, 60), (120, 140), (470, 180)):
        b += f'<circle cx="{cx}" cy="{cy}" r="7" fill="#E0604F"/>'
    # the little house on a platform
    b += g(f'<rect x="-100" y="0" width="200" height="14" fill="{C["wood_d"]}" stroke="{C["ink"]}" stroke-width="2"/>'
           f'<rect x="-64" y="-80" width="128" height="80" fill="{C["wood_l"]}" stroke="{C["ink"]}" stroke-width="2.5"/>' +
           ''.join(f'<path d="M-64,{-80+i*16} L64,{-80+i*16}" stroke="{C["wood"]}" stroke-width="1.5"/>' for i in range(1, 5)) +
           f'<path d="M-80,-74 L0,-134 L80,-74 Z" fill="#4E8F3A" stroke="{C["ink"]}" stroke-width="2.5" stroke-linejoin="round"/>'
           f'<rect x="-44" y="-62" width="36" height="32" rx="4" fill="#FFE08A" stroke="{C["ink"]}" stroke-width="2"/>'
           f'<rect x="18" y="-50" width="28" height="50" rx="12" fill="{C["wood_d"]}" stroke="{C["ink"]}" stroke-width="2"/>'
           f'<path d="M-96,0 L-96,-28 M96,0 L96,-28 M-96,-24 L96,-24" stroke="{C["ink2"]}" stroke-width="3"/>', 282, 300)
    b += tamble('wave', 0.5, 256, 262)
    # rope ladder and a swing
    b += '<path d="M340,314 L344,520 M370,314 L374,520" stroke="#C9A06A" stroke-width="3"/>'
    b += ''.join(f'<path d="M342,{330+i*24} L372,{330+i*24}" stroke="#A87B47" stroke-width="4"/>' for i in range(8))
    b += '<path d="M140,250 L140,430 M190,250 L190,430" stroke="#C9A06A" stroke-width="3"/>'
    b += f'<rect x="130" y="426" width="70" height="10" rx="4" fill="{C["wood"]}"/>'
    b += fur(tamble('cheer', 0.6, 165, 396), '#E3C7A0', '#9C7A52')
    rnd = random.Random(109)
    b += f'<path d="M0,520 Q288,500 576,520 L576,576 L0,576 Z" fill="#7DB55C"/>'
    b += ground_flowers(rnd, 20, 525, 570, [C['pink'], '#FFFFFF', C['sun']])
    b += mushroom(470, 560, 0.8) + mushroom(80, 566, 0.6, C['orange'])
    return d, b


# 10 waterfall and rainbow -------------------------------------------------------
def rainbow(cx, cy, r, w=12, op=0.75):
    cols = ['#F26B5B', '#F6A04D', '#F7D154', '#8FD16A', '#62B7E8', '#9A8BE0']
    return ''.join(f'<path d="M{cx-r+i*w},{cy} A{r-i*w},{r-i*w} 0 0,1 {cx+r-i*w},{cy}" fill="none" stroke="{c}" '
                   f'stroke-width="{w}" opacity="{op}"/>' for i, c in enumerate(cols))


def p10():
    d, b = sky('s10', [(0, '#8ED3F2'), (1, '#E6F6F2')])
    b += cloud(100, 70, 1.0) + cloud(460, 110, 1.2)
    b += rainbow(330, 330, 250)
    # cliffs
    b += '<path d="M0,150 Q80,130 170,160 L200,420 L0,420 Z" fill="#8E8A7E" stroke="#5E5A50" stroke-width="3"/>'
    b += '<path d="M576,170 Q480,150 380,180 L360,420 L576,420 Z" fill="#8E8A7E" stroke="#5E5A50" stroke-width="3"/>'
    b += '<path d="M0,150 Q80,120 170,160 L170,175 Q80,140 0,168 Z M576,170 Q480,140 380,180 L380,194 Q480,160 576,188 Z" fill="#6DB052"/>'
    for x, y in ((40, 160), (120, 150), (450, 170), (530, 175)):
        b += pine(x, y, 0.7)
    # the fall
    d += lin('fall', None, None, stops=[(0, '#BDE8F7'), (1, '#EAF8FD')], vertical=False)
    b += '<path d="M170,165 Q275,150 380,182 L372,430 L190,430 Z" fill="url(#fall)"/>'
    for i in range(9):
        x = 190 + i * 21
        b += f'<path d="M{x},175 L{x+2},425" stroke="#FFFFFF" stroke-width="3" opacity="0.7"/>'
    d += lin('pool', None, None, stops=[(0, '#5DB8DA'), (1, '#3A8FB8')])
    b += f'<path d="M0,420 L576,420 L576,576 L0,576 Z" fill="url(#pool)"/>'
    for cx, cy, r in ((280, 430, 100), (210, 440, 40), (350, 440, 50), (280, 450, 70)):
        b += f'<ellipse cx="{cx}" cy="{cy}" rx="{r}" ry="{r*0.25}" fill="#FFFFFF" opacity="0.75"/>'
    # rocks and the near bank
    b += '<path d="M0,500 Q100,470 200,500 Q170,540 0,560 Z" fill="#7DB55C"/>'
    b += '<path d="M576,490 Q470,470 400,510 Q430,550 576,560 Z" fill="#7DB55C"/>'
    b += '<path d="M0,576 L0,540 Q150,520 288,560 Q430,520 576,540 L576,576 Z" fill="#6FA64D"/>'
    b += '<ellipse cx="120" cy="520" rx="40" ry="20" fill="#9A968A" stroke="#5E5A50" stroke-width="2"/>'
    b += '<ellipse cx="470" cy="520" rx="30" ry="16" fill="#9A968A" stroke="#5E5A50" stroke-width="2"/>'
    b += tamble('surprise', 0.85, 120, 458)
    b += fur(tamble('idle', 0.6, 470, 480, flip=True), '#B9B2A8', '#6E655A')
    rnd = random.Random(110)
    b += ground_flowers(rnd, 14, 545, 572, [C['pink'], '#FFFFFF', C['sun']])
    b += sparkle(300, 210, 10, '#FFFFFF') + sparkle(240, 300, 7, '#FFFFFF')
    return d, b


# 11 firefly night ---------------------------------------------------------------
def p11():
    d, b = sky('s11', [(0, '#142033'), (0.6, '#1F3A44'), (1, '#2E4E46')])
    rnd = random.Random(111)
    for _ in range(50):
        b += f'<circle cx="{rnd.uniform(0,S):.0f}" cy="{rnd.uniform(0,200):.0f}" r="{rnd.uniform(0.6,1.5):.1f}" fill="#FFFFFF" opacity="0.7"/>'
    b += '<circle cx="110" cy="90" r="26" fill="#FFF4D0"/><circle cx="110" cy="90" r="44" fill="#FFF4D0" opacity="0.12"/>'
    for x in range(-20, S + 40, 48):
        b += pine(x, 320 + (x % 5) * 4, 1.1 + (x % 3) * 0.2, '#1A3A34', '#24483F')
    b += f'<rect x="0" y="320" width="{S}" height="256" fill="#25463A"/>'
    # the stream
    b += '<path d="M360,320 Q300,380 330,430 Q370,500 260,576 L390,576 Q470,500 420,430 Q390,380 400,320 Z" fill="#2F5B70"/>'
    b += '<path d="M370,340 Q330,380 350,420 M360,470 Q340,520 300,560" stroke="#9FD2E0" stroke-width="2" fill="none" opacity="0.4"/>'
    for x, y in ((40, 450), (520, 430), (150, 520), (480, 540)):
        b += grass_tuft(x, y, 2.0, '#1C382E')
    for _ in range(40):
        x, y = rnd.uniform(0, S), rnd.uniform(200, 560)
        b += f'<circle cx="{x:.0f}" cy="{y:.0f}" r="9" fill="#E8FF8A" opacity="0.18"/><circle cx="{x:.0f}" cy="{y:.0f}" r="2.6" fill="#F4FFB8"/>'
    # jar of light
    b += g('<rect x="-22" y="-50" width="44" height="50" rx="10" fill="#DFF2E8" opacity="0.35" stroke="#CDE6DA" stroke-width="2"/>'
           '<rect x="-16" y="-58" width="32" height="10" rx="3" fill="#A87B47"/>'
           '<circle cx="0" cy="-24" r="30" fill="#E8FF8A" opacity="0.25"/>'
           '<circle cx="-6" cy="-20" r="3" fill="#F4FFB8"/><circle cx="6" cy="-32" r="3" fill="#F4FFB8"/><circle cx="4" cy="-12" r="3" fill="#F4FFB8"/>', 230, 520)
    b += '<circle cx="180" cy="450" r="90" fill="#E8FF8A" opacity="0.08"/>'
    b += tamble('cheer', 1.0, 170, 470)
    b += sparkle(200, 370, 8, '#F4FFB8')
    return d, b


# 12 hot-air balloon -------------------------------------------------------------
def p12():
    d, b = sky('s12', [(0, '#6EC3EE'), (0.8, '#CDEBF7'), (1, '#FFF3DA')])
    b += cloud(80, 260, 1.3) + cloud(500, 300, 1.0) + cloud(300, 420, 1.6, '#FFFFFF', 0.9)
    # patchwork fields far below
    cols = ['#A8D48A', '#8CC46C', '#D9C77A', '#B8DC9A', '#E8D596', '#7DB55C']
    for i in range(8):
        y = 430 + i * 20
        for j in range(6):
            x0 = j * 96 + (i % 2) * 30 - 30
            b += f'<path d="M{x0},{y} L{x0+110},{y-6} L{x0+116},{y+22} L{x0+6},{y+28} Z" fill="{cols[(i*3+j)%6]}" stroke="#6FA64D" stroke-width="1"/>'
    b += '<path d="M0,470 Q200,520 300,500 Q420,470 576,520" stroke="#7FCBEA" stroke-width="10" fill="none"/>'
    b += cloud(120, 460, 1.1, '#FFFFFF', 0.9) + cloud(460, 500, 1.3, '#FFFFFF', 0.9)
    # the balloon
    stripes = ['#E0604F', '#F7C948', '#7DBE5A', '#62B7E8', '#F7B3C2']
    bal = ''
    bal += '<path d="M-110,0 C-110,-80 -60,-120 0,-120 C60,-120 110,-80 110,0 C110,60 40,100 20,130 L-20,130 C-40,100 -110,60 -110,0 Z" fill="#FFF6E2" stroke="#4A2F1B" stroke-width="3"/>'
    for i, c in enumerate(stripes):
        x = -88 + i * 44
        bal += f'<path d="M{x*0.35:.0f},-120 C{x-20},-100 {x-10},60 {x*0.2:.0f},130 L{x*0.2+8:.0f},130 C{x+30},60 {x+30},-100 {x*0.35+10:.0f},-120 Z" fill="{c}" opacity="0.9"/>'
    bal += '<path d="M-110,0 C-110,-80 -60,-120 0,-120 C60,-120 110,-80 110,0 C110,60 40,100 20,130 L-20,130 C-40,100 -110,60 -110,0 Z" fill="none" stroke="#4A2F1B" stroke-width="3"/>'
    bal += '<ellipse cx="-50" cy="-70" rx="20" ry="34" fill="#FFFFFF" opacity="0.25"/>'
    bal += '<path d="M-20,130 L-30,190 M20,130 L30,190" stroke="#4A2F1B" stroke-width="2.5"/>'
    bal += tamble('wave', 0.6, -4, 176)
    bal += f'<path d="M-38,186 L38,186 L32,226 L-32,226 Z" fill="{C["wood_l"]}" stroke="#4A2F1B" stroke-width="2.5"/>'
    bal += f'<path d="M-36,198 L36,198 M-34,212 L34,212" stroke="{C["wood_d"]}" stroke-width="2"/>'
    b += g(bal, 300, 170)
    b += birds([(90, 120), (112, 108), (480, 150)], '#FFFFFF')
    b += g(balloon_small('#9A8BE0'), 480, 90, 0.35) + g(balloon_small('#F29A3A'), 90, 170, 0.25)
    return d, b


def balloon_small(c):
    return (f'<path d="M-110,0 C-110,-80 -60,-120 0,-120 C60,-120 110,-80 110,0 C110,60 40,100 20,130 L-20,130 C-40,100 -110,60 -110,0 Z" fill="{c}" stroke="#4A2F1B" stroke-width="5"/>'
            f'<path d="M-20,130 L-24,180 M20,130 L24,180" stroke="#4A2F1B" stroke-width="4"/><rect x="-28" y="178" width="56" height="36" fill="{C["wood_l"]}" stroke="#4A2F1B" stroke-width="4"/>')


# 13 moon viewing ----------------------------------------------------------------
def p13():
    d, b = sky('s13', [(0, '#1C2450'), (0.6, '#3A3F7A'), (1, '#6A5C8C')])
    rnd = random.Random(113)
    for _ in range(60):
        b += f'<circle cx="{rnd.uniform(0,S):.0f}" cy="{rnd.uniform(0,330):.0f}" r="{rnd.uniform(0.6,1.8):.1f}" fill="#FFFFFF" opacity="0.75"/>'
    d += rad('moon', [(0, '#FFF9DC', 1), (0.7, '#FCE9A6', 1), (1, '#F5D67A', 1)])
    b += '<circle cx="300" cy="200" r="170" fill="#FFF4C0" opacity="0.08"/><circle cx="300" cy="200" r="130" fill="#FFF4C0" opacity="0.12"/>'
    b += '<circle cx="300" cy="200" r="100" fill="url(#moon)"/>'
    b += '<circle cx="260" cy="170" r="16" fill="#EBCF7C" opacity="0.5"/><circle cx="330" cy="230" r="22" fill="#EBCF7C" opacity="0.45"/><circle cx="340" cy="160" r="10" fill="#EBCF7C" opacity="0.5"/>'
    b += cloud(120, 260, 1.2, '#8A86B8', 0.6) + cloud(470, 120, 0.9, '#8A86B8', 0.6)
    b += hills(420, 60, '#2F3F5E', S, 2, 0.5)
    b += f'<path d="M0,440 Q288,410 576,440 L576,576 L0,576 Z" fill="#3D5A5A"/>'
    # veranda
    b += f'<rect x="0" y="500" width="{S}" height="76" fill="#8A5A32"/>' + ''.join(
        f'<path d="M0,{510+i*16} L{S},{510+i*16}" stroke="#6B4423" stroke-width="2"/>' for i in range(5))
    # pampas grass: bent stalks with feathery plumes
    for x, h in ((36, 170), (64, 200), (96, 150), (492, 190), (528, 160)):
        tipx, tipy = x + 26, 500 - h
        b += f'<path d="M{x},500 Q{x+6},{500-h*0.6:.0f} {tipx},{tipy}" stroke="#B8A57A" stroke-width="3" fill="none"/>'
        for k in range(7):
            t = k / 6
            px, py = tipx - 6 * t, tipy + 46 * t
            b += (f'<path d="M{px:.0f},{py:.0f} q{10 + 6*t:.0f},{-4:.0f} {16 + 8*t:.0f},{6:.0f}" stroke="#F1E3BD" '
                  f'stroke-width="4" fill="none" stroke-linecap="round" opacity="0.9"/>')
        b += f'<path d="M{tipx},{tipy} L{tipx-6},{tipy+50}" stroke="#E6D5A6" stroke-width="3"/>'
    # dango on a stand
    b += g('<path d="M-40,0 L40,0 L30,-20 L-30,-20 Z" fill="#D9C7A0" stroke="#6B4423" stroke-width="2"/>'
           '<rect x="-44" y="0" width="88" height="10" fill="#B89B6A" stroke="#6B4423" stroke-width="2"/>'
           + ''.join(f'<circle cx="{x}" cy="{y}" r="12" fill="#FFFBF0" stroke="#C9B8A0" stroke-width="1.5"/>'
                     for x, y in ((-24, -30), (0, -30), (24, -30), (-12, -50), (12, -50), (0, -70))), 420, 500)
    b += tamble('idle', 1.0, 230, 470)
    b += fur(tamble('sleep', 0.7, 120, 490), '#FFFFFF', '#B9A889')
    return d, b


# 14 windmill hill with kites ----------------------------------------------------
def p14():
    d, b = sky('s14', [(0, '#7ACBF0'), (1, '#E9F7FB')])
    b += cloud(100, 110, 1.4) + cloud(420, 70, 1.0) + cloud(520, 220, 0.8)
    b += hills(360, 120, '#A9D48A', S, 1, 0.3) + hills(430, 60, '#8CC46C', S, 3, 1.5)
    # windmill
    b += g('<path d="M-30,0 L-20,-150 L20,-150 L30,0 Z" fill="#FFF6E2" stroke="#4A2F1B" stroke-width="3"/>'
           '<path d="M-28,-148 L0,-186 L28,-148 Z" fill="#B04A3A" stroke="#4A2F1B" stroke-width="3" stroke-linejoin="round"/>'
           '<rect x="-10" y="-34" width="20" height="34" rx="9" fill="#8A5A32"/><rect x="-8" y="-110" width="16" height="18" fill="#FFE08A" stroke="#4A2F1B" stroke-width="2"/>'
           + ''.join(g('<path d="M0,0 L8,-100 L30,-96 L12,0 Z" fill="#F4EAD6" stroke="#4A2F1B" stroke-width="2.5"/>'
                       '<path d="M8,-20 L24,-20 M9,-40 L26,-40 M10,-60 L27,-60 M10,-80 L28,-80" stroke="#B8A68A" stroke-width="2"/>', 0, -150, rot=a)
                     for a in (15, 105, 195, 285)) +
           '<circle cx="0" cy="-150" r="10" fill="#6B4423"/>', 420, 340)
    # kites
    for x, y, c1, c2, tailx in ((150, 120, '#E0604F', '#F7C948', 200), (290, 190, '#62B7E8', '#FFFFFF', 270)):
        b += (f'<path d="M{x},{y-34} L{x+26},{y} L{x},{y+40} L{x-26},{y} Z" fill="{c1}" stroke="#4A2F1B" stroke-width="2"/>'
              f'<path d="M{x},{y-34} L{x},{y+40} M{x-26},{y} L{x+26},{y}" stroke="{c2}" stroke-width="2"/>'
              f'<path d="M{x},{y+40} q10,20 0,40 t0,40" stroke="#4A2F1B" stroke-width="1.5" fill="none"/>')
        for k in range(3):
            b += f'<path d="M{x-6},{y+56+k*20} L{x+6},{y+60+k*20}" stroke="{c1}" stroke-width="5"/>'
    b += '<path d="M150,160 Q160,330 200,440" stroke="#FFFFFF" stroke-width="1.5" fill="none"/>'
    b += '<path d="M290,230 Q300,360 320,450" stroke="#FFFFFF" stroke-width="1.5" fill="none"/>'
    rnd = random.Random(114)
    b += f'<path d="M0,470 Q288,440 576,470 L576,576 L0,576 Z" fill="#7DB55C"/>'
    b += ground_flowers(rnd, 34, 470, 570, ['#FFFFFF', C['sun'], C['pink'], C['lav']])
    b += tamble('cheer', 1.0, 210, 478)
    b += fur(tamble('wave', 0.75, 330, 500, flip=True), '#E3C7A0', '#9C7A52')
    # wind swirls
    for x, y in ((60, 260), (500, 420)):
        b += f'<path d="M{x},{y} q30,-16 60,0 t60,0 q14,-14 0,-24" stroke="#FFFFFF" stroke-width="3" fill="none" opacity="0.7" stroke-linecap="round"/>'
    for _ in range(10):
        b += petal(rnd.uniform(0, S), rnd.uniform(200, 450), 1.0, rnd.uniform(0, 360))
    return d, b


# 15 cozy party at home ----------------------------------------------------------
def p15():
    d = lin('wall', None, None, stops=[(0, '#F3D9A8'), (1, '#E8C48A')])
    b = f'<rect width="{S}" height="{S}" fill="url(#wall)"/>'
    for x in range(0, S, 48):
        b += f'<path d="M{x},0 L{x},400" stroke="#E2B97C" stroke-width="3" opacity="0.6"/>'
    # window with a snowy night outside
    b += (f'<rect x="56" y="70" width="150" height="170" rx="8" fill="#2B3A74" stroke="{C["wood_d"]}" stroke-width="10"/>'
          f'<path d="M131,70 L131,240 M56,155 L206,155" stroke="{C["wood_d"]}" stroke-width="6"/>'
          f'<circle cx="90" cy="110" r="14" fill="#FFF6D6"/>'
          f'<path d="M61,235 Q100,210 131,225 Q170,210 201,230 L201,235 Z" fill="#FFFFFF"/>')
    rnd = random.Random(115)
    for _ in range(14):
        b += f'<circle cx="{rnd.uniform(64,198):.0f}" cy="{rnd.uniform(78,230):.0f}" r="2" fill="#FFFFFF"/>'
    # fireplace
    b += (f'<rect x="330" y="210" width="200" height="190" fill="#B0604A" stroke="#6B3A2A" stroke-width="4"/>'
          f'<rect x="316" y="196" width="228" height="22" rx="4" fill="{C["wood_d"]}"/>'
          f'<path d="M370,400 L370,290 Q430,250 490,290 L490,400 Z" fill="#3A2420"/>'
          f'<circle cx="430" cy="360" r="70" fill="#FFB347" opacity="0.2"/>'
          f'<path d="M395,396 Q400,340 430,320 Q425,350 445,340 Q470,360 465,396 Z" fill="#F7A23A"/>'
          f'<path d="M412,396 Q416,360 432,350 Q440,372 450,396 Z" fill="#FFE066"/>'
          f'<rect x="384" y="390" width="92" height="10" rx="4" fill="#6B4423"/>')
    for i in range(6):
        b += f'<path d="M330,{230+i*30} L530,{230+i*30}" stroke="#9A4E3A" stroke-width="2"/>'
    # garland with flags
    b += '<path d="M0,40 Q288,110 576,40" fill="none" stroke="#6B4423" stroke-width="2"/>'
    for i in range(12):
        x = 24 + i * 46
        y = 40 + 70 * math.sin(math.pi * x / 576) * 0.95
        c = [C['berry'], C['sun'], C['leaf'], C['sky_d'], C['pink']][i % 5]
        b += f'<path d="M{x-12},{y-2} L{x+12},{y+2} L{x},{y+28} Z" fill="{c}"/>'
    # floor, rug and table
    b += f'<rect x="0" y="400" width="{S}" height="176" fill="#B07A48"/>'
    b += ''.join(f'<path d="M0,{410+i*30} L{S},{410+i*30}" stroke="#946238" stroke-width="2"/>' for i in range(6))
    b += '<ellipse cx="288" cy="500" rx="250" ry="60" fill="#D9604F"/><ellipse cx="288" cy="500" rx="220" ry="48" fill="none" stroke="#F7C948" stroke-width="4" stroke-dasharray="10 8"/>'
    # cake
    b += g('<ellipse cx="0" cy="0" rx="60" ry="14" fill="#FFFFFF" stroke="#C9B8A0" stroke-width="2"/>'
           '<path d="M-46,-4 L-46,-50 Q0,-62 46,-50 L46,-4 Q0,8 -46,-4 Z" fill="#FFE2E8" stroke="#C98A9A" stroke-width="2"/>'
           '<ellipse cx="0" cy="-50" rx="46" ry="11" fill="#FFF6F8" stroke="#C98A9A" stroke-width="2"/>'
           '<path d="M-46,-30 Q-36,-22 -26,-30 Q-16,-22 -6,-30 Q4,-22 14,-30 Q24,-22 34,-30 Q40,-24 46,-30" stroke="#FFFFFF" stroke-width="4" fill="none"/>'
           + ''.join(f'<circle cx="{x}" cy="-54" r="6" fill="#E0604F"/>' for x in (-26, 0, 26)) +
           ''.join(f'<rect x="{x-2}" y="-80" width="4" height="22" fill="#8FC7E8"/><path d="M{x},-92 Q{x+5},-84 {x},-80 Q{x-5},-84 {x},-92 Z" fill="#FFB347"/>'
                   for x in (-16, 0, 16)), 288, 500)
    b += tamble('cheer', 0.95, 150, 470)
    b += fur(tamble('wave', 0.75, 430, 490, flip=True), '#E3C7A0', '#9C7A52')
    b += fur(tamble('idle', 0.65, 520, 520, flip=True), '#B9B2A8', '#6E655A')
    for _ in range(24):
        c = [C['berry'], C['sun'], C['leaf'], C['sky_d'], C['pink']][rnd.randrange(5)]
        b += f'<rect x="{rnd.uniform(0,S):.0f}" y="{rnd.uniform(60,420):.0f}" width="6" height="10" fill="{c}" transform="rotate({rnd.uniform(0,90):.0f} {rnd.uniform(0,S):.0f} 200)" opacity="0.9"/>'
    b += sparkle(288, 380, 10, '#FFF3B0')
    return d, b


SCENES = [p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14, p15]
TITLES = ['はらっぱのあさ', 'きのこのむら', 'あめのいけ', 'あきのおか', 'ゆきのよる', 'ほしのみずうみ',
          'さくらのピクニック', 'うみべ', 'ひまわりばたけ', 'ツリーハウス', 'たきとにじ', 'ほたるのよる',
          'ききゅう', 'おつきみ', 'かざぐるまのおか', 'おうちでパーティー']

if __name__ == '__main__':
    for i, fn in enumerate(SCENES):
        d, b = fn()
        write(f'assets/resources/{i}.svg',
              svg(S, S, f'<g clip-path="url(#frame)">{b}</g>', d + f'<clipPath id="frame"><rect width="{S}" height="{S}"/></clipPath>'))
    print(len(SCENES), 'pictures')
