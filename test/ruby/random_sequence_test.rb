# A long random sequence of calls of every method of every class the
# plug-in defines, drawn from a fixed seed: realistic work (streaming
# meshes, placing instances, applying settings, pages, the engine window,
# proxies) mixed with bad values, results of earlier calls fed back as
# arguments, edits "in the engine window", and front-end callbacks that
# answer, raise, exit or throw, some of them calling back into the
# plug-in; then the plug-in is shut down and the calls go on.
#
# The classes and their methods are read from the bundle when it loads, so
# a method added later is in the sequence without an edit here. A failing
# run names its seed and step: VORLUX_SEQUENCE_SEED and
# VORLUX_SEQUENCE_STEPS repeat or extend it.
require_relative 'support/test_helper'
require 'json'
require 'fileutils'
require 'set'

before = Object.constants
VorluxTest.load_plugin
PLUGIN_CLASSES = (Object.constants - before).sort.map { |c| Object.const_get(c) }
                                           .select { |c| c.is_a?(Module) }.freeze
VorluxTest.load_probe

class RandomSequenceTest < Minitest::Test
  P = VorluxProbe
  SEED = Integer(ENV.fetch('VORLUX_SEQUENCE_SEED', '20261218'))
  STEPS = Integer(ENV.fetch('VORLUX_SEQUENCE_STEPS', '6000'))
  ARGUMENT_ERRORS = [TypeError, ArgumentError, RangeError, IndexError].freeze
  DATA = File.expand_path('../data', __dir__)

  # What a broken front end raises; it must never reach a caller of the
  # plug-in (a callback's failure is a logged failure).
  class FrontEndBroke < StandardError; end

  BAD = [
    nil, true, false, 0, -1, -2, 2**31, -(2**31) - 1, 2**64, -0.0, Float::NAN, Float::INFINITY, -Float::INFINITY,
    1e308, '', "a\0b", '{', '[1, 2]', 'null', '{"camera": {"type": "x"}}', '<workspace>', "\xff\xfe".b, :sym,
    [], [nil, nil, nil], %w[a b c], Array.new(15, 1.0), [[1, 2, 3]], {}, { 'a' => 1 }, Object.new, 'x' * 4096
  ].freeze

  SETTINGS = [
    { 'environment' => { 'type' => 2, 'color' => { 'x' => 0.5 } }, 'camera' => { 'type' => 0, 'aperture' => 0.5 },
      'kernel' => { 'kernelType' => 1, 'ptDiffuseDepth' => 3 }, 'quality' => { 'width' => 800, 'height' => 450 } },
    { 'environment' => { 'type' => 0, 'latitude' => 12.5, 'longitude' => 3, 'month' => 6, 'day' => 2, 'hour' => 9,
                         'gmtoffset' => 1, 'sundir' => { 'x' => 0, 'y' => 1, 'z' => 0 } } },
    { 'camera' => { 'type' => 1, 'fov' => 1e9 }, 'quality' => { 'width' => -5, 'height' => 'x' } },
    { 'environment' => { 'type' => 1, 'texPath' => 'missing.hdr', 'texScale' => 0 } },
    {},
  ].map { |h| JSON.generate(h) }.freeze

  def setup
    @rng = Random.new(SEED)
    @failures = []
    @calls = 0
    @step = 0
    @results = []
    @exit_armed = false
    # Files a proxy or an export may name; relative paths land here too.
    @home = VorluxTest.home
    Dir.chdir(@home)
    %w[proxies/square.obj proxies/square.vxs proxies/square.vxpk engine/two_slots.obj engine/two_slots.mtl].each do |f|
      FileUtils.cp(File.join(DATA, f), @home)
    end
    @paths = %w[square.obj square.vxs square.vxpk two_slots.obj missing.obj].map { |f| File.join(@home, f) } +
             [@home, File.join(@home, 'out.vxs'), File.join(@home, 'out.vxpk'), 'relative.vxs']
    @called = Set.new
    @methods = PLUGIN_CLASSES.flat_map { |k| k.singleton_methods(false).sort.map { |m| [k, m] } }
  end

  def teardown
    VorluxPlugin::FakeCalls.reset
  end

  def pick(list)
    list[@rng.rand(list.size)]
  end

  def chance(p)
    @rng.rand < p
  end

  def id
    pick([1, 2, 3, 4, 5, 6, 7, 8, -2, 100, 50_001, 50_002])
  end

  def number
    pick([0, 1, 0.5, -3.25, 39.37, 100, 1e-3, @rng.rand(-100.0..100.0)])
  end

  def transform(scale = 1)
    [scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, number, number, number, 1]
  end

  # A value an argument of the front end plausibly holds.
  def plausible
    case @rng.rand(10)
    when 0, 1 then id
    when 2 then number
    when 3 then chance(0.5)
    when 4 then pick(SETTINGS)
    when 5 then pick(@paths)
    when 6 then transform
    when 7 then Array.new(@rng.rand(4)) { id }
    when 8 then pick(['Default View', 'Page 2', 'Scene 1', '{"smoothing": true}', 'name'])
    else @results.empty? ? nil : pick(@results)
    end
  end

  def argument
    roll = @rng.rand
    return pick(BAD) if roll < 0.2
    return pick(@results) if roll < 0.35 && !@results.empty?
    plausible
  end

  def arguments_for(klass, name)
    arity = klass.method(name).arity
    count = arity < 0 ? -arity - 1 + @rng.rand(3) : arity
    # Now and then the wrong count: the interpreter's ArgumentError.
    count += pick([-1, 1]) if chance(0.03) && count > 0
    Array.new(count) { argument }
  end

  # One call, judged: a result (kept for later calls), or one of the
  # interpreter's argument errors. An exit or a throw is only allowed while
  # a callback is set to make one.
  def call(klass, name, *args)
    @calls += 1
    @called << [klass, name]
    label = "step #{@step}: #{klass}.#{name}(#{args.map { |a| a.inspect[0, 40] }.join(', ')})"
    thrown = true
    result = catch(:front_end_throw) do
      value = klass.public_send(name, *args)
      thrown = false
      value
    end
    if thrown
      @failures << "#{label}: a throw with no throwing callback" unless @throw_armed
      return
    end
    remember(result)
    result
  rescue *ARGUMENT_ERRORS
    nil
  rescue SystemExit
    @failures << "#{label}: SystemExit with no exiting callback" unless @exit_armed
    nil
  rescue FrontEndBroke => e
    @failures << "#{label}: the front end's #{e.class} reached the caller"
    nil
  rescue StandardError => e
    @failures << "#{label}: #{e.class}: #{e.message[0, 100]}"
    nil
  end

  def remember(result)
    return if result.nil? || result == true || result == false
    @results << result
    @results.shift if @results.size > 40
  end

  # What the front end answers when the plug-in calls it: a value, a
  # failure, an exit or a throw, or a call back into the plug-in.
  def arm_callbacks
    answers = VorluxPlugin::FakeCalls.answers
    @exit_armed = false
    @throw_armed = false
    %i[update_environment embed_model_in_skp].each do |name|
      answers[name] =
        case @rng.rand(7)
        when 0 then nil
        when 1 then pick([true, false, { 'ok' => 'yes' }, 'text'])
        when 2 then ->(*) { raise FrontEndBroke, 'front end broke' }
        when 3
          @exit_armed = true
          ->(*) { exit(3) }
        when 4
          @throw_armed = true
          ->(*) { throw :front_end_throw, :thrown }
        when 5 then ->(*) { VorluxExt.set_scene_params(pick(SETTINGS)) }
        else ->(values = nil) { VorluxExt.debug("front end heard #{values.class}") }
        end
    end
  end

  # --- realistic work, each a short run of calls as the front end makes them

  def stream_mesh
    triangles = 1 + @rng.rand(6)
    call(ExtStream, :set_geometry_stream, id, "mesh #{@step}")
    (3 * triangles).times do |k|
      call(ExtStream, :add_vertex, number, number, number)
      call(ExtStream, :add_normal, 0, 0, 1, 1)
      call(ExtStream, :add_uvw, number, number, 1)
      # A stream broken off half-way, as when a front-end callback fails.
      return if chance(0.01)
      call(ExtStream, :add_vertex_index, k + 1) if k >= 0
      call(ExtStream, :add_normal_index, k + 1)
      call(ExtStream, :add_uvw_index, k + 1)
    end
    call(ExtStream, :add_face, @step, pick([-1, 0, 1, 20_001]), 1, 3 * triangles)
    call(ExtStream, :evaluate_stream, pick(['', '{"smoothing": true}', '{"smoothing": 1}']))
  end

  def place_instances
    children = Array.new(@rng.rand(3)) { id }
    call(ExtDefinition, :add, id, [], children)
    (1 + @rng.rand(3)).times do
      call(ExtInstance, pick(%i[add update]), 50_000 + @rng.rand(8), id, pick([-1, 0, 20_001]),
           transform(pick([1, 2, 0])), nil, chance(0.5))
    end
    call(ExtInstance, :set_visibility, 50_000 + @rng.rand(8), chance(0.5)) if chance(0.3)
    call(ExtEntity, :delete, pick([id, 50_000 + @rng.rand(8)])) if chance(0.2)
  end

  def list_and_apply
    call(VorluxExt, :flush_model_entities)
    (1 + @rng.rand(4)).times { call(VorluxExt, :define_model_entity, pick([id, 50_000 + @rng.rand(8)])) }
    call(VorluxExt, pick(%i[apply_geometry apply_root_geometry build_scene]))
  end

  def settings_and_pages
    call(VorluxExt, :set_scene_params, pick(SETTINGS))
    xml = call(VorluxExt, :get_render_target_xml, pick(['Default View', 'Page 2']))
    xml = xml.sub('<', '<<') if xml.is_a?(String) && chance(0.2)
    call(VorluxExt, :set_render_target_xml, pick(['Default View', 'Page 2', 'Scene 1']), xml.is_a?(String) ? xml : '')
    call(VorluxExt, :update_and_restart)
  end

  def engine_window
    call(VorluxExt, :show_window, chance(0.5))
    layout = call(VorluxExt, :get_layout_xml)
    if layout.is_a?(String)
      layout = layout.sub('0.5', pick(%w[inf -1 nan 0.25])) if chance(0.3)
      call(VorluxExt, :set_layout_xml, layout)
    end
    user_in_engine_window
    call(VorluxExt, :reset_scene) if chance(0.1)
  end

  # What the user does in the engine's own window: edit the daylight, close
  # the window. These go through the probe, as the engine would.
  def user_in_engine_window
    target = P.render_target
    environment = target && P.input(target, 43)
    if environment && P.describe(environment)['type'] == 14 && chance(0.7)
      pin_id, value = pick([[217, [0.5, 0.25, 1.0]], [232, [0.1, 0.1, 0.1]], [120, 0.5]])
      P.set_pin(environment, pin_id, value)
    end
    catch(:front_end_throw) do
      begin
        chance(0.5) ? P.deliver_events : call(VorluxExt, :update_and_restart)
        P.close_window if chance(0.2)
      rescue SystemExit
        nil
      end
    end
  end

  def proxies
    call(ExtDefinition, :add, 7, [], [])
    call(ExtDefinition, :set_proxy, 7, pick(@paths))
    call(ExtDefinition, :update_proxy, 7) if chance(0.3)
    call(ExtDefinition, :clear_proxy, 7) if chance(0.3)
    call(VorluxExt, :export_scene, pick(@paths), chance(0.5)) if chance(0.2)
  end

  def any_method
    klass, name = pick(@methods)
    return if name == :shutdown && !@shut_down
    call(klass, name, *arguments_for(klass, name))
  end

  def step
    arm_callbacks if chance(0.08)
    case @rng.rand(12)
    when 0 then stream_mesh
    when 1 then place_instances
    when 2 then list_and_apply
    when 3 then settings_and_pages
    when 4 then engine_window
    when 5 then proxies
    else any_method
    end
    GC.start if (@step % 500).zero?
  end

  # Every method not met yet in this phase (before or after shutdown) is
  # called once now, so that no draw leaves one out.
  def call_the_rest
    (@methods - @called.to_a).each do |klass, name|
      next if name == :shutdown && !@shut_down
      call(klass, name, *arguments_for(klass, name))
    end
  end

  def test_random_sequence_of_every_method_holds
    refute_empty @methods
    shutdown_at = STEPS * 4 / 5
    STEPS.times do |i|
      @step = i
      if i == shutdown_at
        call_the_rest
        assert_equal @methods.size - 1, @called.size, 'every method but shutdown before shutdown'
        VorluxPlugin::FakeCalls.answers.clear
        @exit_armed = @throw_armed = false
        assert_equal true, VorluxExt.debug('alive before shutdown'), "seed #{SEED}"
        @called.clear
        @shut_down = true
        call(VorluxExt, :shutdown)
      end
      step
    end
    call_the_rest
    assert_equal @methods.size, @called.size, 'every method after shutdown'
    assert_empty @failures.uniq.first(20), "seed #{SEED}: #{@failures.size} failures out of #{@calls} calls"
    assert_operator @calls, :>, STEPS
  end
end
