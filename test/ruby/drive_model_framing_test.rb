# The main job's camera and ground plate (examples/model/picture.rb,
# scene.rb): the camera is framed on the model's box, all of it in the
# picture and filling it, from a three-quarter view above; the plate lies
# just below the lowest point, never at its height (faces there would
# speckle through it).
require 'test_helper'
require_relative '../../examples/model/scene'
require_relative '../../examples/model/picture'

class DriveModelFramingTest < Minitest::Test
  Picture = VorluxExample::Picture

  # Where a point lands in the picture: [x, y] in -1 .. 1 across and up,
  # for the camera at `eye` looking at `target` (Z up).
  def project(point, eye, target)
    forward = Picture.unit((0..2).map { |i| target[i] - eye[i] })
    right = Picture.unit(Picture.cross(forward, [0.0, 0.0, 1.0]))
    up = Picture.cross(right, forward)
    d = (0..2).map { |i| point[i] - eye[i] }
    depth = Picture.dot(d, forward)
    tan_y = Math.tan(Picture::FOV / 2 * Math::PI / 180)
    tan_x = tan_y * Picture::WIDTH / Picture::HEIGHT
    [Picture.dot(d, right) / depth / tan_x, Picture.dot(d, up) / depth / tan_y]
  end

  BOXES = {
    'the sample scene' => [[-140, -280, 0], [1035, 535, 66]],
    'a flat model' => [[-50, -50, 0], [50, 50, 0.1]],
    'a tower' => [[-5, -5, 0], [5, 5, 400]],
    'a long row' => [[0, 0, 0], [5000, 10, 10]]
  }.freeze

  def test_the_whole_box_is_in_the_picture_and_fills_it
    BOXES.each do |what, (low, high)|
      eye, target = Picture.framing(low, high)
      points = [low[0], high[0]].product([low[1], high[1]], [low[2], high[2]]).map { |c| project(c, eye, target) }
      points.each { |x, y| assert(x.abs <= 1 && y.abs <= 1, "#{what}: a corner outside the picture: #{x}, #{y}") }
      fill = points.map { |x, y| [x.abs, y.abs].max }.max
      assert_operator fill, :>, 0.85, "#{what}: the model fills the picture"
      # From above, in front and to the left.
      assert_operator eye[2], :>, high[2], what
      assert_operator eye[1], :<, target[1], what
    end
  end

  def test_the_ground_plate_lies_just_below_the_lowest_point
    path = File.join(VorluxTest.home, 'raised.obj')
    # A model whose lowest point is not at zero in its own space.
    File.write(path, "v 0 5 0\nv 1 5 0\nv 1 6 0\nv 0 6 1\nf 1 2 3 4\n")
    scene = VorluxExample::Scene.new(path)
    low, high = scene.bounds
    plate = scene.ground.points.each_slice(3).to_a
    heights = plate.map { |p| p[2] }.uniq
    assert_equal 1, heights.size, 'a flat plate'
    assert_operator heights[0], :<, low[2], 'below the lowest point'
    assert_operator heights[0], :>, low[2] - 0.01 * (high[2] - low[2] + VorluxExample::Scene::SIZE), 'just below'
    # It reaches past the model on every side.
    xs = plate.map(&:first)
    ys = plate.map { |p| p[1] }
    assert_operator xs.min, :<, low[0]
    assert_operator xs.max, :>, high[0]
    assert_operator ys.min, :<, low[1]
    assert_operator ys.max, :>, high[1]
  end
end
