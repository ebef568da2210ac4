# The quality part of the scene settings and the SketchUp viewport size: the
# 1000 x 600 limit, following the viewport, when the film node is remade, how
# often the engine is asked to update, and documents that must be refused.
require_relative 'support/setters_helpers'

class QualityTest < Minitest::Test
  include SettersHelpers

  SAMPLES = 108

  def setup
    quality('width' => 800, 'height' => 450, 'sizeType' => 0, 'maxSamples' => 100)
  end

  def quality(document)
    VorluxExt.set_scene_params(settings('quality' => document))
  end

  def updates_during(&block)
    render_calls_during(&block).count('update')
  end

  def test_resolutions_are_limited_to_1000_by_600
    {
      { 'width' => 1920, 'height' => 1080 } => [1000, 600],
      { 'width' => 800, 'height' => 450 } => [800, 450],
      { 'width' => 1000, 'height' => 601 } => [1000, 600],
      { 'width' => 1, 'height' => 1 } => [1, 1],
      {} => [1000, 600],
    }.each do |document, expected|
      quality(document)
      assert_equal expected, resolution, document.inspect
    end
  end

  def test_a_missing_quality_document_applies_every_default
    VorluxExt.set_scene_params('{}')
    assert_equal [1000, 600], resolution
    assert_equal 16_000, pin(kernel, SAMPLES)
  end

  def test_size_type_2_follows_the_viewport
    assert_equal true, VorluxExt.set_view_extents(1500, 700)  # recorded only: not following yet
    assert_equal [800, 450], resolution
    quality('width' => 300, 'height' => 200, 'sizeType' => 2)
    assert_equal [1000, 600], resolution, 'the recorded size, limited'
    [[640, 480], [2000, 300], [999, 599]].each do |size|
      VorluxExt.set_view_extents(*size)
      assert_equal [[size[0], 1000].min, [size[1], 600].min], resolution, size.inspect
    end
    quality('width' => 300, 'height' => 200, 'sizeType' => 1)
    assert_equal [300, 200], resolution
  end

  def test_the_film_node_is_made_only_when_the_resolution_changes
    film = input(FILM)
    quality('width' => 800, 'height' => 450, 'maxSamples' => 500)
    VorluxExt.set_view_extents(320, 240)  # not following the viewport
    assert_equal film, input(FILM)
    quality('width' => 801, 'height' => 450)
    refute_equal film, input(FILM)
    assert_equal true, P.destroyed?(film)
  end

  def test_engine_updates
    quiet = { 'width' => 800, 'height' => 450, 'maxSamples' => 100, 'update' => false }
    # What the rest of set_scene_params asks for, with nothing to do here.
    base = updates_during { quality(quiet) }
    {
      quiet.merge('update' => true) => 1,
      quiet.merge('maxSamples' => 200) => 1,
      quiet.merge('maxSamples' => 300, 'update' => true) => 2,
      quiet.merge('maxSamples' => 300, 'width' => 640) => 1,
    }.each do |document, count|
      assert_equal base + count, updates_during { quality(document) }, document.inspect
    end
    assert_equal 300, pin(kernel, SAMPLES)

    quality(quiet.merge('sizeType' => 2))
    assert_equal 1, updates_during { VorluxExt.set_view_extents(500, 400) }
    assert_equal 0, updates_during { VorluxExt.set_view_extents(500, 400) }
    assert_equal 1, updates_during { VorluxExt.set_view_extents(1200, 800) }
    assert_equal 0, updates_during { VorluxExt.set_view_extents(1500, 900) }, 'the same size once limited'
    quality(quiet)
    assert_equal 0, updates_during { VorluxExt.set_view_extents(700, 300) }
  end

  def test_a_new_kernel_gets_the_samples_again
    VorluxExt.set_scene_params(settings('kernel' => { 'kernelType' => 1 },
                                        'quality' => { 'width' => 800, 'height' => 450, 'maxSamples' => 100 }))
    assert_equal 25, type_of(kernel)
    assert_equal 100, pin(kernel, SAMPLES)
  end

  # Quality documents with values of the wrong kind, or an empty resolution:
  # one ERROR line, the resolution, film node and samples stay, and the rest
  # of the scene settings still applies.
  def test_refused_quality_documents_change_nothing
    cases = {
      { 'width' => '640', 'height' => 480 } => 'Skipped quality document: "width"',
      { 'width' => 640, 'height' => 1e10 } => 'Skipped quality document: "height"',
      { 'maxSamples' => [16] } => 'Skipped quality document: "maxSamples"',
      { 'sizeType' => { 'x' => 2 } } => 'Skipped quality document: "sizeType"',
      { 'update' => 'yes' } => 'Skipped quality document: "update"',
      { 'width' => 0, 'height' => 480 } => 'Skipped quality document: resolution 0 x 480',
      { 'width' => 640, 'height' => -1 } => 'Skipped quality document: resolution 640 x -1',
      [640, 480] => 'Skipped quality document: the document is not an object',
      'hd' => 'Skipped quality document: the document is not an object',
    }
    film = input(FILM)
    cases.each do |document, error|
      errors = error_messages_during do
        VorluxExt.set_scene_params(settings('quality' => document, 'kernel' => { 'kernelType' => 0,
                                                                                 'dlGlossyDepth' => 4 }))
      end
      assert_equal 1, errors.size, "#{document.inspect}: #{errors.inspect}"
      assert errors[0].start_with?(error), errors[0]
      assert_equal film, input(FILM), document.inspect
      assert_equal [800, 450], resolution, document.inspect
      assert_equal 100, pin(kernel, SAMPLES), document.inspect
      assert_equal 4, pin(kernel, 66), 'the other settings still apply'
      VorluxExt.set_scene_params(settings('kernel' => { 'kernelType' => 0 },
                                          'quality' => { 'width' => 800, 'height' => 450, 'maxSamples' => 100 }))
    end
  end

  def test_an_empty_viewport_is_refused
    quality('sizeType' => 2)
    VorluxExt.set_view_extents(640, 480)
    [[0, 480], [640, 0], [-5, -5]].each do |size|
      errors = error_messages_during { assert_equal true, VorluxExt.set_view_extents(*size) }
      assert_equal 1, errors.size, size.inspect
      assert_equal [640, 480], resolution, size.inspect
    end
    assert_raises(TypeError) { VorluxExt.set_view_extents('640', 480) }
    assert_equal [640, 480], resolution
  end
end
