"""Every picture of the client, by file name. See CONSTRAINTS.md for where each size comes from.

Usage: pictures.py OUTDIR
"""
import math
import os
import sys

from PIL import Image, ImageDraw

import draw as D
from draw import (GOLD, GOLD_DARK, GREEN, IVORY, NAVY, RED, WOOD_DARK, circle, ellipse, finish, fit_size, line, mix, new, polygon,
                  rr, s, shadow, text)
import pieces as P

PICS = {}


def pic(*names):
    def reg(fn):
        for n in names:
            PICS[n] = (fn, n)
        return fn
    return reg


def pair(nor, sel, w, h, caption, role, size=None, radius=None):
    PICS[nor] = (lambda _n: P.button(w, h, caption, role, False, size, radius), nor)
    PICS[sel] = (lambda _n: P.button(w, h, caption, role, True, size, radius), sel)


def single(name, fn):
    PICS[name] = (lambda _n: fn(), name)


BROWN_TEXT = (92, 52, 20)

# ============================================================================ login

@pic("bg.png")
def _bg(_):
    img = P.scenery(960, 640)
    # A wooden rail along the bottom edge, where the password-reset button sits.
    rr(img, (-10, 606, 970, 660), 0, grad=((120, 70, 34), (70, 38, 16)))
    line(img, [(0, 607), (960, 607)], GOLD_DARK, 1.5)
    return finish(img)


@pic("logo.png")
def _logo(_):
    img = new(360, 180)
    # Three fanned tiles behind the title.
    for i, (ang, ch, col) in enumerate([(-14, "中", RED), (0, "發", GREEN), (14, "東", NAVY)]):
        t = new(64, 88)
        rr(t, (1, 1, 63, 87), 9, fill=D.BACK_DARK)
        rr(t, (1, 1, 63, 78), 9, grad=(IVORY, (238, 228, 200)))
        text(t, (32, 40), ch, 44, fill=col, serif=True, tc=True)
        t = t.rotate(-ang, resample=Image.BICUBIC, expand=True)
        img.alpha_composite(t, (s(180 - 32 + (i - 1) * 58) - (t.size[0] - s(64)) // 2,
                                s(2 + abs(i - 1) * 6) - (t.size[1] - s(88)) // 2))
    rr(img, (10, 104, 350, 172), 20, fill=(120, 20, 20, 230))
    rr(img, (14, 108, 346, 168), 17, outline=GOLD, width=2)
    text(img, (180, 136), "四人麻将", 44, fill=(255, 226, 120), stroke=2.5,
         stroke_fill=(110, 20, 10), spacing=10)
    return finish(img)


@pic("flower.png")
def _flower(_):
    # Plum blossoms on a branch, drawn into the top-left corner.
    img = new(200, 160)
    line(img, [(-4, 40), (40, 48), (80, 40), (120, 56), (160, 52)], (70, 40, 24), 6)
    line(img, [(40, 48), (60, 84), (58, 120)], (70, 40, 24), 4)
    line(img, [(80, 40), (100, 14)], (70, 40, 24), 3)
    line(img, [(120, 56), (140, 88)], (70, 40, 24), 3)
    for cx, cy, r in [(30, 36, 13), (76, 30, 11), (104, 14, 9), (128, 62, 12), (160, 46, 10),
                      (60, 92, 11), (56, 124, 9), (142, 92, 8), (12, 58, 8)]:
        for k in range(5):
            a = k * 2 * math.pi / 5 - math.pi / 2
            circle(img, cx + r * 0.55 * math.cos(a), cy + r * 0.55 * math.sin(a), r * 0.5,
                   fill=(255, 150, 170))
        circle(img, cx, cy, r * 0.3, fill=(255, 226, 120))
    return finish(img)


@pic("logindlg.png")
def _logindlg(_):
    # Centred at (700, 320): holds the two boxes (725, 470/385), the logon buttons (x 620..860,
    # y 205..330) and the check marks at (540, 140) and (732, 140).
    w, h = 420, 440
    img = P.panel(w, h, title="用户登录")
    ox, oy = 700 - w / 2, 320 + h / 2  # design point (x, y) -> (x - ox, oy - y)
    P.field(img, (725 - 130 - ox, oy - 470 - 22.5, 725 + 130 - ox, oy - 470 + 22.5), "帐号")
    P.field(img, (725 - 130 - ox, oy - 385 - 22.5, 725 + 130 - ox, oy - 385 + 22.5), "密码")
    P.check_box(img, 540 - ox, oy - 140, 28, "记住密码", 20)
    P.check_box(img, 732 - ox, oy - 140, 28, "自动登录", 20)
    return finish(img)


@pic("gou.png")
def _gou(_):
    img = new(30, 30)
    line(img, [(5, 15), (12, 23), (26, 5)], (20, 110, 40), 5.5)
    line(img, [(5, 15), (12, 23), (26, 5)], (60, 200, 80), 3)
    return finish(img)


@pic("NoticeMsgBg.png")
def _notice(_):
    w, h = 420, 420
    img = P.panel(w, h, title="公告")
    lines = ["欢迎来到四人麻将!", "", "· 游客可直接登录体验", "· 注册帐号保存您的晶豆",
             "· 每日对局完成任务领奖券", "· 文明游戏, 拒绝赌博", "", "祝您游戏愉快!"]
    for i, t in enumerate(lines):
        text(img, (44, 84 + i * 38), t, 22, fill=BROWN_TEXT, anchor="lm")
    return finish(img)


@pic("EditBoxbg.png")
def _editbox(_):
    # Stretched as a nine-slice: plain corners of radius 10 and a flat middle.
    img = new(40, 40)
    rr(img, (0.5, 0.5, 39.5, 39.5), 10, fill=(120, 88, 56))
    rr(img, (2, 2.5, 38, 38), 8.5, fill=(255, 253, 246))
    rr(img, (2, 2.5, 38, 8), 4, fill=(230, 222, 206))
    return finish(img)


@pic("EditBoxDarkbg.png")
def _editbox_dark(_):
    # The same nine-slice shape in a dark tone, for the boxes that type in white.
    img = new(40, 40)
    rr(img, (0.5, 0.5, 39.5, 39.5), 10, fill=(176, 132, 70))
    rr(img, (2, 2.5, 38, 38), 8.5, fill=(58, 40, 26))
    rr(img, (2, 2.5, 38, 8), 4, fill=(40, 27, 17))
    return finish(img)


pair("btNotice_Nor.png", "btNotice_Sel.png", 100, 44, "公告", "blue")
pair("btLogin_Nor.png", "btLogin_Sel.png", 240, 60, "登录", "gold")
pair("btYkLoginNor.png", "btYkLoginSel.png", 115, 52, "游客登录", "green")
pair("btSingle_Nor.png", "btSingle_Sel.png", 115, 52, "注册", "blue")
pair("btForgetPass_Nor.png", "btForgetPass_Sel.png", 140, 34, "忘记密码", "wood", 18)


@pic("dalogbg.png")
def _dalog(_):
    w, h = 480, 300
    img = new(w, h)
    P.panel_into(img, (4, 4, w - 4, h - 6), title="提示")
    return finish(img)


@pic("SysMsgBoxbg.png")
def _sysmsgbox(_):
    # The engine's message box in the popups' look: the panel of "dalogbg.png" without its
    # title, which the box writes on "SysMsgBoxTitle.png".
    w, h = 480, 300
    img = new(w, h)
    P.panel_into(img, (4, 4, w - 4, h - 6))
    return finish(img)


@pic("SysMsgBoxTitle.png")
def _sysmsgboxtitle(_):
    img = new(180, 46)
    P.ribbon(img, (90, 5), "", size=24)
    return finish(img)


single("bt_OK.png", lambda: P.button(130, 52, "确定", "gold"))
single("bt_Cancel.png", lambda: P.button(130, 52, "取消", "gray"))

# ============================================================================ loading overlay

@pic("loadbg.png")
def _loadbg(_):
    img = P.table_felt(960, 640)
    return finish(img)


@pic("loadMidbg.png")
def _loadmid(_):
    # A frame and vignette: exactly 960x640 (it sets the screen proportions), open in the middle
    # so the cards behind it stay visible.
    img = new(960, 640)
    m = Image.new("L", img.size, 0)
    ImageDraw.Draw(m).rectangle((0, 0) + img.size, fill=150)
    ImageDraw.Draw(m).rounded_rectangle(D.sb((60, 50, 900, 590)), s(80), fill=0)
    from PIL import ImageFilter
    m = m.filter(ImageFilter.GaussianBlur(s(30)))
    dark = Image.new("RGBA", img.size, (4, 30, 16, 255))
    dark.putalpha(m)
    img.alpha_composite(dark)
    rr(img, (14, 14, 946, 626), 24, outline=(232, 188, 92, 160), width=2)
    rr(img, (20, 20, 940, 620), 20, outline=(232, 188, 92, 90), width=1)
    for cx, cy in ((14, 14), (946, 14), (14, 626), (946, 626)):
        circle(img, cx, cy, 7, fill=GOLD)
    text(img, (480, 560), "四人麻将", 30, fill=(255, 226, 120, 200), spacing=12)
    return finish(img)


@pic("loadtop.png")
def _loadtop(_):
    # A ring the cards pass through; its own pulse copy widens and fades.
    img = new(150, 150)
    ellipse(img, (3, 3, 147, 147), outline=(255, 226, 120), width=7)
    ellipse(img, (13, 13, 137, 137), outline=(255, 226, 120, 120), width=2)
    for k in range(8):
        a = k * math.pi / 4
        circle(img, 75 + 72 * math.cos(a), 75 + 72 * math.sin(a), 5, fill=(255, 200, 80))
    return finish(img)


@pic("loading_part1.png")
def _lp1(_):
    img = new(48, 48)  # a die
    rr(img, (3, 3, 45, 45), 9, fill=(255, 255, 255), outline=(150, 120, 90), width=1.5)
    for cx, cy in ((14, 14), (24, 24), (34, 34)):
        circle(img, cx, cy, 4, fill=RED if (cx, cy) == (24, 24) else (40, 40, 40))
    return finish(img)


@pic("loading_part2.png")
def _lp2(_):
    img = new(48, 48)  # a gold coin with a square hole
    circle(img, 24, 24, 21, fill=(196, 140, 30))
    circle(img, 24, 24, 18, fill=(255, 210, 90))
    rr(img, (18, 18, 30, 30), 1, fill=(196, 140, 30))
    rr(img, (20, 20, 28, 28), 1, fill=(0, 0, 0, 0))
    img2 = new(48, 48)
    img2.alpha_composite(img)
    return finish(img)


def _small_tile(suit, rank):
    w, h = 54, 76
    img = new(w, h)
    shadow(img, (2, 2, w - 2, h - 2), 7, blur=2, alpha=120)
    rr(img, (1, 1, w - 1, h - 1), 7, fill=D.BACK_DARK)
    rr(img, (1, 1, w - 1, h - 8), 7, grad=(IVORY, (236, 226, 198)))
    out = finish(img)
    face = P.tile_face(suit, rank).resize((46, 62), Image.LANCZOS)
    out.alpha_composite(face, (4, 3))
    return out


for i, (st, rk) in enumerate([(4, 5), (4, 6), (1, 8), (2, 5), (3, 9)], start=1):
    PICS["load_card_%d.png" % i] = ((lambda a, b: (lambda _n: _small_tile(a, b)))(st, rk),
                                    "load_card_%d.png" % i)

for i, ch in enumerate("正在加载中", start=1):
    PICS["loadfont%d.png" % i] = ((lambda c: (lambda _n: _glyph_pic(c, 28, 28)))(ch),
                                  "loadfont%d.png" % i)


def _glyph_pic(ch, w, h, size=None, fill=(255, 236, 160), stroke=(90, 40, 10)):
    img = new(w, h)
    text(img, (w / 2, h / 2), ch, size or h * 0.86, fill=fill, stroke=h / 14, stroke_fill=stroke)
    return finish(img)


@pic("loadpoint.png")
def _loadpoint(_):
    img = new(10, 10)
    circle(img, 5, 5, 4, fill=(255, 236, 160), outline=(90, 40, 10), width=1)
    return finish(img)


@pic("loadingbar.png")
def _loadingbar(_):
    img = new(320, 24)
    rr(img, (1, 1, 319, 23), 11, fill=(20, 50, 30), outline=GOLD_DARK, width=1.5)
    for k in range(14):
        x = 10 + k * 21.5
        rr(img, (x, 6, x + 15, 18), 4, grad=((255, 226, 120), (222, 150, 40)))
    return finish(img)

# ============================================================================ registration

def _form_panel(title, agreement):
    """960x640 form panel: boxes at (520, 475)/(520, 385), genders at 390/582 y 293."""
    w, h = 960, 640
    img = new(w, h)
    P.panel_into(img, (40, 30, 920, 600), title=title)
    oy = 640

    def Y(y):
        return oy - y
    P.field(img, (337, Y(475) - 25, 703, Y(475) + 25), label="帐  号:", label_size=26)
    P.field(img, (337, Y(385) - 25, 703, Y(385) + 25), label="密  码:", label_size=26)
    text(img, (327, Y(295)), "性  别:", 26, fill=BROWN_TEXT, anchor="rm")
    for cx, cap in ((390, "男"), (582, "女")):
        P.check_box(img, cx, Y(295), 34, cap, 26)
    if agreement:
        P.check_box(img, 408, Y(235), 24, "我已阅读并同意《用户协议》", 20)
    text(img, (520, Y(430)), "4-16个字母或数字", 18, fill=(140, 110, 80))
    text(img, (520, Y(340)), "6-16个字母或数字", 18, fill=(140, 110, 80))
    return finish(img)


single("registerbg.png", lambda: _form_panel("注册帐号", True))
single("ModifyBg.png", lambda: _form_panel("修改资料", False))
pair("btReturn_Nor.png", "btReturn_Sel.png", 62, 50, "返回", "wood", 20)
pair("btRegister_Nor.png", "btRegister_Sel.png", 200, 60, "注册", "gold")
pair("btCheckName_Nor.png", "btCheckName_Sel.png", 110, 50, "检测", "blue")
pair("btModifyOkNor.png", "btModifyOkSel.png", 200, 60, "确认修改", "gold")

# ============================================================================ lobby

@pic("RoomListBk.png")
def _roomlistbk(_):
    w, h = 942, 480  # the 920-wide room list view sits at x 21
    img = new(w, h)
    P.panel_into(img, (2, 8, w - 2, h - 2), style="felt", radius=22)
    text(img, (w / 2, 26), "— 游戏房间 —", 22, fill=(255, 226, 120), stroke=1.5,
         stroke_fill=(40, 20, 6))
    return finish(img)


@pic("UserInfobg.png")
def _userinfobg(_):
    w, h = 210, 60
    img = new(w, h)
    rr(img, (1, 4, w - 1, h - 4), 26, fill=(0, 0, 0, 140), outline=GOLD_DARK, width=1.5)
    return finish(img)


def _icon_bean(img, cx, cy):
    ellipse(img, (cx - 11, cy - 8, cx + 11, cy + 8), fill=(60, 150, 255), outline=(20, 60, 140),
            width=1.2)
    ellipse(img, (cx - 6, cy - 5, cx + 2, cy - 1), fill=(200, 230, 255))


def _icon_coin(img, cx, cy):
    circle(img, cx, cy, 10, fill=(220, 160, 30), outline=(130, 80, 10), width=1.2)
    text(img, (cx, cy), "币", 11, fill=(120, 60, 0))


def _icon_ticket(img, cx, cy):
    rr(img, (cx - 12, cy - 8, cx + 12, cy + 8), 2, fill=(240, 80, 80), outline=(130, 20, 20),
       width=1.2)
    text(img, (cx, cy), "券", 11, fill=(255, 240, 200))


@pic("UserScoreInfobg.png")
def _userscoreinfobg(_):
    # The three numbers start at x 40, 245 and 425; the lobby's add buttons sit at bg x 480,
    # 675 and 860, that is at 180, 375 and 560 here.
    w, h = 580, 56
    img = new(w, h)
    for x0, x1, icon in ((4, 196, _icon_bean), (206, 390, _icon_coin), (396, 576, _icon_ticket)):
        rr(img, (x0, 6, x1, h - 6), 20, fill=(0, 0, 0, 140), outline=GOLD_DARK, width=1.5)
        icon(img, x0 + 20, h / 2)
    return finish(img)


single("UserFace_1.png", lambda: P.avatar(44, 1))
single("UserFace_2.png", lambda: P.avatar(44, 2))
single("UserCenterFace_1.png", lambda: P.avatar(130, 1))
single("UserCenterFace_2.png", lambda: P.avatar(130, 2))


def _plus(pressed):
    img = new(36, 36)
    body = (60, 190, 90) if not pressed else (30, 120, 50)
    if not pressed:
        circle(img, 18, 19.5, 16, fill=(0, 0, 0, 100))
    circle(img, 18, 18, 16, fill=(255, 240, 200))
    circle(img, 18, 18 + (1 if pressed else 0), 13.5, fill=body)
    c = 18 + (1 if pressed else 0)
    line(img, [(11, c), (25, c)], (255, 255, 255), 4)
    line(img, [(18, c - 7), (18, c + 7)], (255, 255, 255), 4)
    return finish(img)


single("btAdd.png", lambda: _plus(False))
single("btAddSel.png", lambda: _plus(True))


def _trophy(img, cx, cy, d):
    polygon(img, [(cx - d * 0.2, cy - d * 0.2), (cx + d * 0.2, cy - d * 0.2),
                  (cx + d * 0.14, cy + d * 0.02), (cx - d * 0.14, cy + d * 0.02)],
            fill=(255, 216, 80))
    rr(img, (cx - d * 0.04, cy, cx + d * 0.04, cy + d * 0.1), 1, fill=(255, 216, 80))
    rr(img, (cx - d * 0.13, cy + d * 0.1, cx + d * 0.13, cy + d * 0.15), 1, fill=(255, 216, 80))


PICS["btPHBNor.png"] = (lambda _n: P.round_button(70, "排行", "purple", False, _trophy),
                        "btPHBNor.png")
PICS["btPHBSel.png"] = (lambda _n: P.round_button(70, "排行", "purple", True, _trophy),
                        "btPHBSel.png")
pair("btQuickStart_Nor.png", "btQuickStart_Sel.png", 220, 64, "快速开始", "gold")
pair("btBankNor.png", "btBankSel.png", 100, 50, "保险箱", "teal")
pair("btShop_Nor.png", "btShop_Sel.png", 100, 50, "商城", "purple")
pair("btQuestion_Nor.png", "btQuestion_Sel.png", 100, 50, "帮助", "blue")


@pic("wan.png")
def _wan(_):
    return _glyph_pic("万", 24, 24, 20, fill=(255, 236, 150), stroke=(150, 80, 10))


single("ScoreNum.png", lambda: P.atlas("0123456789-", 19, 22, "gold"))

# ============================================================================ room list

ITEM_W, ITEM_H = 200, 290
ITEM_COLOURS = [((70, 160, 230), (20, 70, 150)), ((90, 200, 120), (20, 110, 60)),
                ((240, 170, 70), (170, 80, 20)), ((220, 100, 150), (130, 30, 80))]


def _room_item(i):
    img = new(ITEM_W, ITEM_H)
    top, bottom = ITEM_COLOURS[i]
    shadow(img, (4, 4, ITEM_W - 4, ITEM_H - 4), 18, blur=4, alpha=140, offset=(0, 3))
    rr(img, (3, 3, ITEM_W - 3, ITEM_H - 3), 18, fill=WOOD_DARK)
    rr(img, (6, 6, ITEM_W - 6, ITEM_H - 6), 15, grad=(top, bottom))
    rr(img, (10, 10, ITEM_W - 10, ITEM_H - 10), 12, outline=(255, 240, 200, 160), width=1.5)
    # A fanned stack of tiles as the room's emblem, between the name and the online line.
    for k, (dx, ang) in enumerate(((-30, -16), (0, 0), (30, 16))):
        t = new(48, 66)
        rr(t, (1, 1, 47, 65), 7, fill=D.BACK_DARK)
        rr(t, (1, 1, 47, 58), 7, grad=(IVORY, (236, 226, 198)))
        face = ["中", "發", "東"][(i + k) % 3]
        col = [RED, GREEN, NAVY][(i + k) % 3]
        text(t, (24, 30), face, 32, fill=col, serif=True, tc=True)
        t = t.rotate(-ang, resample=Image.BICUBIC, expand=True)
        img.alpha_composite(t, (s(100 + dx - 24) - (t.size[0] - s(48)) // 2,
                                s(112 + abs(dx) / 5) - (t.size[1] - s(66)) // 2))
    # A dark strip behind the online count (digits 60..76 above the bottom edge).
    rr(img, (22, ITEM_H - 84, ITEM_W - 22, ITEM_H - 52), 14, fill=(0, 0, 0, 90))
    return finish(img)


for i in range(4):
    PICS["RoomItem_%d.png" % i] = ((lambda k: (lambda _n: _room_item(k)))(i), "RoomItem_%d.png" % i)

ROOM_NAMES = {1: "新手场", 2: "初级场", 3: "中级场", 4: "高级场", 5: "精英场", 6: "大师场",
              7: "富豪场", 8: "至尊场", 9: "教学场"}


def _name_pic(t, fill=(255, 236, 150), stroke=(110, 40, 10)):
    img = new(170, 48)
    text(img, (85, 24), t, fit_size(t, 34, 160), fill=fill, stroke=2.2, stroke_fill=stroke,
         spacing=3)
    return finish(img)


for k, name in ROOM_NAMES.items():
    PICS["%d.png" % k] = ((lambda t: (lambda _n: _name_pic(t)))(name), "%d.png" % k)
single("matchname.png", lambda: _name_pic("比赛场", (255, 200, 200), (120, 10, 10)))
single("PrivateRoomName.png", lambda: _name_pic("私人房", (210, 236, 255), (20, 40, 120)))


@pic("onlinefont.png")
def _onlinefont(_):
    img = new(60, 20)
    text(img, (30, 10), "人在线", 16, fill=(255, 255, 255), stroke=1, stroke_fill=(0, 0, 0))
    return finish(img)


single("onlineNum.png", lambda: P.atlas("0123456789", 18, 16, "white", 16))


@pic("BallEnable.png")
def _ball(_):
    img = new(14, 14)
    circle(img, 7, 7, 5.5, fill=(255, 255, 255, 90), outline=(255, 255, 255, 200), width=1)
    return finish(img)


@pic("BallSel.png")
def _ballsel(_):
    img = new(14, 14)
    circle(img, 7, 7, 6, fill=(255, 210, 80), outline=(150, 90, 10), width=1)
    return finish(img)


@pic("SelectRoom.png")
def _selectroom(_):
    w, h = ITEM_W + 8, ITEM_H + 8
    img = new(w, h)
    rr(img, (1, 1, w - 1, h - 1), 22, outline=(255, 236, 120), width=4)
    rr(img, (5, 5, w - 5, h - 5), 19, fill=(255, 255, 200, 50), outline=(255, 255, 255, 180),
       width=1.5)
    return finish(img)

# ============================================================================ bank

@pic("bankbg.png")
def _bankbg(_):
    w, h = 580, 370
    img = new(w, h)
    P.panel_into(img, (4, 4, w - 4, h - 6), title="保险箱")

    def Y(y):
        return h - y
    text(img, (180, Y(237)), "携带晶豆:", 22, fill=BROWN_TEXT, anchor="rm")
    text(img, (180, Y(190)), "保险箱存款:", 22, fill=BROWN_TEXT, anchor="rm")
    for y in (237, 190):  # under the white balances
        rr(img, (185, Y(y) - 16, 375, Y(y) + 16), 8, fill=(0, 0, 0, 180))
    text(img, (160, Y(142)), "数额:", 22, fill=BROWN_TEXT, anchor="rm")
    text(img, (160, Y(96)), "密码:", 22, fill=BROWN_TEXT, anchor="rm")
    for y in (142, 96):
        rr(img, (168, Y(y) - 17, 362, Y(y) + 17), 8, fill=(0, 0, 0, 130))
    return finish(img)


PICS["bt_closed_0.png"] = (lambda _n: P.close_button(48, False), "bt_closed_0.png")
PICS["bt_closed_1.png"] = (lambda _n: P.close_button(48, True), "bt_closed_1.png")
pair("btBankOKNor.png", "btBankOKSel.png", 130, 50, "确定", "gold")
PICS["btBankOutNor.png"] = (lambda _n: P.tab_button(110, 44, "取出", False), "btBankOutNor.png")
PICS["btBankOutSel.png"] = (lambda _n: P.tab_button(110, 44, "取出", True), "btBankOutSel.png")
PICS["btBankInNor.png"] = (lambda _n: P.tab_button(110, 44, "存入", False), "btBankInNor.png")
PICS["btBankInSel.png"] = (lambda _n: P.tab_button(110, 44, "存入", True), "btBankInSel.png")

# ============================================================================ rank list

@pic("game04.png")
def _game04(_):
    w, h = 590, 430
    img = new(w, h)
    P.panel_into(img, (4, 4, w - 4, h - 6), title="排行榜")

    def Y(y):
        return h - y
    text(img, (194, Y(341)), "我的排名:", 22, fill=BROWN_TEXT, anchor="rm")
    for x, cap in ((130, "名次"), (290, "昵称"), (450, "晶豆")):
        text(img, (x, Y(292)), cap, 20, fill=(150, 40, 20))
    line(img, [(40, Y(279)), (550, Y(279))], (150, 110, 70), 1.5)
    rr(img, (40, Y(278), 550, Y(30)), 6, fill=(255, 255, 255, 60))
    return finish(img)


single("ranknum.png", lambda: P.atlas("0123456789", 15, 22, "red"))


@pic("rankfont.png")
def _rankfont(_):
    img = new(60, 24)
    text(img, (30, 12), "名以外", 18, fill=(200, 40, 30), stroke=1, stroke_fill=(255, 240, 220))
    return finish(img)


def _medal(n):
    img = new(40, 40)
    cols = {1: ((255, 220, 80), (170, 110, 10)), 2: ((230, 230, 240), (130, 130, 150)),
            3: ((236, 160, 100), (140, 70, 30))}[n]
    polygon(img, [(12, 0), (20, 14), (28, 0)], fill=(200, 40, 40))
    circle(img, 20, 24, 15, fill=cols[1])
    circle(img, 20, 24, 12, fill=cols[0])
    text(img, (20, 24), str(n), 16, fill=cols[1])
    return finish(img)


for n in (1, 2, 3):
    PICS["icon2%d.png" % (n - 1)] = ((lambda k: (lambda _n: _medal(k)))(n), "icon2%d.png" % (n - 1))


@pic("text_bg21.png")
def _textbg21(_):
    img = new(500, 50)
    rr(img, (1, 3, 499, 47), 10, grad=((255, 248, 228), (240, 224, 190)), outline=(200, 160, 110),
       width=1)
    return finish(img)


def _marker(w, h):
    img = new(w, h)
    rr(img, (1, 1, w - 1, h - 1), w / 2 - 1, grad=((255, 220, 120), (200, 130, 40)),
       outline=(120, 70, 20), width=1)
    return finish(img)


single("email_0.png", lambda: _marker(10, 80))
single("scollbar.png", lambda: _marker(10, 80))

# ============================================================================ user info and account

@pic("UserInfo.png")
def _userinfo(_):
    w, h = 960, 640
    img = new(w, h)
    P.panel_into(img, (14, 14, 946, 630), title="个人信息")

    def Y(y):
        return h - y
    rr(img, (120, Y(486), 270, Y(336)), 16, fill=(0, 0, 0, 60))
    rr(img, (300, Y(525), 880, Y(110)), 14, fill=(20, 48, 32))
    rr(img, (304, Y(521), 876, Y(114)), 12, outline=GOLD_DARK, width=1)
    for y in (404, 348, 292, 236, 180):
        line(img, [(310, Y(y) + 4), (870, Y(y) + 4)], (255, 255, 255, 40), 1)
    return finish(img)


pair("btModifyNor.png", "btModifySel.png", 130, 50, "修改", "blue")


@pic("btScoreReturn.png")
def _scorereturn(_):
    return P.button(62, 50, "返回", "wood", False, 20)


@pic("tipmodifybg.png")
def _tipmodify(_):
    w, h = 960, 640
    img = new(w, h, (0, 0, 0, 110))
    P.panel_into(img, (190, 130, 770, 520), title="温馨提示")

    def Y(y):
        return h - y
    text(img, (480, Y(430)), "您正在使用游客帐号, 请完善帐号信息", 22, fill=BROWN_TEXT)
    # The account and masked password labels sit bottom-left at (365, 348) and (365, 302)
    # in boxes 35 high; the fields are centred on them.
    text(img, (355, Y(366)), "帐号:", 24, fill=BROWN_TEXT, anchor="rm")
    text(img, (355, Y(320)), "密码:", 24, fill=BROWN_TEXT, anchor="rm")
    for y in (366, 320):
        rr(img, (362, Y(y) - 20, 720, Y(y) + 20), 8, fill=(0, 0, 0, 120))
    return finish(img)


PICS["btModifyCloseNor.png"] = (lambda _n: P.close_button(48, False), "btModifyCloseNor.png")
PICS["btModifyCloseSel.png"] = (lambda _n: P.close_button(48, True), "btModifyCloseSel.png")


@pic("ShopBg.png")
def _shopbg(_):
    w, h = 960, 640
    img = new(w, h)
    P.panel_into(img, (14, 14, 946, 630), title="商城")
    for i, (amt, price) in enumerate((("1万晶豆", "¥1"), ("6万晶豆", "¥6"), ("30万晶豆", "¥30"))):
        x = 220 + i * 260
        rr(img, (x - 100, 120, x + 100, 230), 16, fill=(255, 255, 255, 120),
           outline=(200, 150, 90), width=1.5)
        ellipse(img, (x - 22, 140, x + 22, 170), fill=(60, 150, 255), outline=(20, 60, 140),
                width=1.5)
        text(img, (x, 192), amt, 22, fill=BROWN_TEXT)
        text(img, (x, 216), price, 18, fill=(200, 60, 30))
    text(img, (480, 480), "充值请前往官方网站, 到帐后自动发放", 22, fill=BROWN_TEXT)
    return finish(img)


pair("btGuanWangCZNor.png", "btGuanWangCZSel.png", 260, 80, "官网充值", "red")

# ============================================================================ room, private tables, matches

@pic("Defaultlandscape.png")
def _landscape(_):
    # Every room shows it while connecting; a match room draws its rows over the darker middle.
    img = P.scenery(960, 640, seed=11)
    rr(img, (180, 80, 780, 520), 30, fill=(0, 0, 0, 60))
    return finish(img)


@pic("privateroombg.png")
def _privateroom(_):
    h = 640
    img = P.scenery(960, h, seed=5)

    def Y(y):
        return h - y
    rr(img, (0, Y(556), 960, Y(0)), 0, fill=(0, 0, 0, 90))
    text(img, (480, 28), "私人房间", 28, fill=(255, 226, 120), stroke=2, stroke_fill=(60, 20, 0),
         spacing=8)
    rr(img, (10, Y(420), 950, Y(382)), 10, fill=(120, 60, 24, 220))
    for x, cap in ((60, "桌号"), (320, "房间名称"), (585, "人数"), (750, "底注"), (893, "密码")):
        text(img, (x, Y(401)), cap, 20, fill=(255, 236, 190))
    return finish(img)


@pic("TableListbg.png")
def _tablelistbg(_):
    img = new(940, 56)
    # Dark wood, so that the row's white texts read on it.
    rr(img, (2, 3, 938, 53), 12, grad=((118, 72, 38), (88, 52, 26)), outline=(200, 150, 80),
       width=1.5)
    for x in (110, 540, 670, 840):
        line(img, [(x, 12), (x, 44)], (160, 112, 60), 1)
    return finish(img)


@pic("lock.png")
def _lock(_):
    img = new(26, 30)
    rr(img, (6, 2, 20, 18), 6, outline=(120, 120, 130), width=3)
    rr(img, (2, 12, 24, 29), 4, grad=((255, 214, 90), (200, 140, 30)), outline=(120, 80, 10),
       width=1)
    circle(img, 13, 19.5, 2.4, fill=(90, 50, 10))
    rr(img, (12, 20, 14, 25), 1, fill=(90, 50, 10))
    return finish(img)


pair("btCreateNor.png", "btCreateSel.png", 150, 54, "创建房间", "gold")
pair("btFindNor.png", "btFindSel.png", 58, 45, "查找", "blue", 18)
pair("btRushNor.png", "btRushSel.png", 100, 45, "刷新", "green")
single("btReturnLobby.png", lambda: P.button(80, 56, "返回", "wood", False, 22))


@pic("popcreatebg.png")
def _popcreate(_):
    w, h = 600, 340
    img = new(w, h)
    P.panel_into(img, (4, 4, w - 4, h - 6), title="房间")

    def Y(y):
        return h - y
    text(img, (212, Y(255)), "房间名称:", 22, fill=BROWN_TEXT, anchor="rm")
    text(img, (212, Y(180)), "房间密码:", 22, fill=BROWN_TEXT, anchor="rm")
    for y in (255, 180):  # the password prompt shows the table's name in white on the first
        rr(img, (218, Y(y) - 22, 502, Y(y) + 22), 9, fill=(0, 0, 0, 180))
    return finish(img)


pair("btCreateOkNor.png", "btCreateOkSel.png", 140, 52, "确定", "gold")
pair("btReturnMatchNor.png", "btReturnMatchSel.png", 160, 60, "返回大厅", "wood")
pair("btSigupMatchNor.png", "btSigupMatchSel.png", 160, 60, "报名参赛", "gold")
pair("btQuitMatchNor.png", "btQuitMatchSel.png", 160, 60, "退出比赛", "red")

# ============================================================================ table

@pic("Tablebg.png")
def _tablebg(_):
    img = P.table_felt(960, 640)
    # A darker square framing the centre where discards fall, and the clock's place.
    rr(img, (270, 176, 690, 470), 40, outline=(255, 255, 255, 28), width=2)
    return finish(img)


@pic("ClockBg.png")
def _clockbg(_):
    img = new(96, 96)
    circle(img, 48, 49.5, 46, fill=(0, 0, 0, 90))
    circle(img, 48, 48, 46, fill=(30, 40, 36))
    circle(img, 48, 48, 43, fill=(14, 22, 18))
    return finish(img)


@pic("ClockFrame.png")
def _clockframe(_):
    img = new(86, 86)
    rr(img, (3, 3, 83, 83), 18, outline=GOLD, width=3)
    rr(img, (9, 9, 77, 77), 14, outline=(232, 188, 92, 100), width=1)
    return finish(img)


def _pointer(horizontal):
    w, h = (50, 14) if horizontal else (14, 50)
    img = new(w, h)
    rr(img, (1, 1, w - 1, h - 1), 6, grad=((190, 255, 140), (40, 190, 60)),
       outline=(20, 90, 20), width=1)
    return finish(img)


for k in range(4):
    PICS["Direction_%d.png" % k] = ((lambda hz: (lambda _n: _pointer(hz)))(k % 2 == 0),
                                    "Direction_%d.png" % k)

single("Timer_num.png", lambda: P.atlas("0123456789", 23, 38, "green", 36))


@pic("GameSetBg.png")
def _gamesetbg(_):
    w, h = 96, 532
    img = new(w, h)
    rr(img, (2, 2, w - 2, h - 2), 40, fill=(20, 14, 8, 190), outline=GOLD_DARK, width=2)
    return finish(img)


def _g_menu(img, cx, cy, d):
    for k in (-1, 0, 1):
        line(img, [(cx - d * 0.16, cy + k * d * 0.09), (cx + d * 0.16, cy + k * d * 0.09)],
             (255, 255, 255), d * 0.05)


def _g_quit(img, cx, cy, d):
    ellipse(img, (cx - d * 0.15, cy - d * 0.13, cx + d * 0.15, cy + d * 0.17),
            outline=(255, 255, 255), width=d * 0.045)
    line(img, [(cx, cy - d * 0.2), (cx, cy)], (255, 255, 255), d * 0.06)


def _g_chat(img, cx, cy, d):
    rr(img, (cx - d * 0.18, cy - d * 0.14, cx + d * 0.18, cy + d * 0.1), d * 0.06,
       fill=(255, 255, 255))
    polygon(img, [(cx - d * 0.06, cy + d * 0.09), (cx - d * 0.12, cy + d * 0.18),
                  (cx + d * 0.03, cy + d * 0.09)], fill=(255, 255, 255))


def _g_robot(img, cx, cy, d):
    rr(img, (cx - d * 0.15, cy - d * 0.12, cx + d * 0.15, cy + d * 0.14), d * 0.05,
       fill=(255, 255, 255))
    circle(img, cx - d * 0.06, cy + d * 0.01, d * 0.03, fill=(40, 40, 60))
    circle(img, cx + d * 0.06, cy + d * 0.01, d * 0.03, fill=(40, 40, 60))
    line(img, [(cx, cy - d * 0.12), (cx, cy - d * 0.2)], (255, 255, 255), d * 0.035)


def _g_swap(img, cx, cy, d):
    line(img, [(cx - d * 0.16, cy - d * 0.06), (cx + d * 0.14, cy - d * 0.06)], (255, 255, 255),
         d * 0.05)
    polygon(img, [(cx + d * 0.19, cy - d * 0.06), (cx + d * 0.09, cy - d * 0.13),
                  (cx + d * 0.09, cy + d * 0.01)], fill=(255, 255, 255))
    line(img, [(cx + d * 0.16, cy + d * 0.08), (cx - d * 0.14, cy + d * 0.08)], (255, 255, 255),
         d * 0.05)
    polygon(img, [(cx - d * 0.19, cy + d * 0.08), (cx - d * 0.09, cy + d * 0.01),
                  (cx - d * 0.09, cy + d * 0.15)], fill=(255, 255, 255))


def _g_gear(img, cx, cy, d):
    for k in range(8):
        a = k * math.pi / 4
        circle(img, cx + d * 0.14 * math.cos(a), cy + d * 0.14 * math.sin(a), d * 0.045,
               fill=(255, 255, 255))
    circle(img, cx, cy, d * 0.14, fill=(255, 255, 255))
    circle(img, cx, cy, d * 0.06, fill=(120, 66, 30))


for base, cap, glyph, role in (("btMenu", "菜单", _g_menu, "wood"), ("btQuitGame", "退出", _g_quit, "red"),
                               ("btChart", "聊天", _g_chat, "blue"), ("btTrustee", "托管", _g_robot, "teal"),
                               ("btChangeTable", "换桌", _g_swap, "green"),
                               ("btSetting", "设置", _g_gear, "purple")):
    for suffix, pressed in (("_Nor", False), ("_Sel", True)):
        n = base + suffix + ".png"
        PICS[n] = ((lambda c, g, r, p: (lambda _n: P.round_button(70, c, r, p, g)))(
            cap, glyph, role, pressed), n)

pair("btStartGame_Nor.png", "btStartGame_Sel.png", 200, 70, "开始游戏", "gold")
single("btCancle.png", lambda: P.button(110, 64, "取消", "gray"))


def _claim_button(ch, role):
    w, h = 110, 80
    top, bottom, border = D.ROLES[role]
    img = new(w, h)
    shadow(img, (6, 6, w - 6, h - 4), 30, blur=3, alpha=140, offset=(0, 3))
    rr(img, (4, 3, w - 4, h - 5), 32, fill=(255, 240, 200))
    rr(img, (7, 6, w - 7, h - 8), 29, grad=(top, bottom))
    rr(img, (12, 9, w - 12, 34), 14, fill=(255, 255, 255, 70))
    text(img, (w / 2, h / 2 - 2), ch, 44, fill=(255, 255, 255), stroke=3,
         stroke_fill=mix(border, (0, 0, 0), 0.2), serif=True)
    return finish(img)


for n, ch, role in (("btChi.png", "吃", "green"), ("btPeng.png", "碰", "blue"),
                    ("btGang.png", "杠", "purple"), ("btHu.png", "胡", "red"),
                    ("btGuo.png", "过", "gray")):
    PICS[n] = ((lambda c, r: (lambda _n: _claim_button(c, r)))(ch, role), n)


@pic("Actionbg.png")
def _actionbg(_):
    img = new(140, 140)
    for r, a in ((68, 40), (58, 70), (48, 110)):
        circle(img, 70, 70, r, fill=(255, 220, 100, a))
    return finish(img)


def _action_char(ch, col):
    img = new(110, 110)
    text(img, (55, 52), ch, 84, fill=col, stroke=5, stroke_fill=(255, 250, 230), serif=True,
         glow=4, glow_fill=(0, 0, 0))
    return finish(img)


for n, ch, col in (("Chi.png", "吃", (30, 160, 70)), ("Peng.png", "碰", (40, 100, 210)),
                   ("Gang.png", "杠", (140, 60, 200)), ("Hu.png", "胡", (220, 30, 40))):
    PICS[n] = ((lambda c, k: (lambda _n: _action_char(c, k)))(ch, col), n)


@pic("ActionBar.png")
def _actionbar(_):
    img = new(124, 60)
    rr(img, (1, 1, 123, 59), 12, fill=(20, 14, 8, 200), outline=GOLD, width=2)
    return finish(img)


@pic("TuoGuanBg.png")
def _tuoguan(_):
    w, h = 960, 100
    img = new(w, h)
    rr(img, (-20, 0, w + 20, h + 20), 0, grad=((0, 0, 0, 120), (0, 0, 0, 200)))
    line(img, [(0, 1), (960, 1)], GOLD_DARK, 2)
    text(img, (200, 50), "托管中...", 30, fill=(255, 226, 120), stroke=2, stroke_fill=(0, 0, 0))
    text(img, (760, 50), "系统正在为您自动出牌", 20, fill=(230, 230, 220))
    return finish(img)


pair("btCancelTuoGuan_Nor.png", "btCancelTuoGuan_Sel.png", 180, 56, "取消托管", "gold")

single("handcardbg.png", lambda: P.hand_body(58, 86))
single("cardv_w.png", lambda: P.flat_body(29, 44, 34, True))
single("cardh_w.png", lambda: P.flat_body(36, 24, 17, True))
single("cardV_0_0.png", lambda: P.flat_body(29, 44, 36, False))
single("cardH_0_0.png", lambda: P.flat_body(36, 24, 18, False))
single("UserMah_0.png", lambda: P.standing_back(34, 46))
single("UserMah_1.png", lambda: P.side_back(24, 38))

for suit in (1, 2, 3, 4):
    for rank in range(1, 10 if suit < 4 else 8):
        n = "card_%d_%d.png" % (suit, rank)
        PICS[n] = ((lambda a, b: (lambda _n: P.tile_face(a, b)))(suit, rank), n)
        n = "card_hc_%d_%d.png" % (suit, rank)
        PICS[n] = ((lambda a, b: (lambda _n: P.tile_face_hc(a, b)))(suit, rank), n)


@pic("PlayingMah_Back.png")
def _playing_back(_):
    img = new(100, 120)
    shadow(img, (4, 4, 96, 116), 18, blur=4, alpha=140)
    rr(img, (3, 3, 97, 117), 18, fill=(255, 244, 200, 235), outline=GOLD, width=3)
    rr(img, (9, 9, 91, 111), 14, outline=(200, 150, 60), width=1)
    return finish(img)


@pic("Facebg_H.png")
def _facebg_h(_):
    w, h = 148, 52
    img = new(w, h)
    rr(img, (1, 1, w - 1, h - 1), 14, fill=(0, 0, 0, 150), outline=GOLD_DARK, width=1.5)
    circle(img, 25, 26, 23, fill=(255, 255, 255, 40))
    return finish(img)


@pic("Facebg_V.png")
def _facebg_v(_):
    w, h = 70, 106
    img = new(w, h)
    rr(img, (1, 1, w - 1, h - 1), 14, fill=(0, 0, 0, 150), outline=GOLD_DARK, width=1.5)
    circle(img, 35, 27, 24, fill=(255, 255, 255, 40))  # the face sits 5 below the top edge
    return finish(img)


@pic("READY.png")
def _ready(_):
    img = new(64, 32)
    rr(img, (1, 1, 63, 31), 10, grad=((120, 230, 120), (30, 150, 60)), outline=(255, 255, 255),
       width=1.5)
    text(img, (32, 16), "准备", 18, stroke=1.2, stroke_fill=(10, 70, 20))
    return finish(img)


@pic("BankerFlag.png")
def _banker(_):
    img = new(28, 28)
    circle(img, 14, 14, 13, fill=(255, 240, 200))
    circle(img, 14, 14, 11, fill=(210, 40, 40))
    text(img, (14, 13.5), "庄", 15, fill=(255, 240, 200))
    return finish(img)


@pic("TableTipUserInfo.png")
def _tabletip(_):
    w, h = 240, 160
    img = new(w, h)
    rr(img, (1, 1, w - 1, h - 1), 14, fill=(10, 16, 30, 220), outline=GOLD, width=1.5)

    def Y(y):
        return h - y
    text(img, (20, Y(h - 75) - 13), "分", 16, fill=(255, 226, 120), anchor="lm")
    text(img, (20, Y(h - 122) - 17), "昵称", 16, fill=(255, 226, 120), anchor="lm")
    text(img, (20, Y(h - 150) - 17), "等级:", 16, fill=(255, 226, 120), anchor="lm")
    line(img, [(14, Y(h - 84)), (226, Y(h - 84))], (255, 255, 255, 50), 1)
    return finish(img)


single("UserScoreNum.png", lambda: P.atlas("0123456789-", 19, 26, "gold"))


def _die(img, cx, cy, size, value, angle=0.0):
    d = new(int(size), int(size))
    rr(d, (1, 1, size - 1, size - 1), size * 0.18, grad=((255, 255, 255), (222, 218, 210)),
       outline=(150, 140, 130), width=1.2)
    pip = size * 0.09
    pos = {1: [(0, 0)], 2: [(-1, -1), (1, 1)], 3: [(-1, -1), (0, 0), (1, 1)],
           4: [(-1, -1), (1, -1), (-1, 1), (1, 1)], 5: [(-1, -1), (1, -1), (0, 0), (-1, 1), (1, 1)],
           6: [(-1, -1), (1, -1), (-1, 0), (1, 0), (-1, 1), (1, 1)]}[value]
    for px, py in pos:
        col = RED if value in (1, 4) else (30, 30, 30)
        circle(d, size / 2 + px * size * 0.26, size / 2 + py * size * 0.26,
               pip * (1.6 if value == 1 else 1), fill=col)
    if angle:
        d = d.rotate(angle, resample=Image.BICUBIC, expand=True)
    img.alpha_composite(d, (s(cx) - d.size[0] // 2, s(cy) - d.size[1] // 2))


@pic("sz_ani.png")
def _sz_ani(_):
    # Five tumbling frames of 108x130, side by side.
    img = new(540, 130)
    for k, (val, ang, size, dy) in enumerate(((3, 20, 70, -8), (5, 55, 64, 6), (2, 100, 74, -4),
                                              (6, 150, 66, 8), (4, 200, 72, 0))):
        cx, cy = 54 + 108 * k, 65 + dy
        ellipse(img, (cx - 30, 100, cx + 30, 116), fill=(0, 0, 0, 70))
        for t in (0.5, 0.25):  # motion trail
            g = new(108, 130)
            _die(g, 54 - 14 * t * 2, 65 + dy - 10 * t, size * 0.9, val, ang - 40 * t)
            g.putalpha(g.split()[3].point(lambda v, a=t: int(v * a * 0.6)))
            img.alpha_composite(g, (s(108 * k), 0))
        _die(img, cx, cy, size, val, ang)
    return finish(img)


for v in range(1, 7):
    def _mk(val):
        def f(_n):
            img = new(72, 72)
            ellipse(img, (10, 60, 64, 72), fill=(0, 0, 0, 60))
            _die(img, 36, 34, 62, val)
            return finish(img)
        return f
    PICS["sz_%d.png" % v] = (_mk(v), "sz_%d.png" % v)

single("ScoreNum2.png", lambda: P.atlas("./0123456789", 17, 22, "gold", draw_char=_sign))


def _sign(img, c, cx, ch):
    """'.' is drawn as a minus sign and '/' as a plus sign."""
    if c not in "./":
        return False
    stroke = (150, 80, 10)
    fill = (255, 236, 150)
    for width, col in ((6, stroke), (3.4, fill)):
        line(img, [(cx - 6, ch / 2), (cx + 6, ch / 2)], col, width)
        if c == "/":
            line(img, [(cx, ch / 2 - 6), (cx, ch / 2 + 6)], col, width)
    if c == "/":
        line(img, [(cx - 6, ch / 2), (cx + 6, ch / 2)], fill, 3.4)
    return True

# ============================================================================ result window

@pic("ScoreWindowbg.png")
def _scorewindow(_):
    # The score sheet shares the window's coordinates (960x640): the row labels sit at
    # y 241..409, the headings' top at 470, the hand at 534 and the win line at 576..625.
    w, h = 960, 640
    img = new(w, h)

    def Y(y):
        return h - y
    P.panel_into(img, (150, Y(575), 810, Y(200)), radius=20)
    rr(img, (200, Y(480), 770, Y(436)), 10, fill=(150, 40, 20, 40))
    for i in range(4):
        y = 640 - 255 - 48 * i
        rr(img, (200, Y(y + 30), 770, Y(y - 6)), 8,
           fill=(255, 255, 255, 90) if i % 2 == 0 else (0, 0, 0, 18))
    line(img, [(200, Y(500)), (770, Y(500))], (170, 120, 70), 1.5)
    return finish(img)


def _banner(t, w, h=46, ribbon=True):
    img = new(w, h)
    if ribbon:
        rr(img, (0, 2, w, h - 2), 8, grad=((232, 64, 56), (168, 28, 32)))
        line(img, [(0, 4), (w, 4)], GOLD, 1)
        line(img, [(0, h - 4), (w, h - 4)], GOLD, 1)
    if t:
        text(img, (w / 2, h / 2), t, fit_size(t, 30, w - 8), fill=(255, 236, 150), stroke=2,
             stroke_fill=(110, 16, 16))
    return finish(img)


@pic("ScoreViewFont_0.png")
def _svf0(_):
    # Ink kept below the top 9 px: the win line (top edge 625) covers it whole when shown.
    img = new(110, 44)
    text(img, (55, 27), "结算", 30, fill=(255, 226, 120), stroke=2.5, stroke_fill=(110, 30, 10),
         spacing=10)
    return finish(img)


# The win line reads: 恭喜胡牌 [column_a] 番  赢得 [score] 晶豆; banners 2 and 3 cover the title.
single("ScoreViewFont_1.png", lambda: _banner("恭喜胡牌!", 165))
single("ScoreViewFont_2.png", lambda: _banner("番", 96))
single("ScoreViewFont_3.png", lambda: _banner("赢", 62))
single("ScoreViewFont_4.png", lambda: _banner("晶豆", 100))


def _heading(t, w):
    img = new(w, 30)
    text(img, (w / 2, 15), t, 22, fill=(150, 40, 20))
    return finish(img)


single("ScoreViewFont_5.png", lambda: _heading("玩家", 120))
single("ScoreViewFont_6.png", lambda: _heading("番数", 140))
single("ScoreViewFont_7.png", lambda: _heading("鸟", 40))
single("ScoreViewFont_8.png", lambda: _heading("得分", 120))
single("ScoreNum3.png", lambda: P.atlas("0123456789-", 36, 49, "gold", 46))

# ============================================================================ settings, base score

@pic("Settingbg.png")
def _settingbg(_):
    w, h = 700, 300
    img = new(w, h)
    P.panel_into(img, (4, 4, w - 4, h - 6), title="设置")
    for x0, y, cap in ((168, 118, "背景音乐"), (168, 212, "游戏音效"), (536, 118, "方言")):
        cy = y  # H - y from the bottom is y from the top
        text(img, (x0 - 14, cy), cap, 24, fill=BROWN_TEXT, anchor="rm")
        rr(img, (x0 - 2, cy - 20, x0 + 106, cy + 20), 20, fill=(80, 60, 40))
        rr(img, (x0, cy - 18, x0 + 104, cy + 18), 18, grad=((120, 200, 110), (50, 140, 60)))
        rr(img, (x0 + 52, cy - 18, x0 + 104, cy + 18), 18, grad=((170, 170, 170), (120, 120, 120)))
        rr(img, (x0 + 40, cy - 18, x0 + 64, cy + 18), 0, fill=(120, 200, 110))
        text(img, (x0 + 26, cy), "开", 18)
        text(img, (x0 + 78, cy), "关", 18)
    return finish(img)


@pic("btSettingItem.png")
def _settingitem(_):
    img = new(52, 44)
    ellipse(img, (3, 4, 49, 44), fill=(0, 0, 0, 80))
    ellipse(img, (3, 1, 49, 41), fill=(255, 255, 255), outline=(150, 140, 130), width=1.5)
    ellipse(img, (9, 5, 43, 20), fill=(255, 255, 255, 160))
    return finish(img)


@pic("setscoebg.png")
def _setscoebg(_):
    w, h = 640, 240
    img = new(w, h)
    P.panel_into(img, (4, 4, w - 4, h - 6), title="请选择底注")
    return finish(img)


def _coin_plate(pressed):
    w, h = 170, 76
    img = new(w, h)
    if not pressed:
        shadow(img, (3, 3, w - 3, h - 3), 20, blur=2, alpha=120, offset=(0, 2))
    top, bottom = ((255, 220, 110), (214, 140, 30)) if not pressed else ((214, 150, 50),
                                                                       (250, 200, 90))
    rr(img, (2, 2, w - 2, h - 4), 22, fill=(130, 70, 10))
    rr(img, (5, 5, w - 5, h - 7), 19, grad=(top, bottom))
    for cx in (30, w - 30):
        circle(img, cx, h / 2 - 1, 12, fill=(255, 236, 150), outline=(150, 90, 10), width=1.5)
    return finish(img)


single("btSetScoreNor.png", lambda: _coin_plate(False))
single("btSetScoreSel.png", lambda: _coin_plate(True))

# ============================================================================ tasks and gift

@pic("JiangQuanBg.png")
def _jiangquan(_):
    w, h = 380, 110
    img = new(w, h)
    rr(img, (1, -20, w - 1, h - 1), 16, fill=(20, 14, 8, 225), outline=GOLD, width=1.5)

    def Y(y):
        return h - y
    # Row three (number 3 at the top-left corner (315, 40)) and number A at (37, 7).
    _icon_ticket(img, 20, Y(16))
    text(img, (300, Y(30)), "今日奖券:", 16, fill=(255, 226, 120), anchor="rm")
    line(img, [(12, Y(46)), (w - 12, Y(46))], (255, 255, 255, 40), 1)
    return finish(img)


@pic("btJiangQuanbg.png")
def _btjiangquan(_):
    return P.round_button(46, "任务", "red")


single("TaskJiangNum.png", lambda: P.atlas("0123456789", 14, 20, "gold"))

TASKS_1 = ["胡牌1次", "胡牌2次", "胡牌3次", "胡牌5次", "胡牌8次", "胡牌10次", "自摸1次",
           "自摸3次", "杠牌3次", "碰牌5次"]
TASKS_2 = ["对局5局", "对局10局", "对局15局", "对局20局", "对局30局", "对局50局", "连胜2局",
           "连胜3局", "清一色1次", "七对1次"]


def _task(t, k):
    img = new(280, 26)
    text(img, (4, 13), ("任务一: " if k == 1 else "任务二: ") + t, 18, fill=(255, 255, 255),
         anchor="lm")
    return finish(img)


for k, table in ((1, TASKS_1), (2, TASKS_2)):
    for i, t in enumerate(table, start=1):
        n = "task_%d_%d.png" % (k, i)
        PICS[n] = ((lambda tt, kk: (lambda _n: _task(tt, kk)))(t, k), n)


def _gift(ready, pressed=False):
    w, h = 64, 40
    img = new(w, h)
    rr(img, (1, 1, w - 1, h - 1), 10,
       fill=(30, 20, 10, 210) if not ready else ((230, 60, 60) if not pressed else (160, 30, 30)),
       outline=GOLD, width=1.5)
    # A small gift box; the countdown of the waiting button goes along the bottom.
    bx, by = (12, 6) if not ready else (10, 10)
    rr(img, (bx, by + 4, bx + 16, by + 18), 2, fill=(240, 80, 80) if not ready else (255, 226, 120))
    rr(img, (bx + 6.5, by + 4, bx + 9.5, by + 18), 0, fill=(255, 226, 120) if not ready else RED)
    if not ready:
        text(img, (44, 13), "礼物", 13, fill=(255, 226, 120))
    else:
        text(img, (44, 20 + (1 if pressed else 0)), "领取", 15, stroke=1, stroke_fill=(110, 16, 16))
    return finish(img)


single("SendGift.png", lambda: _gift(False))
single("btSendGiftbgEndNor.png", lambda: _gift(True, False))
single("btSendGiftbgEndSel.png", lambda: _gift(True, True))
single("SendTimeNum.png", lambda: P.atlas("0123456789:", 7, 10, "white", 10))

# ============================================================================ chat

@pic("ChartBg.png")
def _chartbg(_):
    w, h = 654, 500
    img = new(w, h)
    P.panel_into(img, (2, 2, w - 2, h - 2), radius=16)
    # The text line (14..470 wide, below the top edge) and the panel slot at (14, 24) 625x340.
    rr(img, (14, 13, 468, 63), 12, fill=(255, 255, 255), outline=(150, 110, 70), width=1.5)
    rr(img, (14, h - 24 - 340, 639, h - 24), 10, fill=(255, 255, 255, 110),
       outline=(170, 130, 80), width=1)
    return finish(img)


pair("btSend_Nor.png", "btSend_Sel.png", 150, 50, "发送", "gold")
for base, cap in (("btCommonLang", "常用语"), ("btExpression", "表情"), ("btChartRecord", "聊天记录")):
    PICS[base + "_Nor.png"] = ((lambda c: (lambda _n: P.tab_button(150, 44, c, False)))(cap),
                               base + "_Nor.png")
    PICS[base + "_Sel.png"] = ((lambda c: (lambda _n: P.tab_button(150, 44, c, True)))(cap),
                               base + "_Sel.png")


@pic("CharMsgbg.png")
def _charmsgbg(_):
    img = new(625, 55)
    rr(img, (2, 2, 623, 53), 8, fill=(230, 210, 170, 150))
    return finish(img)


@pic("Experssionbg.png")
def _exprbg(_):
    img = new(110, 110)
    rr(img, (2, 2, 108, 108), 16, fill=(255, 255, 255, 12), outline=(255, 200, 80, 140), width=2)
    return finish(img)


def _bubble(right):
    w, h = 280, 110
    img = new(w, h)
    body = (8, 6, w - 8, h - 14)
    shadow(img, body, 18, blur=3, alpha=90)
    tail = [(40, h - 16), (30, h - 1), (66, h - 16)]
    if right:
        tail = [(w - x, y) for x, y in tail]
    polygon(img, tail, fill=(255, 255, 250), outline=(150, 120, 80), width=1.5)
    rr(img, body, 18, fill=(255, 255, 250), outline=(150, 120, 80), width=1.5)
    polygon(img, [(p[0], p[1] - 3) for p in tail], fill=(255, 255, 250))
    return finish(img)


single("CharMsgL.png", lambda: _bubble(False))
single("CharMsgR.png", lambda: _bubble(True))

for n in range(1, 41):
    name = "expression/face_%d.png" % n
    PICS[name] = ((lambda k: (lambda _n: P.emoji(k)))(n), name)


# ============================================================================ output

def save(img, path):
    img = img.convert("RGBA")
    alpha = img.split()[3]
    if alpha.getextrema()[0] == 255:
        img = img.convert("RGB")
    img.save(path, optimize=True)


def main():
    out = sys.argv[1]
    for name in sorted(PICS):
        fn, n = PICS[name]
        path = os.path.join(out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        save(fn(n), path)


if __name__ == "__main__":
    main()
