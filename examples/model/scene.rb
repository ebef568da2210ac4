# The driver's sample model: the parts (groups) of an OBJ file become
# component definitions with their own meshes, nested as a host model often
# is. A "creature" places every part once; a "ring" places twelve
# creatures around a circle; the model places four rings in a row and
# three lone creatures, larger, in front of them, and its loose geometry is
# a ground plate just below the lowest point. The OBJ's own materials (its
# .mtl files) become host materials painted on the faces that use them.
require_relative 'obj_reader'
require_relative 'mtl_reader'
require_relative 'host_mesh'
require_relative 'front_end'

module VorluxExample
  Definition = Struct.new(:id, :name, :mesh, :child_ids)
  Placement = Struct.new(:id, :definition_id, :material_id, :transform)

  class Scene
    RING_SIZE = 12
    RINGS = 4
    LONE = 3
    RING_RADIUS = 120
    RING_SPACING = 300
    LONE_SCALE = 1.5
    LONE_SPACING = 60
    LONE_ROW = -250
    # Where the user moves the second ring (see the driver's changes).
    MOVED_RING = [300, 400, 50].freeze
    # An id the material mirror never registered: such a placement draws
    # without a material, but gets a scatter node of its own.
    UNREGISTERED_MATERIAL = 20_001
    # Host ids of the OBJ's materials.
    FIRST_OBJ_MATERIAL = 21_000
    # The creature is about a metre (40 inches) across.
    SIZE = 39.3701

    attr_reader :definitions, :instances, :top_level, :ground, :obj, :host_materials, :problems, :bounds,
                :creature_bounds

    def initialize(obj_path, progress = nil)
      @path = obj_path
      tick = progress ? progress.method(:tick) : nil
      @obj = ObjReader.read(obj_path, tick)
      # What follows takes a while on a large model too: the line keeps
      # saying the file is read.
      @tick = tick ? -> { tick.call(File.size(obj_path)) } : -> {}
      refuse_empty
      library = MtlReader.new(obj_path, @obj.libraries)
      @problems = library.problems.dup
      @definitions = []
      @instances = []
      @top_level = []
      @next_face = 1
      materials(library.materials)
      @tick.call
      build
      @tick.call
      refuse_degenerate
    end

    def placements_expected
      @obj.parts.size * (RINGS * RING_SIZE + LONE)
    end

    def creatures
      RINGS * RING_SIZE + LONE
    end

    def parts
      @definitions.select(&:mesh)
    end

    private

    # A file that gives nothing to draw is refused, saying why.
    def refuse_empty
      return unless @obj.parts.empty?
      details = ''
      why = if File.zero?(@path)
              'the file is empty'
            elsif @obj.nul_bytes?
              'no faces: it holds NUL bytes (UTF-16 or UTF-32 text without a byte-order mark?); ' \
                'save it as UTF-8 or ASCII'
            elsif !@obj.obj_text?
              'no OBJ statements (v, vt, vn, f, g, o) in it: is it an OBJ file?'
            elsif @obj.skipped_faces > 0
              listed = @obj.skipped.first(5).map { |line, reason| "\n  #{@path}:#{line}: face skipped: #{reason}" }
              more = @obj.skipped_faces > 5 ? "\n  ... and #{@obj.skipped_faces - 5} more" : ''
              details = listed.join + more
              "no faces: all #{@obj.skipped_faces} of them were skipped"
            else
              "no faces: #{@obj.positions.size / 3} vertices but no \"f\" lines " \
                '(points and lines are not drawn)'
            end
      raise ObjReader::Error, "#{@path}: #{why}; nothing to render#{details}"
    end

    # A model whose every face has no area would render an empty plate.
    def refuse_degenerate
      return if parts.any? { |d| first_face_with_area(d.mesh) }
      raise ObjReader::Error, "#{@path}: every face has no area (its corners lie on one line or one point); " \
                              'nothing to render: check the vertex numbers of the "f" lines'
    end

    def first_face_with_area(mesh)
      mesh.each_face { |_, corner, k| return true if mesh.face_normal(corner, k) }
      false
    end

    # The materials the faces name become host materials; a name no
    # library defines is reported with its first line.
    def materials(defined)
      @host_materials = []
      @material_ids = {}
      @obj.used_materials.each do |name, line|
        m = defined[name]
        unless m
          where = @obj.libraries.empty? ? 'the file names no material library (mtllib)' : 'no material library defines it'
          @problems << "#{@path}:#{line}: usemtl #{name.inspect}: #{where}; its faces keep the driver's colours"
          next
        end
        id = FIRST_OBJ_MATERIAL + @host_materials.size
        @material_ids[name] = id
        rgb = m.colour.map { |c| (c * 255).round }
        file = m.texture || ''
        @host_materials << [id, m.name, rgb, file, m.scale[0], m.scale[1], m.opacity, file.empty? ? 0 : 1, -1, '', [],
                            []]
      end
    end

    # OBJ files are usually Y up; the host is Z up and counts in inches.
    # The model is scaled to SIZE across, its lowest point at height 0.
    def host_space
      lo, hi = @obj.bounds
      extent = (0..2).map { |i| hi[i] - lo[i] }.max
      extent = 1.0 unless extent > 0
      k = SIZE / extent
      cx = (lo[0] + hi[0]) / 2.0
      cz = (lo[2] + hi[2]) / 2.0
      low = lo[1].to_f
      p = @obj.positions
      points = Array.new(p.size)
      i = 0
      while i < p.size
        points[i] = (p[i] - cx) * k
        points[i + 1] = -(p[i + 2] - cz) * k
        points[i + 2] = (p[i + 1] - low) * k
        i += 3
      end
      q = @obj.normals
      normals = Array.new(q.size)
      i = 0
      while i < q.size
        normals[i] = q[i].to_f
        normals[i + 1] = -q[i + 2].to_f
        normals[i + 2] = q[i + 1].to_f
        i += 3
      end
      @creature_bounds = [[(lo[0] - cx) * k, -(hi[2] - cz) * k, 0.0], [(hi[0] - cx) * k, -(lo[2] - cz) * k,
                                                                       (hi[1] - low) * k]]
      [points, normals, @obj.uvs.map(&:to_f)]
    end

    # Per face of a part: its smoothing surface (unsmoothed faces are
    # surfaces of their own) and host material, span by span.
    def face_lists(part, first_id)
      surfaces = []
      materials = []
      part.spans.each_with_index do |(first, _line, material, smoothing), i|
        stop = i + 1 < part.spans.size ? part.spans[i + 1][0] : part.face_count
        count = stop - first
        if smoothing.zero?
          surfaces.concat((1_000_000 + first_id + first...1_000_000 + first_id + stop).to_a)
        else
          surfaces.concat(Array.new(count, smoothing))
        end
        materials.concat(Array.new(count, material ? @material_ids.fetch(material, -1) : -1))
      end
      [surfaces, materials]
    end

    def build
      points, normals, uvs = host_space
      @tick.call
      instance_id = 50_000
      # Parts: one definition with a mesh per OBJ group.
      parts = @obj.parts.each_with_index.map do |part, i|
        first_id = @next_face + 1
        surfaces, materials = face_lists(part, first_id)
        mesh = HostMesh.new(points, normals, uvs, [part.v, part.t, part.n], part.sizes, surfaces, materials, first_id)
        @next_face += part.face_count
        Definition.new(1000 + i, part.name, mesh, [])
      end
      # The creature places each part where the OBJ has it.
      creature = Definition.new(2001, 'creature', nil, [])
      parts.each do |part|
        inst = Placement.new(instance_id += 1, part.id, -1, FrontEnd.transform)
        @instances << inst
        creature.child_ids << inst.id
      end
      # The ring places the creature around a circle, facing outwards.
      ring = Definition.new(2002, 'ring', nil, [])
      RING_SIZE.times do |i|
        inst = Placement.new(instance_id += 1, creature.id, -1, ring_place(i))
        @instances << inst
        ring.child_ids << inst.id
      end
      @definitions.concat(parts) << creature << ring
      # The model: rings in a row, lone creatures in front.
      RINGS.times do |i|
        inst = Placement.new(instance_id += 1, ring.id, -1, FrontEnd.transform(translate: [i * RING_SPACING, 0, 0]))
        @instances << inst
        @top_level << inst.id
      end
      LONE.times do |i|
        t = FrontEnd.transform(translate: [i * LONE_SPACING, LONE_ROW, 0], scale: LONE_SCALE)
        inst = Placement.new(instance_id += 1, creature.id, UNREGISTERED_MATERIAL, t)
        @instances << inst
        @top_level << inst.id
      end
      frame
    end

    def ring_place(i)
      angle = 360.0 * i / RING_SIZE
      a = angle * Math::PI / 180
      FrontEnd.transform(rotate_z_degrees: angle, translate: [Math.cos(a) * RING_RADIUS, Math.sin(a) * RING_RADIUS, 0])
    end

    # The box around every creature, before and after the ring moves, and
    # the ground plate under it: a little larger, just below the lowest
    # point (a plate at the very height of the lowest faces would show
    # their bottoms speckled through it).
    def frame
      lo, hi = @creature_bounds
      corners = [lo[0], hi[0]].product([lo[1], hi[1]], [lo[2], hi[2]])
      places = []
      [[0, 0, 0], MOVED_RING].each_with_index do |moved, state|
        RINGS.times do |r|
          offset = r == 1 && state == 1 ? moved : [r * RING_SPACING, 0, 0]
          RING_SIZE.times { |i| places << [ring_place(i), offset] }
        end
      end
      LONE.times do |i|
        places << [FrontEnd.transform(translate: [i * LONE_SPACING, LONE_ROW, 0], scale: LONE_SCALE), [0, 0, 0]]
      end
      low = [Float::INFINITY] * 3
      high = [-Float::INFINITY] * 3
      places.each do |m, offset|
        corners.each do |(x, y, z)|
          p = [x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
               x * m[2] + y * m[6] + z * m[10] + m[14]]
          3.times do |c|
            v = p[c] + offset[c]
            low[c] = v if v < low[c]
            high[c] = v if v > high[c]
          end
        end
      end
      @bounds = [low, high]
      margin = 0.08 * [high[0] - low[0], high[1] - low[1]].max
      gap = [0.0025 * SIZE, 1e-3 * (high[2] - low[2])].max
      z = low[2] - gap
      plate = [[low[0] - margin, low[1] - margin, z], [high[0] + margin, low[1] - margin, z],
               [high[0] + margin, high[1] + margin, z], [low[0] - margin, high[1] + margin, z]]
      @ground = HostMesh.plate(plate, @next_face += 1)
    end
  end
end
