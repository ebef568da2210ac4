# The engine's standalone renderer, vorlux-render, on a package the plug-in
# exported: the picture is a pure function of the scene and the options.
# Tiles and regions rendered by separate processes at once (xargs -P) and
# put together give the whole picture byte for byte; so does any thread
# count. Bad files and options fail with a message and exit status 1.
require_relative 'support/render_scene_helpers'
require 'model_helpers'
require 'open3'
require 'pty'
require 'tmpdir'

class RenderCommandTest < Minitest::Test
  include RenderScene
  include ModelHelpers

  WIDTH = 161
  HEIGHT = 97
  COMMAND = File.join(ENV.fetch('VORLUX_BUNDLE_DIR'), 'vorlux-render')

  def setup
    @dir = Dir.mktmpdir('render-command')
    @scene = File.join(@dir, 'scene.vxpk')
    return if @@exported ||= nil
    # A see-through cube on a plate under daylight, seen through a lens that
    # blurs, so that the picture has edges, shadows, sky and the draws a
    # pixel makes (lens positions, which faces its samples go through).
    ExtMaterial.update([650, 'tinted glass', [200, 40, 40], '', 1, 1, 1.0, 0, -1, '', [], []])
    # The user makes it see-through in the engine's window.
    glass = MATERIAL_TYPES.flat_map { |t| VorluxProbe.nodes(t) }.find { |n| VorluxProbe.describe(n)['name'] == 'tinted glass' }
    assert VorluxProbe.set_pin(glass, 125, 0.5)
    VorluxProbe.deliver_events
    ExtDefinition.add(601, [], [])
    h = INCHES / 2
    c = ->(i) { [i & 1 == 1 ? h : -h, i & 2 == 2 ? h : -h, (i & 4 == 4 ? 2 * h : 0)] }
    quads = [[1, 3, 7, 5], [0, 4, 6, 2], [2, 6, 7, 3], [0, 1, 5, 4], [4, 5, 7, 6], [0, 2, 3, 1]]
    stream_mesh(601, quads.flat_map { |a, b, d, e| [[c.(a), c.(b), c.(d)], [c.(a), c.(d), c.(e)]] },
                faces: [[1, 650, 0, 12]])
    ExtDefinition.add(602, [], [])
    s = 4 * INCHES
    stream_mesh(602, [[[-s, -s, 0], [s, -s, 0], [s, s, 0]], [[-s, -s, 0], [s, s, 0], [-s, s, 0]]])
    ExtInstance.add(603, 601, 650, identity, nil, false)
    ExtInstance.add(604, 602, -1, identity, nil, false)
    top_level(603, 604)
    VorluxExt.apply_geometry
    VorluxExt.set_scene_params(settings('camera' => { 'type' => 0, 'aperture' => 3, 'focalDepth' => 4 },
                                        'environment' => { 'type' => 0, 'sundir' => {}, 'latitude' => 40,
                                                           'month' => 6, 'day' => 21, 'hour' => 15 },
                                        'quality' => { 'width' => WIDTH, 'height' => HEIGHT }))
    VorluxExt.set_camera_view(45, false)
    VorluxExt.set_camera_pos([3 * INCHES, -5 * INCHES, 3 * INCHES], [0, 0, 0], [0, 0, 1])
    @@exported = true
  end

  def teardown
    FileUtils.rm_rf(@dir)
  end

  def export
    assert_equal true, VorluxExt.export_scene(@scene, nil)
  end

  def run_command(*args)
    Open3.capture3(COMMAND, *args)
  end

  def render(out, *options)
    _, err, status = run_command(@scene, '-o', out, *options)
    assert status.success?, "vorlux-render #{options.join(' ')}: #{err}"
    File.binread(out)
  end

  # Renders every set of options as its own process, several at once, then
  # assembles the parts; returns the assembled bytes.
  def render_parts(name, option_sets)
    list = File.join(@dir, "#{name}.args")
    parts = option_sets.each_with_index.map { |_, i| File.join(@dir, "#{name}-#{i}.png") }
    File.write(list, option_sets.each_with_index.map { |o, i| "#{@scene} -o #{parts[i]} #{o}\n" }.join)
    _, err, status = Open3.capture3('xargs', '-P', '4', '-L', '1', COMMAND, stdin_data: File.read(list))
    assert status.success?, "#{name}: #{err}"
    out = File.join(@dir, "#{name}.png")
    _, err, status = run_command('--assemble', '-o', out, *parts.reverse)
    assert status.success?, "#{name} --assemble: #{err}"
    File.binread(out)
  end

  def test_tiles_regions_and_threads_give_the_whole_picture
    export
    probe = File.join(@dir, 'probe.png')
    assert VorluxProbe.render_png(probe, 0), VorluxProbe.picture_error
    whole = File.binread(probe)
    assert_equal [WIDTH, HEIGHT], whole[16, 8].unpack('NN')
    assert whole == render(File.join(@dir, 'one-thread.png'), '--threads', '1'), 'one thread'
    assert whole == render(File.join(@dir, 'many-threads.png'), '--threads', '7'), 'seven threads'
    [1, 4, 7].each do |n|
      assert whole == render_parts("tiles#{n}", (1..n).map { |i| "--tile #{i}/#{n}" }), "#{n} tiles"
    end
    regions = ['0,0,1,97', "1,0,#{WIDTH},1", "1,1,80,#{HEIGHT}", "80,1,#{WIDTH - 1},#{HEIGHT}",
               "#{WIDTH - 1},1,#{WIDTH},#{HEIGHT}"]
    assert whole == render_parts('regions', regions.map { |r| "--region #{r}" }), 'regions along the edges'
  end

  def test_samples_and_size_options_change_the_picture_alone
    export
    small = render(File.join(@dir, 'small.png'), '--width', '40', '--height', '30', '--samples', '1')
    assert_equal [40, 30], small[16, 8].unpack('NN')
    again = render(File.join(@dir, 'again.png'), '--width', '40', '--height', '30', '--samples', '1', '--threads', '3')
    assert small == again
    refute small == render(File.join(@dir, 'more.png'), '--width', '40', '--height', '30', '--samples', '9')
  end

  def test_bad_files_and_options_fail_with_a_message
    export
    File.write(File.join(@dir, 'text.vxs'), 'not a scene')
    File.write(File.join(@dir, 'empty.vxs'), %(<?xml version="1.0"?>\n<vorluxScene format="1"/>\n))
    out = File.join(@dir, 'out.png')
    cases = [
      [[File.join(@dir, 'missing.vxpk'), '-o', out], /cannot open .*missing\.vxpk/],
      [[File.join(@dir, 'text.vxs'), '-o', out], /cannot open .*text\.vxs/],
      [[File.join(@dir, 'empty.vxs'), '-o', out], /holds no render target/],
      [[@scene], /no output picture/],
      [[@scene, '-o', out, '--tile', '0/4'], /--tile must be I\/N/],
      [[@scene, '-o', out, '--tile', '5/4'], /--tile must be I\/N/],
      [[@scene, '-o', out, '--tile', "1/#{HEIGHT + 1}"], /has only #{HEIGHT} rows/],
      [[@scene, '-o', out, '--region', '0,0,0,5'], /--region must be/],
      [[@scene, '-o', out, '--region', "0,0,#{WIDTH + 1},5"], /outside the #{WIDTH} x #{HEIGHT} picture/],
      [[@scene, '-o', out, '--tile', '1/2', '--region', '0,0,1,1'], /exclude each other/],
      [[@scene, '-o', out, '--width', '10'], /go together/],
      [[@scene, '-o', out, '--samples', 'many'], /--samples must be/],
      [[@scene, '-o', out, '--threads', '0'], /--threads must be/],
      [[@scene, '-o', out, '--fast'], /unknown option --fast/],
      [[@scene, @scene, '-o', out], /more than one scene/],
      [[@scene, '-o', File.join(@dir, 'missing', 'out.png')], /cannot write .*missing\/out\.png/],
      [['--assemble', '-o', out], /needs the tiles/]
    ]
    cases.each do |args, message|
      _, err, status = run_command(*args)
      assert_equal 1, status.exitstatus, "#{args.inspect}: #{err}"
      assert_match message, err, args.inspect
    end
    refute File.exist?(out), 'nothing written'
  end

  def test_assemble_refuses_parts_that_do_not_make_one_picture
    export
    top = File.join(@dir, 'top.png')
    bottom = File.join(@dir, 'bottom.png')
    whole = File.join(@dir, 'whole.png')
    render(top, '--tile', '1/2')
    render(bottom, '--tile', '2/2')
    render(whole)
    other = File.join(@dir, 'other.png')
    render(other, '--tile', '2/2', '--samples', '1')
    out = File.join(@dir, 'out.png')
    [[[top], /uncovered/], [[top, top, bottom], /overlaps/], [[top, other], /another picture/],
     [[top, whole], /not a tile/], [[top, File.join(@dir, 'missing.png')], /cannot read/]].each do |parts, message|
      _, err, status = run_command('--assemble', '-o', out, *parts)
      assert_equal 1, status.exitstatus, "#{parts.inspect}: #{err}"
      assert_match message, err, parts.inspect
    end
    refute File.exist?(out)
  end

  def test_progress_shows_on_a_terminal_only
    export
    out = File.join(@dir, 'out.png')
    env = { 'VORLUX_PROGRESS_AFTER' => '0' }
    _, err, status = Open3.capture3(env, COMMAND, @scene, '-o', out)
    assert status.success?, err
    assert_equal '', err, 'no progress into a pipe'
    text = ''
    PTY.spawn(env, COMMAND, @scene, '-o', out) do |reader, _, pid|
      begin
        reader.each_char { |ch| text << ch }
      rescue Errno::EIO
        nil # the terminal closes when the command ends
      end
      Process.wait(pid)
    end
    assert_match(/vorlux-render: (reading|building|rendering)/, text)
  end
end
