# The camera as the front end drives it: SketchUp's eye, target and up in
# inches with Z up, its view, and the camera part of the scene settings.
require_relative 'support/render_scene_helpers'

class CameraTest < Minitest::Test
  include RenderScene

  INCH = 39.3701

  def setup
    # A perspective thin lens at 1000 x 600, looking from 10 m up at the origin.
    VorluxExt.set_scene_params(settings('camera' => { 'type' => 0 }, 'quality' => { 'width' => 1000, 'height' => 600 }))
    VorluxExt.set_camera_view(35, false)
    VorluxExt.set_camera_pos([0, 0, 10 * INCH], [0, 0, 0], [0, 1, 0])
  end

  def camera_settings(camera)
    VorluxExt.set_scene_params(settings('camera' => camera))
  end

  def assert_vec(expected, actual, what, delta = 1e-5)
    assert_equal expected.size, actual.size, what
    expected.zip(actual).each { |e, a| assert_in_delta e, a, delta, "#{what}: #{actual.inspect}" }
  end

  def test_set_camera_pos_turns_inches_with_z_up_into_metres_with_y_up
    cases = [
      # eye, target, up (SketchUp) => eye, target, up (engine)
      [[0, INCH, 0], [0, 0, 0], [0, 0, 1], [0, 0, -1], [0, 0, 0], [0, 1, 0]],
      [[2 * INCH, 3 * INCH, 4 * INCH], [INCH, 0, 0], [1, 0, 0], [2, 4, -3], [1, 0, 0], [1, 0, 0]],
      [[0.5, 0, 0], [0, 0, -INCH], [0, 2, 0], [0.5 / INCH, 0, 0], [0, -1, 0], [0, 0, -2]],
    ]
    cases.each do |eye, target, up, engine_eye, engine_target, engine_up|
      assert_equal true, VorluxExt.set_camera_pos(eye, target, up)
      assert_vec engine_eye, pin(camera, 133), "eye of #{eye.inspect}"
      assert_vec engine_target, pin(camera, 235), "target of #{target.inspect}"
      assert_vec engine_up, pin(camera, 248), "up of #{up.inspect}"
    end
  end

  def test_set_camera_view_gives_a_horizontal_fov_or_an_orthographic_scale
    aspect = 1000.0 / 600
    # 35 degrees vertical at 1000 x 600 is about 55.4 degrees across.
    assert_equal true, VorluxExt.set_camera_view(35, false)
    assert_equal false, pin(camera, 127)
    assert_in_delta 55.44, pin(camera, 53), 0.01

    VorluxExt.set_camera_view(60.5, false)
    expected = 2 * Math.atan(Math.tan(60.5 / 2 * Math::PI / 180) * aspect) * 180 / Math::PI
    assert_in_delta expected, pin(camera, 53), 1e-3

    # A parallel view arrives as its height in inches.
    assert_equal true, VorluxExt.set_camera_view(INCH, true)
    assert_equal true, pin(camera, 127)
    assert_in_delta 1.0 * aspect, pin(camera, 209), 1e-5
    VorluxExt.set_camera_view(2.5 * INCH, true)
    assert_in_delta 2.5 * aspect, pin(camera, 209), 1e-5

    # The scale follows a new resolution; so does the field of view.
    VorluxExt.set_scene_params(settings('quality' => { 'width' => 600, 'height' => 600 }))
    assert_in_delta 2.5, pin(camera, 209), 1e-5
    VorluxExt.set_camera_view(35, false)
    assert_equal false, pin(camera, 127)
    assert_in_delta 35.0, pin(camera, 53), 1e-3
  end

  def test_an_orthographic_camera_rewrites_its_scale_when_it_moves
    VorluxExt.set_camera_view(3 * INCH, true)
    VorluxExt.set_scene_params(settings('quality' => { 'width' => 800, 'height' => 400 }))
    assert_in_delta 6.0, pin(camera, 209), 1e-5
    P.set_pin(camera, 209, 1.0)
    VorluxExt.set_camera_pos([INCH, 0, 0], [0, 0, 0], [0, 0, 1])
    assert_in_delta 6.0, pin(camera, 209), 1e-5
  end

  def test_an_empty_film_counts_as_square_instead_of_giving_nan
    P.set_pin(input(FILM), 198, [0, 0])
    VorluxExt.set_camera_view(35, false)
    assert_in_delta 35.0, pin(camera, 53), 1e-3
    VorluxExt.set_camera_view(2 * INCH, true)
    assert_in_delta 2.0, pin(camera, 209), 1e-5
  ensure
    P.set_pin(input(FILM), 198, [1000, 600])
  end

  def test_thin_lens_documents_keep_the_node_and_a_panoramic_one_replaces_it
    lens = camera
    camera_settings('type' => 0, 'aperture' => 0.5)
    camera_settings('type' => 0, 'aperture' => 0.25, 'distortion' => 0.1)
    assert_equal lens, camera, 'the same thin-lens node'
    assert_vec [0, 10, 0], pin(camera, 133), 'the document does not move it'
    assert_in_delta 0.25, pin(camera, 8), 1e-6
    assert_in_delta 0.1, pin(camera, 35), 1e-6

    camera_settings('type' => 1, 'fovx' => 90, 'fovy' => 45, 'mode' => 2, 'panoEyeDist' => 0.07)
    pano = camera
    assert_equal 62, type_of(pano)
    assert P.destroyed?(lens), 'the thin lens went with the change of type'
    assert_vec [0, 10, 0], pin(pano, 133), 'placed at the stored eye'
    assert_vec [0, 0, 0], pin(pano, 235), 'aimed at the stored target'
    assert_in_delta 90, pin(pano, 54), 1e-6
    assert_in_delta 45, pin(pano, 55), 1e-6
    assert_equal 2, pin(pano, 20)
    assert_in_delta 0.07, pin(pano, 224), 1e-6

    # SketchUp's field of view does not change a panoramic camera's angles.
    VorluxExt.set_camera_view(20, false)
    assert_equal pano, camera
    assert_in_delta 90, pin(pano, 54), 1e-6
    # A parallel view needs a thin lens: the last thin-lens document returns.
    VorluxExt.set_camera_view(INCH, true)
    assert_equal 13, type_of(camera)
    assert_in_delta 0.25, pin(camera, 8), 1e-6
    assert_equal true, pin(camera, 127)
  end

  def test_focus_types
    cases = [
      # focus type, focal depth => pin 12 (auto focus), pin 51 (depth)
      [1, 7.5, false, 7.5],
      [2, 3.0, true, 7.5],  # auto focus leaves the depth alone
      [0, 3.0, false, 10.0], # the eye-to-target distance
    ]
    cases.each do |type, depth, auto, focus|
      camera_settings('type' => 0, 'focusType' => type, 'focalDepth' => depth)
      assert_equal auto, pin(camera, 12), "focusType #{type}"
      assert_in_delta focus, pin(camera, 51), 1e-5, "focusType #{type}"
    end
  end

  def test_filters_lens_shift_and_stereo
    camera_settings('type' => 0, 'leftFilter' => { 'x' => 0.5 }, 'lensShiftX' => 0.1, 'lensShiftY' => -0.2,
                                 'stereoMode' => 2, 'perspectiveCorrection' => true)
    assert_vec [0.5, 0, 0], pin(camera, 93), 'components left out are 0'
    assert_vec [0, 0, 0], pin(camera, 200), 'a filter left out is black'
    assert_vec [0.1, -0.2], pin(camera, 95), 'lens shift'
    assert_equal 2, pin(camera, 227)
    assert_equal true, pin(camera, 130)
  end

  def test_an_unknown_lens_type_changes_nothing
    lens = camera
    errors = errors_during { camera_settings('type' => 2, 'aperture' => 0.9) }
    assert(errors.any? { |e| e.end_with?('Error: Undefined Camera Type 2') }, errors.inspect)
    assert_equal lens, camera
    refute_in_delta 0.9, pin(camera, 8), 1e-6
  end

  def test_automatic_ray_epsilon_follows_the_camera_distance_within_its_clamps
    # Square film: the horizontal field of view is the vertical 35 degrees.
    VorluxExt.set_scene_params(settings('quality' => { 'width' => 600, 'height' => 600 }))
    VorluxExt.set_camera_view(35, false)
    root_fov = Math.sqrt(35 * Math::PI / 180)
    cases = [
      [10, 10 * root_fov * 1e-6],   # about 7.8e-6
      [1, 1e-6],                    # raised to the floor
      [100, 100 * root_fov * 1e-6],
      [200_000, 0.1],               # capped beyond about 128 km
    ]
    cases.each do |metres, eps|
      VorluxExt.set_camera_pos([0, 0, metres * INCH], [0, 0, 0], [0, 1, 0])
      assert_in_delta eps, pin(kernel, 144), eps * 1e-3, "#{metres} m"
    end

    # A manual epsilon is left alone by later moves.
    VorluxExt.set_scene_params(settings('kernel' => { 'kernelType' => 0, 'dlAutoEpsilon' => false,
                                                      'dlRayEpsilon' => 0.01 }))
    VorluxExt.set_camera_pos([0, 0, 10 * INCH], [0, 0, 0], [0, 1, 0])
    assert_in_delta 0.01, pin(kernel, 144), 1e-9
    VorluxExt.set_scene_params(settings('kernel' => { 'kernelType' => 0 }))
  end
end
