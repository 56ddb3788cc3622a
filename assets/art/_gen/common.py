"""Shared palette, SVG helpers and the Tamble character for the art generators."""
import math
import os

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), '..', '..', '..'))
FONT = 'IPAGothic, IPAPGothic, sans-serif'

# Warm forest storybook palette.
C = dict(
    cream='#FFF6E2', cream2='#F7E6BF', paper='#FBEFD3',
    ink='#4A2F1B', ink2='#6B4423',
    wood='#A86B3C', wood_d='#7A4A26', wood_l='#D39B62',
    leaf='#7DBE5A', leaf_d='#4E8F3A', leaf_dd='#2F6430', moss='#B5D98E', mint='#DDF0C4',
    fur='#CF8E52', fur_d='#8A552B', fur_l='#E8B27A', belly='#FFF1D6',
    cheek='#F59A8A', berry='#E0604F', berry_d='#B0413A', sun='#F7C948', orange='#F29A3A',
    sky='#A9DDF3', sky_d='#6FB7DE', pink='#F7B3C2', pink_d='#E47F9B', lav='#B8A6E0',
    night='#26305C', night_d='#161B3A', snow='#F4F8FF', stone_w='#FFFBF0', stone_b='#3B2C2A',
)


def svg(w, h, body, defs=''):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">\n<defs>{defs}</defs>\n{body}\n</svg>\n')


def write(rel, content):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(content)
    return rel


def esc(s):
    return s.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')


def lin(id_, c1, c2, vertical=True, stops=None):
    x2, y2 = ('0', '1') if vertical else ('1', '0')
    st = stops or [(0, c1), (1, c2)]
    s = ''.join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in st)
    return f'<linearGradient id="{id_}" x1="0" y1="0" x2="{x2}" y2="{y2}">{s}</linearGradient>'


def rad(id_, stops, cx=0.5, cy=0.5, r=0.5):
    s = ''.join(f'<stop offset="{o}" stop-color="{c}" stop-opacity="{a}"/>' for o, c, a in stops)
    return f'<radialGradient id="{id_}" cx="{cx}" cy="{cy}" r="{r}">{s}</radialGradient>'


def text(x, y, s, size, fill=C['ink'], outline=None, ow=6, anchor='middle', weight=1.2,
         spacing=0, extra=''):
    """Label text; IPA Gothic has no bold face, so weight is a thin stroke of the fill colour
    and an outline is a wide round stroke painted underneath."""
    common = (f'x="{x}" y="{y}" font-family="{FONT}" font-size="{size}" '
              f'text-anchor="{anchor}" letter-spacing="{spacing}" {extra}')
    out = ''
    if outline:
        out += (f'<text {common} fill="{outline}" stroke="{outline}" stroke-width="{ow}" '
                f'stroke-linejoin="round">{esc(s)}</text>')
    out += (f'<text {common} fill="{fill}" stroke="{fill}" stroke-width="{weight}" '
            f'stroke-linejoin="round">{esc(s)}</text>')
    return out


def g(inner, tx=0, ty=0, s=1, rot=0, extra=''):
    t = f'translate({tx:.2f} {ty:.2f})'
    if rot:
        t += f' rotate({rot})'
    if s != 1:
        t += f' scale({s})'
    return f'<g transform="{t}" {extra}>{inner}</g>'


def leaf_shape(length=56, width=15, fill=C['leaf'], stroke=C['leaf_d'], sw=3, vein=True):
    L, W = length, width
    p = f'M0,0 C{-W},{-L*0.2} {-W*0.9},{-L*0.75} 0,{-L} C{W*0.9},{-L*0.75} {W},{-L*0.2} 0,0 Z'
    out = f'<path d="{p}" fill="{fill}" stroke="{stroke}" stroke-width="{sw}" stroke-linejoin="round"/>'
    if vein:
        out += (f'<path d="M0,{-L*0.08} Q{W*0.12},{-L*0.5} 0,{-L*0.86}" fill="none" '
                f'stroke="{stroke}" stroke-width="{sw*0.7}" stroke-linecap="round" opacity="0.7"/>')
    return out


def star(cx, cy, r, fill, points=5, inner=0.45, rot=-90, extra=''):
    pts = []
    for i in range(points * 2):
        rr = r if i % 2 == 0 else r * inner
        a = math.radians(rot + i * 180 / points)
        pts.append(f'{cx + rr*math.cos(a):.1f},{cy + rr*math.sin(a):.1f}')
    return f'<polygon points="{" ".join(pts)}" fill="{fill}" stroke-linejoin="round" {extra}/>'


def sparkle(cx, cy, r, fill='#FFFFFF', opacity=1):
    d = (f'M{cx},{cy-r} Q{cx+r*0.18},{cy-r*0.18} {cx+r},{cy} Q{cx+r*0.18},{cy+r*0.18} {cx},{cy+r} '
         f'Q{cx-r*0.18},{cy+r*0.18} {cx-r},{cy} Q{cx-r*0.18},{cy-r*0.18} {cx},{cy-r} Z')
    return f'<path d="{d}" fill="{fill}" opacity="{opacity}"/>'


# --- Tamble ----------------------------------------------------------------------
# A round chestnut-furred forest critter with two leaf ears, a cream belly and a curly
# leaf tail. Drawn around (0, 0), about 130 units tall including the ears; poses change
# the arms, the eyes and the mouth so every picture reads as the same character.

def _eyes(kind):
    ink = '#3A2414'
    if kind == 'happy':
        return ''.join(f'<path d="M{x-7},-6 Q{x},-15 {x+7},-6" fill="none" stroke="{ink}" '
                       f'stroke-width="3.6" stroke-linecap="round"/>' for x in (-16, 16))
    if kind == 'closed':
        return ''.join(f'<path d="M{x-7},-8 Q{x},-2 {x+7},-8" fill="none" stroke="{ink}" '
                       f'stroke-width="3.2" stroke-linecap="round"/>' for x in (-16, 16))
    dy = -3 if kind == 'up' else 0
    dx = 2 if kind == 'side' else 0
    out = ''
    for x in (-16, 16):
        out += f'<ellipse cx="{x+dx}" cy="{-8+dy}" rx="5.6" ry="7.4" fill="{ink}"/>'
        out += f'<circle cx="{x+dx+1.8}" cy="{-11+dy}" r="2.2" fill="#FFFFFF"/>'
    return out


def _mouth(kind):
    ink = '#3A2414'
    nose = f'<ellipse cx="0" cy="2" rx="4.2" ry="3" fill="{ink}"/>'
    if kind == 'open':
        return nose + (f'<path d="M-8,8 Q0,22 8,8 Z" fill="#C4473F" stroke="{ink}" stroke-width="2.4" '
                       f'stroke-linejoin="round"/><path d="M-4,13 Q0,17 4,13" fill="#F08A80"/>')
    if kind == 'o':
        return nose + f'<ellipse cx="0" cy="12" rx="3.6" ry="4.2" fill="#C4473F" stroke="{ink}" stroke-width="2"/>'
    if kind == 'flat':
        return nose + f'<path d="M-5,10 L5,10" stroke="{ink}" stroke-width="2.6" stroke-linecap="round"/>'
    return nose + (f'<path d="M-9,7 Q-4.5,12 0,7 Q4.5,12 9,7" fill="none" stroke="{ink}" '
                   f'stroke-width="2.6" stroke-linecap="round" stroke-linejoin="round"/>')


def _arm(x, y, rot):
    return g(f'<ellipse cx="0" cy="9" rx="8" ry="13" fill="{C["fur"]}" stroke="{C["fur_d"]}" stroke-width="3"/>',
             x, y, rot=rot)


def tamble(pose='idle', scale=1.0, tx=0, ty=0, flip=False, scarf=None, hat=None, prop=''):
    """pose: idle, cheer, think, wave, sleep, surprise, look."""
    fur, fur_d = C['fur'], C['fur_d']
    parts = []
    # tail: a curled leaf behind the body
    parts.append(g(leaf_shape(48, 16, C['leaf'], C['leaf_d'], 3), 40, 26, rot=62))
    # ears: leaves on the crown
    parts.append(g(leaf_shape(52, 15, C['leaf'], C['leaf_d'], 3), -22, -30, rot=-28))
    parts.append(g(leaf_shape(52, 15, C['leaf'], C['leaf_d'], 3), 22, -30, rot=28))
    # feet
    for x in (-19, 19):
        parts.append(f'<ellipse cx="{x}" cy="42" rx="12" ry="7.5" fill="{fur_d}"/>')
    # arms behind (raised poses draw them before the body)
    # body
    parts.append(f'<path d="M0,-42 C30,-42 48,-22 48,4 C48,30 30,46 0,46 C-30,46 -48,30 -48,4 '
                 f'C-48,-22 -30,-42 0,-42 Z" fill="{fur}" stroke="{fur_d}" stroke-width="3.2"/>')
    # soft top light and tuft
    parts.append('<ellipse cx="-12" cy="-26" rx="18" ry="9" fill="#FFFFFF" opacity="0.18"/>')
    parts.append(f'<path d="M-6,-41 Q-3,-52 3,-48 Q1,-44 6,-42" fill="{fur}" stroke="{fur_d}" '
                 f'stroke-width="2.6" stroke-linejoin="round" stroke-linecap="round"/>')
    parts.append(f'<ellipse cx="0" cy="22" rx="28" ry="20" fill="{C["belly"]}"/>')
    eyes = {'idle': 'open', 'cheer': 'happy', 'think': 'up', 'wave': 'open', 'sleep': 'closed',
            'surprise': 'open', 'look': 'side'}[pose]
    mouth = {'idle': 'smile', 'cheer': 'open', 'think': 'flat', 'wave': 'open', 'sleep': 'smile',
             'surprise': 'o', 'look': 'smile'}[pose]
    parts.append(f'<ellipse cx="-28" cy="5" rx="7.5" ry="4.6" fill="{C["cheek"]}" opacity="0.85"/>')
    parts.append(f'<ellipse cx="28" cy="5" rx="7.5" ry="4.6" fill="{C["cheek"]}" opacity="0.85"/>')
    parts.append(_eyes(eyes))
    parts.append(_mouth(mouth))
    if scarf:
        parts.append(f'<path d="M-36,24 Q0,40 36,24 L36,32 Q0,48 -36,32 Z" fill="{scarf}" '
                     f'stroke="{C["ink2"]}" stroke-width="2"/>'
                     f'<path d="M18,32 L26,52 L14,54 Z" fill="{scarf}" stroke="{C["ink2"]}" stroke-width="2" stroke-linejoin="round"/>')
    # arms in front
    if pose in ('idle', 'sleep', 'look'):
        parts.append(_arm(-38, 10, 18))
        parts.append(_arm(38, 10, -18))
    elif pose == 'think':
        parts.append(_arm(-38, 10, 18))
        parts.append(_arm(20, 18, -160))
    elif pose == 'wave':
        parts.append(_arm(-38, 10, 18))
        parts.append(_arm(42, -4, -150))
    elif pose == 'cheer':
        parts.append(_arm(-42, -4, 150))
        parts.append(_arm(42, -4, -150))
    elif pose == 'surprise':
        parts.append(_arm(-40, 4, 60))
        parts.append(_arm(40, 4, -60))
    if hat:
        parts.append(hat)
    parts.append(prop)
    body = ''.join(parts)
    sx = -scale if flip else scale
    return f'<g transform="translate({tx:.1f} {ty:.1f}) scale({sx} {scale})">{body}</g>'


# --- scenery helpers for the pictures ---------------------------------------------

def cloud(x, y, s=1.0, fill='#FFFFFF', opacity=0.95):
    return g(f'<g fill="{fill}" opacity="{opacity}"><ellipse cx="0" cy="0" rx="34" ry="18"/>'
             f'<ellipse cx="-26" cy="6" rx="22" ry="14"/><ellipse cx="28" cy="6" rx="24" ry="13"/>'
             f'<ellipse cx="-4" cy="-12" rx="20" ry="16"/></g>', x, y, s)


def round_tree(x, y, s=1.0, crown=C['leaf'], crown_d=C['leaf_d'], trunk=C['wood_d'], fruit=None):
    out = (f'<path d="M-7,0 L-5,-46 L5,-46 L7,0 Z" fill="{trunk}"/>'
           f'<ellipse cx="0" cy="-70" rx="40" ry="36" fill="{crown_d}"/>'
           f'<ellipse cx="-14" cy="-78" rx="28" ry="26" fill="{crown}"/>'
           f'<ellipse cx="16" cy="-72" rx="24" ry="22" fill="{crown}"/>'
           f'<ellipse cx="-16" cy="-88" rx="12" ry="8" fill="#FFFFFF" opacity="0.18"/>')
    if fruit:
        for fx, fy in ((-18, -64), (10, -84), (22, -58), (-4, -52)):
            out += f'<circle cx="{fx}" cy="{fy}" r="4.5" fill="{fruit}"/>'
    return g(out, x, y, s)


def pine(x, y, s=1.0, fill=C['leaf_dd'], light='#3F7D3A', snow=None):
    out = f'<rect x="-5" y="-16" width="10" height="16" fill="{C["wood_d"]}"/>'
    for i, (w, yy) in enumerate(((34, -16), (28, -42), (20, -66))):
        out += f'<path d="M{-w},{yy} L0,{yy-44} L{w},{yy} Z" fill="{fill}"/>'
        out += f'<path d="M0,{yy-44} L{w},{yy} L{w*0.35},{yy} Z" fill="{light}" opacity="0.6"/>'
        if snow:
            out += f'<path d="M{-w*0.45},{yy-24} L0,{yy-44} L{w*0.45},{yy-24} Q0,{yy-18} {-w*0.45},{yy-24} Z" fill="{snow}"/>'
    return g(out, x, y, s)


def flower(x, y, s=1.0, petal=C['pink'], center=C['sun'], stem=True):
    out = ''
    if stem:
        out += f'<path d="M0,0 Q2,10 0,22" stroke="{C["leaf_d"]}" stroke-width="2.2" fill="none"/>'
    for i in range(5):
        a = math.radians(i * 72 - 90)
        out += f'<circle cx="{6*math.cos(a):.1f}" cy="{6*math.sin(a):.1f}" r="5" fill="{petal}"/>'
    out += f'<circle cx="0" cy="0" r="3.6" fill="{center}"/>'
    return g(out, x, y, s)


def grass_tuft(x, y, s=1.0, fill=C['leaf_d']):
    return g(f'<path d="M-8,0 Q-6,-12 -10,-18 Q-2,-10 0,-20 Q2,-10 10,-17 Q6,-10 8,0 Z" fill="{fill}"/>', x, y, s)


def mushroom(x, y, s=1.0, cap=C['berry'], dots='#FFF6E2', stem=C['cream']):
    out = (f'<path d="M-10,0 Q-12,-18 -8,-26 L8,-26 Q12,-18 10,0 Z" fill="{stem}" stroke="{C["ink2"]}" stroke-width="1.6"/>'
           f'<path d="M-30,-22 Q-28,-56 0,-58 Q28,-56 30,-22 Q0,-16 -30,-22 Z" fill="{cap}" stroke="{C["ink2"]}" stroke-width="1.6"/>'
           f'<circle cx="-14" cy="-38" r="5" fill="{dots}"/><circle cx="8" cy="-46" r="4" fill="{dots}"/>'
           f'<circle cx="18" cy="-30" r="3.6" fill="{dots}"/><circle cx="-2" cy="-28" r="3" fill="{dots}"/>')
    return g(out, x, y, s)


def hills(y, h, fill, width=576, bumps=3, phase=0.0, amp=1.0):
    """A soft hill band from y (its crest line) to the bottom of the frame."""
    pts = [f'M0,{y}']
    seg = width / bumps
    for i in range(bumps):
        x0 = i * seg
        up = h * amp * (0.6 + 0.4 * math.sin(i * 1.7 + phase))
        pts.append(f'Q{x0 + seg/2:.1f},{y - up:.1f} {x0 + seg:.1f},{y:.1f}')
    pts.append(f'L{width},1000 L0,1000 Z')
    return f'<path d="{" ".join(pts)}" fill="{fill}"/>'


def sun(x, y, r, fill=C['sun'], glow='#FFF3B0'):
    return (f'<circle cx="{x}" cy="{y}" r="{r*2.2}" fill="{glow}" opacity="0.35"/>'
            f'<circle cx="{x}" cy="{y}" r="{r*1.5}" fill="{glow}" opacity="0.45"/>'
            f'<circle cx="{x}" cy="{y}" r="{r}" fill="{fill}"/>')


def house(x, y, s=1.0, wall=C['cream2'], roof=C['berry'], door=C['wood_d'], window='#FFE08A'):
    out = (f'<rect x="-40" y="-60" width="80" height="60" fill="{wall}" stroke="{C["ink2"]}" stroke-width="2"/>'
           f'<path d="M-52,-56 L0,-100 L52,-56 Z" fill="{roof}" stroke="{C["ink2"]}" stroke-width="2" stroke-linejoin="round"/>'
           f'<rect x="-12" y="-34" width="24" height="34" rx="10" fill="{door}"/>'
           f'<rect x="18" y="-48" width="16" height="16" rx="2" fill="{window}" stroke="{C["ink2"]}" stroke-width="1.5"/>'
           f'<rect x="-34" y="-48" width="16" height="16" rx="2" fill="{window}" stroke="{C["ink2"]}" stroke-width="1.5"/>')
    return g(out, x, y, s)


def acorn(x, y, s=1.0, rot=0):
    return g(f'<ellipse cx="0" cy="4" rx="9" ry="11" fill="{C["wood_l"]}" stroke="{C["ink2"]}" stroke-width="1.6"/>'
             f'<path d="M-11,-2 Q-10,-12 0,-12 Q10,-12 11,-2 Q0,1 -11,-2 Z" fill="{C["wood_d"]}" stroke="{C["ink2"]}" stroke-width="1.6"/>'
             f'<path d="M0,-12 Q1,-17 4,-18" stroke="{C["ink2"]}" stroke-width="2" fill="none" stroke-linecap="round"/>',
             x, y, s, rot)
