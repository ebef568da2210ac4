# frozen_string_literal: true

# Where SketchUp's Ruby 2.2 and the system Ruby differ, the plug-in answers
# the same: this file runs on both (scripts/ruby22) with the same expected
# results. The magic comment above freezes this file's literals on the
# newer interpreter only.
#  * Integers: 2.2 has Fixnum and Bignum (2**62 is a Bignum), the newer one
#    only Integer; 32-bit arguments across both boundaries.
#  * Floats: immediate Floats (flonums) cover magnitudes from about 1.7e-77
#    to 1.2e77 and 0.0; the rest, -0.0 among them, live on the heap. The
#    streamed coordinates decode immediates by hand; each must narrow to
#    the float the interpreter's own conversion gives.
#  * Frozen string literals (the magic comment): text arguments frozen or
#    not, shared with a longer String or not; text results are new,
#    unfrozen Strings.
#  * rb_protect states out of calls back into the front end: a raise, a
#    throw, an exit and an Interrupt.
#  * Keyword arguments: 2.2 takes a trailing Hash as keywords where the
#    callee has keyword parameters; the plug-in's Hash must arrive as the
#    positional argument on both.
require_relative 'support/render_scene_helpers'
require 'path_hash_reference'

class InterpreterDifferencesTest < Minitest::Test
  include RenderScene

  # A Numeric that is neither Integer nor Float, and a non-Numeric with to_f.
  class HalfByToF
    def to_f
      0.5
    end
  end

  # Flonum edges: 2**-255 and 2**256 are the first magnitudes outside.
  FLOATS = [0.6, 1.0 / 3, 0.0, -0.0, 1.5e-77, 1.8e-77, 2.0**-255, 2.0**-254, 2.0**255, 2.0**256 * 0.999,
            2.0**256, -2.0**256, 1.0e77, 1.3e77, 1.0e300, -1.0e300, 1.0e-300, 5.0e-324, 1.0e-45, 7.0e-46,
            3.4028235e38, 3.5e38, Float::INFINITY, -Float::INFINITY, Float::NAN].freeze
  INTEGERS = [0, 1, -7, 2**24 + 1, 2**31, 2**62 - 1, 2**62, -2**62, -2**62 - 1, 2**64, 2**70, -2**70, 10**40].freeze

  FLT_MAX = [0x7f7fffff].pack('L').unpack('F').first

  # A number narrowed to float as C narrows it (to nearest): the interpreter
  # converts it to double and packs it. Only the newer interpreter's pack
  # sends magnitudes just above the largest float, which round down to it,
  # to infinity instead.
  def narrowed(value)
    double = value.to_f
    if double.abs > FLT_MAX && double.abs < 2.0**128 - 2.0**103
      return double < 0 ? -FLT_MAX : FLT_MAX
    end
    [double].pack('e').unpack('e').first
  end

  # The u of a triangle streamed with texture coordinates (u, 0.25, q),
  # read back from the engine's mesh: u / q in float, and q = 1 keeps u.
  def streamed_u(u, q)
    @mesh_id = (@mesh_id || 700) + 1
    name = "uv #{@mesh_id}"
    assert ExtDefinition.add(@mesh_id, [], [])
    ExtStream.set_geometry_stream(@mesh_id, name)
    [[0, 0, 0], [1, 0, 0], [0, 1, 0]].each do |x, y, z|
      ExtStream.add_vertex(x, y, z)
      ExtStream.add_normal(0.0, 0.0, 1.0, 1)
    end
    ExtStream.add_uvw(u, 0.25, q)
    3.times do |k|
      ExtStream.add_vertex_index(k + 1)
      ExtStream.add_normal_index(k + 1)
      ExtStream.add_uvw_index(1)
    end
    assert ExtStream.evaluate_stream('')
    mesh = P.nodes(1).find { |h| P.describe(h)['name'] == name }
    P.attribute(mesh, 184).first.first
  end

  def assert_same_float(want, got, what)
    if want.nan?
      assert got.nan?, what
    else
      assert_equal [want].pack('G'), [got].pack('G'), "#{what}: want #{want}, got #{got}"
    end
  end

  # q = 1.0 takes the immediate path for a flonum u (all three immediate);
  # q = 1 (an Integer) the general one.
  def test_streamed_numbers_narrow_as_the_interpreter_narrows_them
    (FLOATS + INTEGERS + [Rational(1, 3), Rational(-7, 2)]).each do |u|
      [1.0, 1].each do |q|
        assert_same_float narrowed(u), streamed_u(u, q), "u = #{u.inspect}, q = #{q.inspect}"
      end
    end
    assert_equal 0.5, streamed_u(HalfByToF.new, 1.0), 'an object that answers to_f'
    [nil, true, 'x', :s, Object.new].each do |bad|
      assert_raises(TypeError, bad.inspect) { ExtStream.add_uvw(bad, 0.25, 1.0) }
    end
  end

  # 32-bit arguments: Fixnum or Bignum on 2.2, Integer on the newer Ruby.
  def test_integer_arguments_across_the_fixnum_and_bignum_boundaries
    cases = [
      [2**31 - 1, nil], [-2**31, nil], [3.9, nil], [-3.9, nil], [Rational(7, 2), nil],
      [2**31, RangeError], [-2**31 - 1, RangeError], [2**62 - 1, RangeError], [2**62, RangeError],
      [-2**62, RangeError], [-2**62 - 1, RangeError], [2**64, RangeError], [2**70, RangeError],
      [1e20, RangeError], [Float::NAN, RangeError], [nil, TypeError], ['1', TypeError], [true, TypeError]
    ]
    cases.each do |value, error|
      if error
        assert_raises(error, value.inspect) { ExtEntity.present?(value) }
      else
        assert_equal false, ExtEntity.present?(value), value.inspect
      end
    end
    # A Float argument is truncated: definition 3.9 is definition 3.
    assert ExtDefinition.add(3.9, [], [])
    assert_equal true, ExtStream.set_geometry_stream(3, 'three')
  end

  # Integer results: 32-bit ones at both ends, and 64-bit path hashes, most
  # of which are Bignums on 2.2 (2**62 and more).
  def test_integer_results_across_the_fixnum_and_bignum_boundaries
    assert ExtDefinition.add(802, [], [])
    [2**31 - 1, -2**31, 0].each do |count|
      assert ExtDefinition.set_num_entities(802, count)
      result = ExtDefinition.get_num_entities(802)
      assert_kind_of Integer, result
      assert_equal count, result
    end
    paths = (1..40).map { |i| "/Users/someone/textures/wood #{i}.jpg" }
    hashes = paths.map { |p| ExtMaterials.get_path_hash(p) }
    assert_equal paths.map { |p| PathHashReference.hash(p) }, hashes
    assert hashes.all? { |h| h.is_a?(Integer) && h >= 0 && h < 2**64 }
    assert hashes.any? { |h| h >= 2**62 }, 'some hashes past the last Fixnum of 2.2'
  end

  def test_text_arguments_frozen_or_shared_and_fresh_text_results
    long = 'a' * 100
    texts = {
      'literal' => 'literal name', 'frozen' => 'b' * 80, 'shared, frozen' => long[0, 50].freeze,
      'shared' => long[10, 60].dup, 'shared tail' => long[40, 60]
    }
    assert ExtDefinition.add(801, [], [])
    texts.each do |what, text|
      before = text.dup
      assert_equal true, ExtStream.set_geometry_stream(801, text), what
      assert_equal before, text, "#{what}: not changed"
    end
    xml = VorluxExt.get_render_target_xml('Default View')
    refute xml.frozen?
    assert_equal Encoding::ASCII_8BIT, xml.encoding
    xml << ' '
    refute_equal xml, VorluxExt.get_render_target_xml('Default View'), 'each result is a String of its own'
    folder = ExtUtils.get_documents_folder
    refute folder.frozen?
    assert_raises(ArgumentError) { ExtStream.set_geometry_stream(801, "a\0b") }
  end

  def setup_environment_watch
    VorluxExt.update_and_restart
    P.deliver_events
    VorluxPlugin::FakeCalls.reset
  end

  # One daylight edit in the engine window; the front end hears of it on
  # the next update. Returns what the update raised or threw, or :returned.
  def edit_and_update(value)
    assert_equal true, P.set_pin(environment, 217, [value, 0.5, 0.5])
    outcome = catch(:front_end) do
      VorluxExt.update_and_restart
      :returned
    end
    outcome
  rescue SystemExit, Interrupt => e
    e.class
  end

  def with_update_environment(callee)
    settings = VorluxPlugin::Settings
    VorluxPlugin.send(:remove_const, :Settings)
    VorluxPlugin.const_set(:Settings, Class.new)
    VorluxPlugin::Settings.define_singleton_method(:update_environment, &callee)
    yield
  ensure
    VorluxPlugin.send(:remove_const, :Settings)
    VorluxPlugin.const_set(:Settings, settings)
  end

  def test_front_end_exits_reach_the_caller_as_on_the_other_interpreter
    setup_environment_watch
    cases = [
      # what the front end does, what the caller sees, the debug-log lines
      ['raises', -> (_) { raise ArgumentError, 'broken' }, :returned, ['Ruby exception [protect_call]:  ArgumentError']],
      ['throws', -> (_) { throw :front_end, :thrown }, :thrown, []],
      ['exits', -> (_) { exit 3 }, SystemExit, []],
      ['is interrupted', -> (_) { raise Interrupt }, Interrupt, []]
    ]
    cases.each_with_index do |(what, callee, outcome, logged), i|
      lines = VorluxTest.debug_messages.size
      with_update_environment(callee) do
        assert_equal outcome, edit_and_update(0.125 * (i + 1)), what
      end
      assert_equal logged, VorluxTest.debug_messages.drop(lines), what
    end
    # The watch goes on: the next edit reaches the front end.
    assert_equal :returned, edit_and_update(0.875)
    assert_equal 1, VorluxPlugin::FakeCalls.calls.count { |name, _| name == :update_environment }
  end

  # The plug-in passes its Hash of texts as one positional argument: a front
  # end with keyword parameters still receives it whole, on 2.2 too.
  def test_the_hash_for_the_front_end_is_positional_whatever_the_callee_takes
    setup_environment_watch
    received = []
    callees = {
      'positional' => ->(values) { received << values },
      'optional keyword' => ->(values, quiet: false) { received << values; quiet },
      'keyword rest' => ->(values, **options) { received << values; options.size },
      'optional positional and keyword' => ->(values = nil, quiet: false) { received << values; quiet },
      'rest' => ->(*args) { received << args.first; args.size }
    }
    callees.each_with_index do |(what, callee), i|
      received.clear
      with_update_environment(callee) do
        assert_equal :returned, edit_and_update(0.0625 * (i + 1)), what
      end
      assert_equal 1, received.size, what
      assert_kind_of Hash, received.first, what
      assert_equal format('%f', 0.0625 * (i + 1)), received.first['sky_color r'], what
    end
  end
end
