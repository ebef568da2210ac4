# A tiny front end for the model mirror: streams triangle meshes into
# definitions exactly as the SketchUp front end does, builds instance
# transforms, and reads back through the engine probe what the geometry
# group received.
module ModelHelpers
  INCHES = 39.3701 # per metre
  # The engine's material node types, and the sandbox's link node type.
  MATERIAL_TYPES = [16, 17, 18, 19, 20, 120, 121].freeze
  LINK = 30_007

  module_function

  def identity
    [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
  end

  # A host transform translating by (x, y, z) metres, in the front end's
  # inches.
  def translation(x, y, z)
    [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x * INCHES, y * INCHES, z * INCHES, 1]
  end

  # A host transform (row vectors, translation in inches) that turns by
  # `degrees` about host axis :x, :y or :z, then moves by `move` metres.
  def rotation(axis, degrees, move = [0, 0, 0])
    c = Math.cos(degrees * Math::PI / 180)
    s = Math.sin(degrees * Math::PI / 180)
    i, j = { x: [1, 2], y: [2, 0], z: [0, 1] }.fetch(axis)
    m = identity.dup
    m[4 * i + i] = c
    m[4 * i + j] = s
    m[4 * j + i] = -s
    m[4 * j + j] = c
    (0..2).each { |k| m[12 + k] = move[k] * INCHES }
    m
  end

  # A host transform that mirrors in host axis :x, :y or :z, then moves.
  def mirror(axis, move = [0, 0, 0])
    m = identity.dup
    k = [:x, :y, :z].index(axis)
    m[5 * k] = -1
    (0..2).each { |c| m[12 + c] = move[c] * INCHES }
    m
  end

  # a x b of two host transforms: a applies first.
  def compose(a, b)
    Array.new(16) do |e|
      r, c = e.divmod(4)
      (0..3).inject(0.0) { |sum, k| sum + a[4 * r + k] * b[4 * k + c] }
    end
  end

  # Where host transform `m` takes host point `p` (metres), in metres.
  def host_place(m, p)
    inches = p.map { |c| c * INCHES } + [1]
    (0..2).map { |c| (0..3).inject(0.0) { |sum, k| sum + inches[k] * m[4 * k + c] } / INCHES }
  end

  def engine_axes(p)
    [p[0], p[2], -p[1]]
  end

  # Where an engine placement (12 floats, column vectors) takes an engine
  # point.
  def engine_place(matrix, e)
    (0..2).map { |r| matrix[4 * r] * e[0] + matrix[4 * r + 1] * e[1] + matrix[4 * r + 2] * e[2] + matrix[4 * r + 3] }
  end

  # The largest distance, over a few host points off every axis, between
  # where the engine placement puts a point and where the host transform
  # does.
  def placement_error(matrix, host)
    [[0.25, -1.5, 2], [-3, 0.5, -0.75], [1, 2, 3]].map do |p|
      engine_place(matrix, engine_axes(p)).zip(engine_axes(host_place(host, p))).map { |a, b| (a - b).abs }.max
    end.max
  end

  # `count` separate triangles, each as three host points in inches, 2 m
  # apart so that no corner is shared.
  def triangles(count)
    Array.new(count) do |t|
      x = 2 * INCHES * t
      [[x, 0, 0], [x + INCHES, 0, 0], [x, INCHES, 0]]
    end
  end

  # Streams the triangles (host points, inches) and faces ([face id,
  # material id, first, end]) into definition `id` and evaluates the stream.
  # The mesh is named "mesh <id>" so tests can find it in the scene.
  def stream_mesh(id, tris, faces: [], settings: '', normal: [0, 0, 1])
    ExtStream.set_geometry_stream(id, "mesh #{id}")
    tris.each do |tri|
      tri.each do |x, y, z|
        ExtStream.add_vertex(x, y, z)
        ExtStream.add_normal(*normal, 1)
        ExtStream.add_uvw(x, y, 1)
      end
    end
    (1..3 * tris.size).each do |k|
      ExtStream.add_vertex_index(k)
      ExtStream.add_normal_index(k)
      ExtStream.add_uvw_index(k)
    end
    faces.each { |face| ExtStream.add_face(*face) }
    ExtStream.evaluate_stream(settings)
  end

  # A definition with a streamed mesh of `count` triangles.
  def define(id, count: 1, children: [])
    ExtDefinition.add(id, [], children)
    stream_mesh(id, triangles(count))
  end

  def top_level(*ids)
    VorluxExt.flush_model_entities
    ids.each { |id| VorluxExt.define_model_entity(id) }
  end

  # --- what the engine received (through the probe)

  def probe_name(handle)
    VorluxProbe.describe(handle)['name']
  end

  def mesh_node(id)
    VorluxProbe.nodes(1).find { |n| probe_name(n) == "mesh #{id}" }
  end

  def geometry_group
    VorluxProbe.input(VorluxProbe.render_target, 111)
  end

  # The group's inputs in order, nil for a disconnected one.
  def group_inputs
    group = geometry_group
    count = VorluxProbe.attribute(group, 113)
    (1..count).map { |k| VorluxProbe.input(group, "input#{k}") }
  end

  # One scatter as plain data: the mesh name it places (through its material
  # map), its matrices (12 floats each) and placement ids.
  Scatter = Struct.new(:handle, :mesh, :matrices, :ids, :material_map)

  def scatter_data(scatter)
    return nil unless scatter
    map = VorluxProbe.input(scatter, 59)
    mesh = map && VorluxProbe.input(map, 59)
    Scatter.new(scatter, mesh && probe_name(mesh), VorluxProbe.attribute(scatter, 170),
                VorluxProbe.attribute(scatter, 279), map)
  end

  # The group inputs that place the mesh of definition `id`, in input order.
  def scatters_of(id)
    group_inputs.compact.map { |s| scatter_data(s) }.select { |s| s.mesh == "mesh #{id}" }
  end

  # Engine column 3 of a 3x4 matrix given as 12 floats.
  def translation_of(matrix)
    [matrix[3], matrix[7], matrix[11]]
  end
end
