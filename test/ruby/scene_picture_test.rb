# The engine's picture of what the plug-in sent it, driven as the front end
# drives a model: a streamed cube placed by an instance, the camera from
# SketchUp's eye and view, a flat colour environment, the quality
# settings' resolution. The pixels come back through the probe.
require_relative 'support/render_scene_helpers'
require 'model_helpers'

class ScenePictureTest < Minitest::Test
  include RenderScene
  include ModelHelpers

  WIDTH = 160
  HEIGHT = 100
  CUBE = 401
  INSTANCE = 402

  def setup
    VorluxExt.set_scene_params(settings('camera' => { 'type' => 0 },
                                        'environment' => { 'type' => 2, 'color' => { 'x' => 0.5, 'y' => 0.5, 'z' => 0.5 } },
                                        'quality' => { 'width' => WIDTH, 'height' => HEIGHT }))
    # SketchUp's vertical field of view; the eye 5 m in front (host -y) of
    # the origin, Z up.
    VorluxExt.set_camera_view(60, false)
    VorluxExt.set_camera_pos([0, -5 * INCHES, 0], [0, 0, 0], [0, 0, 1])
  end

  def teardown
    top_level
    VorluxExt.apply_geometry
  end

  # A 1 m cube around the host origin: twelve triangles in inches.
  def cube_triangles
    h = INCHES / 2
    c = ->(i) { [i & 1 == 1 ? h : -h, i & 2 == 2 ? h : -h, i & 4 == 4 ? h : -h] }
    quads = [[1, 3, 7, 5], [0, 4, 6, 2], [2, 6, 7, 3], [0, 1, 5, 4], [4, 5, 7, 6], [0, 2, 3, 1]]
    quads.flat_map { |a, b, d, e| [[c.(a), c.(b), c.(d)], [c.(a), c.(d), c.(e)]] }
  end

  def place_cube(transform = identity)
    ExtDefinition.add(CUBE, [], [])
    stream_mesh(CUBE, cube_triangles)
    ExtInstance.add(INSTANCE, CUBE, -1, transform, nil, false)
    top_level(INSTANCE)
    VorluxExt.apply_geometry
  end

  def picture
    pic = VorluxProbe.render(1)
    refute_nil pic, VorluxProbe.picture_error
    pic
  end

  def assert_box(expected, actual, what)
    refute_nil actual, "#{what}: nothing covered"
    expected.zip(actual).each { |e, a| assert_in_delta e, a, 1, "#{what}: #{actual.inspect}" }
  end

  # The front face, 4.5 m away and 1 m wide. Vertically 60 degrees: the
  # face spans tan = 0.5 / 4.5 of tan 30 = 0.577 (9.62 of 50 pixels) either
  # side; across, the plug-in widens the view to the 1.6 aspect (9.62 of
  # 80 pixels). Moved 1 m right, its right edge is at 1.5 / 4.5 / (0.577 *
  # 1.6) of 80 pixels right of the middle (28.9), and its left face shows:
  # the left edge is the far corner, 0.5 / 5.5 of the same (7.9).
  def test_cube_covers_the_hand_computed_rectangle_and_follows_its_instance
    place_cube
    assert_equal true, VorluxProbe.picture_wanted?, 'apply_geometry restarted the render'
    assert_box [70.4, 40.4, 89.6, 59.6], covered(picture), 'in the middle'

    ExtInstance.update(INSTANCE, CUBE, -1, translation(1, 0, 0), nil, true)
    VorluxExt.apply_geometry
    assert_box [87.9, 40.4, 108.9, 59.6], covered(picture), 'moved 1 m right'

    ExtInstance.set_visibility(INSTANCE, false)
    VorluxExt.apply_geometry
    assert_nil covered(picture), 'hidden: nothing drawn'

    ExtInstance.set_visibility(INSTANCE, true)
    VorluxExt.apply_geometry
    refute_nil covered(picture), 'shown again'
    ExtEntity.delete(INSTANCE)
    top_level
    VorluxExt.apply_geometry
    assert_nil covered(picture), 'deleted: nothing drawn'
  end

  # Host materials painted on the faces reach the picture: the cube's front
  # (host -y) red, every other face green; lit by half the grey.
  def test_face_materials_colour_their_faces
    red, green = 431, 432
    ExtMaterial.update([red, 'picture red', [255, 0, 0], '', 1.0, 1.0, 1.0, 0, -1, '', [], []])
    ExtMaterial.update([green, 'picture green', [0, 255, 0], '', 1.0, 1.0, 1.0, 0, -1, '', [], []])
    ExtDefinition.add(CUBE, [], [])
    # Triangles 6 and 7 are the -y face (cube_triangles' fourth quad).
    stream_mesh(CUBE, cube_triangles, faces: [[1, green, 0, 6], [2, red, 6, 8], [3, green, 8, 12]])
    ExtInstance.add(INSTANCE, CUBE, -1, identity, nil, false)
    top_level(INSTANCE)
    VorluxExt.apply_geometry
    lit = (0.25**(1 / 2.2) * 255).round
    assert_equal [lit, 0, 0], pixel(picture, 80, 50), 'the front, from in front'
    VorluxExt.set_camera_pos([5 * INCHES, 0, 0], [0, 0, 0], [0, 0, 1])
    assert_equal [0, lit, 0], pixel(picture, 80, 50), 'the +x side, from the right'
  end

  def pixel(pic, x, y)
    pic['rgba'].byteslice((y * pic['width'] + x) * 4, 3).unpack('C3')
  end

  def test_empty_scene_is_the_environment_colour
    top_level
    VorluxExt.apply_geometry
    pic = picture
    assert_equal [WIDTH, HEIGHT], [pic['width'], pic['height']]
    assert_equal [[GREY, GREY, GREY, 255]], pic['rgba'].unpack('C*').each_slice(4).to_a.uniq
  end

  def test_the_quality_resolution_is_the_png_size
    VorluxExt.set_scene_params(settings('quality' => { 'width' => 320, 'height' => 200 }))
    path = File.join(VorluxTest.home, 'picture.png')
    assert_equal true, VorluxProbe.render_png(path, 1), VorluxProbe.picture_error
    head = File.binread(path, 24)
    assert_equal "\x89PNG".b, head[0, 4]
    assert_equal [320, 200], head[16, 8].unpack('NN')
    # Beyond the plug-in's limits the resolution is cut to 1000 x 600.
    VorluxExt.set_scene_params(settings('quality' => { 'width' => 4000, 'height' => 3000 }))
    assert_equal true, VorluxProbe.render_png(path, 1)
    assert_equal [1000, 600], File.binread(path, 24)[16, 8].unpack('NN')
  end

  def test_bad_arguments_and_unwritable_files
    assert_raises(ArgumentError) { VorluxProbe.render(-1) }
    assert_raises(TypeError) { VorluxProbe.render_png(nil, 1) }
    assert_equal false, VorluxProbe.render_png(File.join(VorluxTest.home, 'no', 'such', 'x.png'), 1)
    assert_match(/cannot write/, VorluxProbe.picture_error)
  end
end
