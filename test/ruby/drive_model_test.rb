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

  def run_driver(*args)
    bundle = ENV.fetch('VORLUX_BUNDLE_DIR')
    Open3.capture3(RbConfig.ruby, '-I', bundle, DRIVER, *args)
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
  end

  # With --bulk the definitions go through the bulk methods (and once more
  # call by call, for the timing): the engine holds the same model.
  def test_bulk_switch_streams_the_same_model_and_prints_both_timings
    skip "#{BOX} not installed (assimp-testmodels)" unless File.exist?(BOX)
    plain, = run_driver(BOX)
    out, err, status = run_driver('--bulk', BOX)
    assert status.success?, "driver failed:\n#{out}\n#{err}"
    assert_match(/^Streaming: bulk \d+\.\d+ ms, per call \d+\.\d+ ms/, out)
    summaries = ->(text) { text.split('What the engine holds').drop(1).map { |s| s.split("\nPhase timings").first } }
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
    assert_match(/2 faces of the file skipped: invalid vertex references/, out)
    assert_equal '10', summary_value(out.split('What the engine holds')[1], 'triangles in those meshes'),
                 'the four drawable quads and the ground plate'

    out, err, status = run_driver(File.join(invalid, 'empty.obj'))
    assert_equal 1, status.exitstatus, out
    assert_match(/empty\.obj: no faces/, err)
    refute_match(/\.rb:\d+:in/, err, 'no backtrace')
  end

  def test_missing_file_is_reported
    _out, err, status = run_driver(File.join(VorluxTest.home, 'missing.obj'))
    refute status.success?
    assert_match(/no such OBJ file/, err)
  end
end
