# The kernel part of the scene settings as the front end sends it: the four
# kernels with their defaults, the automatic ray epsilon, and documents the
# kernel setter must refuse without touching the kernel.
require_relative 'support/setters_helpers'

class KernelTest < Minitest::Test
  include SettersHelpers

  INCH = 39.3701
  EPSILON = 144

  # "kernelType" => node type and the defaults of a document naming only the type.
  KERNELS = {
    0 => [24, { 221 => 5, 66 => 2, 29 => 2, 7 => 3.0, 61 => 3, 50 => 1.2, 25 => 0.0, 129 => 0.3,
                3 => true, 2 => false, 223 => false }],
    1 => [25, { 104 => 8, 105 => 24, 22 => 0.0, 50 => 1.2, 60 => 1_000_000.0, 25 => 0.0, 129 => 0.3,
                3 => true, 2 => false, 223 => false }],
    2 => [23, { 104 => 8, 105 => 24, 44 => 0.7, 22 => 0.0, 32 => 0.1, 107 => 500, 128 => 4, 50 => 1.2,
                60 => 1_000_000.0, 129 => 0.3, 3 => true, 2 => false }],
    3 => [26, { 81 => 0, 36 => true, 50 => 1.2, 2 => false, 257 => 5.0, 250 => 1.0, 249 => 1, 109 => 1.0,
                18 => false, 72 => false, 7 => 3.0, 3 => true }],
  }.freeze

  def setup
    VorluxExt.set_scene_params(settings('kernel' => { 'kernelType' => 0 }))
    VorluxExt.set_camera_view(35, false)
    VorluxExt.set_camera_pos([0, 0, 10 * INCH], [0, 0, 0], [0, 1, 0])
  end

  def kernel_settings(kernel)
    VorluxExt.set_scene_params(settings('kernel' => kernel))
  end

  # The camera's own rule: distance times the root of the field of view in
  # radians, times 1e-6, within [1e-6, 0.1].
  def camera_epsilon
    eye = pin(camera, 133)
    target = pin(camera, 235)
    distance = Math.sqrt(eye.zip(target).inject(0.0) { |sum, (a, b)| sum + (a - b)**2 })
    [[distance * Math.sqrt(pin(camera, 53) * Math::PI / 180) * 1e-6, 1e-6].max, 0.1].min
  end

  def assert_pins(expected, node, what)
    expected.each do |id, value|
      if value.is_a?(Float)
        assert_in_delta value, pin(node, id), 1e-6, "#{what}: pin #{id}"
      else
        assert_equal value, pin(node, id), "#{what}: pin #{id}"
      end
    end
  end

  def test_each_kernel_type_makes_its_node_with_every_default
    KERNELS.each do |kernel_type, (node_type, defaults)|
      kernel_settings('kernelType' => kernel_type)
      assert_equal node_type, type_of(kernel), "kernelType #{kernel_type}"
      assert_pins defaults, kernel, "kernelType #{kernel_type}"
      assert_in_delta camera_epsilon, pin(kernel, EPSILON), 1e-9, "automatic epsilon of #{kernel_type}"
    end
  end

  def test_a_missing_kernel_document_is_the_direct_light_default
    kernel_settings('kernelType' => 1, 'ptDiffuseDepth' => 3)
    VorluxExt.set_scene_params(settings('quality' => {}))
    assert_equal 24, type_of(kernel)
    assert_pins KERNELS[0][1], kernel, 'null document'
  end

  def test_a_document_of_the_same_type_keeps_the_node
    node = kernel
    kernel_settings('kernelType' => 0, 'dlSpecularDepth' => 9, 'dlAlphaChannel' => true)
    assert_equal node, kernel
    assert_equal 9, pin(kernel, 221)
    assert_equal true, pin(kernel, 2)
  end

  def test_a_manual_epsilon_is_kept_when_the_camera_moves
    kernel_settings('kernelType' => 0, 'dlAutoEpsilon' => false, 'dlRayEpsilon' => 0.01)
    assert_in_delta 0.01, pin(kernel, EPSILON), 1e-9
    VorluxExt.set_camera_pos([0, 0, 500 * INCH], [0, 0, 0], [0, 1, 0])
    assert_in_delta 0.01, pin(kernel, EPSILON), 1e-9

    # Another kernel type has its own flag, still automatic.
    kernel_settings('kernelType' => 1)
    VorluxExt.set_camera_pos([0, 0, 2000 * INCH], [0, 0, 0], [0, 1, 0])
    assert_in_delta camera_epsilon, pin(kernel, EPSILON), 1e-9
    refute_in_delta 0.01, pin(kernel, EPSILON), 1e-6
  end

  def test_an_unknown_kernel_type_changes_nothing
    kernel_settings('kernelType' => 0, 'dlGlossyDepth' => 7)
    node = kernel
    [4, -1, 99].each do |kernel_type|
      errors = error_messages_during { kernel_settings('kernelType' => kernel_type) }
      assert_equal ["Error: Undefined Kernel Type #{kernel_type}"], errors, "kernelType #{kernel_type}"
      assert_equal node, kernel
      assert_equal 7, pin(kernel, 66)
    end
  end

  # Documents with values jsoncpp cannot convert: the kernel document is
  # skipped with an ERROR line naming the member, the kernel keeps every
  # value, and the rest of the scene settings still applies.
  def test_kernel_documents_with_values_of_the_wrong_kind_are_refused
    cases = {
      { 'kernelType' => '1' } => '"kernelType"',
      { 'kernelType' => 1e10 } => '"kernelType"',
      { 'kernelType' => [1] } => '"kernelType"',
      { 'kernelType' => 1, 'ptDiffuseDepth' => '8' } => '"ptDiffuseDepth"',
      { 'kernelType' => 1, 'ptGIClamp' => { 'x' => 1 } } => '"ptGIClamp"',
      { 'kernelType' => 2, 'pmcMaxRejects' => 4_000_000_000 } => '"pmcMaxRejects"',
      { 'kernelType' => 3, 'infoBump' => 'on' } => '"infoBump"',
      { 'dlAutoEpsilon' => [], 'dlRayEpsilon' => 0.5 } => '"dlAutoEpsilon"',
      [0] => 'not an object',
      'path tracing' => 'not an object',
    }
    kernel_settings('kernelType' => 0, 'dlDiffuseDepth' => 6, 'dlAutoEpsilon' => false, 'dlRayEpsilon' => 0.02)
    node = kernel
    cases.each do |document, named|
      errors = error_messages_during do
        assert_equal true, VorluxExt.set_scene_params(settings('kernel' => document,
                                                               'quality' => { 'width' => 640, 'height' => 480 }))
      end
      assert_equal 1, errors.size, "#{document.inspect}: #{errors.inspect}"
      assert errors[0].start_with?('Skipped kernel document: '), errors[0]
      assert_includes errors[0], named
      assert_equal node, kernel, document.inspect
      assert_equal 6, pin(kernel, 29), document.inspect
      assert_in_delta 0.02, pin(kernel, EPSILON), 1e-9, document.inspect
      assert_equal [640, 480], resolution, 'the other settings still apply'
      VorluxExt.set_scene_params(settings('quality' => { 'width' => 800, 'height' => 600 },
                                          'kernel' => { 'kernelType' => 0, 'dlDiffuseDepth' => 6,
                                                        'dlAutoEpsilon' => false, 'dlRayEpsilon' => 0.02 }))
    end
  end
end
