# The front end's 64-bit path hash written out a second time, plainly, from
# its description (a CityHash64 variant): the plug-in's version must agree
# with it on every length, so each of its length branches and their edges
# are checked, not only the few pinned values.
module PathHashReference
  M = 0xffff_ffff_ffff_ffff
  K0 = 0xc3a5c85c97cb3127
  K1 = 0xb492b66fbe98f273
  K2 = 0x9ae16a3b2f90404f
  K3 = 0xc949d7c7509e6557
  KMUL = 0x9ddfea08eb382d69

  module_function

  def load64(s, i)
    s.byteslice(i, 8).unpack('Q<')[0]
  end

  def load32(s, i)
    s.byteslice(i, 4).unpack('L<')[0]
  end

  def rotr(v, s)
    s.zero? ? v : ((v >> s) | (v << (64 - s))) & M
  end

  def shiftmix(v)
    v ^ (v >> 47)
  end

  def mul(a, b)
    (a * b) & M
  end

  def add(*v)
    v.inject(0, :+) & M
  end

  def hash16(u, v)
    a = mul(u ^ v, KMUL)
    a ^= a >> 47
    b = mul(v ^ a, KMUL)
    b ^= b >> 47
    mul(b, KMUL)
  end

  def weak(w, x, y, z, a, b)
    a = add(a, w)
    b = rotr(add(b, a, z), 21)
    c = a
    a = add(a, x, y)
    b = add(b, rotr(a, 44))
    [add(a, z), add(b, c)]
  end

  def weak_at(s, p, a, b)
    weak(load64(s, p), load64(s, p + 8), load64(s, p + 16), load64(s, p + 24), a, b)
  end

  def hash(text)
    s = text.b
    len = s.bytesize
    case len
    when 0 then K2
    when 1..3
      a = s.getbyte(0)
      b = s.getbyte(len >> 1)
      c = s.getbyte(len - 1)
      y = (a + (b << 8)) & 0xffff_ffff
      z = (len + (c << 2)) & 0xffff_ffff
      mul(shiftmix(mul(y, K2) ^ mul(z, K3)), K2)
    when 4..8
      a = load32(s, 0)
      b = load32(s, len - 4)
      hash16(len + ((a << 3) & 0xffff_ffff), b)
    when 9..16
      a = load64(s, 0)
      b = load64(s, len - 8)
      hash16(a, rotr(add(b, len), len)) ^ b
    when 17..32
      a = mul(load64(s, 0), K1)
      b = load64(s, 8)
      c = mul(load64(s, len - 8), K2)
      d = mul(load64(s, len - 16), K0)
      hash16(add(rotr((a - b) & M, 43), rotr(c, 30), d), (add(a, rotr(b ^ K3, 20)) - c + len) & M)
    when 33..64
      z = load64(s, 24)
      a = add(load64(s, 0), mul(add(len, load64(s, len - 16)), K0))
      b = rotr(add(a, z), 52)
      c = rotr(a, 37)
      a = add(a, load64(s, 8))
      c = add(c, rotr(a, 7))
      a = add(a, load64(s, 16))
      vf = add(a, z)
      vs = add(b, rotr(a, 31), c)
      a = add(load64(s, 16), load64(s, len - 32))
      z = add(z, load64(s, len - 8))
      b = rotr(add(a, z), 52)
      c = rotr(a, 37)
      a = add(a, load64(s, len - 24))
      c = add(c, rotr(a, 7))
      a = add(a, load64(s, len - 16))
      wf = add(a, z)
      ws = add(b, rotr(a, 31), c)
      r = shiftmix(add(mul(add(vf, ws), K2), mul(add(wf, vs), K0)))
      mul(shiftmix(add(mul(r, K0), vs)), K2)
    else
      x = load64(s, len - 40)
      y = add(load64(s, len - 16), load64(s, len - 56))
      z = hash16(add(load64(s, len - 48), len), load64(s, len - 24))
      v = weak_at(s, len - 64, len, z)
      w = weak_at(s, len - 32, add(y, K1), x)
      x = add(mul(x, K1), load64(s, 0))
      p = 0
      (((len - 1) & ~63) / 64).times do
        x = mul(rotr(add(x, y, v[0], load64(s, p + 8)), 37), K1)
        y = mul(rotr(add(y, v[1], load64(s, p + 48)), 42), K1)
        x ^= w[1]
        y = add(y, v[0], load64(s, p + 40))
        z = mul(rotr(add(z, w[0]), 33), K1)
        v = weak_at(s, p, mul(v[1], K1), add(x, w[0]))
        w = weak_at(s, p + 32, add(z, w[1]), add(y, load64(s, p + 16)))
        z, x = x, z
        p += 64
      end
      hash16(add(hash16(v[0], w[0]), mul(shiftmix(y), K1), z), add(hash16(v[1], w[1]), x))
    end
  end
end
