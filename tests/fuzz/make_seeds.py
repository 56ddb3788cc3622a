#!/usr/bin/env python3
"""Writes the fuzz targets' generated seeds: inputs too large to keep in the repository
and too deep or too large for libFuzzer's mutations ever to reach (it keeps its inputs
short): a value nested 60,000 levels, strings of a megabyte, ill-formed UTF-8.

    python3 tests/fuzz/make_seeds.py OUT   # writes OUT/<target>/<seed> for every target

The replay test and `make fuzz` read these beside the committed corpus of each target."""
import json
import os
import sys

MB = 1024 * 1024
DEEP = 60000
# Bytes no UTF-8 text holds: a lone continuation, a cut sequence, an overlong form, a
# surrogate, and bytes past U+10FFFF.
BAD_UTF8 = b"\x80 \xc3 \xe3\x81 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xff\xfe"


def deep_list(n=DEEP):
    return b"[" * n + b"]" * n


def prefs():
    head = b'{"format": 1, "int": {"recOpenCnt0": 6}, "string": {"s": "t", "deep": '
    yield "deep-value", head + deep_list() + b"}}"
    yield "deep-file", deep_list()
    yield "deep-objects", b'{"format": 1, "int": {"a": ' + b'{"k":' * DEEP + b"1" + b"}" * DEEP + b"}}"
    # Just under the cap and just over it.
    pad = MB - 200
    yield "megabyte-string", b'{"format": 1, "string": {"big": "' + b"x" * pad + b'"}, "int": {"a": 1}}'
    yield "over-the-cap", b'{"format": 1, "string": {"big": "' + b"x" * MB + b'"}}'
    yield "ill-formed-utf8", b'{"format": 1, "string": {"k\xff": "' + BAD_UTF8 + b'"}, "int": {"\xc3": 1}}'
    yield "huge-numbers", b'{"format": 1, "int": {"a": 1e400, "b": -' + b"9" * 400 + b'}, "float": {"f": 1e-400}}'


def records():
    yield "megabyte-record", b"1," * (MB // 2)
    yield "deep-ish", b"[" * DEEP
    yield "ill-formed-utf8", b"1,0," + BAD_UTF8 + b",1"


def template():
    node = b'{"children": ['
    yield "deep-children", node * DEEP + b"{}" + b"]}" * DEEP
    yield "deep-list-field", b'{"components": [{"type": "Holder", "colors": ' + deep_list() + b"}]}"
    yield "megabyte-name", b'{"name": "' + b"n" * MB + b'"}'
    yield "ill-formed-utf8", b'{"name": "' + BAD_UTF8 + b'", "children": [{"name": "\xff"}]}'


def replies():
    sep = b"\x01"
    news = json.dumps([{"DiscriptJP": "x" * MB, "DiscriptEN": "y"}]).encode()
    yield "deep-bodies", sep.join([b"JP", deep_list(), deep_list(), deep_list()])
    yield "megabyte-news", sep.join([b"JP", b"[]", b'[{"Bundle":"All","Maintenance":"false"}]', news])
    yield "long-version", sep.join([b"JP", b"[]", b'[{"Bundle":"com.halvern.tamblereversi","AndroidVer":"1.0.' +
                                    b"9" * 300000 + b'","Maintenance":"false"}]', b"null"])
    yield "ill-formed-utf8", sep.join([b"\xff\xfe", b'[{"Kind":"iPadModel","Data":"' + BAD_UTF8 + b'"}]',
                                       b"[]", b'[{"DiscriptJP":"\xc3","DiscriptEN":"\xc3"}]'])
    yield "nul-in-news", sep.join([b"JP", b"[]", b"[]", b'[{"DiscriptJP":"a\\u0000b","DiscriptEN":"a\\u0000b"}]'])


def settings():
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "config", "app.json"), "rb") as f:
        shipped = json.load(f)
    yield "deep", deep_list()
    big = dict(shipped, ShareLink="https://x/" + "x" * (MB - 1000))
    yield "megabyte-value", json.dumps(big).encode()
    yield "over-the-cap", json.dumps(dict(shipped, ShareLink="x" * MB)).encode()
    yield "ill-formed-utf8", json.dumps(shipped).encode().replace(b"tamblereversi", BAD_UTF8, 1)


def script():
    yield "megabyte-line", b"tap " + b"n" * MB + b"\n"
    yield "many-lines", b"wait 0\n" * DEEP
    yield "ill-formed-utf8", b"tap " + BAD_UTF8 + b"\nshot /dev/null/" + BAD_UTF8 + b"\n"
    yield "huge-numbers", b"tap 1e300 -1e300\nwait 1e400\ntap 340282366920938463463374607431768211456 1\n"


def html():
    yield "deep-divs", b"<div>" * DEEP
    yield "megabyte-text", b"<p>" + b"w" * (MB - 100) + b"</p>"
    yield "ill-formed-utf8", b"<html><body><p>" + BAD_UTF8 + b"</p><a href=\"\xff\">x</a></body></html>"
    yield "binary", bytes((i * 7919) % 256 for i in range(20000))
    rules = b"".join(b".c%d{color:#%06x;margin:%dpx}" % (i, i, i % 50) for i in range(20000))
    yield "css-many-rules", b"<style>" + rules + b"</style><p>text</p>"
    yield "css-nested-braces", b"<style>" + b"a{" * 20000 + b"</style><p>text</p>"
    yield "css-long-selector", b"<style>" + b"div " * 50000 + b"{color:red}</style><div><p>text</p></div>"
    yield "inline-style-bomb", b"<p style=\"" + b"color:red;" * 50000 + b"\">text</p>"


TARGETS = {"prefs": prefs, "records": records, "template": template, "replies": replies,
           "settings": settings, "script": script, "html": html}


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    for target, make in TARGETS.items():
        folder = os.path.join(sys.argv[1], target)
        os.makedirs(folder, exist_ok=True)
        for name, data in make():
            path = os.path.join(folder, name)
            # Written only when changed, so a rebuild does not touch what did not change.
            try:
                with open(path, "rb") as f:
                    if f.read() == data:
                        continue
            except OSError:
                pass
            with open(path, "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
