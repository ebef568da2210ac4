# The main job's driver (examples/drive_model.rb) on what a user may hand
# it by mistake: each case gets a message that names the file (and the
# line, where there is one) and says what to do, never a backtrace; exit
# status 1 whenever nothing was rendered, and no picture is written then.
require 'test_helper'
require 'open3'
require 'rbconfig'
require 'fileutils'

class DriveModelErrorsTest < Minitest::Test
  DRIVER = File.expand_path('../../examples/drive_model.rb', __dir__)

  def setup
    @dir = File.join(VorluxTest.home, "case-#{name}")
    FileUtils.mkdir_p(@dir)
  end

  def pictures
    File.join(@dir, 'pictures')
  end

  def run_driver(*args, bundle: true)
    env = { 'VORLUX_PICTURE_DIR' => pictures, 'RUBYLIB' => nil }
    load_path = bundle ? ['-I', ENV.fetch('VORLUX_BUNDLE_DIR')] : []
    Open3.capture3(env, RbConfig.ruby, *load_path, DRIVER, *args)
  end

  def write(name, text)
    path = File.join(@dir, name)
    File.binwrite(path, text)
    path
  end

  def assert_refused(args, pattern, what)
    out, err, status = run_driver(*args)
    assert_equal 1, status.exitstatus, "#{what}: #{out}#{err}"
    assert_match pattern, err, what
    refute_match(/\.rb:\d+:in /, err, "#{what}: no backtrace")
    assert_empty Dir.glob(File.join(pictures, '*.png')), "#{what}: nothing rendered"
    [out, err]
  end

  QUAD = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n".freeze

  # Files that give nothing to draw, each with its own reason.
  def test_files_without_anything_to_draw_say_why
    cases = [
      ['empty.obj', '', /empty\.obj: the file is empty; nothing to render/],
      ['notes.obj', "Dear reader,\nthis is a letter.\n", /notes\.obj: no OBJ statements .* is it an OBJ file\?/],
      ['points.obj', "v 0 0 0\nv 1 0 0\np 1 2\n", /points\.obj: no faces: 2 vertices but no "f" lines/],
      ['skipped.obj', "v 0 0 0\nv 1 0 0\nf 1 2 7\nf 1 2\n", /skipped\.obj: no faces: all 2 of them were skipped/],
      ['flat.obj', "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\nf 1 2 3\nf 2 3 4\nf 1 1 1\n",
       /flat\.obj: every face has no area .* check the vertex numbers/]
    ]
    cases.each do |file, text, pattern|
      path = write(file, text)
      _out, err = assert_refused([path], pattern, file)
      assert_includes err, path, file
    end
  end

  # The skipped faces are listed with their lines before the refusal.
  def test_skipped_faces_are_listed_with_their_lines
    path = write('skipped.obj', "v 0 0 0\nv 1 0 0\nf 1 2 7\n# a comment\nf 1 2\n")
    _out, err = assert_refused([path], /no faces/, 'all skipped')
    assert_match(/skipped\.obj:3: face skipped: corner 7 names a vertex the file does not have/, err)
    assert_match(/skipped\.obj:5: face skipped: a face needs three corners, this one has 2/, err)
  end

  def test_paths_that_are_no_obj_file
    assert_refused([@dir], /#{Regexp.escape(@dir)} is a folder, not an OBJ file: give the path of a \.obj file/,
                   'a folder')
    missing = File.join(@dir, 'missing.obj')
    assert_refused([missing], /no such OBJ file: #{Regexp.escape(missing)}/, 'a missing file')
  end

  def test_command_line_mistakes_get_the_usage
    a = write('a.obj', QUAD + "f 1 2 3 4\n")
    b = write('b.obj', QUAD + "f 1 2 3 4\n")
    _out, err = assert_refused([a, b], /one OBJ file at a time \(got "#{Regexp.escape(a)}" and/, 'two files')
    assert_match(/^usage: /, err)
    _out, err = assert_refused(['--colour', a], /unknown option --colour/, 'unknown option')
    assert_match(/^usage: /, err)
  end

  def test_help_prints_the_usage_and_renders_nothing
    %w[--help -h].each do |flag|
      out, err, status = run_driver(flag)
      assert_equal 0, status.exitstatus, err
      assert_match(/\Ausage: ruby -I BUILD\/bundle examples\/drive_model\.rb \[--bulk\] \[model\.obj\]/, out, flag)
      assert_match(/VORLUX_PICTURE_DIR/, out, flag)
      assert_empty err, flag
    end
    refute File.exist?(pictures)
  end

  def test_without_the_bundle_on_the_load_path_it_says_how_to_run_it
    path = write('a.obj', QUAD + "f 1 2 3 4\n")
    out, err, status = run_driver(path, bundle: false)
    assert_equal 1, status.exitstatus, out + err
    assert_match(/the plug-in bundle cannot be loaded \(.*vorluxsu16.*\): .*`ruby -I build\/bundle/, err)
    assert_match(%r{scripts/main-job}, err)
    refute_match(/\.rb:\d+:in /, err)
  end

  # A material the faces name but no library defines is named with its
  # line; the model still renders, in the driver's colours.
  def test_unknown_materials_are_named_with_their_line
    write('lib.mtl', "newmtl red\nKd 1 0 0\n")
    path = write('m.obj', "mtllib lib.mtl\n" + QUAD + "usemtl red\nf 1 2 3\nusemtl blue\nf 1 3 4\n")
    out, err, status = run_driver(path)
    assert status.success?, out + err
    assert_match(/m\.obj:8: usemtl "blue": no material library defines it; its faces keep the driver's colours/, out)
    refute_match(/usemtl "red"/, out)
    assert_match(/, 1 material$/, out.lines.find { |l| l.start_with?('Model: ') })
    path = write('n.obj', "mtllib nowhere.mtl\n" + QUAD + "usemtl red\nf 1 2 3 4\n")
    out, err, status = run_driver(path)
    assert status.success?, out + err
    assert_match(/n\.obj:1: material library "nowhere\.mtl": no such file beside the model; left out/, out)
  end
end
