# ExtStream as the front end drives it: the weld of positions and normals,
# texture coordinates, evaluation into a definition's mesh (read back through
# the engine probe), and bad input (types, corner numbers out of range).
require 'test_helper'

VorluxTest.load_plugin
VorluxTest.load_probe

class StreamTest < Minitest::Test
  INCH = 39.3701 # inches per metre, as the plug-in converts

  def setup
    @id = (@@next_id = (defined?(@@next_id) ? @@next_id : 100) + 1)
    assert ExtDefinition.add(@id, [], [])
    @name = "mesh #{@id}"
    ExtStream.set_geometry_stream(@id, @name)
  end

  def mesh
    VorluxProbe.nodes(1).find { |h| VorluxProbe.describe(h)['name'] == @name }
  end

  def attr(id)
    VorluxProbe.attribute(mesh, id)
  end

  # One corner: a position in metres (host axes) and its normal.
  def corner(x, y, z, normal = [0, 0, 1], surface = 1)
    ExtStream.add_vertex(x * INCH, y * INCH, z * INCH)
    ExtStream.add_normal(*normal, surface)
  end

  def triangles(*corners)
    corners.each do |k|
      ExtStream.add_vertex_index(k)
      ExtStream.add_normal_index(k)
    end
  end

  def test_positions_that_print_alike_share_a_vertex
    corner(5, 2, 3)
    ExtStream.add_vertex(39.3701, 2 * INCH, 3 * INCH)
    ExtStream.add_normal(0, 0, 1, 1)
    ExtStream.add_vertex(39.370101, 2 * INCH, 3 * INCH) # 2.5e-8 m further: same six decimals
    ExtStream.add_normal(0, 0, 1, 1)
    corner(0, 0, 0)
    corner(0, 1, 0)
    triangles(2, 4, 5, 3, 4, 5)
    assert ExtStream.evaluate_stream('')
    assert_equal 4, attr(190).size
    assert_equal [1, 2, 3, 1, 2, 3], attr(120)
  end

  def test_signs_of_zero_stay_apart
    # Host y maps to engine -z: y = 0 gives -0.0, which prints "-0.000000";
    # a tiny positive y prints the same; a tiny negative y prints "0.000000".
    ExtStream.add_vertex(0, 0, 0)
    ExtStream.add_normal(0, 0, 1, 1)
    ExtStream.add_vertex(0, 0.000001, 0)
    ExtStream.add_normal(0, 0, 1, 1)
    ExtStream.add_vertex(0, -0.000001, 0)
    ExtStream.add_normal(0, 0, 1, 1)
    triangles(1, 2, 3)
    assert ExtStream.evaluate_stream('')
    assert_equal [0, 0, 1], attr(120)
    assert_equal 2, attr(190).size
  end

  def test_perpendicular_normals_split_and_opposite_ones_share
    corner(1, 1, 1, [0, 0, 1], 7)
    corner(1, 1, 1, [0, 0, 1], 7)
    corner(1, 1, 1, [1, 0, 0], 7)
    corner(2, 2, 2, [0, 0, 1], 7)
    corner(2, 2, 2, [0, 0, -1], 7)
    corner(3, 3, 3, [0, 1, 0], 7)
    triangles(1, 2, 3, 4, 5, 6)
    assert ExtStream.evaluate_stream('')
    assert_equal 4, attr(80).size
    assert_equal [0, 0, 1, 2, 2, 3], attr(115)
  end

  def test_texture_coordinates
    corner(0, 0, 0)
    corner(1, 0, 0)
    corner(0, 1, 0)
    ExtStream.add_uvw(2, 4, 2)
    ExtStream.add_uvw(1, 1, 4)
    triangles(1, 2, 3)
    [1, 2, 1].each { |j| ExtStream.add_uvw_index(j) }
    assert ExtStream.evaluate_stream('')
    assert_equal [[1.0, 2.0, 1.0], [0.25, 0.25, 1.0]], attr(184)
    assert_equal [0, 1, 0], attr(119)
  end

  def test_evaluation_consumes_the_stream
    corner(0, 0, 0)
    corner(1, 0, 0)
    corner(0, 1, 0)
    ExtStream.add_uvw(0, 0, 1)
    triangles(1, 2, 3)
    ExtStream.add_face(77, -1, 0, 1)
    assert ExtStream.evaluate_stream(''), 'an empty settings text still builds the mesh'
    built = mesh
    refute_nil built
    # Nothing is left: a second evaluation finds no vertex, drops the mesh
    # just built and answers false.
    refute ExtStream.evaluate_stream('')
    assert VorluxProbe.destroyed?(built)
    assert_nil mesh
    # Corner and texture numbers restart with the next stream.
    assert_raises(IndexError) { ExtStream.add_vertex_index(1) }
    assert_raises(IndexError) { ExtStream.add_uvw_index(1) }
    # A new stream without faces: nothing of the first one's faces, normals
    # or texture coordinates comes along.
    corner(0, 0, 0)
    corner(0, 0, 1)
    corner(0, 1, 0)
    triangles(1, 2, 3)
    assert ExtStream.evaluate_stream('')
    assert_equal [0], attr(114), 'no face: the triangle keeps slot 0'
    assert_empty attr(63), 'no face, no slot'
    assert_equal 3, attr(80).size
    assert_empty attr(184)
  end

  def test_unknown_definition_builds_nothing_and_clears_the_stream
    ExtStream.set_geometry_stream(987_654, 'nowhere')
    corner(0, 0, 0)
    triangles(1)
    refute ExtStream.evaluate_stream('')
    assert_raises(IndexError) { ExtStream.add_vertex_index(1) }
  end

  # A stream for a definition that is not there is dropped with its last
  # vertex not welded yet (no index call came after it). The next stream
  # starts with a normal, which is filed under the last vertex sent (the
  # dropped one); nothing else of the dropped stream may reach the next
  # mesh: not that vertex, nor the key or normal of the one welded before.
  def test_a_dropped_stream_leaves_nothing_but_its_last_vertex_to_the_next
    welded = [1, 0, 0]
    last = [2, 0, 0]
    tilted = [0, 0.6, 0.8] # the leading normal; engine axes (0, 0.8, -0.6)
    up = [0.0, 1.0, 0.0]   # the corners' normal (host +Z) in engine axes
    cases = [
      # first corner of the next stream, its normals, its normal indices
      ['at the last vertex sent', last, [[0.0, 0.8, -0.6], up, up], [0, 1, 2]],
      ['at the vertex welded before it', welded, [[0.0, 0.8, -0.6], up, up, up], [1, 2, 3]],
      ['elsewhere', [3, 3, 3], [[0.0, 0.8, -0.6], up, up, up], [1, 2, 3]],
    ]
    cases.each do |what, first, normals, normal_indices|
      ExtStream.set_geometry_stream(987_650, 'nowhere')
      corner(*welded)
      triangles(1)
      ExtStream.add_vertex(*last.map { |c| c * INCH })
      assert_equal false, ExtStream.evaluate_stream(''), what

      ExtStream.set_geometry_stream(@id, @name)
      ExtStream.add_normal(*tilted, 1)
      corner(*first)
      corner(0, 1, 0)
      corner(0, 0, 1)
      triangles(1, 2, 3)
      assert ExtStream.evaluate_stream(''), what
      engine = ->(p) { [p[0], p[2], -p[1]].map { |c| c.to_f.round(5) } }
      assert_equal [engine.call(first), [0.0, 0.0, -1.0], [0.0, 1.0, 0.0]],
                   attr(190).map { |v| v.map { |c| c.round(5) } }, what
      assert_equal [0, 1, 2], attr(120), what
      assert_equal normals, attr(80).map { |n| n.map { |c| c.round(5) } }, what
      assert_equal normal_indices, attr(115), what
    end
  end

  # Unsigned arguments go through the interpreter's 32-bit unsigned
  # conversion: it wraps negative numbers down to -2**31 (which then fall
  # outside the corners) and refuses anything below. A fast path for small
  # Integers must refuse them too, not wrap -4294967295 to corner 1.
  def test_unsigned_arguments_below_the_signed_range_raise_range_error
    corner(0, 0, 0)
    corner(1, 0, 0)
    corner(0, 1, 0)
    calls = {
      'add_vertex_index' => ->(v) { ExtStream.add_vertex_index(v) },
      'add_normal_index' => ->(v) { ExtStream.add_normal_index(v) },
      'add_vertex_indices' => ->(v) { ExtStream.add_vertex_indices([1, v]) },
      'add_normal_indices' => ->(v) { ExtStream.add_normal_indices([1, v]) },
      'warmup_stream count' => ->(v) { ExtStream.warmup_stream(v, 3) },
      'warmup_stream indices' => ->(v) { ExtStream.warmup_stream(3, v) },
    }
    below = [-(2**31) - 1, -(2**32) + 1, -(2**32) + 3, -(2**32), -(2**32) - 1, -(2**62), -(2**64) + 1, -(2**64)]
    calls.each do |what, call|
      below.each do |value|
        assert_raises(RangeError, "#{what}(#{value})") { call.call(value) }
      end
    end
    # Just inside: wrapped to 2**31 and 2**32 - 1, past the three corners.
    [-(2**31), -1].each do |value|
      %w[add_vertex_index add_normal_index add_vertex_indices add_normal_indices].each do |what|
        assert_raises(IndexError, "#{what}(#{value})") { calls[what].call(value) }
      end
    end
    triangles(1, 2, 3)
    assert ExtStream.evaluate_stream('')
    assert_equal [0, 1, 2], attr(120), 'the refused calls stored nothing'
    assert_equal [0, 1, 2], attr(115)
  end

  def test_root_definition_is_registered_by_its_stream
    assert ExtEntity.present?(-2)
    ExtStream.set_geometry_stream(-2, 'loose')
    assert ExtEntity.present?(-2)
  end

  def test_corner_numbers_out_of_range_raise_index_error
    corner(0, 0, 0)
    corner(1, 0, 0)
    ExtStream.add_vertex(0, 1, 0) # third corner, normal not sent yet
    ExtStream.add_uvw(0, 0, 1)
    calls = {
      'vertex 0' => -> { ExtStream.add_vertex_index(0) },
      'vertex past the corners' => -> { ExtStream.add_vertex_index(4) },
      'vertex far out' => -> { ExtStream.add_vertex_index(2**32 - 1) },
      'normal 0' => -> { ExtStream.add_normal_index(0) },
      'normal not sent' => -> { ExtStream.add_normal_index(3) },
      'uvw 0' => -> { ExtStream.add_uvw_index(0) },
      'uvw negative' => -> { ExtStream.add_uvw_index(-5) },
      'uvw past the calls' => -> { ExtStream.add_uvw_index(2) },
    }
    calls.each do |what, call|
      assert_raises(IndexError, what) { call.call }
    end
    ExtStream.add_normal(0, 0, 1, 1)
    triangles(1, 2, 3)
    3.times { ExtStream.add_uvw_index(1) }
    assert ExtStream.evaluate_stream('')
    assert_equal [0, 1, 2], attr(120), 'the rejected calls stored nothing'
    assert_equal [0, 0, 0], attr(119)
  end

  def test_wrong_argument_types_raise_before_anything_is_stored
    corner(0, 0, 0)
    calls = {
      'add_vertex nil' => [TypeError, -> { ExtStream.add_vertex(nil, 0, 0) }],
      'add_vertex text' => [TypeError, -> { ExtStream.add_vertex(0, 0, '1') }],
      'add_normal text surface' => [TypeError, -> { ExtStream.add_normal(0, 0, 1, '1') }],
      'add_normal big surface' => [RangeError, -> { ExtStream.add_normal(0, 0, 1, 2**40) }],
      'add_uvw object' => [TypeError, -> { ExtStream.add_uvw(0, Object.new, 1) }],
      'add_vertex_index nil' => [TypeError, -> { ExtStream.add_vertex_index(nil) }],
      'add_normal_index text' => [TypeError, -> { ExtStream.add_normal_index('1') }],
      'add_uvw_index nil' => [TypeError, -> { ExtStream.add_uvw_index(nil) }],
      'add_face text' => [TypeError, -> { ExtStream.add_face(1, 2, 3, '4') }],
      'set_geometry_stream name' => [TypeError, -> { ExtStream.set_geometry_stream(@id, nil) }],
      'set_geometry_stream NUL' => [ArgumentError, -> { ExtStream.set_geometry_stream(@id, "a\0b") }],
      'warmup_stream text' => [TypeError, -> { ExtStream.warmup_stream(1, 'x') }],
      'evaluate_stream nil' => [TypeError, -> { ExtStream.evaluate_stream(nil) }],
    }
    calls.each do |what, (error, call)|
      assert_raises(error, what) { call.call }
    end
    # Still one corner; the mesh keeps the name of the last valid call.
    assert_raises(IndexError) { ExtStream.add_vertex_index(2) }
    corner(1, 0, 0)
    corner(0, 1, 0)
    triangles(1, 2, 3)
    ExtStream.add_face(5, -1, 0, 1)
    assert ExtStream.evaluate_stream('')
    assert_equal 3, attr(190).size
  end

  def test_warmup_is_only_a_hint
    assert ExtStream.warmup_stream(2**32 - 1, 2**32 - 1)
    corner(0, 0, 0)
    corner(1, 0, 0)
    corner(0, 1, 0)
    triangles(1, 2, 3)
    assert ExtStream.evaluate_stream('')
    assert_equal [0, 1, 2], attr(120)
  end

  # The stream keeps its storage from one definition to the next (and gives
  # it back after one far larger than the next): every mesh holds exactly
  # its own stream's arrays, unchanged by the streams after it.
  def test_each_mesh_keeps_its_own_arrays_when_the_next_stream_reuses_the_storage
    arrays = [190, 120, 80, 115, 184, 119]
    read = lambda do |name|
      handle = VorluxProbe.nodes(1).find { |h| VorluxProbe.describe(h)['name'] == name }
      arrays.map { |id| VorluxProbe.attribute(handle, id) }
    end
    # A large definition: distinct positions along x, one texture
    # coordinate per corner, triangles of consecutive corners.
    n = 69_999
    ExtStream.warmup_stream(n, n)
    ExtStream.add_vertices(Array.new(n) { |i| [i * 0.5, 1.0, 2.0] }.flatten, [0.0, 0.0, 1.0] * n, [1] * n)
    ExtStream.add_uvws(Array.new(n) { |i| [i.to_f, 0.0, 1.0] }.flatten)
    numbers = (1..n).to_a
    ExtStream.add_vertex_indices(numbers)
    ExtStream.add_normal_indices(numbers)
    ExtStream.add_uvw_indices(numbers)
    assert ExtStream.evaluate_stream('')
    large = read.call(@name)
    assert_equal [n, n, n, n, n, n], large.map(&:size)
    assert_equal [0, 1, 2], large[1].first(3)

    small = lambda do |name, offset|
      definition = (@@next_id += 1)
      assert ExtDefinition.add(definition, [], [])
      ExtStream.set_geometry_stream(definition, name)
      corner(offset, 0, 0, [1, 0, 0], 3)
      corner(offset, 1, 0, [1, 0, 0], 3)
      corner(offset, 0, 1, [0, 1, 0], 4)
      ExtStream.add_uvw(offset, 2, 2)
      triangles(3, 2, 1)
      3.times { ExtStream.add_uvw_index(1) }
      assert ExtStream.evaluate_stream('')
      read.call(name)
    end
    expected = lambda do |offset|
      [[[offset, 0, 0], [offset, 0, -1], [offset, 1, 0]], [2, 1, 0], [[1, 0, 0], [1, 0, 0], [0, 0, -1]], [2, 1, 0],
       [[offset / 2.0, 1, 1]], [0, 0, 0]]
    end
    rounded = ->(data) { data.map { |a| a.map { |v| v.is_a?(Array) ? v.map { |c| c.round(5) } : v } } }
    first = small.call("#{@name} after", 4)
    assert_equal rounded.call(expected.call(4)), rounded.call(first)
    second = small.call("#{@name} after that", 6)
    assert_equal rounded.call(expected.call(6)), rounded.call(second)
    assert_equal large, read.call(@name), 'the large mesh kept its arrays'
    assert_equal first, read.call("#{@name} after"), 'so did the first small one'
  end
end
