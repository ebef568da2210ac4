# A generated model shaped like a real SketchUp model, for benchmarks (and
# for tests that want a model of that shape at a small size):
#
#  * many component definitions of 1,000 to 50,000 corners (log-uniform, so
#    most are small and a few are large);
#  * faces are mostly quads in strips, some triangles and some flat n-gons
#    (caps); a face sends each of its corners once, as SketchUp's per-face
#    meshes do, and neighbouring faces of a strip share an edge, so about
#    30 % of the corners lie on a position an earlier corner had;
#  * half the strips are smooth (one smoothing surface, one normal per
#    position), the others faceted (one surface per face, so a shared
#    position carries a normal per surface); a few smooth strips fold at a
#    right angle inside one surface (the weld's crease case);
#  * nesting three levels deep: groups place assemblies, assemblies place
#    parts, and every definition has its own mesh; a few small parts are
#    placed thousands of times at the top level, so that there are about
#    30 placements per thousand triangles;
#  * sixteen materials; some faces are painted, instances carry a material
#    or inherit their parent's.
#
# Everything follows from (triangles, seed): the plan (definitions,
# instances, counts) is cheap and built at once; a definition's mesh is
# generated on demand by RealisticModel.mesh, so a benchmark holds one
# definition's arrays at a time, as the front end does.
#
#   model = VorluxBench::RealisticModel.build(1_000_000, 42)
#   model.definitions.each { |d| mesh = VorluxBench::RealisticModel.mesh(d) ... }
#
# Units are the front end's: positions in inches, host axes (Z up),
# transforms as sixteen numbers in row-vector order.
module VorluxBench
  module RealisticModel
    DEFAULT_SEED = 20_261_218
    CORNERS = (1_000..50_000).freeze
    PLACEMENTS_PER_TRIANGLE = 0.03
    MATERIAL_IDS = (500...516).to_a.freeze
    FIRST_DEFINITION_ID = 1_000
    FIRST_INSTANCE_ID = 10_000_000
    FIRST_FACE_ID = 100_000_000

    # A Struct made from keywords only, each member optional (nil), unknown
    # ones refused: Struct's own keyword_init is newer than the host's
    # interpreter.
    def self.keyword_struct(*members, &body)
      Struct.new(*members, &body).tap do |klass|
        klass.send(:define_method, :initialize) do |**values|
          unknown = values.keys - members
          raise ArgumentError, "unknown keywords: #{unknown.join(', ')}" unless unknown.empty?
          super(*members.map { |m| values[m] })
        end
      end
    end

    # id, name, corner and triangle counts, faces, role (:part, :assembly,
    # :group), the ids of the child instances placed inside it, and what
    # mesh() needs to regenerate its geometry.
    Definition = keyword_struct(:id, :name, :corners, :triangles, :face_sizes, :first_face_id, :role,
                                :child_ids, :seed)
    Instance = keyword_struct(:id, :definition_id, :material_id, :transform)
    # The whole model: materials are the arrays ExtMaterial.update takes.
    Model = keyword_struct(:seed, :definitions, :instances, :top_level, :materials, :triangles, :corners,
                           :placements)

    # One definition's stream, as flat Arrays in the front end's order:
    # positions (x, y, z per corner, inches), normals (x, y, z per corner),
    # surfaces (one per corner), uvws (u, v, q per corner), the one-based
    # vertex/normal and uvw numbers of every triangle corner, and faces
    # (face id, material id, first triangle, end triangle per face).
    Mesh = keyword_struct(:positions, :normals, :surfaces, :uvws, :vertex_indices, :normal_indices,
                          :uvw_indices, :faces) do
      def corner_count
        surfaces.size
      end

      def triangle_count
        vertex_indices.size / 3
      end
    end

    module_function

    # The model of about `triangles` triangles (streamed, not counting
    # instancing). `corners` bounds a definition's size; a narrow range such
    # as 50_000..50_000 gives definitions of one size.
    def build(triangles, seed = DEFAULT_SEED, corners: CORNERS, placements_per_triangle: PLACEMENTS_PER_TRIANGLE)
      rng = Random.new(seed)
      definitions = plan_definitions(rng, triangles, corners)
      assign_roles(rng, definitions)
      instances, top_level = place(rng, definitions, (triangles * placements_per_triangle).round)
      placements = count_placements(definitions, instances, top_level)
      Model.new(seed: seed, definitions: definitions, instances: instances, top_level: top_level,
                materials: materials, triangles: definitions.inject(0) { |sum, d| sum + d.triangles },
                corners: definitions.inject(0) { |sum, d| sum + d.corners }, placements: placements)
    end

    # The ExtMaterial.update arrays of the model's materials.
    def materials
      MATERIAL_IDS.each_with_index.map do |id, i|
        rgb = [(37 * i) % 256, (91 * i + 40) % 256, (53 * i + 100) % 256]
        [id, "material #{id}", rgb, '', 1, 1, 1.0, 0, -1, '', [], []]
      end
    end

    # Face sizes (corners per face) of definitions until the triangle total
    # reaches the target. Strips of quads with some triangles and n-gons.
    def plan_definitions(rng, triangles, corner_range)
      lo = [corner_range.min, 3].max
      hi = [corner_range.max, lo].max
      definitions = []
      total = 0
      face_id = FIRST_FACE_ID
      while total < triangles
        wanted = log_uniform(rng, lo, hi)
        # The last definition is cut to the triangles still wanted (about
        # two corners per triangle), so the total lands near the target.
        wanted = [wanted, [2 * (triangles - total), lo].max].min
        sizes = []
        count = 0
        while count < wanted
          n = face_size(rng)
          n = [n, wanted - count].min if wanted - count >= 3
          sizes << n
          count += n
        end
        tris = sizes.inject(0) { |sum, s| sum + s - 2 }
        id = FIRST_DEFINITION_ID + definitions.size
        definitions << Definition.new(id: id, name: "definition #{id}", corners: count, triangles: tris,
                                      face_sizes: sizes, first_face_id: face_id, role: :part,
                                      child_ids: [], seed: rng.rand(1 << 30))
        face_id += sizes.size
        total += tris
      end
      definitions
    end

    def log_uniform(rng, lo, hi)
      return lo if lo == hi
      Math.exp(Math.log(lo) + rng.rand * (Math.log(hi) - Math.log(lo))).round
    end

    # Mostly quads; some triangles; some flat caps of 5 to 12 corners.
    def face_size(rng)
      r = rng.rand
      return 4 if r < 0.80
      return 3 if r < 0.92
      rng.rand(5..12)
    end

    # Large definitions become assemblies and groups (they hold the smaller
    # parts); the smallest parts are the ones placed thousands of times.
    def assign_roles(rng, definitions)
      by_size = definitions.sort_by { |d| [-d.corners, d.id] }
      group_count = (definitions.size * 0.05).ceil
      assembly_count = (definitions.size * 0.25).ceil
      groups = by_size.first(group_count)
      assemblies = by_size[group_count, assembly_count] || []
      groups.each { |d| d.role = :group }
      assemblies.each { |d| d.role = :assembly }
      rng
    end

    def place(rng, definitions, placement_budget)
      next_id = FIRST_INSTANCE_ID
      instances = []
      parts = definitions.select { |d| d.role == :part }
      assemblies = definitions.select { |d| d.role == :assembly }
      groups = definitions.select { |d| d.role == :group }
      parts = assemblies if parts.empty?
      assemblies = parts if assemblies.empty?
      new_instance = lambda do |definition|
        id = next_id
        next_id += 1
        material = rng.rand < 0.4 ? -1 : MATERIAL_IDS[rng.rand(MATERIAL_IDS.size)]
        instances << Instance.new(id: id, definition_id: definition.id, material_id: material,
                                  transform: transform(rng))
        id
      end
      placed = {}
      assemblies.each do |a|
        next if a.role != :assembly
        rng.rand(3..12).times do
          part = parts[rng.rand(parts.size)]
          placed[part.id] = true
          a.child_ids << new_instance.call(part)
        end
      end
      groups.each do |g|
        rng.rand(2..6).times do
          assembly = assemblies[rng.rand(assemblies.size)]
          placed[assembly.id] = true
          g.child_ids << new_instance.call(assembly)
        end
      end
      # Every definition is reached at least once: groups and whatever no
      # parent places go to the top level.
      top_level = definitions.reject { |d| placed[d.id] }.map { |d| new_instance.call(d) }
      used = count_placements(definitions, instances, top_level)
      # The rest of the budget: a few small parts placed thousands of times.
      popular = parts.sort_by { |d| [d.corners, d.id] }.first([(parts.size * 0.03).ceil, 1].max)
      left = placement_budget - used
      popular.each_with_index do |part, i|
        share = i == popular.size - 1 ? left : left / (popular.size - i)
        share = [share, 0].max
        share.times { top_level << new_instance.call(part) }
        left -= share
      end
      [instances, top_level]
    end

    # Placements (mesh placements in the scene) reached from the top level.
    def count_placements(definitions, instances, top_level)
      by_id = definitions.map { |d| [d.id, d] }.to_h
      instance_by_id = instances.map { |i| [i.id, i] }.to_h
      memo = {}
      under = lambda do |definition|
        memo[definition.id] ||= definition.child_ids.inject(1) { |sum, c| sum + under.call(by_id[instance_by_id[c].definition_id]) }
      end
      top_level.inject(0) { |sum, id| sum + under.call(by_id[instance_by_id[id].definition_id]) }
    end

    # A rotation about Z and a translation (inches), row vectors.
    def transform(rng)
      a = rng.rand * 2 * Math::PI
      c = Math.cos(a)
      s = Math.sin(a)
      [c, s, 0.0, 0.0, -s, c, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0,
       rng.rand(-20_000.0..20_000.0), rng.rand(-20_000.0..20_000.0), rng.rand(0.0..400.0), 1.0]
    end

    # Sends one definition's mesh through ExtStream as the front end does
    # (call by call), or through the bulk methods; returns what
    # evaluate_stream answered.
    def stream(definition, mesh = mesh(definition), bulk: false, settings: '')
      m = mesh
      ExtStream.set_geometry_stream(definition.id, definition.name)
      ExtStream.warmup_stream(m.corner_count, m.vertex_indices.size)
      if bulk
        ExtStream.add_vertices(m.positions, m.normals, m.surfaces)
        ExtStream.add_uvws(m.uvws)
        ExtStream.add_vertex_indices(m.vertex_indices)
        ExtStream.add_normal_indices(m.normal_indices)
        ExtStream.add_uvw_indices(m.uvw_indices)
        ExtStream.add_faces(m.faces)
      else
        p, n, s, w = m.positions, m.normals, m.surfaces, m.uvws
        m.corner_count.times do |i|
          j = 3 * i
          ExtStream.add_vertex(p[j], p[j + 1], p[j + 2])
          ExtStream.add_normal(n[j], n[j + 1], n[j + 2], s[i])
          ExtStream.add_uvw(w[j], w[j + 1], w[j + 2])
        end
        m.vertex_indices.each_index do |i|
          ExtStream.add_vertex_index(m.vertex_indices[i])
          ExtStream.add_normal_index(m.normal_indices[i])
          ExtStream.add_uvw_index(m.uvw_indices[i])
        end
        f = m.faces
        (0...f.size).step(4) { |j| ExtStream.add_face(f[j], f[j + 1], f[j + 2], f[j + 3]) }
      end
      ExtStream.evaluate_stream(settings)
    end

    # The whole model into the plug-in, as the front end sends it:
    # materials, definitions, every mesh, instances, the top-level list.
    # The caller applies (VorluxExt.apply_geometry).
    def send_to_plugin(model, bulk: false)
      model.materials.each { |m| ExtMaterial.update(m) }
      model.definitions.each { |d| ExtDefinition.add(d.id, [], d.child_ids) }
      model.definitions.each { |d| stream(d, bulk: bulk) }
      model.instances.each { |i| ExtInstance.add(i.id, i.definition_id, i.material_id, i.transform, nil, false) }
      VorluxExt.flush_model_entities
      model.top_level.each { |id| VorluxExt.define_model_entity(id) }
    end

    # The stream of one definition (a Mesh), generated from its seed.
    def mesh(definition)
      rng = Random.new(definition.seed)
      m = Mesh.new(positions: [], normals: [], surfaces: [], uvws: [], vertex_indices: [],
                   normal_indices: [], uvw_indices: [], faces: [])
      sizes = definition.face_sizes
      face_id = definition.first_face_id
      surface = 0
      first_tri = 0
      i = 0
      while i < sizes.size
        # A strip: a run of quads sharing edges; anything else is a cap.
        if sizes[i] == 4
          run = 1
          run += 1 while i + run < sizes.size && sizes[i + run] == 4 && run < 48
          surface = quad_strip(rng, m, run, surface, face_id, first_tri, definition)
          face_id += run
          first_tri += 2 * run
          i += run
        else
          surface = cap(rng, m, sizes[i], surface, face_id, first_tri, definition)
          face_id += 1
          first_tri += sizes[i] - 2
          i += 1
        end
      end
      m
    end

    # Appends one corner; its one-based number is the corner count.
    def corner(m, pos, normal, surface, uv)
      m.positions.push(pos[0], pos[1], pos[2])
      m.normals.push(normal[0], normal[1], normal[2])
      m.surfaces << surface
      m.uvws.push(uv[0], uv[1], 1.0)
      m.surfaces.size
    end

    # Fan triangles over one face's corner numbers, and the face itself.
    def face(rng, m, numbers, face_id, first_tri)
      (1...numbers.size - 1).each do |k|
        [numbers[0], numbers[k], numbers[k + 1]].each do |c|
          m.vertex_indices << c
          m.normal_indices << c
          m.uvw_indices << c
        end
      end
      material = rng.rand < 0.15 ? MATERIAL_IDS[rng.rand(MATERIAL_IDS.size)] : -1
      m.faces.push(face_id, material, first_tri, first_tri + numbers.size - 2)
    end

    def unit(v)
      l = Math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
      l.zero? ? [0.0, 0.0, 1.0] : v.map { |c| c / l }
    end

    def cross(a, b)
      [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
    end

    # A strip of `run` quads around part of a cylinder: section k is the
    # edge (a_k, b_k); quad k spans sections k and k+1. With probability
    # 0.95 a quad shares the edge of the one before (its two corners are
    # sent again at the same positions), else it starts a new edge nearby.
    def quad_strip(rng, m, run, surface, face_id, first_tri, definition)
      size = 10.0 + 200.0 * (definition.corners.to_f / CORNERS.max)
      center = [rng.rand(-size..size), rng.rand(-size..size), rng.rand(0.0..size)]
      radius = rng.rand(2.0..40.0)
      height = rng.rand(1.0..30.0)
      step = rng.rand(0.05..0.4)
      start = rng.rand * 2 * Math::PI
      smooth = rng.rand < 0.5
      crease_at = smooth && rng.rand < 0.04 ? rng.rand(run) : -1
      surface += 1 if smooth
      angle = start
      run.times do |k|
        surface += 1 unless smooth
        angle += step * 0.3 unless k.zero? || rng.rand < 0.95 # a gap: a new edge
        a0 = angle
        a1 = angle + step
        corners = [[a0, 0.0], [a1, 0.0], [a1, height], [a0, height]].map do |ang, h|
          pos = [center[0] + radius * Math.cos(ang), center[1] + radius * Math.sin(ang), center[2] + h]
          radial = [Math.cos(ang), Math.sin(ang), 0.0]
          normal = smooth ? radial : unit([Math.cos(a0 + step / 2), Math.sin(a0 + step / 2), 0.0])
          normal = [0.0, 0.0, 1.0] if k == crease_at
          uv = [ang * radius / 40.0, h / 40.0]
          [pos, normal, uv]
        end
        numbers = corners.map { |pos, normal, uv| corner(m, pos, normal, surface, uv) }
        face(rng, m, numbers, face_id + k, first_tri + 2 * k)
        angle = a1
      end
      surface
    end

    # A flat polygon of n corners (a triangle or a cap), its own surface.
    def cap(rng, m, n, surface, face_id, first_tri, definition)
      size = 10.0 + 200.0 * (definition.corners.to_f / CORNERS.max)
      center = [rng.rand(-size..size), rng.rand(-size..size), rng.rand(0.0..size)]
      radius = rng.rand(0.5..20.0)
      tilt = unit([rng.rand - 0.5, rng.rand - 0.5, rng.rand + 0.1])
      u = unit(cross(tilt, [1.0, 0.0, 0.0]))
      v = cross(tilt, u)
      surface += 1
      numbers = (0...n).map do |k|
        ang = 2 * Math::PI * k / n
        ca = radius * Math.cos(ang)
        sa = radius * Math.sin(ang)
        pos = [center[0] + ca * u[0] + sa * v[0], center[1] + ca * u[1] + sa * v[1], center[2] + ca * u[2] + sa * v[2]]
        corner(m, pos, tilt, surface, [ca / 40.0, sa / 40.0])
      end
      face(rng, m, numbers, face_id, first_tri)
      surface
    end
  end
end
