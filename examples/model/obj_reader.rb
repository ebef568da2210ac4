# A Wavefront OBJ reader for the driver: positions, texture coordinates,
# normals and polygon faces, split into parts by their group ("g" or "o"),
# with the material libraries ("mtllib") and materials ("usemtl") the faces
# name. Lines it does not know (lines, points, free-form) are skipped.
#
# It reads in time and memory linear in the file: everything is kept in
# flat Arrays of numbers (no object per vertex or face), and long runs of
# one kind of line ("v", "vt", "vn", "f") are read a few megabytes at a
# time by ObjRuns; any line that is not of the plain form those take is
# read on its own here, with its line number for every message.
require_relative 'obj_runs'
require_relative 'obj_workers'

module VorluxExample
  # A part's faces: per corner, the numbers of its position (`v`), texture
  # coordinate (`t`) and normal (`n`), one-based, 0 for none; `sizes` the
  # corners of each face; `spans` where its faces came from:
  # [first face, first line, material, smoothing] (faces from the first on
  # come from consecutive lines; material is a name, or nil).
  ObjPart = Struct.new(:name, :v, :t, :n, :sizes, :spans) do
    def face_count
      sizes.size
    end

    def triangle_count
      sizes.inject(0) { |n, k| n + k - 2 }
    end

    # The span (see above) that face k belongs to.
    def span_of(k)
      spans[((0...spans.size).bsearch { |i| spans[i][0] > k } || spans.size) - 1]
    end

    def line_of(k)
      span = span_of(k)
      span[1] + k - span[0]
    end
  end

  class ObjReader
    # A file that cannot be read as a model: the message names the file and,
    # where there is one, the line.
    class Error < ArgumentError; end

    # Byte-order marks, the longer first (UTF-32LE begins like UTF-16LE).
    BYTE_ORDER_MARKS = [
      ["\x00\x00\xFE\xFF".b, 'UTF-32BE'], ["\xFF\xFE\x00\x00".b, 'UTF-32LE'],
      ["\xEF\xBB\xBF".b, 'UTF-8'], ["\xFE\xFF".b, 'UTF-16BE'], ["\xFF\xFE".b, 'UTF-16LE']
    ].freeze

    # A number as C's strtod reads it: the longest leading decimal ("2." and
    # the 3.1 of "3.1+e2" included, as in assimp's number_formats.obj).
    NUMBER = /\A[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/

    # Keywords a model file may hold that the driver has no use for.
    IGNORED = %w[l p curv curv2 surf parm trim hole scrv sp end con cstype deg bmat step mg lod bevel c_interp
                 d_interp shadow_obj trace_obj ctech stech maplib usemap call csh].freeze

    # How many problems of one kind are listed line by line.
    LISTED = 5

    # encoding: the name of the encoding its byte-order mark gave, or nil
    # for a file without one (read as ASCII-compatible text).
    attr_reader :path, :positions, :uvs, :normals, :parts, :skipped, :encoding, :libraries, :used_materials,
                :lines, :unknown_lines

    # Reads `path`; `progress` (optional) is called with the bytes read so far.
    def self.read(path, progress = nil)
      new(path).tap { |r| r.parse(File.binread(path), progress) }
    end

    # Reads every line one by one (what the plain chunks must agree with).
    attr_writer :line_by_line

    def initialize(path = 'OBJ')
      @path = path
      @encoding = nil
      @nul_bytes = false
      @positions = []
      @uvs = []
      @normals = []
      @parts = []
      @current = nil
      @smoothing = 0
      @material = nil
      @skipped = [] # [line, why]
      @libraries = [] # [name, line]
      @used_materials = {} # name => first line
      @lines = 0
      @unknown_lines = 0
      @text = false
    end

    # True when the text holds NUL bytes, as UTF-16 or UTF-32 without a
    # byte-order mark does (OBJ text never does).
    def nul_bytes?
      @nul_bytes
    end

    # True when some line was an OBJ statement (a vertex, a face, a group...):
    # a file without any is not a model file at all.
    def obj_text?
      @text
    end

    def skipped_faces
      @skipped.size
    end

    def face_count
      @parts.inject(0) { |n, p| n + p.face_count }
    end

    def triangle_count
      @parts.inject(0) { |n, p| n + p.triangle_count }
    end

    def parse(text, progress = nil)
      # Line endings of every kind. A file with a byte-order mark is read in
      # its encoding; a BOM-less UTF-16 file reads as junk that holds no
      # face (nul_bytes? tells why).
      text = decode(text.dup.force_encoding(Encoding::BINARY))
      @nul_bytes = text.include?("\0")
      text.gsub!(/\r\n?/, "\n") if text.include?("\r")
      text << "\n" unless text.empty? || text.end_with?("\n")
      # The file in pieces: chunks of runs of plain lines, [kind, start,
      # end, first line], and stretches of other lines (kind nil).
      pieces = []
      pos = 0
      line = 1
      size = text.bytesize
      while pos < size
        kind = ObjRuns.kind_at(text, pos)
        if kind
          stop = ObjRuns.run_end(text, pos, kind)
          line = ObjRuns.chunks(kind, text, pos, stop, line, pieces)
          pos = stop
        else
          stop = text.index("\n", pos) + 1
          last = pieces.last
          if last && last[0].nil? && last[2] == pos
            last[2] = stop
          else
            pieces << [nil, pos, stop, line]
          end
          line += 1
          pos = stop
        end
      end
      runs = ObjRuns.new(self)
      plain = @line_by_line ? [] : pieces.select(&:first)
      results = Enumerator.new { |y| ObjWorkers.each_result(text, plain) { |r| y << r } }
      pieces.each do |piece_kind, start, finish, first_line|
        if piece_kind.nil? || @line_by_line || !runs.apply(results.next, first_line)
          slow_lines(text.byteslice(start, finish - start), first_line)
        end
        progress.call(finish) if progress
      end
      @lines = line - 1
      @parts.reject! { |p| p.sizes.empty? }
      self
    end

    # Bounds of the positions the faces use: [[x, y, z] low, [x, y, z] high].
    def bounds
      lo = [Float::INFINITY] * 3
      hi = [-Float::INFINITY] * 3
      used = Array.new(@positions.size / 3, false)
      @parts.each { |part| part.v.each { |i| used[i - 1] = true } }
      p = @positions
      used.each_with_index do |u, k|
        next unless u
        3.times do |c|
          x = p[3 * k + c].to_f
          lo[c] = x if x < lo[c]
          hi[c] = x if x > hi[c]
        end
      end
      return [[0, 0, 0], [0, 0, 0]] if lo[0] > hi[0]
      [lo, hi]
    end

    # ---- what ObjRuns hands over --------------------------------------

    def add_positions(values)
      @text = true
      @positions.concat(values)
    end

    def add_uvs(values)
      @text = true
      @uvs.concat(values)
    end

    def add_normals(values)
      @text = true
      @normals.concat(values)
    end

    def counts
      [@positions.size / 3, @uvs.size / 2, @normals.size / 3]
    end

    # Faces of consecutive lines, all valid: the numbers of each corner's
    # position, texture coordinate and normal, the corners of each face,
    # and the line of the first.
    def add_faces(v, t, n, sizes, first_line)
      @text = true
      part = current_part
      last = part.spans.last
      # A face on the line after the last one, with the same material and
      # smoothing, continues its span.
      unless last && last[2] == @material && last[3] == @smoothing && last[1] + part.sizes.size - last[0] == first_line
        part.spans << [part.sizes.size, first_line, @material, @smoothing]
      end
      part.v.concat(v)
      part.t.concat(t)
      part.n.concat(n)
      part.sizes.concat(sizes)
    end

    private

    # Lines of a run that ObjRuns did not take, one by one.
    def slow_lines(chunk, first_line)
      line = first_line
      chunk.each_line do |text|
        statement(text.chomp, line)
        line += 1
      end
    end

    def statement(line, number)
      @line = number
      fields = line.strip.split(/\s+/)
      return if fields.empty? || fields[0].start_with?('#')
      keyword = fields.shift
      case keyword
      when 'v' then add_positions(numbers(keyword, fields, 3))
      when 'vt' then add_uvs(numbers(keyword, fields, 2))
      when 'vn' then add_normals(numbers(keyword, fields, 3))
      when 'g', 'o' then start_part(fields.join(' '))
      when 's' then @smoothing = fields[0] == 'off' ? 0 : fields[0].to_i
      when 'f' then add_face(fields)
      when 'usemtl' then use_material(rest_of(line, keyword))
      when 'mtllib' then @libraries << [rest_of(line, keyword), number]
      else
        IGNORED.include?(keyword) ? (@text = true) : (@unknown_lines += 1)
      end
    end

    # What follows the keyword, spaces inside kept (material and file
    # names may hold them).
    def rest_of(line, keyword)
      @text = true
      line.strip[keyword.size..-1].strip
    end

    def use_material(name)
      @material = name.empty? ? nil : name
      @used_materials[@material] ||= @line if @material
    end

    # The text as ASCII-compatible bytes: without its byte-order mark, and
    # converted to UTF-8 from the encoding the mark names.
    def decode(bytes)
      mark, name = BYTE_ORDER_MARKS.find { |m, _| bytes.start_with?(m) }
      return bytes unless mark
      @encoding = name
      body = bytes.byteslice(mark.bytesize, bytes.bytesize - mark.bytesize)
      return body if name == 'UTF-8'
      body.force_encoding(name).encode(Encoding::UTF_8).force_encoding(Encoding::BINARY)
    rescue EncodingError => e
      raise Error, "#{@path}: #{name} text (byte-order mark) that does not convert: #{e.message}"
    end

    # Components the line leaves out are 0; one that is there must be a
    # finite number: an infinite or NaN position would reach the engine as
    # broken geometry.
    def numbers(keyword, fields, count)
      Array.new(count) do |i|
        text = fields[i]
        next 0.0 if text.nil?
        match = NUMBER.match(text)
        value = match && match[0].to_f
        unless value && value.finite?
          raise Error, "#{@path}:#{@line}: #{keyword} component #{text.inspect} is not a finite number; " \
                       'fix or remove that line'
        end
        value
      end
    end

    def start_part(name)
      @text = true
      @current = ObjPart.new(name.empty? ? "part #{@parts.size + 1}" : name, [], [], [], [], [])
      @parts << @current
      @current
    end

    def current_part
      @current || start_part('default')
    end

    # OBJ numbers are one-based; negative ones count back from the last
    # element read so far. nil for a number outside the list.
    def resolve(text, count)
      return 0 if text.nil? || text.empty?
      return nil unless text =~ /\A[+-]?\d+\z/
      i = text.to_i
      i += count + 1 if i < 0
      i >= 1 && i <= count ? i : nil
    end

    def add_face(fields)
      @text = true
      if fields.size < 3
        @skipped << [@line, "a face needs three corners, this one has #{fields.size}"]
        return
      end
      nv, nt, nn = counts
      v = []
      t = []
      n = []
      fields.each do |ref|
        tv, tt, tn = ref.split('/', -1)
        iv = resolve(tv, nv)
        it = resolve(tt, nt)
        inn = resolve(tn, nn)
        if iv.nil? || iv.zero? || it.nil? || inn.nil?
          @skipped << [@line, "corner #{ref} names a vertex the file does not have " \
                              "(#{nv} positions, #{nt} texture coordinates, #{nn} normals so far)"]
          return
        end
        v << iv
        t << it
        n << inn
      end
      add_faces(v, t, n, [fields.size], @line)
    end
  end
end
