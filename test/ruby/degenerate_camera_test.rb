# Hostile cameras and placements, sent as a received model or a confused
# front end could send them, then a render of the render target: the
# process lives through every one. A camera value that is not finite never
# reaches the engine (the plug-in logs it and keeps the last good camera),
# a camera the renderer cannot trace is refused with a clear picture error,
# a placement it cannot invert is left out, and the good values render the
# same picture before and after.
require_relative 'support/render_scene_helpers'
require 'model_helpers'
require 'json'

class DegenerateCameraTest < Minitest::Test
  include RenderScene
  include ModelHelpers

  WIDTH = 160
  HEIGHT = 100
  CUBE = 451
  INSTANCE = 452
  NAN = Float::NAN
  INF = Float::INFINITY
  EYE = [0, -5 * INCHES, 0].freeze
  TARGET = [0, 0, 0].freeze
  UP = [0, 0, 1].freeze

  # The scene settings with this camera document (a settings document
  # sets every setter).
  def self.scene(camera)
    JSON.generate('camera' => camera,
                  'environment' => { 'type' => 2, 'color' => { 'x' => 0.5, 'y' => 0.5, 'z' => 0.5 } },
                  'quality' => { 'width' => WIDTH, 'height' => HEIGHT })
  end

  def setup
    good_camera
    ExtDefinition.add(CUBE, [], [])
    stream_mesh(CUBE, cube_triangles)
    ExtInstance.add(INSTANCE, CUBE, -1, identity, nil, false)
    top_level(INSTANCE)
    VorluxExt.apply_geometry
  end

  def teardown
    top_level
    VorluxExt.apply_geometry
  end

  def good_camera
    VorluxExt.set_scene_params(DegenerateCameraTest.scene('type' => 0, 'aperture' => 0))
    VorluxExt.set_camera_view(60, false)
    VorluxExt.set_camera_pos(EYE, TARGET, UP)
  end

  def place(transform)
    ExtInstance.update(INSTANCE, CUBE, -1, transform, nil, true)
    VorluxExt.apply_geometry
  end

  # A 1 m cube around the host origin: twelve triangles in inches.
  def cube_triangles
    h = INCHES / 2
    c = ->(i) { [i & 1 == 1 ? h : -h, i & 2 == 2 ? h : -h, i & 4 == 4 ? h : -h] }
    quads = [[1, 3, 7, 5], [0, 4, 6, 2], [2, 6, 7, 3], [0, 1, 5, 4], [4, 5, 7, 6], [0, 2, 3, 1]]
    quads.flat_map { |a, b, d, e| [[c.(a), c.(b), c.(d)], [c.(a), c.(d), c.(e)]] }
  end

  # The identity with host x scaled by `k`.
  def x_scale(k)
    t = identity.dup
    t[0] = k
    t
  end

  def render
    VorluxProbe.render(1)
  end

  # The picture of the good camera and placement: the cube's front face in
  # the middle (the hand computation of ScenePictureTest).
  def good_picture
    pic = render
    refute_nil pic, VorluxProbe.picture_error
    box = covered(pic)
    refute_nil box, 'the cube is seen'
    [70.4, 40.4, 89.6, 59.6].zip(box).each { |e, a| assert_in_delta e, a, 1, box.inspect }
    pic
  end

  # What each hostile camera gives:
  # [:kept, log]     the plug-in refused the value with an ERROR naming it
  #                  (in engine axes and metres), and the picture is the
  #                  good camera's;
  # [:refused, text] the renderer refused the camera with that picture error;
  # [:picture]       a picture (of whatever the camera sees).
  CAMERAS = [
    ['eye NaN', -> { VorluxExt.set_camera_pos([NAN, -200, 0], TARGET, UP) }, :kept, /the eye \(nan, 0, 5\.08\)/],
    ['eye +infinity', -> { VorluxExt.set_camera_pos([0, INF, 0], TARGET, UP) }, :kept, /the eye \(0, 0, -inf\)/],
    ['eye -infinity', -> { VorluxExt.set_camera_pos([0, 0, -INF], TARGET, UP) }, :kept, /the eye \(0, -inf, -0\)/],
    ['eye beyond a float', -> { VorluxExt.set_camera_pos([1e39, 0, 0], TARGET, UP) }, :kept, /the eye \(inf, 0, -0\)/],
    ['target NaN', -> { VorluxExt.set_camera_pos(EYE, [0, NAN, 0], UP) }, :kept, /the target \(0, 0, -?nan\)/],
    ['up infinity', -> { VorluxExt.set_camera_pos(EYE, TARGET, [0, 0, INF]) }, :kept, /the up vector \(0, inf, -0\)/],
    ['field of view NaN', -> { VorluxExt.set_camera_view(NAN, false) }, :kept, /the field of view nan/],
    ['view height infinity', -> { VorluxExt.set_camera_view(INF, true) }, :kept, /the view height inf/],
    ['eye 1e20 inches away', -> { VorluxExt.set_camera_pos([0, -1e20, 0], TARGET, UP) },
     :refused, /the camera cannot be traced: its position .* reaches beyond/],
    ['aperture 1e30', -> { VorluxExt.set_scene_params(scene('type' => 0, 'aperture' => 1e30)) },
     :refused, /the camera cannot be traced: its lens, of radius 1e\+28 m/],
    ['view height 1e30 inches', -> { VorluxExt.set_camera_view(1e30, true) },
     :refused, /the camera cannot be traced: its orthographic view/],
    ['eye 1e19 inches away', -> { VorluxExt.set_camera_pos([0, -1e19, 0], TARGET, UP) }, :picture],
    ['eye at the target', -> { VorluxExt.set_camera_pos(TARGET, TARGET, UP) }, :picture],
    ['up along the view', -> { VorluxExt.set_camera_pos(EYE, TARGET, [0, 1, 0]) }, :picture],
    ['up zero', -> { VorluxExt.set_camera_pos(EYE, TARGET, [0, 0, 0]) }, :picture]
  ].freeze

  def test_hostile_cameras_give_a_picture_or_a_clear_refusal
    good = good_picture
    CAMERAS.each do |what, apply, outcome, expected|
      errors = errors_during { apply.call }
      pic = render
      case outcome
      when :kept
        assert errors.any? { |line| line =~ expected && line.include?('keeps its last') }, "#{what}: #{errors.inspect}"
        refute_nil pic, "#{what}: #{VorluxProbe.picture_error}"
        assert pic['rgba'] == good['rgba'], "#{what}: the last good camera renders"
      when :refused
        assert_nil pic, what
        assert_match expected, VorluxProbe.picture_error, what
        png = File.join(VorluxTest.home, 'refused.png')
        assert_equal false, VorluxProbe.render_png(png, 1), what
        assert_match expected, VorluxProbe.picture_error, what
        refute File.exist?(png), "#{what}: no file is left"
      else
        refute_nil pic, "#{what}: #{VorluxProbe.picture_error}"
        assert_equal [WIDTH, HEIGHT], [pic['width'], pic['height']], what
      end
      good_camera
      again = render
      refute_nil again, "#{what}: then the good camera: #{VorluxProbe.picture_error}"
      assert again['rgba'] == good['rgba'], "#{what}: the good camera renders as before"
    end
  end

  # Placements of the cube, seen by the good camera (or one far away):
  # [what, transform, placements the picture keeps, eye].
  PLACEMENTS = [
    ['x scale 0', 0.0, 0],
    ['x scale 1e-30', 1e-30, 0],
    ['x scale 1e-7', 1e-7, 1],
    ['x scale 1e-7 seen from 1e19 inches', 1e-7, 0, [0, -1e19, 0]],
    ['x scale NaN', NAN, 0],
    ['x scale infinity', INF, 0]
  ].freeze

  def test_placements_it_cannot_invert_are_left_out
    good = good_picture
    PLACEMENTS.each do |what, k, kept, eye|
      place(x_scale(k))
      VorluxExt.set_camera_pos(eye, TARGET, UP) if eye
      pic = render
      refute_nil pic, "#{what}: #{VorluxProbe.picture_error}"
      assert_equal [WIDTH, HEIGHT], [pic['width'], pic['height']], what
      assert_equal kept, VorluxProbe.picture_stats['placements'], what
      VorluxExt.set_camera_pos(EYE, TARGET, UP)
      place(identity)
      assert render['rgba'] == good['rgba'], "#{what}: then the good placement renders as before"
    end
  end

  # Translations far out: the cube is placed while its rays stay in range.
  def test_far_placements
    good_picture
    place(translation(0, 0, 1e17))
    refute_nil render, VorluxProbe.picture_error
    assert_equal 1, VorluxProbe.picture_stats['placements'], '1e17 m up'
    place([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1e20, 1])
    refute_nil render, VorluxProbe.picture_error
    assert_equal 0, VorluxProbe.picture_stats['placements'], '1e20 inches up: beyond the rays'
    png = File.join(VorluxTest.home, 'degenerate.png')
    assert_equal true, VorluxProbe.render_png(png, 1), VorluxProbe.picture_error
    assert File.size(png) > 0
  end
end
