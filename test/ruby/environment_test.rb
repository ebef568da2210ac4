# The environment part of the scene settings: daylight, image and colour,
# each applied after the environment was reset to the daylight defaults.
require_relative 'support/render_scene_helpers'
require 'tmpdir'

class EnvironmentTest < Minitest::Test
  include RenderScene

  DEFAULT_SKY = [0.25, 0.58, 1.0].freeze
  DEFAULT_SUNSET = [0.79, 0.38, 0.17].freeze

  def apply(environment)
    VorluxExt.set_scene_params(settings('environment' => environment))
  end

  def assert_vec(expected, actual, what, delta = 1e-5)
    assert_equal expected.size, actual.size, "#{what}: #{actual.inspect}"
    expected.zip(actual).each { |e, a| assert_in_delta e, a, delta, "#{what}: #{actual.inspect}" }
  end

  # Sun-direction pins 91, 99, 115, 27, 75, 67 and daylight pins 246, 138, 120.
  def assert_daylight(lat, lon, month, day, hour, gmt, turbidity, power, north, what)
    assert_equal 14, type_of(environment), what
    assert_equal true, pin(environment, 79), what
    assert_equal 1, pin(environment, 114), what
    [[91, lat], [99, lon], [75, hour]].each { |id, v| assert_in_delta v, pin(sun, id), 1e-4, "#{what}: pin #{id}" }
    [[115, month], [27, day], [67, gmt]].each { |id, v| assert_equal v, pin(sun, id), "#{what}: pin #{id}" }
    [[246, turbidity], [138, power], [120, north]].each do |id, v|
      assert_in_delta v, pin(environment, id), 1e-5, "#{what}: pin #{id}"
    end
  end

  def image_file(name)
    path = File.join(Dir.tmpdir, "#{name}-#{Process.pid}.hdr")
    File.write(path, 'image')
    path
  end

  def test_every_settings_document_starts_from_the_daylight_defaults
    apply('type' => 2)
    VorluxExt.set_scene_params('{}')
    assert_daylight 50.7667, 4.4667, 3, 1, 14, 0, 2.4, 1, 0, 'defaults'
    assert_in_delta 1, pin(environment, 233), 1e-6, 'sun size'
    assert_vec DEFAULT_SKY, pin(environment, 217), 'sky'
    assert_vec DEFAULT_SUNSET, pin(environment, 232), 'sunset'
    assert_nil input(240, environment), 'a plain daylight has no texture'
  end

  def test_daylight_needs_sundir_and_takes_its_own_defaults
    apply('type' => 0, 'latitude' => 10)
    assert_daylight 50.7667, 4.4667, 3, 1, 14, 0, 2.4, 1, 0, 'without sundir nothing changes'

    apply('type' => 0, 'sundir' => {})
    assert_daylight 40, -105, 11, 8, 13.5, -7, 2.4, 0.96, 0, 'every daylight default'
    assert_in_delta 1, pin(environment, 233), 1e-6, 'a sun size of 0 is not written'

    apply('type' => 0, 'sundir' => { 'x' => 5 }, 'latitude' => -33.9, 'longitude' => 18.4, 'month' => 12,
          'day' => 21, 'hour' => 6.25, 'gmtoffset' => 2, 'turbidity' => 3, 'power' => 0.5,
          'northoffset' => 0.3, 'sun_size' => 4)
    assert_daylight(-33.9, 18.4, 12, 21, 6.25, 2, 3, 0.5, 0.3, 'a full document')
    assert_in_delta 4, pin(environment, 233), 1e-6
  end

  def test_colour_members_replace_only_the_components_they_name
    cases = [
      [{ 'sky_color' => { 'y' => 0.5 } }, [0.25, 0.5, 1.0], DEFAULT_SUNSET],
      [{ 'sunset_color' => { 'x' => 1, 'z' => 0 } }, DEFAULT_SKY, [1, 0.38, 0]],
      [{ 'sky_color' => nil }, DEFAULT_SKY, DEFAULT_SUNSET],
    ]
    cases.each do |members, sky, sunset|
      apply({ 'type' => 0, 'sundir' => {} }.merge(members))
      assert_vec sky, pin(environment, 217), members.inspect
      assert_vec sunset, pin(environment, 232), members.inspect
    end
  end

  def test_an_image_environment
    path = image_file('sky')
    apply('type' => 1, 'texPath' => path, 'texPower' => 2, 'texGamma' => 2.2, 'texScale' => 2,
          'texRotX' => 0.25, 'texRotY' => -0.5)
    assert_equal 37, type_of(environment)
    assert_equal true, pin(environment, 79)
    image = input(240, environment)
    assert_equal 34, type_of(image)
    assert_equal path, P.attribute(image, 34)
    assert_equal false, P.attribute(image, 124)
    assert_in_delta 2, pin(image, 138), 1e-6
    assert_in_delta 2.2, pin(image, 57), 1e-6
    assert_equal false, pin(image, 83)
    # Scale 1/2; the offsets are divided by it.
    assert_vec [0.5, 0, 0, 0.5, 0, 0.5, 0, -1, 0, 0, 1, 0], pin(image, 243), 'transform'
  end

  def test_a_missing_or_zero_scale_keeps_the_image_at_its_own_size
    path = image_file('scale')
    [{ 'texScale' => 0 }, {}, { 'texScale' => 1e-39 }, { 'texScale' => 1e39 }].each do |scale|
      apply({ 'type' => 1, 'texPath' => path, 'texRotX' => 0.5, 'texRotY' => 0.25 }.merge(scale))
      assert_vec [1, 0, 0, 0.5, 0, 1, 0, 0.25, 0, 0, 1, 0], pin(input(240, environment), 243), scale.inspect
    end
  end

  def test_the_sun_lights_an_image_or_a_colour_on_the_daylight
    path = image_file('lit')
    apply('type' => 1, 'texPath' => path, 'useSun' => true, 'sundir' => {}, 'latitude' => 12)
    assert_daylight 12, -105, 11, 8, 13.5, -7, 2.4, 0.96, 0, 'texture with sun'
    assert_equal 34, type_of(input(240, environment))

    apply('type' => 2, 'useSun' => true, 'sundir' => {}, 'hour' => 9, 'color' => { 'x' => 0.5 })
    assert_daylight 40, -105, 11, 8, 9, -7, 2.4, 0.96, 0, 'colour with sun'
    gamma = input(240, environment)
    assert_equal 51, type_of(gamma)
    assert_vec [0.5, 1, 1], P.attribute(input(240, gamma), 185), 'colour'
  end

  def test_a_plain_colour
    cases = [
      [{ 'type' => 2 }, [1, 1, 1], 1],
      [{ 'type' => 2, 'color' => { 'x' => 0.2, 'y' => 0.4 }, 'colorGamma' => 2.2 }, [0.2, 0.4, 1], 2.2],
    ]
    cases.each do |document, colour, gamma|
      apply(document)
      assert_equal 37, type_of(environment), document.inspect
      assert_equal true, pin(environment, 79)
      wrapper = input(240, environment)
      assert_equal 51, type_of(wrapper)
      assert_in_delta gamma, pin(wrapper, 57), 1e-6, document.inspect
      value = input(240, wrapper)
      assert_equal 33, type_of(value)
      assert_vec colour, P.attribute(value, 185), document.inspect
    end
  end

  def test_a_missing_image_file_is_looked_for_and_a_cancel_keeps_its_path
    missing = File.join(Dir.tmpdir, "gone-#{Process.pid}", 'nowhere.hdr')
    apply('type' => 1, 'texPath' => missing)
    assert_equal missing, P.attribute(input(240, environment), 34)

    found = image_file('found')
    ENV['VORLUX_TEST_OPEN_PANEL_ANSWER'] = found
    begin
      apply('type' => 1, 'texPath' => missing)
    ensure
      ENV.delete('VORLUX_TEST_OPEN_PANEL_ANSWER')
    end
    assert_equal found, P.attribute(input(240, environment), 34)
  end

  def test_documents_that_cannot_be_used_leave_the_defaults
    cases = [
      [{ 'type' => 1, 'texPath' => '' }, nil],
      [{ 'type' => 3 }, 'Error: Undefined Environment Type 3'],
      [{ 'type' => -1, 'sundir' => {} }, 'Error: Undefined Environment Type -1'],
    ]
    cases.each do |document, message|
      errors = errors_during { apply(document) }
      assert_daylight 50.7667, 4.4667, 3, 1, 14, 0, 2.4, 1, 0, document.inspect
      assert_nil input(240, environment), document.inspect
      assert(errors.any? { |e| e.end_with?(message) }, "#{document.inspect}: #{errors.inspect}") if message
    end
  end
end
