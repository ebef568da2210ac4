# A small Wavefront OBJ reader for the driver: positions, texture coordinates,
# normals and polygon faces, split into parts by their group ("g" or "o").
# Faces keep their corners as given; the stream triangulates them. Lines it
# does not know (materials, lines, points, free-form) are skipped.
module VorluxExample
  ObjFace = Struct.new(:corners, :smoothing) # corners: [[pos, uv, normal], ...]
  ObjPart = Struct.new(:name, :faces)

  class ObjReader
    attr_reader :parts, :skipped_faces

    def self.read(path)
      new.tap { |r| r.parse(File.binread(path)) }
    end

    def initialize
      @positions = []
      @uvs = []
      @normals = []
      @parts = []
      @current = nil
      @smoothing = 0
      @skipped_faces = 0
    end

    def parse(text)
      # Line endings of every kind, and a BOM-less UTF-16 file reads as junk
      # that simply holds no face.
      text.force_encoding(Encoding::BINARY).split(/\r\n|\r|\n/).each do |line|
        fields = line.strip.split(/\s+/)
        next if fields.empty?
        case fields[0]
        when 'v' then @positions << numbers(fields, 3)
        when 'vt' then @uvs << numbers(fields, 2)
        when 'vn' then @normals << numbers(fields, 3)
        when 'g', 'o' then start_part(fields[1..].join(' '))
        when 's' then @smoothing = fields[1] == 'off' ? 0 : fields[1].to_i
        when 'f' then add_face(fields[1..])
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
      @parts.sum { |p| p.faces.sum { |f| f.corners.size - 2 } }
    end

    private

    def numbers(fields, count)
      Array.new(count) { |i| Float(fields[i + 1] || 0) rescue 0.0 }
    end

    def start_part(name)
      @current = ObjPart.new(name.empty? ? "part #{@parts.size + 1}" : name, [])
      @parts << @current
    end

    # OBJ indices are one-based; negative ones count back from the end.
    def lookup(list, text)
      return nil if text.nil? || text.empty?
      i = Integer(text, exception: false)
      return nil if i.nil? || i.zero?
      list[i.positive? ? i - 1 : list.size + i]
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
