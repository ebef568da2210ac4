# A small Wavefront OBJ reader for the driver: positions, texture coordinates,
# normals and polygon faces, split into parts by their group ("g" or "o").
# Faces keep their corners as given; the stream triangulates them. Lines it
# does not know (materials, lines, points, free-form) are skipped.
module VorluxExample
  ObjFace = Struct.new(:corners, :smoothing) # corners: [[pos, uv, normal], ...]
  ObjPart = Struct.new(:name, :faces)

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
    NUMBER = /\A[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/.freeze

    # encoding: the name of the encoding its byte-order mark gave, or nil
    # for a file without one (read as ASCII-compatible text).
    attr_reader :parts, :skipped_faces, :encoding

    def self.read(path)
      new(path).tap { |r| r.parse(File.binread(path)) }
    end

    # True when the text holds NUL bytes, as UTF-16 or UTF-32 without a
    # byte-order mark does (OBJ text never does).
    def nul_bytes?
      @nul_bytes
    end

    def initialize(name = 'OBJ')
      @name = name
      @encoding = nil
      @nul_bytes = false
      @positions = []
      @uvs = []
      @normals = []
      @parts = []
      @current = nil
      @smoothing = 0
      @skipped_faces = 0
    end

    def parse(text)
      # Line endings of every kind. A file with a byte-order mark is read in
      # its encoding; a BOM-less UTF-16 file reads as junk that holds no
      # face (nul_bytes? tells why).
      text = decode(text.dup.force_encoding(Encoding::BINARY))
      @nul_bytes = text.include?("\0")
      text.split(/\r\n|\r|\n/).each_with_index do |line, index|
        @line = index + 1
        fields = line.strip.split(/\s+/)
        next if fields.empty?
        case fields[0]
        when 'v' then @positions << numbers(fields, 3)
        when 'vt' then @uvs << numbers(fields, 2)
        when 'vn' then @normals << numbers(fields, 3)
        when 'g', 'o' then start_part(fields.drop(1).join(' '))
        when 's' then @smoothing = fields[1] == 'off' ? 0 : fields[1].to_i
        when 'f' then add_face(fields.drop(1))
        end
      end
      @parts.reject! { |p| p.faces.empty? }
      self
    end

    def bounds
      all = @positions
      return [[0, 0, 0], [0, 0, 0]] if all.empty?
      [(0..2).map { |i| all.map { |p| p[i] }.min }, (0..2).map { |i| all.map { |p| p[i] }.max }]
    end

    def triangle_count
      @parts.inject(0) { |sum, p| p.faces.inject(sum) { |s, f| s + f.corners.size - 2 } }
    end

    private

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
      raise Error, "#{@name}: #{name} text (byte-order mark) that does not convert: #{e.message}"
    end

    # Components the line leaves out are 0; one that is there must be a
    # finite number: an infinite or NaN position would reach the engine as
    # broken geometry.
    def numbers(fields, count)
      Array.new(count) do |i|
        text = fields[i + 1]
        next 0.0 if text.nil?
        match = NUMBER.match(text)
        value = match && match[0].to_f
        unless value && value.finite?
          raise Error, "#{@name}:#{@line}: #{fields[0]} component #{text.inspect} is not a finite number"
        end
        value
      end
    end

    def start_part(name)
      @current = ObjPart.new(name.empty? ? "part #{@parts.size + 1}" : name, [])
      @parts << @current
    end

    # OBJ indices are one-based; negative ones count back from the end.
    def lookup(list, text)
      return nil if text.nil? || text.empty?
      i = begin
        Integer(text)
      rescue ArgumentError
        nil
      end
      return nil if i.nil? || i.zero?
      list[i > 0 ? i - 1 : list.size + i]
    end

    def add_face(refs)
      corners = refs.map do |ref|
        v, t, n = ref.split('/', -1)
        pos = lookup(@positions, v)
        pos && [pos, lookup(@uvs, t), lookup(@normals, n)]
      end
      # A face that names a vertex the file does not have (or has fewer than
      # three corners) cannot be drawn; it is counted and left out.
      if corners.size < 3 || corners.any?(&:nil?)
        @skipped_faces += 1
        return
      end
      start_part('default') unless @current
      @current.faces << ObjFace.new(corners, @smoothing)
    end
  end
end
