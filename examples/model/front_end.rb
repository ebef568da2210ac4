# What the SketchUp front end sends for a model, materials aside: each
# definition is created, its faces streamed through ExtStream in the
# documented order, its instances added with their transforms, and the
# top-level entities listed. Geometry arrives here in host space (inches,
# Z up) as Host faces; the OBJ-specific conversion lives in scene.rb.
module VorluxExample
  # One host face: corners of [position, normal, uv], a smoothing surface id
  # (corners of one surface share their normal at a vertex), a face id.
  HostFace = Struct.new(:id, :corners, :surface)

  module FrontEnd
    module_function

    # Streams the faces of one definition: every corner once as add_vertex
    # and add_normal (a position shared by several faces arrives once per
    # face, as SketchUp's per-face meshes send it) plus add_uvw; then the
    # triangle corners by number; then the faces; then the evaluation.
    # Returns what evaluate_stream answered.
    def stream_definition(id, name, faces, settings = '')
      corners = faces.inject(0) { |sum, f| sum + f.corners.size }
      triangles = corners - 2 * faces.size
      ExtStream.set_geometry_stream(id, name)
      ExtStream.warmup_stream(corners, triangles * 3)
      faces.each do |face|
        face.corners.each do |(pos, normal, uv)|
          ExtStream.add_vertex(pos[0], pos[1], pos[2])
          ExtStream.add_normal(normal[0], normal[1], normal[2], face.surface)
          ExtStream.add_uvw(uv[0], uv[1], 1.0)
        end
      end
      # Fan triangles of each face, numbered from one across the definition.
      base = 0
      ranges = faces.map do |face|
        n = face.corners.size
        (1...n - 1).each do |i|
          [0, i, i + 1].each do |j|
            k = base + j + 1
            ExtStream.add_vertex_index(k)
            ExtStream.add_normal_index(k)
            ExtStream.add_uvw_index(k)
          end
        end
        base += n
        n - 2
      end
      first = 0
      faces.each_with_index do |face, i|
        ExtStream.add_face(face.id, -1, first, first + ranges[i])
        first += ranges[i]
      end
      ExtStream.evaluate_stream(settings)
    end

    # The same stream through ExtStream's bulk methods: one flat Array per
    # kind, in the order stream_definition sends the single calls, so the
    # mesh is the same to the bit.
    def stream_definition_bulk(id, name, faces, settings = '')
      positions = []
      normals = []
      surfaces = []
      uvws = []
      indices = []
      face_numbers = []
      base = 0
      first = 0
      faces.each do |face|
        face.corners.each do |(pos, normal, uv)|
          positions.push(pos[0], pos[1], pos[2])
          normals.push(normal[0], normal[1], normal[2])
          surfaces << face.surface
          uvws.push(uv[0], uv[1], 1.0)
        end
        n = face.corners.size
        (1...n - 1).each { |i| indices.push(base + 1, base + i + 1, base + i + 2) }
        face_numbers.push(face.id, -1, first, first + n - 2)
        base += n
        first += n - 2
      end
      ExtStream.set_geometry_stream(id, name)
      ExtStream.warmup_stream(surfaces.size, indices.size)
      ExtStream.add_vertices(positions, normals, surfaces)
      ExtStream.add_uvws(uvws)
      ExtStream.add_vertex_indices(indices)
      ExtStream.add_normal_indices(indices)
      ExtStream.add_uvw_indices(indices)
      ExtStream.add_faces(face_numbers)
      ExtStream.evaluate_stream(settings)
    end

    # How many ExtStream calls stream_definition makes for these faces.
    def stream_calls(faces)
      corners = faces.inject(0) { |sum, f| sum + f.corners.size }
      triangles = corners - 2 * faces.size
      3 * corners + 9 * triangles + faces.size + 3
    end

    # Sixteen host numbers, row vectors (translation in 12..14), inches.
    def transform(rotate_z_degrees: 0.0, translate: [0, 0, 0], scale: 1.0)
      a = rotate_z_degrees * Math::PI / 180
      c = Math.cos(a) * scale
      s = Math.sin(a) * scale
      [c, s, 0, 0, -s, c, 0, 0, 0, 0, scale, 0, translate[0], translate[1], translate[2], 1].map(&:to_f)
    end
  end
end
