# What the SketchUp front end sends for a model, materials aside: each
# definition is created, its faces streamed through ExtStream in the
# documented order, its instances added with their transforms, and the
# top-level entities listed. Geometry arrives here in host space (inches,
# Z up) as HostMesh lists; the OBJ-specific conversion lives in scene.rb.
module VorluxExample
  module FrontEnd
    module_function

    # A corner without a texture coordinate gets one projected from its
    # point, so that a texture spans the model about once.
    PROJECTED_UV = 1.0 / 39.3701

    # Calls the block with, per corner of `mesh` in stream order, its point,
    # normal, surface id and texture coordinate (x, y, z, nx, ny, nz,
    # surface, u, v); a corner without a normal of its own takes its face's.
    def each_corner(mesh)
      p = mesh.points
      q = mesh.normals
      w = mesh.uvs
      vs = mesh.v
      ts = mesh.t
      ns = mesh.n
      surfaces = mesh.surfaces
      mesh.each_face do |f, corner, k|
        own = nil
        surface = surfaces[f]
        k.times do |i|
          c = corner + i
          a = 3 * (vs[c] - 1)
          x = p[a]
          y = p[a + 1]
          z = p[a + 2]
          b = ns[c]
          if b > 0
            b = 3 * (b - 1)
            nx = q[b]
            ny = q[b + 1]
            nz = q[b + 2]
          else
            own ||= mesh.face_normal(corner, k) || [0.0, 0.0, 1.0]
            nx, ny, nz = own
          end
          t = ts[c]
          if t > 0
            u = w[2 * t - 2]
            v = w[2 * t - 1]
          else
            u = x * PROJECTED_UV
            v = y * PROJECTED_UV
          end
          yield x, y, z, nx, ny, nz, surface, u, v
        end
      end
    end

    # Streams the faces of one definition: every corner once as add_vertex
    # and add_normal (a position shared by several faces arrives once per
    # face, as SketchUp's per-face meshes send it) plus add_uvw; then the
    # triangle corners by number; then the faces with their materials; then
    # the evaluation. `progress` (optional, a Progress) is told now and
    # then how many ExtStream calls were made so far, and waits out the
    # evaluation. Returns what evaluate_stream answered.
    def stream_definition(id, name, mesh, settings = '', progress = nil)
      tick = progress && progress.method(:tick)
      triangles = mesh.triangle_count
      ExtStream.set_geometry_stream(id, name)
      ExtStream.warmup_stream(mesh.corner_count, triangles * 3)
      sent = 0
      each_corner(mesh) do |x, y, z, nx, ny, nz, surface, u, v|
        ExtStream.add_vertex(x, y, z)
        ExtStream.add_normal(nx, ny, nz, surface)
        ExtStream.add_uvw(u, v, 1.0)
        sent += 1
        tick.call(3 * sent) if tick && (sent & 0x7fff).zero?
      end
      calls = 3 * sent
      # Fan triangles of each face, numbered from one across the definition.
      mesh.each_face do |f, corner, k|
        (1...k - 1).each do |i|
          [0, i, i + 1].each do |j|
            n = corner + j + 1
            ExtStream.add_vertex_index(n)
            ExtStream.add_normal_index(n)
            ExtStream.add_uvw_index(n)
          end
        end
        tick.call(calls + 9 * (corner - 2 * f)) if tick && (f & 0x3fff).zero?
      end
      calls += 9 * triangles
      first = 0
      ids = mesh.first_face_id
      materials = mesh.materials
      mesh.each_face do |f, _, k|
        ExtStream.add_face(ids + f, materials[f], first, first + k - 2)
        first += k - 2
        tick.call(calls + f) if tick && (f & 0x7fff).zero?
      end
      return ExtStream.evaluate_stream(settings) unless progress
      progress.wait('evaluating the mesh') { ExtStream.evaluate_stream(settings) }
    end

    # The main job's scene without its phases: every definition, each part's
    # mesh streamed once (smoothed, as the driver sends them) and the ground
    # plate as the loose geometry.
    def stream_scene(scene)
      scene.definitions.each { |d| ExtDefinition.add(d.id, [], d.child_ids) }
      scene.parts.each { |d| stream_definition(d.id, d.name, d.mesh, '{"smoothing": true}') }
      stream_definition(-2, 'ground', scene.ground)
    end

    # The same stream through ExtStream's bulk methods: one flat Array per
    # kind, in the order stream_definition sends the single calls, so the
    # mesh is the same to the bit. Returns [what evaluate_stream answered,
    # seconds spent building the Arrays, seconds spent in ExtStream].
    def stream_definition_bulk(id, name, mesh, settings = '')
      started = clock
      positions = []
      normals = []
      surfaces = []
      uvws = []
      each_corner(mesh) do |x, y, z, nx, ny, nz, surface, u, v|
        positions.push(x, y, z)
        normals.push(nx, ny, nz)
        surfaces << surface
        uvws.push(u, v, 1.0)
      end
      indices = []
      face_numbers = []
      first = 0
      ids = mesh.first_face_id
      materials = mesh.materials
      mesh.each_face do |f, corner, k|
        (1...k - 1).each { |i| indices.push(corner + 1, corner + i + 1, corner + i + 2) }
        face_numbers.push(ids + f, materials[f], first, first + k - 2)
        first += k - 2
      end
      built = clock
      ExtStream.set_geometry_stream(id, name)
      ExtStream.warmup_stream(surfaces.size, indices.size)
      ExtStream.add_vertices(positions, normals, surfaces)
      ExtStream.add_uvws(uvws)
      ExtStream.add_vertex_indices(indices)
      ExtStream.add_normal_indices(indices)
      ExtStream.add_uvw_indices(indices)
      ExtStream.add_faces(face_numbers)
      result = ExtStream.evaluate_stream(settings)
      [result, built - started, clock - built]
    end

    # How many ExtStream calls stream_definition makes for this mesh.
    def stream_calls(mesh)
      3 * mesh.corner_count + 9 * mesh.triangle_count + mesh.face_count + 3
    end

    # Sixteen host numbers, row vectors (translation in 12..14), inches.
    def transform(rotate_z_degrees: 0.0, translate: [0, 0, 0], scale: 1.0)
      a = rotate_z_degrees * Math::PI / 180
      c = Math.cos(a) * scale
      s = Math.sin(a) * scale
      [c, s, 0, 0, -s, c, 0, 0, 0, 0, scale, 0, translate[0], translate[1], translate[2], 1].map(&:to_f)
    end

    def clock
      Process.clock_gettime(Process::CLOCK_MONOTONIC)
    end
  end
end
