# Daylight edits made in the engine's own window travel back to the front
# end: VorluxPlugin::Settings.update_environment receives a Hash of texts.
require_relative 'support/render_scene_helpers'
require 'rexml/document'
require 'tmpdir'

class EnvironmentWatchTest < Minitest::Test
  include RenderScene

  KEYS = (%w[ground_color sky_color sunset_color].product(%w[r g b]) + [%w[sun_dir x], %w[sun_dir y], %w[sun_dir z]])
         .map { |key, letter| "#{key} #{letter}" } + %w[northoffset latitude longitude month day hour gmt_offset]
  PLACE_AND_TIME = %w[latitude longitude month day hour gmt_offset].freeze
  SIX_DECIMALS = /\A-?\d+\.\d{6}\z/.freeze

  def setup
    # Every test starts from a fresh "Default View" with the daylight
    # defaults, current and watched.
    VorluxExt.set_render_target_xml('Default View', default_view_xml)
    VorluxExt.update_and_restart
    quiet
  end

  def teardown
    VorluxPlugin::FakeCalls.reset
  end

  def default_view_xml
    @@default_view_xml ||= VorluxExt.get_render_target_xml('Default View')
  end

  # Delivers what is pending and forgets what reached the front end.
  def quiet
    P.deliver_events
    VorluxPlugin::FakeCalls.reset
  end

  def reports
    VorluxPlugin::FakeCalls.calls.select { |name, _| name == :update_environment }.map { |_, values| values }
  end

  # The user changes a pin in the engine window; the engine delivers the
  # change. Returns what the front end received.
  def user_edit(node, pin_id, value)
    quiet
    assert_equal true, P.set_pin(node, pin_id, value), "pin #{pin_id}"
    P.deliver_events
    reports
  end

  def f(value)
    format('%f', value)
  end

  def test_each_edit_sends_every_daylight_value_as_text
    cases = [
      # node, pin, value, key, texts
      [:environment, 217, [0.5, 0.25, 1.0], 'sky_color', %w[0.500000 0.250000 1.000000]],
      [:environment, 232, [0.75, 0.125, 0.0], 'sunset_color', %w[0.750000 0.125000 0.000000]],
      [:environment, 331, [0.1, 0.2, 0.3], 'ground_color', %w[0.100000 0.200000 0.300000]],
      [:environment, 120, 0.5, 'northoffset', %w[0.500000]],
      [:sun, 91, -33.25, 'latitude', %w[-33.250000]],
      [:sun, 99, 18.5, 'longitude', %w[18.500000]],
      [:sun, 115, 12, 'month', %w[12]],
      [:sun, 27, 21, 'day', %w[21]],
      [:sun, 75, 6.75, 'hour', %w[6.750000]],
      [:sun, 67, -7, 'gmt_offset', %w[-7]],
    ]
    cases.each do |node, pin_id, value, key, texts|
      sent = user_edit(send(node), pin_id, value)
      assert_equal 1, sent.size, "#{key}: one report per change"
      values = sent.first
      assert_instance_of Hash, values
      assert_equal KEYS.sort, values.keys, key
      assert(values.values.all? { |v| v.is_a?(String) }, key)
      keys = texts.size == 3 ? %w[r g b].map { |c| "#{key} #{c}" } : [key]
      assert_equal texts, values.values_at(*keys), key
      # The other entries are what the engine holds now.
      [[217, 'sky_color'], [232, 'sunset_color'], [331, 'ground_color']].each do |id, name|
        assert_equal pin(environment, id).map { |c| f(c) }, values.values_at("#{name} r", "#{name} g", "#{name} b"),
                     "#{key}: #{name}"
      end
      assert_equal pin(environment, 231).map { |c| f(c) }, values.values_at('sun_dir x', 'sun_dir y', 'sun_dir z'), key
      assert_equal [f(pin(sun, 91)), f(pin(sun, 99)), pin(sun, 115).to_s, pin(sun, 27).to_s, f(pin(sun, 75)),
                    pin(sun, 67).to_s], values.values_at(*PLACE_AND_TIME), key
    end
  end

  def test_the_defaults_read_back_under_the_watchers_names
    values = user_edit(environment, 120, 0.0).first
    expected = { 'latitude' => '50.766701', 'longitude' => '4.466700', 'month' => '3', 'day' => '1',
                 'hour' => '14.000000', 'gmt_offset' => '0', 'northoffset' => '0.000000',
                 'sky_color r' => '0.250000', 'sky_color g' => '0.580000', 'sky_color b' => '1.000000',
                 'sunset_color r' => '0.790000', 'sunset_color g' => '0.380000', 'sunset_color b' => '0.170000' }
    assert_equal expected, Hash[expected.keys.map { |key| [key, values[key]] }]
    %w[x y z].each { |c| assert_match SIX_DECIMALS, values["sun_dir #{c}"] }
  end

  def test_edits_outside_the_daylight_are_not_reported
    [[environment, 246, 5.0], [environment, 138, 0.5], [environment, 233, 3.0], [camera, 53, 45.0]].each do |node, id, v|
      assert_equal [], user_edit(node, id, v), "pin #{id}"
    end
  end

  # What the front end answers, or whether it is there at all, changes
  # nothing for the engine: a failure is one debug-log line.
  def test_front_end_failures_stay_in_the_debug_log
    settings_class = VorluxPlugin::Settings
    cases = [
      ['answers a Hash', -> { VorluxPlugin::FakeCalls.answers[:update_environment] = { 'ok' => 'yes' } }, nil],
      ['answers nil', -> {}, nil],
      ['raises', -> { VorluxPlugin::FakeCalls.answers[:update_environment] = ->(_) { raise 'front end broke' } },
       'RuntimeError'],
      ['is not loaded', -> { VorluxPlugin.send(:remove_const, :Settings) }, 'NameError'],
    ]
    cases.each do |what, arrange, error|
      quiet
      arrange.call
      lines = VorluxTest.debug_messages.size
      begin
        assert_equal true, P.set_pin(environment, 217, [0.5, 0.5, 0.5])
        assert_equal true, P.deliver_events, what
      ensure
        VorluxPlugin.const_set(:Settings, settings_class) unless VorluxPlugin.const_defined?(:Settings, false)
        VorluxPlugin::FakeCalls.answers.clear
      end
      logged = VorluxTest.debug_messages.drop(lines)
      expected = error ? ["Ruby exception [protect_call]:  #{error}"] : []
      assert_equal expected, logged, what
      assert_equal 0, pin(environment, 217).zip([0.5, 0.5, 0.5]).count { |a, b| (a - b).abs > 1e-6 }, what
    end
    # The watch goes on after every failure.
    assert_equal 1, user_edit(environment, 217, [0.25, 0.25, 0.25]).size
  end

  # A throw out of the front end is no standard error: it goes on to the
  # Ruby caller of the method whose update delivered the change, after the
  # engine's frames are left, and the engine keeps its state.
  def test_a_throw_from_the_front_end_reaches_the_caller_of_the_update
    quiet
    VorluxPlugin::FakeCalls.answers[:update_environment] = ->(_) { throw :front_end_done, :thrown }
    assert_equal true, P.set_pin(environment, 217, [0.125, 0.5, 0.5])
    result = catch(:front_end_done) { VorluxExt.update_and_restart }
    assert_equal :thrown, result
    VorluxPlugin::FakeCalls.answers.clear
    assert_equal 1, P.render_state, 'the update ran to its end: rendering'
    assert_equal 1, user_edit(environment, 217, [0.25, 0.5, 0.5]).size, 'still watched'
  end

  # The settings document replaces the watched daylight by a texture
  # environment: the daylight's queued changes must not be read from the
  # destroyed node (they would report zeros), and nothing is watched.
  def test_a_replaced_daylight_is_not_read
    image = File.join(Dir.tmpdir, "sky-#{Process.pid}.hdr")
    File.write(image, 'image')
    VorluxPlugin::FakeCalls.reset
    VorluxExt.set_scene_params(settings('environment' => { 'type' => 1, 'texPath' => image, 'texScale' => 1 }))
    assert_equal 37, type_of(environment)
    P.deliver_events
    assert_equal [], reports
    assert_equal [], user_edit(environment, 138, 2.0)
  ensure
    File.delete(image) if image && File.exist?(image)
  end

  # A page whose render target brings a texture environment is not watched.
  def test_a_texture_environment_is_not_watched
    image = File.join(Dir.tmpdir, "sky-page-#{Process.pid}.hdr")
    File.write(image, 'image')
    VorluxExt.set_scene_params(settings('environment' => { 'type' => 1, 'texPath' => image, 'texScale' => 1 }))
    xml = VorluxExt.get_render_target_xml('Default View')
    VorluxExt.set_render_target_xml('Texture page', xml)
    VorluxExt.update_and_restart
    assert_equal 'Texture page', P.describe(target)['name']
    assert_equal 37, type_of(environment)
    assert_equal [], user_edit(environment, 138, 2.0)
    assert_equal [], user_edit(input(240, environment), 138, 3.0)
  ensure
    File.delete(image) if image && File.exist?(image)
  end

  # The XML of the current render target with the daylight's input on
  # `pin_id` taken away, as a page the front end stored might hold it.
  def xml_without_daylight_input(pin_id)
    doc = REXML::Document.new(VorluxExt.get_render_target_xml('Default View'))
    daylight = REXML::XPath.first(doc, "//node[@type='14']")
    pin_element = REXML::XPath.first(daylight, "pin[@id='#{pin_id}']")
    pin_element.elements.each(&:remove)
    doc.to_s
  end

  def switch_to_page_from(name, xml)
    VorluxExt.set_render_target_xml(name, xml)
    VorluxExt.update_and_restart
    assert_equal name, P.describe(target)['name']
    quiet
  end

  def test_a_daylight_without_north_offset_input_is_watched_through_the_others
    switch_to_page_from('No north offset', xml_without_daylight_input(120))
    assert_nil input(120, environment)
    sent = user_edit(environment, 217, [0.5, 0.25, 1.0])
    assert_equal 1, sent.size
    assert_equal %w[0.500000 0.250000 1.000000], sent.first.values_at('sky_color r', 'sky_color g', 'sky_color b')
    assert_equal '0.000000', sent.first['northoffset'], 'an empty pin reads as its default'
    assert_equal 1, user_edit(sun, 115, 7).size
  end

  def test_without_a_sun_direction_node_place_and_time_are_left_out
    switch_to_page_from('No sun', xml_without_daylight_input(231))
    assert_nil sun
    sent = user_edit(environment, 217, [0.5, 0.25, 1.0])
    assert_equal 1, sent.size
    assert_equal (KEYS - PLACE_AND_TIME).sort, sent.first.keys
  end

  def test_the_watch_follows_the_page_switch
    first = target
    first_environment = environment
    switch_to_page_from('Watched page', default_view_xml)
    refute_equal first, target
    assert_equal [], user_edit(first_environment, 217, [0.1, 0.1, 0.1]), 'the page left is not watched'
    assert_equal 1, user_edit(environment, 217, [0.2, 0.2, 0.2]).size
    # Back to "Default View", rebuilt from its text: the new one is watched.
    VorluxExt.set_render_target_xml('Default View', default_view_xml)
    VorluxExt.update_and_restart
    assert P.destroyed?(first_environment), 'the replaced Default View went with its inputs'
    assert_equal 1, user_edit(environment, 217, [0.4, 0.4, 0.4]).size
    # And to the page that exists: switched to at once, watched again.
    VorluxExt.set_render_target_xml('Watched page', '')
    assert_equal 'Watched page', P.describe(target)['name']
    assert_equal 1, user_edit(environment, 217, [0.5, 0.5, 0.5]).size
  end

  # The second step after the user deletes a page's render target in the
  # engine window: a daylight edit is reported from the page the render
  # now falls back to. Deleting the current page's target moves the watch
  # to the page left; deleting another page's leaves the watch where it is.
  def test_the_watch_follows_a_deleted_render_target
    cases = [
      # page switched to, whose target goes, whose daylight is then edited
      ['Doomed page', :current, :left],
      ['Kept page', :left, :current],
    ]
    cases.each do |page, deleted, edited|
      left = target
      switch_to_page_from(page, default_view_xml)
      targets = { left: left, current: target }
      survivor = targets[edited]
      assert P.delete(targets[deleted]), page
      P.deliver_events
      assert P.destroyed?(targets[deleted]), page
      daylight = input(ENVIRONMENT, survivor)
      assert_equal 14, type_of(daylight), page
      sent = user_edit(daylight, 217, [0.5, 0.25, 1.0])
      assert_equal 1, sent.size, "#{page}: the #{edited} page's daylight is watched"
      assert_equal %w[0.500000 0.250000 1.000000], sent.first.values_at('sky_color r', 'sky_color g', 'sky_color b')
      assert_equal 1, user_edit(input(231, daylight), 115, 7).size, "#{page}: and its sun"
      assert_equal true, VorluxExt.update_and_restart, page
      assert_equal survivor, target, page
      # Back to a fresh Default View for the next case.
      VorluxExt.set_render_target_xml('Default View', default_view_xml)
      VorluxExt.update_and_restart
      quiet
    end
  end

  # The environment document a front end makes of a report: the watcher's
  # names turned back into the document's.
  def document_from_report(values)
    vector = ->(key, letters) { %w[x y z].zip(letters.map { |l| values["#{key} #{l}"].to_f }).to_h }
    { 'type' => 0, 'latitude' => values['latitude'].to_f, 'longitude' => values['longitude'].to_f,
      'month' => values['month'].to_i, 'day' => values['day'].to_i, 'hour' => values['hour'].to_f,
      'gmtoffset' => values['gmt_offset'].to_i, 'northoffset' => values['northoffset'].to_f,
      'sundir' => vector.('sun_dir', %w[x y z]), 'sky_color' => vector.('sky_color', %w[r g b]),
      'sunset_color' => vector.('sunset_color', %w[r g b]) }
  end

  # A front end that answers every report by applying the settings again,
  # as the real one does when its settings follow the engine window. The
  # plug-in's own writes while applying them are no user edit: one edit
  # gives one report, however often the engine delivers afterwards.
  def test_a_front_end_that_applies_what_it_receives_hears_each_edit_once
    applied = 0
    VorluxPlugin::FakeCalls.answers[:update_environment] = lambda do |values|
      applied += 1
      raise 'feedback loop' if applied > 20
      VorluxExt.set_scene_params(settings('environment' => document_from_report(values)))
      nil
    end
    [[environment, 217, [0.5, 0.25, 1.0]], [sun, 91, -33.25], [environment, 120, 0.5], [sun, 115, 7]]
      .each do |node, pin_id, value|
      VorluxPlugin::FakeCalls.calls.clear
      applied = 0
      assert_equal true, P.set_pin(node, pin_id, value)
      5.times do
        P.deliver_events
        VorluxExt.update_and_restart
      end
      assert_equal 1, reports.size, "pin #{pin_id}: one report, no loop"
      assert_equal 1, applied, "pin #{pin_id}"
      assert_equal Array(value), Array(pin(pin_id == 91 || pin_id == 115 ? sun : environment, pin_id)),
                   "pin #{pin_id}: the edit survives the front end's answer"
    end
    # Settings the front end sends on its own are not reported either, and
    # the watch goes on after them.
    VorluxPlugin::FakeCalls.answers.clear
    document = document_from_report(user_edit(environment, 232, [0.75, 0.5, 0.25]).first)
    document['northoffset'] = 0.25
    quiet
    VorluxExt.set_scene_params(settings('environment' => document))
    P.deliver_events
    assert_equal [], reports
    assert_in_delta 0.25, pin(environment, 120), 1e-6
    assert_equal 1, user_edit(environment, 217, [0.125, 0.125, 0.125]).size
  end
end
