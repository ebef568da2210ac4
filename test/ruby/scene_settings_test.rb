# The scene settings document as the front end hands it over: split into the
# setters' documents, applied in order, then rendering restarts. Bad input
# costs only the document that holds it.
require_relative 'support/render_scene_helpers'

class SceneSettingsTest < Minitest::Test
  include RenderScene

  # A state that every setter's document changes away from its default.
  CHANGED = {
    'environment' => { 'type' => 2, 'color' => { 'x' => 0.5 } },
    'camera' => { 'type' => 0, 'aperture' => 0.5 },
    'kernel' => { 'kernelType' => 1, 'ptDiffuseDepth' => 3 },
    'quality' => { 'width' => 800, 'height' => 450, 'maxSamples' => 99 },
  }.freeze

  # What a test can see of each setter's node.
  def snapshot
    {
      environment: [type_of(environment), environment && pin(environment, 79)],
      camera: [camera, pin(camera, 8), pin(camera, 35)],
      kernel: [kernel, type_of(kernel), pin(kernel, 108)],
      quality: resolution,
      imager: input(IMAGER),
      postproc: input(POSTPROC),
    }
  end

  def test_an_empty_document_resets_the_environment_and_gives_the_others_null
    VorluxExt.set_scene_params(settings(CHANGED))
    lens = camera
    calls = render_calls_during { assert_equal true, VorluxExt.set_scene_params('{}') }

    assert_equal 14, type_of(environment), 'the environment is back to the daylight'
    assert_nil input(240, environment)
    assert_equal lens, camera, 'a null camera document changes nothing'
    assert_in_delta 0.5, pin(camera, 8), 1e-6
    assert_equal 24, type_of(kernel), 'a null kernel document is the direct-light defaults'
    assert_equal 5, pin(kernel, 221)
    assert_equal [1000, 600], resolution, 'a null quality document is the defaults'
    assert_equal 16_000, pin(kernel, 108)
    assert_equal %w[setRenderTargetNode update], calls.last(2), calls.inspect
    assert_equal false, VorluxExt.block_updates?, 'rendering runs afterwards'
  end

  # The camera goes before the kernel, whose automatic ray epsilon reads the
  # camera's new field of view; the quality goes last and gives the kernel
  # just made its samples.
  def test_setters_run_in_order_each_seeing_the_ones_before
    VorluxExt.set_scene_params(settings('camera' => { 'type' => 0, 'fov' => 60 }))
    VorluxExt.set_camera_pos([0, 0, 100 * 39.3701], [0, 0, 0], [0, 1, 0])
    VorluxExt.set_scene_params(settings('camera' => { 'type' => 0, 'fov' => 10 },
                                        'kernel' => { 'kernelType' => 2 }, 'quality' => { 'maxSamples' => 77 }))
    fov = pin(camera, 53)
    assert_operator fov, :<, 20
    expected = 100 * Math.sqrt(fov * Math::PI / 180) * 1e-6
    assert_in_delta expected, pin(kernel, 144), expected * 1e-4
    assert_equal 23, type_of(kernel)
    assert_equal 77, pin(kernel, 108)
  end

  def test_text_that_is_not_a_settings_object_changes_nothing
    VorluxExt.set_scene_params(settings(CHANGED))
    before = snapshot
    ['not json', '{', '', '{"camera": {"type": 1}', '[{"camera": {"type": 1}}]', '5', '"camera"'].each do |text|
      calls = nil
      errors = errors_during { calls = render_calls_during { assert_equal true, VorluxExt.set_scene_params(text) } }
      assert_equal [], calls, text
      assert_equal before, snapshot, text
      assert(errors.any? { |e| e.include?('Failed to read scene setting from .skp file: ') }, "#{text}: #{errors}")
    end
  end

  # The fixed message names where the reader stopped, so that a support
  # engineer finds the fault in a long stored document.
  def test_an_unparsable_document_names_the_parser_position
    [["{\n  \"camera\": {\"type\": 0,,}\n}", 'line 2, column'],
     ['[1, 2]', 'the document is not an object'],
     ["\n\n   oops", 'line 3, column 4']].each do |text, where|
      errors = errors_during { VorluxExt.set_scene_params(text) }
      line = errors.find { |e| e.include?('Failed to read scene setting from .skp file') }
      refute_nil line, text
      assert_includes line, where, text
    end
  end

  # One INFO line per document: which setters had a document, which ran on
  # none, and which refused something (their ERROR line says the value).
  def test_each_document_leaves_one_info_line_naming_its_setters_and_refusals
    mark = log_mark
    VorluxExt.set_scene_params(settings('camera' => { 'type' => 0 }, 'kernel' => { 'kernelType' => 9 }))
    text = log_since(mark)
    assert_includes text, 'Error: Undefined Kernel Type 9'
    info = text.lines.select { |l| l.include?('Scene settings applied: ') }
    assert_equal 1, info.size, text
    assert_match(/applied: camera, kernel; without a document: environment, imager, postproc, quality; refused: kernel \(\d+ ms\)/,
                 info[0])
  end

  def test_comments_are_allowed
    VorluxExt.set_scene_params("// saved by the front end\n{\"camera\": {\"type\": 0, /* wide */ \"aperture\": 0.75}}")
    assert_in_delta 0.75, pin(camera, 8), 1e-6
  end

  # [member, a document with a value of the wrong kind, its ERROR line's start]
  BAD_DOCUMENTS = [
    ['camera', { 'type' => 0, 'aperture' => 'wide' }, 'Skipped camera document'],
    ['camera', { 'type' => 'thin' }, 'Skipped camera document'],
    ['camera', { 'type' => 0, 'leftFilter' => [1, 0, 0] }, 'Skipped camera document'],
    ['camera', { 'type' => 0, 'rightFilter' => { 'z' => 'blue' } }, 'Skipped camera document'],
    ['camera', { 'type' => 1, 'fovx' => {} }, 'Skipped camera document'],
    ['camera', { 'type' => 0, 'stereoMode' => 1e10 }, 'Skipped camera document'],
    ['camera', [1, 2], 'Skipped camera document'],
    ['environment', { 'type' => 0, 'sundir' => {}, 'latitude' => 'north' }, 'Skipped environment document'],
    ['environment', { 'type' => 0, 'sundir' => {}, 'sky_color' => 0.5 }, 'Skipped environment document'],
    ['environment', { 'type' => 1, 'texPath' => ['a.hdr'] }, 'Skipped environment document'],
    ['environment', { 'type' => 1, 'texPath' => 'a.hdr', 'useSun' => 'yes' }, 'Skipped environment document'],
    ['environment', { 'type' => 2, 'color' => { 'x' => 'red' } }, 'Skipped environment document'],
    ['environment', { 'type' => 2, 'useSun' => true, 'sundir' => {}, 'month' => 'may' }, 'Skipped environment document'],
    ['environment', { 'type' => 1e10 }, 'Skipped environment document'],
    ['environment', 'daylight', 'Skipped environment document'],
    ['kernel', { 'kernelType' => 0, 'dlSpecularDepth' => 'deep' }, 'Skipped kernel document'],
    ['kernel', { 'kernelType' => 'pt' }, 'Skipped kernel document'],
    ['kernel', { 'kernelType' => 1, 'ptGIClamp' => [1] }, 'Skipped kernel document'],
    ['kernel', 7, 'Skipped kernel document'],
    ['quality', { 'width' => 'wide' }, 'Skipped quality document'],
    ['quality', { 'maxSamples' => 1e12 }, 'Skipped quality document'],
    ['quality', { 'update' => 'yes' }, 'Skipped quality document'],
    ['imager', { 'type' => 15, 'params' => 5 }, 'Skipped imager document: "params" is not an array'],
    ['imager', { 'type' => '15' }, 'Skipped imager document: "type" is not an integer'],
    ['imager', { 'type' => 15, 'pin_owned' => [] }, 'Skipped imager document: "pin_owned" is not a flag'],
    ['postproc', { 'type' => 61, 'nodes' => 'x' }, 'Skipped postproc document: "nodes" is not an array'],
    ['postproc', [61], 'Skipped postproc document: the record is not an object'],
    ['postproc', 'bloom', 'Skipped postproc document: the record is not an object'],
  ].freeze

  def test_a_value_of_the_wrong_kind_skips_only_its_own_document
    BAD_DOCUMENTS.each do |member, document, message|
      VorluxExt.set_scene_params(settings(CHANGED))
      before = snapshot
      # The other documents of the same settings still apply.
      good = member == 'camera' ? { 'quality' => { 'width' => 640, 'height' => 480 } }
                                : { 'camera' => { 'type' => 0, 'aperture' => 0.125 } }
      calls = nil
      errors = errors_during do
        calls = render_calls_during do
          assert_equal true, VorluxExt.set_scene_params(settings(CHANGED.merge(member => document).merge(good)))
        end
      end
      what = "#{member}: #{document.inspect}"
      assert(errors.any? { |e| e.include?("] #{message}") }, "#{what}: #{errors.inspect}")
      after = snapshot
      if member == 'environment'
        # Reset to the daylight first, as every document is; the bad one then adds nothing.
        assert_equal [14, true], after[:environment], what
      else
        assert_equal before[member.to_sym], after[member.to_sym], what
      end
      if member == 'camera'
        assert_equal [640, 480], resolution, what
      else
        assert_in_delta 0.125, pin(camera, 8), 1e-6, what
      end
      assert_equal %w[setRenderTargetNode update], calls.last(2), what
    end
  end
end
