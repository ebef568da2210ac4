# The driver's sample model: the parts (groups) of an OBJ file become
# component definitions with their own meshes, nested as a host model often
# is. A "creature" places every part once; a "ring" places the creature
# around a circle; the model places several rings and a few lone creatures,
# and its loose geometry is a ground plate.
require_relative 'obj_reader'
require_relative 'front_end'

module VorluxExample
  Definition = Struct.new(:id, :name, :faces, :child_ids)
  Placement = Struct.new(:id, :definition_id, :material_id, :transform)

  class Scene
    RING_SIZE = 12
    RINGS = 4
    LONE = 3
    # An id the material mirror never registered: such a placement draws
    # without a material, but gets a scatter node of its own.
    UNREGISTERED_MATERIAL = 20_001

    attr_reader :definitions, :instances, :top_level, :ground, :obj

    def initialize(obj_path)
      @obj = ObjReader.read(obj_path)
      if @obj.parts.empty?
        why = @obj.nul_bytes? ? ' (it holds NUL bytes: UTF-16 or UTF-32 text without a byte-order mark?)' : ''
        raise ArgumentError, "#{obj_path}: no faces#{why}"
      end
      @definitions = []
      @instances = []
      @top_level = []
      @next_face = 1
      build
    end

    def placements_expected
      creature_places = RINGS * RING_SIZE + LONE
      @obj.parts.size * creature_places
    end

    private

    # OBJ files are usually Y up; the host is Z up and counts in inches.
    # The model is scaled to about 40 inches (one metre) across.
    def host_converter
      lo, hi = @obj.bounds
      extent = (0..2).map { |i| hi[i] - lo[i] }.max
      extent = 1.0 if extent <= 0
      k = 39.3701 / extent
      cx = (lo[0] + hi[0]) / 2
      cz = (lo[2] + hi[2]) / 2
      point = ->(p) { [(p[0] - cx) * k, -(p[2] - cz) * k, (p[1] - lo[1]) * k] }
      normal = ->(n) { [n[0], -n[2], n[1]] }
      [point, normal]
    end

    def host_faces(part, point, normal)
      part.faces.map do |face|
        pos = face.corners.map { |(p, _, _)| point.(p) }
        flat = face_normal(pos)
        corners = face.corners.each_with_index.map do |(_, uv, n), i|
          [pos[i], n ? normal.(n) : flat, uv || [pos[i][0], pos[i][1]]]
        end
        id = next_face_id
        # Unsmoothed faces are surfaces of their own.
        surface = face.smoothing.zero? ? 1_000_000 + id : face.smoothing
        HostFace.new(id, corners, surface)
      end
    end

    def face_normal(pos)
      a, b, c = pos
      u = (0..2).map { |i| b[i] - a[i] }
      v = (0..2).map { |i| c[i] - a[i] }
      n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
      len = Math.sqrt(n.inject(0.0) { |sum, x| sum + x * x })
      len.zero? ? [0.0, 0.0, 1.0] : n.map { |x| x / len }
    end

    def next_face_id
      @next_face += 1
    end

    def build
      point, normal = host_converter
      instance_id = 50_000
      # Parts: one definition with a mesh per OBJ group.
      parts = @obj.parts.each_with_index.map do |part, i|
        Definition.new(1000 + i, part.name, host_faces(part, point, normal), [])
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
        angle = 360.0 * i / RING_SIZE
        a = angle * Math::PI / 180
        t = FrontEnd.transform(rotate_z_degrees: angle, translate: [Math.cos(a) * 120, Math.sin(a) * 120, 0])
        inst = Placement.new(instance_id += 1, creature.id, -1, t)
        @instances << inst
        ring.child_ids << inst.id
      end
      @definitions.concat(parts) << creature << ring
      # The model: rings in a row, lone creatures in front.
      RINGS.times do |i|
        inst = Placement.new(instance_id += 1, ring.id, -1, FrontEnd.transform(translate: [i * 300, 0, 0]))
        @instances << inst
        @top_level << inst.id
      end
      LONE.times do |i|
        inst = Placement.new(instance_id += 1, creature.id, UNREGISTERED_MATERIAL,
                             FrontEnd.transform(translate: [i * 60, -250, 0], scale: 1.5))
        @instances << inst
        @top_level << inst.id
      end
      # Loose geometry of the model: a ground plate under everything.
      plate = [[-200, -400, 0], [1100, -400, 0], [1100, 200, 0], [-200, 200, 0]]
      up = [0.0, 0.0, 1.0]
      @ground = [HostFace.new(next_face_id, plate.map { |p| [p, up, [p[0] / 100.0, p[1] / 100.0]] }, 1)]
    end
  end
end
