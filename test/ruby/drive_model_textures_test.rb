# The main job paints a model with its own materials: the .mtl's diffuse
# colours and map_Kd textures become host materials (ExtMaterial.update),
# the faces that use them show them in the picture, and a texture the
# model names outside its own folder is refused.
require 'test_helper'
require 'png_helpers'
require 'open3'
require 'rbconfig'
require 'fileutils'

class DriveModelTexturesTest < Minitest::Test
  DRIVER = File.expand_path('../../examples/drive_model.rb', __dir__)
  WOOD = '/usr/share/assimp/models/OBJ/drkwood2.jpg'

  # A square slab (a box one tenth as high as it is wide) with texture
  # coordinates, in one material of the library `lib.mtl`.
  SLAB = begin
    v = [[0, 0, 0], [1, 0, 0], [1, 0, 1], [0, 0, 1], [0, 0.1, 0], [1, 0.1, 0], [1, 0.1, 1], [0, 0.1, 1]]
    lines = ['mtllib lib.mtl'] + v.map { |p| "v #{p.join(' ')}" }
    lines += ['vt 0 0', 'vt 1 0', 'vt 1 1', 'vt 0 1', 'usemtl slab']
    faces = [[5, 6, 7, 8], [1, 4, 3, 2], [1, 2, 6, 5], [2, 3, 7, 6], [3, 4, 8, 7], [4, 1, 5, 8]]
    lines += faces.map { |f| 'f ' + f.each_with_index.map { |c, i| "#{c}/#{i + 1}" }.join(' ') }
    (lines.join("\n") + "\n").freeze
  end

  def folder(name)
    dir = File.join(VorluxTest.home, name)
    FileUtils.mkdir_p(dir)
    dir
  end

  # Runs the driver on the slab with this material library; returns the
  # output and the first picture's pixels.
  def run_slab(dir, mtl)
    File.write(File.join(dir, 'lib.mtl'), mtl)
    obj = File.join(dir, 'slab.obj')
    File.write(obj, SLAB)
    pictures = File.join(dir, 'pictures')
    out, err, status = Open3.capture3({ 'VORLUX_PICTURE_DIR' => pictures }, RbConfig.ruby, '-I',
                                      ENV.fetch('VORLUX_BUNDLE_DIR'), DRIVER, obj)
    assert status.success?, out + err
    [out, PngHelpers.read_png(File.join(pictures, 'slab-first.png'))]
  end

  # How many colours the picture's pixels show, in steps of 16.
  def colours(png)
    png.rows.flat_map { |row| row.each_slice(4).map { |r, g, b, _| [r >> 4, g >> 4, b >> 4] } }.uniq.size
  end

  def test_the_model_s_colour_and_texture_show_in_the_picture
    skip "#{WOOD} not installed (assimp-testmodels)" unless File.file?(WOOD)
    dir = folder('plain')
    out, plain = run_slab(dir, "newmtl slab\nKd 0.9 0.1 0.1\n")
    assert_match(/, 1 material$/, out.lines.find { |l| l.start_with?('Model: ') })
    refute_match(/About the materials/, out)
    # The red of Kd shows: some pixel is clearly red.
    red = plain.rows.any? { |row| row.each_slice(4).any? { |r, g, b, _| r > 2 * g + 30 && r > 2 * b + 30 } }
    assert red, 'a red face in the picture'

    dir = folder('textured')
    FileUtils.cp(WOOD, File.join(dir, 'wood.jpg'))
    _out, textured = run_slab(dir, "newmtl slab\nKd 0.9 0.1 0.1\nmap_Kd -s 2 2 wood.jpg\n")
    # The wood replaces the flat red: no face is red any more, and the
    # picture holds many more colours than the plain one.
    red = textured.rows.any? { |row| row.each_slice(4).any? { |r, g, b, _| r > 2 * g + 30 && r > 2 * b + 30 } }
    refute red, 'the texture, not the colour'
    assert_operator colours(textured), :>, colours(plain) + 8
  end

  # A model names a texture outside its folder: it is left out, said so,
  # and nothing of that file reaches the plug-in.
  def test_a_texture_outside_the_model_s_folder_is_refused
    skip "#{WOOD} not installed (assimp-testmodels)" unless File.file?(WOOD)
    outside = folder('elsewhere')
    FileUtils.cp(WOOD, File.join(outside, 'secret.jpg'))
    dir = folder('model')
    File.symlink(File.join(outside, 'secret.jpg'), File.join(dir, 'linked.jpg'))
    cases = { '../elsewhere/secret.jpg' => 'a relative path out', File.join(outside, 'secret.jpg') => 'absolute',
              'linked.jpg' => 'a link out' }
    cases.each do |name, what|
      out, = run_slab(dir, "newmtl slab\nKd 0.9 0.1 0.1\nmap_Kd #{name}\n")
      assert_match(/lib\.mtl:3: texture #{Regexp.escape(name.inspect)} lies outside the model's folder; left out/,
                   out, what)
      refute_includes out, 'secret.jpg (', what
    end
  end
end
