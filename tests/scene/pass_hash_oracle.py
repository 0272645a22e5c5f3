#!/usr/bin/env python3
"""Recomputes pass hashes from the states a test wrote, one JSON object a line.

Each line holds the pass's states by field name, the variant key (hex) and the hash the engine
computed. Prints one line per mismatch and exits 1 when there is any.
"""
import json
import struct
import sys

M = 0xFFFFFFFF


def rotl(x, n):
    return ((x << n) | (x >> (32 - n))) & M


def combine(h, v):
    k = (v * 0xCC9E2D51) & M
    k = rotl(k, 15)
    k = (k * 0x1B873593) & M
    h ^= k
    h = rotl(h, 13)
    return (h * 5 + 0xE6546B64) & M


def fold(values):
    h = 2
    for v in values:
        h = combine(h, v & M)
    return h


TARGET = ['blend', 'blendEq', 'blendAlphaEq', 'blendColorMask', 'blendSrc', 'blendDst', 'blendSrcAlpha',
          'blendDstAlpha']
DEPTH = ['depthTest', 'depthWrite', 'depthFunc']
STENCIL = ['stencilTest', 'stencilFunc', 'stencilRef', 'stencilReadMask', 'stencilFailOp', 'stencilZFailOp',
           'stencilPassOp', 'stencilWriteMask']


def depth_bias(bits):
    value = struct.unpack('<f', struct.pack('<I', bits))[0]
    return 0 if value == 0.0 else bits  # NaN != 0.0, so it keeps its bits


def pass_hash(p):
    h = 666
    h = combine(h, p['primitive'])
    h = combine(h, p['dynamicStates'])
    blend = [p['isA2C']]
    for t in p['targets']:
        blend += [t[name] for name in TARGET]
    h = combine(h, fold(blend))
    ds = p['ds']
    depth = [ds[name] for name in DEPTH]
    for face in ('Front', 'Back'):
        depth += [ds[name + face] for name in STENCIL]
    h = combine(h, fold(depth))
    rs = p['rs']
    h = combine(h, fold([rs['cullMode'], depth_bias(rs['depthBiasBits']), rs['isFrontFaceCCW']]))
    for byte in bytes.fromhex(p['key']):
        signed = byte - 256 if byte > 127 else byte
        h = combine(h, signed & M)
    return h


def main():
    bad = 0
    count = 0
    with open(sys.argv[1], encoding='utf-8') as lines:
        for line in lines:
            p = json.loads(line)
            count += 1
            expected = pass_hash(p)
            if expected != p['hash']:
                bad += 1
                print(f'case {count}: engine {p["hash"]} python {expected}')
    print(f'{count} cases, {bad} mismatches')
    return 1 if bad or count == 0 else 0


if __name__ == '__main__':
    sys.exit(main())
