# The engine methods of VorluxExt: their answers, and arguments of the wrong
# type raising the interpreter's own exceptions before anything changes.
require_relative 'support/render_scene_helpers'

class EngineApiArgsTest < Minitest::Test
  include RenderScene

  # Answers to_str, so the text conversion takes it; the String check does not.
  class TextLike
    def to_str
      '{}'
    end
  end

  # What a wrong call could have changed: every value the calls of BAD_CALLS
  # would move if their arguments were taken.
  def snapshot
    [VorluxExt.block_updates?, camera, type_of(camera), [133, 235, 248, 53, 127, 209].map { |id| pin(camera, id) },
     resolution, input(FILM), type_of(environment), kernel, pin(kernel, 144)]
  end

  # [method, arguments, exception]. Each would change the snapshot or call
  # the engine if its arguments were taken: the settings below follow the
  # viewport and hold a 50 degree view from another eye.
  BAD_CALLS = [
    ['browse_file', [42, 0], TypeError],
    ['browse_file', ['Pick', '0'], TypeError],
    ['browse_file', ['Pick', nil], TypeError],
    ['browse_file', ['Pick', -2**31 - 1], RangeError],
    ['get_render_target_xml', [nil], TypeError],
    ['get_render_target_xml', [:page], TypeError],
    ['get_render_target_xml', ["Page\0 2"], ArgumentError],
    ['set_camera_pos', [nil, [0, 0, 0], [0, 0, 1]], TypeError],
    ['set_camera_pos', [[1, 2, 3], 'abc', [0, 0, 1]], TypeError],
    ['set_camera_pos', [[1, 2, 3], [4, 5, 6], { 'z' => 1 }], TypeError],
    ['set_camera_pos', [[1, 2, 3], [4, 5, 6], [0, 0, 'up']], TypeError],
    ['set_camera_pos', [[1, 2, 3], [4, 5], [0, 0, 1]], TypeError],
    ['set_camera_view', ['35', false], TypeError],
    ['set_camera_view', [nil, true], TypeError],
    ['set_layout_xml', [42], TypeError],
    ['set_layout_xml', [TextLike.new], TypeError],
    ['set_render_target_xml', [42, '<xml/>'], TypeError],
    ['set_render_target_xml', ['Page 2', nil], TypeError],
    ['set_render_target_xml', ['Page 2', TextLike.new], TypeError],
    ['set_render_target_xml', ['Page 2', "<vorluxScene>\0"], ArgumentError],
    ['set_render_target_xml', [:page, '<vorluxScene/>'], TypeError],
    ['set_scene_params', [nil], TypeError],
    ['set_scene_params', [{ 'camera' => {} }], TypeError],
    ['set_scene_params', [TextLike.new], TypeError],
    ['set_scene_params', ["{}\0"], ArgumentError],
    ['set_view_extents', ['800', 600], TypeError],
    ['set_view_extents', [800, nil], TypeError],
    ['set_view_extents', [2**40, 600], RangeError],
    ['set_view_extents', [800, 1.0e20], RangeError],
    ['show_window', ['1'], TypeError],
    ['show_window', [[]], TypeError],
  ].freeze

  # Methods whose every argument is taken as it comes: a flag (only true is
  # true) and values that are ignored.
  ANY_ARGUMENT = %w[block_updates export_scene].freeze

  def arities
    { 'block_updates' => 1, 'block_updates?' => 0, 'browse_file' => 2, 'build_scene' => 0,
      'check_window?' => 0, 'export_scene' => 2, 'get_layout_xml' => 0, 'get_render_target_xml' => 1,
      'reset_scene' => 0, 'set_camera_pos' => 3, 'set_camera_view' => 2, 'set_layout_xml' => 1,
      'set_render_target_xml' => 2, 'set_scene_params' => 1, 'set_view_extents' => 2,
      'show_window' => 1, 'update_and_restart' => 0, 'clear_proxies' => 0 }
  end

  def assert_changes_nothing(what, error)
    before = snapshot
    calls = render_calls_during { assert_raises(error, what) { yield } }
    assert_equal [], calls, what
    assert_equal before, snapshot, what
  end

  def test_wrong_arguments_raise_before_anything_changes
    VorluxExt.set_scene_params(settings('quality' => { 'sizeType' => 2 }))
    VorluxExt.set_view_extents(640, 400)
    VorluxExt.set_camera_view(50, false)
    VorluxExt.set_camera_pos([10, 20, 30], [0, 0, 0], [0, 0, 1])
    assert_equal [640, 400], resolution
    BAD_CALLS.each do |name, args, error|
      assert_changes_nothing("#{name}#{args.inspect}", error) { VorluxExt.public_send(name, *args) }
    end
    # Every method with an argument that can be of the wrong type is in the table.
    typed = arities.select { |name, arity| arity > 0 && !ANY_ARGUMENT.include?(name) }.keys
    assert_equal typed.sort, BAD_CALLS.map(&:first).uniq.sort
  end

  def test_a_wrong_number_of_arguments_raises_for_every_method
    arities.each do |name, arity|
      [arity + 1, arity.zero? ? nil : arity - 1].compact.each do |count|
        assert_changes_nothing("#{name} with #{count}", ArgumentError) { VorluxExt.public_send(name, *[true] * count) }
      end
    end
  end

  def test_methods_whose_targets_come_later_answer_as_their_owners_do
    calls = render_calls_during do
      assert_equal true, VorluxExt.build_scene
      assert_equal true, VorluxExt.export_scene(nil, Object.new)
      assert_equal false, VorluxExt.check_window?
      assert_equal '', VorluxExt.get_layout_xml
      assert_equal true, VorluxExt.set_layout_xml('<layout/>')
      xml = VorluxExt.get_render_target_xml('Default View')
      assert_instance_of String, xml
      assert_match(/<vorluxScene .*type="56"/m, xml)
      # Text that holds no render target changes no page.
      assert_equal true, VorluxExt.set_render_target_xml('Page 2', '<scene/>')
      assert_equal true, VorluxExt.clear_proxies
    end
    assert_equal [], calls
    # The window opens (a layout text the engine refuses leaves it usable);
    # the mode is accepted in any numeric form.
    assert_equal true, VorluxExt.show_window(nil)
    assert_equal true, VorluxExt.show_window(2.7)
    assert_equal true, VorluxExt.check_window?
    refute_empty VorluxExt.get_layout_xml
    assert_equal true, VorluxExt.reset_scene
    assert_equal 'Default View', P.describe(target)['name']
  end

  def test_the_entity_classes_are_registered_beside_the_engine_methods
    %w[ExtDefinition ExtEntity ExtInstance ExtMaterial].each do |name|
      klass = Object.const_get(name)
      assert_instance_of Class, klass
      assert_equal Object, klass.superclass, name
    end
    arities.each { |name, arity| assert_equal arity, VorluxExt.method(name).arity, name }
  end

  def test_browse_file_shows_a_panel_only_for_known_kinds
    ENV['VORLUX_TEST_OPEN_PANEL_ANSWER'] = '/models/house.obj'
    begin
      [0, 1, 2].each do |kind|
        answer = VorluxExt.browse_file('Pick a file', kind)
        assert_equal '/models/house.obj', answer, "kind #{kind}"
        assert_instance_of String, answer
      end
      [3, -1, 2**31 - 1].each { |kind| assert_nil VorluxExt.browse_file('Pick a file', kind), "kind #{kind}" }
    ensure
      ENV.delete('VORLUX_TEST_OPEN_PANEL_ANSWER')
    end
    assert_equal '', VorluxExt.browse_file('Pick a file', 0), 'a cancel'
  end

  def test_set_view_extents_and_set_camera_view_answer_true
    VorluxExt.set_scene_params(settings('quality' => { 'sizeType' => 2 }))
    assert_equal true, VorluxExt.set_view_extents(640, 400)
    assert_equal [640, 400], resolution
    assert_equal true, VorluxExt.set_view_extents(1500.9, 700)
    assert_equal [1000, 600], resolution
    assert_equal true, VorluxExt.set_camera_view(35.0, 'true')
    assert_equal false, pin(camera, 127), 'only true itself is a true flag'
  end
end
