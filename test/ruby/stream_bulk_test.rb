# ExtStream's bulk methods (add_vertices, add_uvws, add_vertex_indices,
# add_normal_indices, add_uvw_indices, add_faces): the mesh they build is the
# one the single calls build, to the bit, over random streams that mix both
# kinds of call and over every OBJ of Debian's test models; bad input raises
# before anything is appended.
require 'test_helper'
require_relative '../../examples/model/scene'
require_relative '../../bench/realistic_model'

VorluxTest.load_plugin
VorluxTest.load_probe

class StreamBulkTest < Minitest::Test
  OBJ_FOLDER = '/usr/share/assimp/models/OBJ'
  MATERIALS = [601, 602].freeze

  def setup
    @@next_id = (defined?(@@next_id) ? @@next_id : 7000)
    MATERIALS.each do |id|
      ExtMaterial.update([id, "m#{id}", [255, 0, 0], '', 1, 1, 1.0, 0, -1, '', [], []])
    end
  end

  def next_definition
    id = (@@next_id += 1)
    assert ExtDefinition.add(id, [], [])
    id
  end

  # Every attribute of the mesh named `name` as the engine holds it, with
  # every Float spelled out (inspect tells every double apart, -0.0 and NaN
  # included), so that == is bit for bit.
  MESH_ATTRIBUTES = [34, 124, 189, 190, 120, 80, 115, 184, 119, 114, 63, 40, 41, 161, 163, 153, 162, 280].freeze

  def mesh_data(name)
    @meshes ||= {}
    handle = @meshes[name] ||
             VorluxProbe.nodes(1).each { |h| @meshes[VorluxProbe.describe(h)['name']] ||= h } && @meshes[name]
    refute_nil handle, "no mesh #{name}"
    MESH_ATTRIBUTES.map { |id| VorluxProbe.attribute(handle, id) }.inspect
  end

  def assert_same_mesh(a, b, message)
    assert_equal mesh_data(a), mesh_data(b), message
  end

  # A random stream as a list of chunks: each chunk is one kind of data
  # and can go either call by call or in one bulk call.
  class RandomStream
    INCH = 39.3701

    attr_reader :chunks

    def initialize(rng)
      @rng = rng
      @corners = 0
      @uvws = 0
      @chunks = []
      build
    end

    # Positions on and around six-decimal rounding boundaries (in metres),
    # both zeros, integers, a few huge and non-finite values; reused often.
    def coordinate
      case @rng.rand(12)
      when 0 then [0.0, -0.0, 0][@rng.rand(3)]
      when 1 then [1e12, -3.5e15, Float::INFINITY, Float::NAN][@rng.rand(4)]
      when 2 then @rng.rand(-40..40) # an Integer, in inches
      else (@rng.rand(-20..20) * 0.5e-6 + [0, 1e-9, -1e-9, 2.5e-8][@rng.rand(4)]) * INCH
      end
    end

    def normal
      pool = [[0, 0, 1], [0, 0, -1], [1, 0, 0], [0, 1, 0], [0.6, 0.8, 0], [0, 0.001, 1], [0, 0, 0]]
      return pool[@rng.rand(pool.size)] if @rng.rand < 0.8
      [@rng.rand - 0.5, @rng.rand - 0.5, @rng.rand - 0.5]
    end

    def surface
      @rng.rand < 0.1 ? [2_147_483_647, -2_147_483_648, 2_147_400_000][@rng.rand(3)] : @rng.rand(1..4)
    end

    def build
      positions = Array.new(8) { [coordinate, coordinate, coordinate] }
      # A stream starts with a corner: a normal before any vertex is filed
      # under the previous stream's last vertex.
      @chunks << corners_chunk(positions)
      @rng.rand(3..9).times do
        @chunks << case @rng.rand(6)
                   when 0, 1 then corners_chunk(positions)
                   when 2 then uvw_chunk
                   when 3 then index_chunk
                   when 4 then face_chunk
                   else @uvws.zero? ? corners_chunk(positions) : uvw_index_chunk
                   end
      end
    end

    def corners_chunk(positions)
      n = @rng.rand(1..40)
      @corners += n
      corners = Array.new(n) do
        p = @rng.rand < 0.7 ? positions[@rng.rand(positions.size)] : [coordinate, coordinate, coordinate]
        [p, normal, surface]
      end
      [:corners, corners]
    end

    def uvw_chunk
      n = @rng.rand(1..20)
      @uvws += n
      [:uvws, Array.new(n) { [@rng.rand(-5.0..5.0), @rng.rand(-5.0..5.0), [1.0, 2, 0.5, 0.0][@rng.rand(4)]] }]
    end

    def index_chunk
      kind = %i[vertex_indices normal_indices][@rng.rand(2)]
      [kind, Array.new(@rng.rand(1..30)) { @rng.rand(1..@corners) }]
    end

    def uvw_index_chunk
      [:uvw_indices, Array.new(@rng.rand(1..30)) { @rng.rand(1..@uvws) }]
    end

    def face_chunk
      material = [-1, 601, 602, 999][@rng.rand(4)]
      [:faces, Array.new(@rng.rand(1..4)) { [@rng.rand(1..50), material, @rng.rand(0..5), @rng.rand(0..12)] }]
    end
  end

  def send_per_call(kind, items)
    items.each do |item|
      case kind
      when :corners
        (x, y, z), (nx, ny, nz), s = item
        ExtStream.add_vertex(x, y, z)
        ExtStream.add_normal(nx, ny, nz, s)
      when :uvws then ExtStream.add_uvw(*item)
      when :vertex_indices then ExtStream.add_vertex_index(item)
      when :normal_indices then ExtStream.add_normal_index(item)
      when :uvw_indices then ExtStream.add_uvw_index(item)
      when :faces then ExtStream.add_face(*item)
      end
    end
  end

  def send_bulk(kind, items)
    case kind
    when :corners
      ExtStream.add_vertices(items.flat_map(&:first), items.flat_map { |c| c[1] }, items.map(&:last))
    when :uvws then ExtStream.add_uvws(items.flatten)
    when :vertex_indices then ExtStream.add_vertex_indices(items)
    when :normal_indices then ExtStream.add_normal_indices(items)
    when :uvw_indices then ExtStream.add_uvw_indices(items)
    when :faces then ExtStream.add_faces(items.flatten)
    end
  end

  def test_random_streams_mixing_bulk_and_single_calls_build_the_same_mesh
    rng = Random.new(2026)
    60.times do |trial|
      stream = RandomStream.new(rng)
      single = next_definition
      mixed = next_definition
      ExtStream.set_geometry_stream(single, "single #{trial}")
      stream.chunks.each { |kind, items| send_per_call(kind, items) }
      assert ExtStream.evaluate_stream('')
      ExtStream.set_geometry_stream(mixed, "mixed #{trial}")
      how = stream.chunks.map do |kind, items|
        bulk = rng.rand < 0.6
        bulk ? send_bulk(kind, items) : send_per_call(kind, items)
        "#{kind}#{bulk ? '' : ' (single)'}"
      end
      assert ExtStream.evaluate_stream('')
      assert_same_mesh "single #{trial}", "mixed #{trial}", "trial #{trial}: #{how.join(', ')}"
      face_ids = stream.chunks.select { |kind, _| kind == :faces }.flat_map { |_, f| f.map(&:first) }.uniq
      face_ids.each do |face|
        assert_equal ExtDefinition.get_material_id(single, face, true), ExtDefinition.get_material_id(mixed, face, true),
                     "trial #{trial}: material of face #{face}"
      end
    end
  end

  def test_every_test_model_streams_alike_in_bulk
    skip "#{OBJ_FOLDER} not installed (assimp-testmodels)" unless File.directory?(OBJ_FOLDER)
    compared = 0
    Dir.glob(File.join(OBJ_FOLDER, '*.obj')).sort.each do |path|
      scene = begin
        VorluxExample::Scene.new(path)
      rescue ArgumentError
        next # a file without faces: nothing to stream
      end
      scene.parts.each do |d|
        a = next_definition
        b = next_definition
        label = "#{File.basename(path)} #{d.name}"
        single = VorluxExample::FrontEnd.stream_definition(a, "single #{label}", d.mesh, '{"smoothing": true}')
        bulk, = VorluxExample::FrontEnd.stream_definition_bulk(b, "bulk #{label}", d.mesh, '{"smoothing": true}')
        assert_equal single, bulk, label
        next unless single
        assert_same_mesh "single #{label}", "bulk #{label}", label
        compared += 1
      end
    end
    assert_operator compared, :>=, 10, 'the test models give at least ten meshes'
  end

  # The benchmarks' real-shaped model at a small size: strips of quads that
  # share edges, faceted and smooth surfaces, creases, painted faces.
  def test_generated_model_streams_alike_in_bulk
    model = VorluxBench::RealisticModel.build(12_000, 5, corners: 1_000..6_000)
    model.definitions.each do |d|
      mesh = VorluxBench::RealisticModel.mesh(d)
      pair = [false, true].map do |bulk|
        copy = d.dup
        copy.id = next_definition
        copy.name = "#{bulk ? 'bulk' : 'single'} #{d.name}"
        assert VorluxBench::RealisticModel.stream(copy, mesh, bulk: bulk)
        copy.name
      end
      assert_same_mesh(*pair, d.name)
    end
  end

  # An element whose conversion empties the Array it sits in.
  class Shrinking
    def initialize(array)
      @array = array
    end

    def to_f
      @array.clear
      1.0
    end
  end

  # Each case gets a stream of two corners and two texture coordinates;
  # the bad call must raise and leave it exactly as it was.
  BAD_CALLS = [
    ['a String among the positions', TypeError, -> { ExtStream.add_vertices([1, 2, 'x'], [0, 0, 1], [1]) }],
    ['nil among the normals', TypeError, -> { ExtStream.add_vertices([1, 2, 3], [0, nil, 1], [1]) }],
    ['a String surface id', TypeError, -> { ExtStream.add_vertices([1, 2, 3], [0, 0, 1], ['1']) }],
    ['positions that are no Array', TypeError, -> { ExtStream.add_vertices(nil, [], []) }],
    ['five position numbers', ArgumentError, -> { ExtStream.add_vertices([1, 2, 3, 4, 5], [0, 0, 1, 0, 0, 1], [1, 1]) }],
    ['fewer surfaces than corners', ArgumentError, -> { ExtStream.add_vertices([1, 2, 3, 4, 5, 6], [0, 0, 1, 0, 0, 1], [1]) }],
    ['fewer normals than corners', ArgumentError, -> { ExtStream.add_vertices([1, 2, 3, 4, 5, 6], [0, 0, 1], [1, 1]) }],
    ['a surface id beyond 32 bits', RangeError, -> { ExtStream.add_vertices([1, 2, 3], [0, 0, 1], [2**40]) }],
    ['a conversion that empties the Array', TypeError,
     -> { a = [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]; a[1] = Shrinking.new(a); ExtStream.add_vertices(a, [0, 0, 1] * 2, [1, 1]) }],
    ['four texture numbers', ArgumentError, -> { ExtStream.add_uvws([1, 2, 1, 4]) }],
    ['a Symbol texture number', TypeError, -> { ExtStream.add_uvws([1, :v, 1]) }],
    ['vertex number 0', IndexError, -> { ExtStream.add_vertex_indices([1, 2, 0]) }],
    ['a vertex number past the corners', IndexError, -> { ExtStream.add_vertex_indices([1, 3]) }],
    ['a negative vertex number', IndexError, -> { ExtStream.add_vertex_indices([1, -1]) }],
    ['a vertex number beyond 32 bits', RangeError, -> { ExtStream.add_vertex_indices([2**40]) }],
    ['a Float String vertex number', TypeError, -> { ExtStream.add_vertex_indices([1, '2']) }],
    ['a normal number past the corners', IndexError, -> { ExtStream.add_normal_indices([2, 1, 3]) }],
    ['vertex numbers that are no Array', TypeError, -> { ExtStream.add_normal_indices(1) }],
    ['uvw number 0', IndexError, -> { ExtStream.add_uvw_indices([1, 0]) }],
    ['a uvw number past the coordinates', IndexError, -> { ExtStream.add_uvw_indices([3]) }],
    ['nil among the uvw numbers', TypeError, -> { ExtStream.add_uvw_indices([1, nil]) }],
    ['six face numbers', ArgumentError, -> { ExtStream.add_faces([1, -1, 0, 1, 2, -1]) }],
    ['a String face id', TypeError, -> { ExtStream.add_faces(['1', -1, 0, 1]) }],
  ].freeze

  def start(id, name)
    ExtStream.set_geometry_stream(id, name)
    ExtStream.add_vertices([0, 0, 0, 10, 0, 0], [0, 0, 1, 0, 0, 1], [1, 1])
    ExtStream.add_uvws([0, 0, 1, 1, 1, 1])
  end

  def finish
    ExtStream.add_vertices([0, 10, 0], [0, 0, 1], [1])
    ExtStream.add_uvws([0, 1, 1])
    ExtStream.add_vertex_indices([1, 2, 3])
    ExtStream.add_normal_indices([1, 2, 3])
    ExtStream.add_uvw_indices([1, 2, 3])
    ExtStream.add_faces([5, 601, 0, 1])
    assert ExtStream.evaluate_stream('')
  end

  def test_bad_input_raises_before_anything_is_appended
    reference = next_definition
    start(reference, 'reference')
    finish
    BAD_CALLS.each_with_index do |(what, error, call), i|
      id = next_definition
      start(id, "bad #{i}")
      assert_raises(error, what) { call.call }
      finish
      assert_same_mesh 'reference', "bad #{i}", "#{what}: the stream changed"
    end
  end

  def test_odd_numbers_convert_as_the_single_calls_convert_them
    # Integers, Rationals, Floats as coordinates; Floats as numbers and ids
    # (truncated), exactly as add_vertex, add_normal and add_face take them.
    single = next_definition
    bulk = next_definition
    corners = [[1, 2r / 3, 3.25], [4.0, 5, 6], [1, 2r / 3, 3.25]]
    ExtStream.set_geometry_stream(single, 'odd single')
    corners.each_with_index do |c, i|
      ExtStream.add_vertex(*c)
      ExtStream.add_normal(0, 0.5r, 1, 7.9 + i)
      ExtStream.add_uvw(c[0], c[1], 2)
    end
    [1, 2.7, 3].each { |k| ExtStream.add_vertex_index(k); ExtStream.add_normal_index(k); ExtStream.add_uvw_index(k) }
    ExtStream.add_face(9.5, 601, 0, 1)
    assert ExtStream.evaluate_stream('')
    ExtStream.set_geometry_stream(bulk, 'odd bulk')
    ExtStream.add_vertices(corners.flatten, [0, 0.5r, 1] * 3, [7.9, 8.9, 9.9])
    ExtStream.add_uvws(corners.flat_map { |c| [c[0], c[1], 2] })
    ExtStream.add_vertex_indices([1, 2.7, 3])
    ExtStream.add_normal_indices([1, 2.7, 3])
    ExtStream.add_uvw_indices([1, 2.7, 3])
    ExtStream.add_faces([9.5, 601, 0, 1])
    assert ExtStream.evaluate_stream('')
    assert_same_mesh 'odd single', 'odd bulk', 'odd numbers'
  end

  def test_methods_and_arities
    { add_vertices: 3, add_uvws: 1, add_vertex_indices: 1, add_normal_indices: 1, add_uvw_indices: 1,
      add_faces: 1 }.each do |name, arity|
      assert_equal arity, ExtStream.method(name).arity, name
    end
  end
end
