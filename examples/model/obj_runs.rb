# The fast half of the OBJ reader: a run of lines of one kind ("v", "vt",
# "vn" or "f"), a few megabytes at a time. A chunk whose every line has the
# plain form (single spaces, the same corner form on every face, numbers
# JSON can read) becomes one JSON array that the json library's C parser
# turns into numbers, with no Ruby object per line; a chunk with anything
# else is handed back, and the reader takes its lines one by one (with the
# exact messages and line numbers). Both give the same numbers.
require 'json'

module VorluxExample
  class ObjRuns
    CHUNK = 4 << 20

    # The line that ends a run of each kind: a newline followed by a line
    # of another kind.
    RUN_END = { v: /\n(?!v )/, vt: /\n(?!vt )/, vn: /\n(?!vn )/, f: /\n(?!f )/ }.freeze
    PREFIX = { v: 'v ', vt: 'vt ', vn: 'vn ', f: 'f ' }.freeze
    WIDTH = { v: 3, vn: 3 }.freeze

    # Lines of the plain form, checked for the whole chunk at once
    # (possessive, so that the check does not keep a backtracking trail):
    # the same number of values on every line, and on faces the same form
    # of corner: position only, with a texture coordinate, with a normal,
    # with both. Face numbers are positive (relative ones go the slow way).
    NUMBERS = '[^ \n]++'.freeze
    LINE_FORMS = {
      v: /\A(?:v #{NUMBERS} #{NUMBERS} #{NUMBERS}\n)++\z/,
      vn: /\A(?:vn #{NUMBERS} #{NUMBERS} #{NUMBERS}\n)++\z/,
      vt2: /\A(?:vt #{NUMBERS} #{NUMBERS}\n)++\z/,
      vt3: /\A(?:vt #{NUMBERS} #{NUMBERS} #{NUMBERS}\n)++\z/
    }.freeze
    FACE_FORMS = {
      v: /\A(?:f \d++ \d++ \d++(?: \d++)*+\n)++\z/,
      vt: %r{\A(?:f \d++/\d++ \d++/\d++ \d++/\d++(?: \d++/\d++)*+\n)++\z},
      vn: %r{\A(?:f \d++//\d++ \d++//\d++ \d++//\d++(?: \d++//\d++)*+\n)++\z},
      vtn: %r{\A(?:f \d++/\d++/\d++ \d++/\d++/\d++ \d++/\d++/\d++(?: \d++/\d++/\d++)*+\n)++\z}
    }.freeze

    # The kind of the line starting at `pos`, or nil for any other line.
    def self.kind_at(text, pos)
      b0 = text.getbyte(pos)
      b1 = text.getbyte(pos + 1)
      if b0 == 118 # v
        return :v if b1 == 32
        b2 = text.getbyte(pos + 2)
        return :vt if b1 == 116 && b2 == 32
        return :vn if b1 == 110 && b2 == 32
      elsif b0 == 102 && b1 == 32 # f
        return :f
      end
      nil
    end

    # Where the run of `kind` starting at `pos` ends (just past its last
    # newline).
    def self.run_end(text, pos, kind)
      i = text.index(RUN_END[kind], pos)
      i ? i + 1 : text.bytesize
    end

    def initialize(reader)
      @reader = reader
    end

    # The chunks of the run text[pos...stop] whose first line is `line`:
    # [kind, start, end, first line] each, appended to `pieces`. Returns
    # the number of the line after the run.
    def self.chunks(kind, text, pos, stop, line, pieces)
      s = pos
      while s < stop
        e = s + CHUNK >= stop ? stop : text.index("\n", s + CHUNK) + 1
        pieces << [kind, s, e, line]
        line += text.byteslice(s, e - s).count("\n")
        s = e
      end
      line
    end

    # What a chunk holds, as numbers, or nil when it is not of the plain
    # form: [:values, kind, list] or [:faces, v, t, n, sizes, lows, highs]
    # (t and n nil where the form has none; lows and highs the smallest
    # and largest number of each of the three). Needs nothing but the
    # chunk, so that chunks can be read side by side.
    def self.compute(kind, chunk)
      lines = chunk.count("\n")
      kind == :f ? faces(chunk, lines) : values(kind, chunk, lines)
    end

    # Takes a computed chunk into the reader; false when its numbers do
    # not fit what the file has so far (the chunk then goes the slow way).
    def apply(result, line)
      return false unless result
      if result[0] == :values
        _, kind, list = result
        case kind
        when :v then @reader.add_positions(list)
        when :vn then @reader.add_normals(list)
        else @reader.add_uvs(list)
        end
        return true
      end
      _, v, t, n, sizes, lows, highs = result
      counts = @reader.counts
      3.times do |c|
        next if c > 0 && (c == 1 ? t : n).nil?
        return false unless lows[c] >= 1 && highs[c] <= counts[c]
      end
      corners = v.size
      @reader.add_faces(v, t || Array.new(corners, 0), n || Array.new(corners, 0), sizes, line)
      true
    end

    # "v x y z", "vn x y z", "vt u v" or "vt u v w" (w is dropped).
    def self.values(kind, chunk, lines)
      return nil if chunk.count("^-+0-9.eEvtn \n") > 0
      numbers = chunk.count(' ')
      width = WIDTH[kind] || (numbers == 2 * lines ? 2 : 3)
      return nil unless numbers == width * lines
      form = kind == :vt ? (width == 2 ? :vt2 : :vt3) : kind
      return nil unless chunk =~ LINE_FORMS[form]
      # Into one JSON array: the keywords and newlines become white space,
      # the spaces between values commas ("v 1 2 3\nv 4 5 6" gives
      # "1,2,3  ,4,5,6").
      body = chunk.byteslice(kind.size + 1, chunk.bytesize - kind.size - 1)
      body.tr!("vtn \n", '   , ')
      list = parse(body)
      return nil unless list && list.size == numbers
      lo, hi = list.minmax
      # Infinities (1e400) and numbers JSON reads otherwise go the slow way,
      # which reports or reads them exactly.
      return nil unless finite?(lo) && finite?(hi)
      [:values, kind, kind == :vt && width == 3 ? drop_third(list) : list]
    end

    def self.finite?(x)
      x.is_a?(Integer) || (x.is_a?(Float) && x.finite?)
    end

    def self.drop_third(list)
      out = Array.new(list.size / 3 * 2)
      i = 0
      j = 0
      n = list.size
      while i < n
        out[j] = list[i]
        out[j + 1] = list[i + 1]
        i += 3
        j += 2
      end
      out
    end

    def self.faces(chunk, lines)
      first = chunk[/\Af (\S+)/, 1]
      return nil unless first
      form = if first.include?('//') then :vn
             elsif first.count('/') == 2 then :vtn
             elsif first.count('/') == 1 then :vt
             else :v
             end
      return nil unless chunk =~ FACE_FORMS[form]
      corners = chunk.count(' ')
      sizes = corners == 3 * lines ? Array.new(lines, 3) : chunk.each_line.map { |l| l.count(' ') }
      # As for values: "f 1/1 2/2 3/3\nf ..." gives "1,1,2,2,3,3  ,...".
      body = chunk.byteslice(2, chunk.bytesize - 2)
      body.tr!("f/ \n", ' ,, ')
      body.squeeze!(',') if form == :vn
      list = parse(body)
      return nil unless list && list.size == FORM_WIDTH[form] * corners
      v, t, n = split_corners(list, form, corners)
      lows = [v, t, n].map { |l| l ? l.min : 0 }
      highs = [v, t, n].map { |l| l ? l.max : 0 }
      [:faces, v, t, n, sizes, lows, highs]
    end

    FORM_WIDTH = { v: 1, vt: 2, vn: 2, vtn: 3 }.freeze

    # The numbers of each corner as three lists (position, texture
    # coordinate, normal), nil for one the form has none of.
    def self.split_corners(list, form, corners)
      return [list, nil, nil] if form == :v
      width = FORM_WIDTH[form]
      lists = Array.new(width) { Array.new(corners) }
      i = 0
      k = 0
      n = list.size
      a, b, c = lists
      if width == 3
        while i < n
          a[k] = list[i]
          b[k] = list[i + 1]
          c[k] = list[i + 2]
          i += 3
          k += 1
        end
        return lists
      end
      while i < n
        a[k] = list[i]
        b[k] = list[i + 1]
        i += 2
        k += 1
      end
      form == :vn ? [a, nil, b] : [a, b, nil]
    end

    def self.parse(body)
      JSON.parse("[#{body}]")
    rescue JSON::ParserError
      nil
    end
  end
end
