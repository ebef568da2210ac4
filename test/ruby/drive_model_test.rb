# The main job's driver (examples/drive_model.rb) on a small real OBJ file:
# it runs to the end and its summary shows what the engine received, before
# and after the model changes.
require 'test_helper'
require 'open3'
require 'rbconfig'

class DriveModelTest < Minitest::Test
  ROOT = File.expand_path('../..', __dir__)
  DRIVER = File.join(ROOT, 'examples', 'drive_model.rb')
  BOX = '/usr/share/assimp/models/OBJ/box.obj'

  # The pictures go to a folder of the test's own.
  def run_driver(*args)
    bundle = ENV.fetch('VORLUX_BUNDLE_DIR')
    Open3.capture3({ 'VORLUX_PICTURE_DIR' => picture_dir }, RbConfig.ruby, '-I', bundle, DRIVER, *args)
  end

  def picture_dir
    File.join(VorluxTest.home, 'pictures')
  end

  # The PNG file a "Picture ...:" line of the output names.
  def picture_path(out, title)
    line = out.lines.find { |l| l.start_with?("Picture #{title}: ") }
    refute_nil line, "no picture line #{title.inspect} in:\n#{out}"
    path = line.split(': ', 2).last.split(' (').first
    assert_equal picture_dir, File.dirname(path)
    path
  end

  # The size of that PNG file.
  def picture_size(out, title)
    path = picture_path(out, title)
    head = File.binread(path, 24)
    assert_equal "\x89PNG".b, head[0, 4], path
    head[16, 8].unpack('NN')
  end

  def summary_value(section, label)
    line = section.lines.find { |l| l.strip.start_with?(label) }
    refute_nil line, "no line #{label.inspect} in:\n#{section}"
    line.split(/\s{2,}/).last.strip
  end

  def test_box_model_summary
    skip "#{BOX} not installed (assimp-testmodels)" unless File.exist?(BOX)
    out, err, status = run_driver(BOX)
    assert status.success?, "driver failed:\n#{out}\n#{err}"
    first, changed = out.split('What the engine holds').drop(1)
    # One part (12 triangles) placed by 4 rings of 12 creatures and 3 lone
    # creatures, plus the ground plate (2 triangles) of the loose geometry.
    assert_equal '2', summary_value(first, 'mesh nodes')
    assert_equal '14', summary_value(first, 'triangles in those meshes')
    assert_equal '52', summary_value(first, 'placements (scatter matrices)')
    assert_equal '3', summary_value(first, 'scatter nodes')
    assert_equal '20 of 20', summary_value(first, 'mirrored instances')
    # One lone creature hidden, one deleted; the part cut to half its faces.
    assert_equal '50', summary_value(changed, 'placements (scatter matrices)')
    assert_equal '19 of 20', summary_value(changed, 'mirrored instances')
    assert_equal '8', summary_value(changed, 'triangles in those meshes')
    assert_match(/apply_geometry\s+\d/, out)
    # The engine's pictures of both states, at the resolution the driver set.
    assert_equal [1000, 600], picture_size(out, 'after the first application')
    assert_equal [1000, 600], picture_size(out, 'after the changes')
    first, changed = ['after the first application', 'after the changes'].map { |t| picture_path(out, t) }
    assert_equal %w[box first], File.basename(first, '.png').split('-').values_at(0, -1), 'named after the model'
    refute_equal File.binread(first), File.binread(changed), 'the changes show'
  end

  # With --bulk the definitions go through the bulk methods (and once more
  # call by call, for the timing): the engine holds the same model.
  def test_bulk_switch_streams_the_same_model_and_prints_both_timings
    skip "#{BOX} not installed (assimp-testmodels)" unless File.exist?(BOX)
    plain, = run_driver(BOX)
    out, err, status = run_driver('--bulk', BOX)
    assert status.success?, "driver failed:\n#{out}\n#{err}"
    # The bulk methods' own time is told apart from building the Arrays.
    assert_match(/^Streaming: per call \d+\.\d+ ms; bulk \d+\.\d+ ms in all: \d+\.\d+ ms building the Ruby Arrays, (\d+\.\d+) ms in ExtStream's bulk methods/, out)
    refute_match(/bulk methods \(Infinity|building the Ruby Arrays, 0\.00 ms in ExtStream's bulk methods/, out)
    # Each summary ends where the picture's line (with its timings) begins.
    summaries = ->(text) { text.split('What the engine holds').drop(1).map { |s| s.split("\nPicture ").first } }
    assert_equal summaries.(plain), summaries.(out)
  end

  # Broken files from assimp-testmodels: a face naming vertices the file
  # lacks is left out and counted; a file without faces is refused with a
  # message, never a backtrace.
  def test_broken_files_are_reported_not_crashed_on
    invalid = '/usr/share/assimp/models/invalid'
    skip "#{invalid} not installed (assimp-testmodels)" unless File.directory?(invalid)
    out, err, status = run_driver(File.join(invalid, 'malformed.obj'))
    assert status.success?, "driver failed:\n#{out}\n#{err}"
    assert_match(/2 faces of the file skipped/, out)
    # Each with its line and what is wrong.
    assert_match(%r{malformed\.obj:23: face skipped: corner 12 names a vertex the file does not have}, out)
    assert_match(%r{malformed\.obj:28: face skipped: corner 0 names a vertex}, out)
    assert_equal '10', summary_value(out.split('What the engine holds')[1], 'triangles in those meshes'),
                 'the four drawable quads and the ground plate'

    out, err, status = run_driver(File.join(invalid, 'empty.obj'))
    assert_equal 1, status.exitstatus, out
    assert_match(/empty\.obj: the file is empty; nothing to render/, err)
    refute_match(/\.rb:\d+:in/, err, 'no backtrace')
  end

  def test_missing_file_is_reported
    _out, err, status = run_driver(File.join(VorluxTest.home, 'missing.obj'))
    refute status.success?
    assert_match(/no such OBJ file/, err)
  end

  # Numbers that are no finite coordinate stop the driver before anything
  # reaches the engine, naming the file and the line.
  def test_non_finite_coordinates_are_refused_with_their_line
    cases = [["v 0 0 0\nv 1 0 0\nv 0 0 1e400\nf 1 2 3\n", 3, '1e400'],
             ["v 0 0 0\nv nan 0 0\nv 0 0 1\nf 1 2 3\n", 2, 'nan'],
             ["v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nvn 0 -inf 0\r\nf 1//1 2//1 3//1\r\n", 4, '-inf'],
             ["# uv\nvt 0.5 NaN\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/1 3/1\n", 2, 'NaN'],
             ["v 0 0 0\nv 1 0 0\nv 0 1 x\nf 1 2 3\n", 3, 'x']]
    cases.each_with_index do |(text, line, value), i|
      path = File.join(VorluxTest.home, "broken-#{i}.obj")
      File.binwrite(path, text)
      out, err, status = run_driver(path)
      assert_equal 1, status.exitstatus, "#{value}: #{out}#{err}"
      assert_includes err, "#{path}:#{line}: ", value
      assert_includes err, value.inspect, value
      refute_match(/What the engine holds/, out, value)
    end
  end

  # A file with a byte-order mark is read in the encoding the mark names,
  # and the driver says which; without a mark, UTF-16 is named as the
  # likely reason for finding no faces.
  def test_the_encoding_of_a_marked_file_is_named_and_read
    skip "#{BOX} not installed (assimp-testmodels)" unless File.exist?(BOX)
    box = File.binread(BOX)
    [['UTF-16LE', "\uFEFF"], ['UTF-16BE', "\uFEFF"], ['UTF-32LE', "\uFEFF"], ['UTF-32BE', "\uFEFF"],
     ['UTF-8', "\uFEFF"]].each do |name, mark|
      path = File.join(VorluxTest.home, "box-#{name}.obj")
      File.binwrite(path, (mark + box.dup.force_encoding(Encoding::UTF_8)).encode(name))
      out, err, status = run_driver(path)
      assert status.success?, "#{name}: #{out}#{err}"
      assert_match(/read as #{name} text \(byte-order mark\)/, out, name)
      assert_equal '14', summary_value(out.split('What the engine holds')[1], 'triangles in those meshes'), name
    end
    path = File.join(VorluxTest.home, 'box-no-mark.obj')
    File.binwrite(path, box.dup.force_encoding(Encoding::UTF_8).encode('UTF-16LE'))
    _out, err, status = run_driver(path)
    assert_equal 1, status.exitstatus
    assert_match(/no faces: it holds NUL bytes \(UTF-16 or UTF-32/, err)
  end

  def test_the_summary_names_the_ground_plate_among_the_triangles
    skip "#{BOX} not installed (assimp-testmodels)" unless File.exist?(BOX)
    out, err, status = run_driver(BOX)
    assert status.success?, "driver failed:\n#{out}\n#{err}"
    assert_match(/12 triangles/, out.lines.find { |l| l.start_with?('Model: ') })
    first = out.split('What the engine holds')[1]
    assert_equal '14', summary_value(first, 'triangles in those meshes')
    assert_equal '2', summary_value(first, 'of them the ground plate the driver adds')
  end
end
